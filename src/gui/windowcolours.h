// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace kv::WindowColours {

// The window and the frame share one light lavender blue.
inline QColor background() { return QColor(0xC0, 0xC0, 0xFF); }
inline QColor etchDark() { return QColor(0x80, 0x80, 0x80); }
inline QColor etchLight() { return QColor(0xFF, 0xFF, 0xFF); }

} // namespace kv::WindowColours
