// SPDX-License-Identifier: GPL-3.0-or-later
#include "emblem.h"

#include <cmath>

namespace {

// Positions are in [-1, 1] across the square; y grows downwards.
constexpr double CornerRadius = 0.25;
constexpr double CrossHalfWidth = 0.125;
constexpr double CrossHalfLength = 0.375;
// Distance from the diagonals, measured along the axis, of the two chevrons that
// nest in each quarter.
constexpr double OuterChevronFrom = 0.125;
constexpr double OuterChevronTo = 0.375;
constexpr double InnerChevronFrom = 0.5;
constexpr double InnerChevronTo = 0.75;

const QRgb Ground = qRgb(14, 26, 112);
const QRgb Orange = qRgb(255, 136, 0);
const QRgb Yellow = qRgb(255, 222, 23);
const QRgb Blue = qRgb(52, 132, 255);
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(228, 24, 32);
const QRgb LightRed = qRgb(255, 92, 72);

struct Sample
{
    bool inside;
    QRgb colour;
};

Sample sampleAt(double x, double y, Emblem::Scheme scheme)
{
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    if (ax > 1.0 || ay > 1.0)
        return {false, 0};
    const double inner = 1.0 - CornerRadius;
    if (ax > inner && ay > inner && std::hypot(ax - inner, ay - inner) > CornerRadius)
        return {false, 0};

    const bool mono = scheme != Emblem::Scheme::Colour;
    if ((ax < CrossHalfWidth && ay < CrossHalfLength) || (ay < CrossHalfWidth && ax < CrossHalfLength))
        return {true, White};

    const bool horizontal = ax >= ay;
    const double d = horizontal ? ax - ay : ay - ax;
    const bool outer = d >= OuterChevronFrom && d < OuterChevronTo;
    const bool innerBand = d >= InnerChevronFrom && d < InnerChevronTo && scheme != Emblem::Scheme::MonoOutline;
    if (!outer && !innerBand)
        return {true, mono ? qRgb(0, 0, 0) : Ground};
    if (mono)
        return {true, White};
    if (!horizontal)
        return {true, outer ? Orange : Yellow};
    if (x < 0)
        return {true, outer ? Blue : White};
    return {true, outer ? Red : LightRed};
}

} // namespace

namespace Emblem {

QImage render(int size, Scheme scheme, int samples)
{
    QImage img(size, size, QImage::Format_ARGB32);
    const double step = 2.0 / size;
    for (int py = 0; py < size; ++py) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(py));
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = -1.0 + (px + (sx + 0.5) / samples) * step;
                    const double y = -1.0 + (py + (sy + 0.5) / samples) * step;
                    const Sample s = sampleAt(x, y, scheme);
                    if (!s.inside)
                        continue;
                    ++covered;
                    r += qRed(s.colour);
                    g += qGreen(s.colour);
                    b += qBlue(s.colour);
                }
            }
            if (covered == 0) {
                line[px] = qRgba(0, 0, 0, 0);
                continue;
            }
            line[px] = qRgba(int(std::lround(r / covered)), int(std::lround(g / covered)),
                             int(std::lround(b / covered)), (255 * covered) / (samples * samples));
        }
    }
    return img;
}

QList<QRgb> colours()
{
    return {Ground, Orange, Yellow, Blue, White, Red, LightRed};
}

} // namespace Emblem
