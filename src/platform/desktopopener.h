// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

namespace kv {

// Opens web addresses with the desktop's default handler (xdg-open behind QDesktopServices).
class DesktopOpener : public DesktopOpenerPort
{
public:
    void openAddress(const QString &address) override;
};

} // namespace kv
