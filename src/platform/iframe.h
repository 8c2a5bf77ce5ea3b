#pragma once

namespace kv {

// The frame that holds the button column.
class IFrame
{
public:
    virtual ~IFrame() = default;
    virtual float width() const = 0;
    // Fails (throws PlatformError) for a negative height.
    virtual void setHeight(float height) = 0;
};

} // namespace kv
