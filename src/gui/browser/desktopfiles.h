// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv::DesktopFiles {

// Opens a file with the desktop's default application for it.
void open(const QString &path);
// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus); opens its folder instead when no file manager answers there in time.
void showInFolder(const QString &path);

constexpr int ShowItemsTimeoutMs = 3000;

} // namespace kv::DesktopFiles
