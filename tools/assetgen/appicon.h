// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paletteimage.h"

#include <QImage>
#include <QList>

// The program's icon in the forms it ships: the six palette images of the .ico
// and the freedesktop PNG sizes.
namespace AppIcon {

inline constexpr int IcoSizes[] = {16, 32};
inline constexpr int IcoDepths[] = {1, 4, 8};
// Every size of the hicolor theme, so that no desktop scales the icon up.
inline constexpr int PngSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};

// Sizes ascending, each at 1, 4 and 8 bits per pixel.
QList<PaletteImage> icoImages();

// The PNG for one size; 16 and 32 are the .ico's 8-bit images so the desktop
// shows exactly what the window does.
QImage png(int size);

} // namespace AppIcon
