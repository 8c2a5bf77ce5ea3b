// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace kv {

// Where the window goes on a screen: centred in the available area, shrunk where it does not
// fit, and never with its frame outside that area (a frame at a negative position hides the
// title bar and the button column). On a screen with room for it, only centred.
struct WindowPlacement
{
    // The client area's geometry for a window whose client area wants size and whose window
    // manager frame adds frame (all zero before the window is placed or without a manager).
    static QRect place(const QRect &available, const QSize &size, const QMargins &frame);

    // The button column keeps the exit button's place at the bottom while there is room, and
    // moves it up (never above the last visible button's slot) in a client area that is shorter.
    static int exitButtonTop(int clientHeight);
};

} // namespace kv
