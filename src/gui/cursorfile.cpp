// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/cursorfile.h"

#include <QFile>
#include <QPixmap>
#include <QtEndian>

namespace {

constexpr qsizetype DirectoryHeaderSize = 6;
constexpr qsizetype DirectoryEntrySize = 16;
constexpr quint16 CursorType = 2;

quint16 word(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 dword(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

std::optional<QPoint> readCursorHotSpot(const QByteArray &curFileBytes)
{
    const QByteArray &b = curFileBytes;
    if (b.size() < DirectoryHeaderSize)
        return std::nullopt;
    const quint16 reserved = word(b, 0);
    const quint16 type = word(b, 2);
    const quint16 count = word(b, 4);
    if (reserved != 0 || type != CursorType || count == 0)
        return std::nullopt;
    if (b.size() < DirectoryHeaderSize + qsizetype(count) * DirectoryEntrySize)
        return std::nullopt;

    const qsizetype entry = DirectoryHeaderSize;
    // A size byte of 0 stands for 256.
    const int width = quint8(b[entry]) == 0 ? 256 : quint8(b[entry]);
    const int height = quint8(b[entry + 1]) == 0 ? 256 : quint8(b[entry + 1]);
    const int hotX = word(b, entry + 4);
    const int hotY = word(b, entry + 6);
    const quint64 imageSize = dword(b, entry + 8);
    const quint64 imageOffset = dword(b, entry + 12);
    const quint64 directoryEnd = quint64(DirectoryHeaderSize) + quint64(count) * DirectoryEntrySize;
    if (imageSize == 0 || imageOffset < directoryEnd || imageOffset + imageSize > quint64(b.size()))
        return std::nullopt;
    if (hotX >= width || hotY >= height)
        return std::nullopt;
    return QPoint(hotX, hotY);
}

QCursor loadCursorFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QCursor(Qt::PointingHandCursor);
    const QByteArray bytes = file.readAll();
    const std::optional<QPoint> hotSpot = readCursorHotSpot(bytes);
    QPixmap picture;
    if (!hotSpot || !picture.loadFromData(bytes, "CUR"))
        return QCursor(Qt::PointingHandCursor);
    return QCursor(picture, hotSpot->x(), hotSpot->y());
}

QCursor loadCursorFile(const QString &path, const QString &doublePath, qreal devicePixelRatio)
{
    QCursor cursor = loadCursorFile(path);
    if (devicePixelRatio <= 1 || cursor.shape() != Qt::BitmapCursor)
        return cursor;
    QPixmap dense(doublePath);
    if (dense.isNull() || dense.size() != cursor.pixmap().size() * 2)
        return cursor;
    dense.setDevicePixelRatio(2);
    return QCursor(dense, cursor.hotSpot().x() * 2, cursor.hotSpot().y() * 2);
}
