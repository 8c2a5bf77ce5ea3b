// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv {

// kvvelmoria --use-skin FILE: hands a skin to the installed players without the window. It
// needs no display, takes no single-instance lock and announces nothing, so it works while
// a panel runs. Returns the exit status: 0 when at least one player chose the skin,
// InstalledOnly when it was installed but chosen nowhere, 1 when it was not installed at all
// (or the file is wrong). Call at the very start of main(), before any application object
// exists.
int runUseSkinCommand(int argc, char *argv[], QString file);

constexpr int UseSkinInstalledOnly = 3;

} // namespace kv
