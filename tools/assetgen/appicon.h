#pragma once

#include "paletteimage.h"

#include <QImage>
#include <QList>

// The program's icon in the forms it ships: the six palette images of the .ico
// and the freedesktop PNG sizes.
namespace AppIcon {

inline constexpr int IcoSizes[] = {16, 32};
inline constexpr int IcoDepths[] = {1, 4, 8};
inline constexpr int PngSizes[] = {16, 32, 48, 64, 128, 256};

// Sizes ascending, each at 1, 4 and 8 bits per pixel.
QList<PaletteImage> icoImages();

// The PNG for one size; 16 and 32 are the .ico's 8-bit images so the desktop
// shows exactly what the window does.
QImage png(int size);

} // namespace AppIcon
