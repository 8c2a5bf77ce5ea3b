// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>


namespace kv {

// Per-user single-instance lock: an flock held on a file for the life of the process. The
// kernel drops it when the process dies, so a crash leaves no stale lock; the descriptor is
// close-on-exec, so children never inherit it.
//
// The lock file lives in the user's runtime folder ($XDG_RUNTIME_DIR). Where that is unset,
// missing, not the user's own or not writable, it lives in a private folder of the user's in
// the temporary folder instead, so that the guard still works there.
class InstanceLock
{
public:
    static constexpr const char *FileName = "kvvelmoria.lock";

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // The private fallback folder (<temp>/kvvelmoria-<uid>), created 0700 when missing. Empty
    // when it cannot be made, or when what stands there is not a real folder of this user's
    // that only the user can enter.
    static QString privateFolder();

    // True when another process holds the lock; otherwise takes it (and keeps it) and returns
    // false. Throws PlatformError when no lock file can be opened or locked, and when the lock
    // path is itself a folder or a symbolic link.
    bool anotherInstanceRuns();
    // The lock file in use, once anotherInstanceRuns() has opened it.
    const QString &lockFilePath() const { return m_openedPath; }

private:
    int openLockFile();

    QString m_openedPath;
    int m_fd = -1;
};

} // namespace kv
