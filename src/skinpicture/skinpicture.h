// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skins/skinuse.h"

#include <QImage>
#include <QSize>

namespace kv {

// The classic main window, in pixels, at single size.
inline constexpr QSize MainWindowSize{275, 116};

// Draws a skin's main window as the players show it with nothing playing: the main picture
// with the title bar of a focused window, the transport, shuffle/repeat and EQ/PL buttons up,
// the position bar and the volume and balance sliders at rest. A picture the skin lacks (or
// that cannot be read) is left out and the main picture shows there, except the balance,
// which the players then draw from the volume's picture. (Audacious refuses such a skin as a
// whole and shows its own default instead; Qmmp shows what it has.) Null when the main
// picture itself is missing or unreadable.
QImage drawMainWindow(const SkinPictures &pictures);

// The same from a skin archive (of a pack: its first skin), read through the skin support
// with its limits; null for anything that holds no usable skin. The archive is named by the
// bytes of its name, which need not be UTF-8 (a name in GBK opens too), or by a text.
QImage drawMainWindow(const QByteArray &nativePath);
QImage drawMainWindow(const QString &archivePath);

// The whole factor nearest to scale (at least 1) at which size still fits into bounds; 1 when
// even single size does not fit. An empty bounds limits nothing.
int wholeFactor(qreal scale, QSize size, QSize bounds = {});
// Each pixel as a square of factor × factor pixels: sharp at any factor.
QImage scaledWhole(const QImage &picture, int factor);
// The picture fitted into a square of side pixels, aspect kept: its own size when that is the
// longer side, else enlarged by whole factors and brought down to fit with smoothing (a
// sharper picture than enlarging it smoothly), or only brought down.
QImage scaledToFit(const QImage &picture, int side);

} // namespace kv
