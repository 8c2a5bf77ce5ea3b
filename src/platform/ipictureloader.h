#pragma once

#include <QString>

#include <memory>

namespace kv {

// A loaded picture, opaque to the logic; a null Picture is the empty picture.
class PictureData
{
public:
    virtual ~PictureData() = default;
};
using Picture = std::shared_ptr<const PictureData>;

class IPictureLoader
{
public:
    virtual ~IPictureLoader() = default;
    // The empty path gives the empty picture; a missing file or one that is not a picture
    // fails (throws PlatformError).
    virtual Picture loadPicture(const QString &path) = 0;
};

} // namespace kv
