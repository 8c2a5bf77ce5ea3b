// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv {

// Without a display Qt would abort with advice about reinstalling the program. These say in
// one plain line that no display was found, and end the program with status 1.
namespace DisplayGuard {

// Around the application object's creation: no display named, or one that cannot be reached.
// (A Wayland session may name none: its clients find the compositor's default socket.)
void watchPlatformStart();
void endWatch();

void reportNoDisplay();

} // namespace DisplayGuard

} // namespace kv
