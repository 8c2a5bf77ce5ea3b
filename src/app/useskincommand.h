// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace kv {

// kvvelmoria --use-skin FILE: hands a skin to the installed players without the window. It
// needs no display, takes no single-instance lock and announces nothing, so it works while
// a panel runs. Returns the exit status. Call at the very start of main(), before any
// application object exists.
int runUseSkinCommand(int argc, char *argv[], QString file);

} // namespace kv
