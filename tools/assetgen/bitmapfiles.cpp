// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmapfiles.h"

#include "paletteimage.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint16 IconType = 1;
constexpr quint16 CursorType = 2;
constexpr int DirectoryHeaderSize = 6;
constexpr int DirectoryEntrySize = 16;
constexpr int InfoHeaderSize = 40;

int rowStride(int width, int bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// BITMAPINFOHEADER, palette, XOR bits and AND mask of one icon or cursor image.
// The height in the header counts both bitmaps, hence twice the image's height.
QByteArray encodeIconImage(const PaletteImage &img)
{
    const int xorStride = rowStride(img.width, img.bitsPerPixel);
    const int andStride = rowStride(img.width, 1);
    const int pixelBytes = (xorStride + andStride) * img.height;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(InfoHeaderSize) << qint32(img.width) << qint32(img.height * 2) << quint16(1)
            << quint16(img.bitsPerPixel) << quint32(0) << quint32(pixelBytes) << qint32(0) << qint32(0)
            << quint32(0) << quint32(0);
        for (QRgb c : img.palette)
            out << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }

    for (int y = img.height - 1; y >= 0; --y) {
        QByteArray row(xorStride, '\0');
        for (int x = 0; x < img.width; ++x) {
            const int bit = x * img.bitsPerPixel;
            const int value = img.isTransparent(x, y) ? 0 : img.index(x, y);
            const int shift = 8 - img.bitsPerPixel - (bit % 8);
            row[bit / 8] = char(quint8(row[bit / 8]) | quint8(value << shift));
        }
        bytes += row;
    }
    for (int y = img.height - 1; y >= 0; --y) {
        QByteArray row(andStride, '\0');
        for (int x = 0; x < img.width; ++x) {
            if (img.isTransparent(x, y))
                row[x / 8] = char(quint8(row[x / 8]) | quint8(0x80 >> (x % 8)));
        }
        bytes += row;
    }
    return bytes;
}

QByteArray encodeDirectory(quint16 type, const QList<PaletteImage> &images, const QList<QPoint> &hotSpots)
{
    QList<QByteArray> bodies;
    for (const PaletteImage &img : images)
        bodies.append(encodeIconImage(img));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << type << quint16(images.size());
    quint32 offset = quint32(DirectoryHeaderSize + DirectoryEntrySize * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const PaletteImage &img = images[i];
        const quint8 colours = img.bitsPerPixel >= 8 ? 0 : quint8(1 << img.bitsPerPixel);
        out << quint8(img.width >= 256 ? 0 : img.width) << quint8(img.height >= 256 ? 0 : img.height)
            << colours << quint8(0);
        // Icons store planes and bit count here; cursors store the hot spot instead.
        if (type == CursorType)
            out << quint16(hotSpots[i].x()) << quint16(hotSpots[i].y());
        else
            out << quint16(1) << quint16(img.bitsPerPixel);
        out << quint32(bodies[i].size()) << offset;
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray &body : bodies)
        out.writeRawData(body.constData(), int(body.size()));
    return bytes;
}

} // namespace

namespace BitmapFiles {

QByteArray encodeBmp24(const QImage &image)
{
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    const int stride = rowStride(src.width(), 24);
    const quint32 pixelBytes = quint32(stride * src.height());
    constexpr quint32 fileHeaderSize = 14;

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(fileHeaderSize + InfoHeaderSize + pixelBytes) << quint16(0) << quint16(0)
        << quint32(fileHeaderSize + InfoHeaderSize);
    // 2835 pixels per metre is 72 dpi, what most editors write.
    out << quint32(InfoHeaderSize) << qint32(src.width()) << qint32(src.height()) << quint16(1) << quint16(24)
        << quint32(0) << pixelBytes << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    for (int y = src.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            row[x * 3] = char(qBlue(line[x]));
            row[x * 3 + 1] = char(qGreen(line[x]));
            row[x * 3 + 2] = char(qRed(line[x]));
        }
        out.writeRawData(row.constData(), int(row.size()));
    }
    return bytes;
}

QByteArray encodeIcon(const QList<PaletteImage> &images)
{
    return encodeDirectory(IconType, images, {});
}

QByteArray encodeCursor(const PaletteImage &image, QPoint hotSpot)
{
    return encodeDirectory(CursorType, {image}, {hotSpot});
}

} // namespace BitmapFiles
