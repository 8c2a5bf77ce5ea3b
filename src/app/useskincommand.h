// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace kv {

// kvvelmoria --use-skin FILE: hands a skin to the installed players without the window. It
// needs no display, takes no single-instance lock and announces nothing, so it works while
// a panel runs. Returns the exit status, or nothing when the command line does not ask for
// it. Call at the very start of main(), before any application object exists.
std::optional<int> runUseSkinCommand(int argc, char *argv[]);

} // namespace kv
