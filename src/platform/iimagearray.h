#pragma once

#include "ipictureloader.h"

namespace kv {

class IImage
{
public:
    virtual ~IImage() = default;
    virtual void setPicture(const Picture &picture) = 0;
};

// The column of picture buttons, looked up by element index.
class IImageArray
{
public:
    virtual ~IImageArray() = default;
    // Fails (throws PlatformError) when no element has this index.
    virtual IImage &item(int index) = 0;
};

} // namespace kv
