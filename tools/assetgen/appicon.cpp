// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"

#include "emblem.h"

namespace {

QRgb blend(QRgb a, QRgb b, int weightOfB, int total)
{
    const auto mix = [&](int x, int y) { return (x * (total - weightOfB) + y * weightOfB + total / 2) / total; };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// Entry 0 is black in every palette: a transparent pixel must be black in the
// colour bitmap or the AND/XOR rule inverts the screen behind it.
QList<QRgb> paletteFor(int bitsPerPixel)
{
    if (bitsPerPixel == 1)
        return {qRgb(0, 0, 0), qRgb(255, 255, 255)};

    const QList<QRgb> flat = Emblem::colours();
    QList<QRgb> palette{qRgb(0, 0, 0)};
    palette += flat;
    if (bitsPerPixel == 4) {
        // Half-way shades against the ground soften the diagonal edges.
        for (qsizetype i = 1; i < flat.size(); ++i)
            palette.append(blend(flat[0], flat[i], 1, 2));
        return palette;
    }
    for (qsizetype i = 0; i < flat.size(); ++i) {
        for (qsizetype j = i + 1; j < flat.size(); ++j) {
            for (int w = 1; w < 4; ++w)
                palette.append(blend(flat[i], flat[j], w, 4));
        }
    }
    return palette;
}

PaletteImage icoImage(int size, int bitsPerPixel)
{
    Emblem::Scheme scheme = Emblem::Scheme::Colour;
    if (bitsPerPixel == 1)
        scheme = size < 32 ? Emblem::Scheme::MonoOutline : Emblem::Scheme::Mono;
    // One sample a pixel keeps the small images crisp; only the 32 px palette
    // images have shades to spare for smoothing.
    const int samples = (bitsPerPixel > 1 && size >= 32) ? 2 : 1;
    return PaletteImage::quantize(Emblem::render(size, scheme, samples), bitsPerPixel, paletteFor(bitsPerPixel));
}

} // namespace

namespace AppIcon {

QList<PaletteImage> icoImages()
{
    QList<PaletteImage> images;
    for (int size : IcoSizes) {
        for (int depth : IcoDepths)
            images.append(icoImage(size, depth));
    }
    return images;
}

QImage png(int size)
{
    for (int icoSize : IcoSizes) {
        if (size == icoSize)
            return icoImage(size, 8).toImage();
    }
    return Emblem::render(size, Emblem::Scheme::Colour, 8);
}

} // namespace AppIcon
