// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/pictureloader.h"

#include "core/platformerror.h"
#include "system/regularfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <optional>

namespace kv {

namespace {

// A button picture is a few tens of KiB; a file far bigger than any is not one.
constexpr qsizetype MaxPictureFileSize = qsizetype(16) << 20;

Picture fromReader(QImageReader &&reader)
{
    const QImage image = reader.read();
    if (image.isNull())
        throw PlatformError("not a picture");
    return Picture::fromValue(image);
}

} // namespace

Picture PictureLoader::load(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The program's built-in pictures are in memory already.
    if (path.startsWith(QLatin1Char(':')))
        return fromReader(QImageReader(path));
    // Read without waiting and within a bound, so that a FIFO, a device or a huge file in a
    // picture's place fails like a missing one instead of hanging the window.
    QByteArray bytes;
    if (RegularFile::read(path, MaxPictureFileSize, &bytes) != RegularFile::Status::Ok)
        throw PlatformError("no picture file");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content says what it is; the name's suffix only for formats without a signature.
    QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty())
        format = QFileInfo(path).suffix().toLatin1();
    return fromReader(QImageReader(&buffer, format));
}

} // namespace kv
