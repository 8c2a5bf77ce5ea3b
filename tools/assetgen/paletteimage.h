// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

#include <vector>

// A palette-based picture with a separate one-bit transparency mask, the form in
// which icon and cursor files store their images.
struct PaletteImage
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    QList<QRgb> palette;             // exactly 2^bitsPerPixel entries
    std::vector<quint8> indices;     // row-major, top row first
    std::vector<bool> transparent;   // row-major, true where the AND mask is set

    quint8 index(int x, int y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
    bool isTransparent(int x, int y) const { return transparent[size_t(y) * size_t(width) + size_t(x)]; }

    // Maps each pixel of an ARGB picture to the nearest palette entry; pixels with
    // less than half coverage become transparent (index 0, as the format expects).
    static PaletteImage quantize(const QImage &argb, int bitsPerPixel, const QList<QRgb> &palette);

    // ARGB rendering with the mask applied, as a viewer shows the image.
    QImage toImage() const;
};
