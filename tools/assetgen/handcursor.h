// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paletteimage.h"

#include <QPoint>

// The buttons' pointing-hand cursor: 32 x 32, 16 colours, index finger up.
namespace HandCursor {

PaletteImage image();

// The fingertip, where the click lands.
QPoint hotSpot();

} // namespace HandCursor
