// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

// The program's emblem: nested chevrons on a dark blue ground converging on a
// white cross. Defined as a function of the position, so every icon size is drawn
// from the same shapes.
namespace Emblem {

enum class Scheme {
    Colour,
    Mono,         // black ground, white chevrons: for the one-bit icon images
    MonoOutline,  // as Mono with one chevron a quarter, for one bit at 16 px
};

// The square emblem at size x size pixels, antialiased with samples x samples
// points per pixel; the rounded corners are transparent.
QImage render(int size, Scheme scheme = Scheme::Colour, int samples = 4);

// The flat colours the emblem is made of, ground first.
QList<QRgb> colours();

} // namespace Emblem
