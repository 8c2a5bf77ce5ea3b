// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv {

// Without a display Qt would abort with advice about reinstalling the program. These say in
// one plain line that no display was found, and end the program with status 1.
namespace DisplayGuard {

// Before the application object: no display named in the environment at all.
bool displayNamed();
// Around the application object's creation: a named display that cannot be reached.
void watchPlatformStart();
void endWatch();

void reportNoDisplay();

} // namespace DisplayGuard

} // namespace kv
