// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>

struct PaletteImage;

// Byte-exact writers for the Windows bitmap family, which Qt's own writers do not
// produce in the forms the program ships (several palette depths in one icon,
// cursors with a hot spot).
namespace BitmapFiles {

// Uncompressed (BI_RGB) 24-bit BMP, bottom-up.
QByteArray encodeBmp24(const QImage &image);

// An .ico holding the images in the given order.
QByteArray encodeIcon(const QList<PaletteImage> &images);

// A .cur with one image and its hot spot.
QByteArray encodeCursor(const PaletteImage &image, QPoint hotSpot);

} // namespace BitmapFiles
