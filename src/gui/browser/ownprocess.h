// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The program's own helper processes (the browser engine's render processes are children of
// its zygote, a child of ours).
namespace kv::OwnProcess {

// Whether the process descends from this one.
bool isDescendant(qint64 pid);
// Kills the process (SIGKILL) if it descends from this one; false when it does not, or could
// not be killed. The process checked is the one killed, even if its id is reused meanwhile.
bool kill(qint64 pid);

} // namespace kv::OwnProcess
