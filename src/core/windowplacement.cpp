// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/windowplacement.h"

#include <algorithm>

namespace kv {

namespace {
// In the button frame: the exit button's top in a window of full height, the lowest top that
// still leaves the frame's margin below it, and the top of the first free slot below the
// visible link buttons.
constexpr int ExitButtonTop = 472;
constexpr int ExitButtonBottomMargin = 78; // button height 69, frame edge and margin 9
constexpr int HighestExitButtonTop = 241;
} // namespace

QRect WindowPlacement::place(const QRect &available, const QSize &size, const QMargins &frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize client(std::max(1, std::min(size.width(), available.width() - frameWidth)),
                       std::max(1, std::min(size.height(), available.height() - frameHeight)));
    const QSize outer = client + QSize(frameWidth, frameHeight);
    QPoint topLeft = available.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // A frame bigger than the area still starts at its top left, where the title bar is.
    topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - outer.width())));
    topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - outer.height())));
    return QRect(topLeft + QPoint(frame.left(), frame.top()), client);
}

int WindowPlacement::exitButtonTop(int clientHeight)
{
    return std::clamp(clientHeight - ExitButtonBottomMargin, HighestExitButtonTop, ExitButtonTop);
}

} // namespace kv
