// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <optional>

// The files this process holds open, read from /proc/self/fd: for work that other threads of
// the process finish on their own, whose end shows only as a file being closed.
namespace kv::OpenFiles {

// Whether a descriptor of this process refers to the file (by its real path, links in path
// resolved). False for a file that does not exist; nothing when /proc cannot be read.
std::optional<bool> isHeld(const QString &path);

// Waits until no descriptor of this process refers to the file any more, woken by the file's
// folder seeing a file closed (inotify), not by polling. True once the file is let go (or was
// never held); false when the deadline comes first or /proc cannot be read. Without inotify
// (no instance left) it looks again every few milliseconds, still until the deadline.
enum class Wake { Inotify, Ticks };
bool waitUntilReleased(const QString &path, const QDeadlineTimer &deadline, Wake wake = Wake::Inotify);

} // namespace kv::OpenFiles
