// SPDX-License-Identifier: GPL-3.0-or-later
#include "paletteimage.h"

#include <limits>

namespace {

// Squared and weighted, without a root, because results are only compared with each other. The
// largest value is 9 * 255 * 255 = 585225, well within int. Alpha plays no part.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    // Weighted towards green as the eye is; keeps blends from drifting in hue.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

} // namespace

PaletteImage PaletteImage::quantize(const QImage &argb, int bitsPerPixel, const QList<QRgb> &palette)
{
    // Gives unpremultiplied 32-bit pixels, which the QRgb cast of each scan line relies on.
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32);
    PaletteImage out;
    out.width = src.width();
    out.height = src.height();
    out.bitsPerPixel = bitsPerPixel;
    out.palette = palette;
    // Pads with black, to 16 entries at 4 bits. The search below runs over the caller's palette,
    // so padding is never picked; that palette must not be longer than this size, or an index
    // could point past the end.
    out.palette.resize(qsizetype(1) << bitsPerPixel, qRgb(0, 0, 0));
    out.indices.resize(size_t(out.width) * size_t(out.height), 0);
    out.transparent.resize(out.indices.size(), true);

    for (int y = 0; y < out.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            const QRgb px = line[x];
            const size_t at = size_t(y) * size_t(out.width) + size_t(x);
            // Alpha 127 is skipped and keeps the preset index 0 and mask; 128 counts as opaque.
            if (qAlpha(px) < 128)
                continue;
            int best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            for (qsizetype i = 0; i < palette.size(); ++i) {
                const int d = distance(px, palette[i]);
                // Strictly less, so among equally near entries the lowest index wins.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = int(i);
                }
            }
            out.indices[at] = quint8(best);
            out.transparent[at] = false;
        }
    }
    return out;
}

QImage PaletteImage::toImage() const
{
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = isTransparent(x, y) ? qRgba(0, 0, 0, 0) : (palette[index(x, y)] | 0xff000000u);
    }
    return img;
}
