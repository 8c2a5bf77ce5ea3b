// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

namespace kv {

// The desktop's own handlers: web addresses and files go to its default applications
// (xdg-open behind QDesktopServices); a file to be shown goes to its file manager
// (org.freedesktop.FileManager1 on the session bus), or, when none answers there in time, its
// folder to the default application for folders.
class DesktopOpener : public DesktopOpenerPort
{
public:
    static constexpr int ShowItemsTimeoutMs = 3000;

    void openAddress(const QString &address) override;
    void openFile(const QString &path) override;
    void showInFolder(const QString &path) override;
};

} // namespace kv
