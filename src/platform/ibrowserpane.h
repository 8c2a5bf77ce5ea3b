#pragma once

#include <QString>

namespace kv {

// The embedded browser pane.
class IBrowserPane
{
public:
    virtual ~IBrowserPane() = default;
    // Starts a navigation and returns at once. An http(s) address is loaded as given; an
    // absolute local path is loaded as that file.
    virtual void navigate(const QString &address) = 0;
    // Both fail (throw PlatformError) for a negative value; the pane then keeps its size.
    virtual void setWidth(float width) = 0;
    virtual void setHeight(float height) = 0;
};

} // namespace kv
