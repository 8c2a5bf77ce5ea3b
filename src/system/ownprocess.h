// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <optional>

// The program's own processes, read from /proc: its helper processes (the browser engine's
// render processes are children of its zygote, a child of ours), and its own start.
namespace kv::OwnProcess {

// Whether the process descends from this one.
bool isDescendant(qint64 pid);
// Kills the process (SIGKILL) if it descends from this one; false when it does not, or could
// not be killed. The process checked is the one killed, even if its id is reused meanwhile.
bool kill(qint64 pid);
// When a process started (clock ticks since boot): with its id, it names one process for good,
// not a later one that has taken over the id. Nothing when there is no such process.
std::optional<quint64> startOf(qint64 pid);

} // namespace kv::OwnProcess
