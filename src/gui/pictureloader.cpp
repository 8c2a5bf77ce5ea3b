// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictureloader.h"

#include "core/platformerror.h"

#include <QImage>
#include <QImageReader>

namespace kv {

Picture PictureLoader::load(const QString &path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError("not a picture");
    return Picture::fromValue(image);
}

} // namespace kv
