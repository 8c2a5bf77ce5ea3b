#include "qtpictureloader.h"

#include "platformerror.h"

#include <QImageReader>

namespace kv {

Picture QtPictureLoader::loadPicture(const QString &path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw PlatformError("not a picture");
    return std::make_shared<QtPicture>(std::move(image));
}

} // namespace kv
