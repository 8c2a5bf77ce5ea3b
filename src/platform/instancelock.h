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
//
// The runtime folder follows the environment, and two starts with different environments
// (the menu and a terminal) would each find a lock of their own. So the holder of that lock
// also takes a second one in the browser profile's folder: two programs never share a
// profile, whatever their environments.
class InstanceLock
{
public:
    static constexpr const char *FileName = "kvvelmoria.lock";

    // profileFolder: the browser profile's folder (made when missing); empty for none.
    explicit InstanceLock(QString profileFolder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // The private fallback folder's path, <temp>/kvvelmoria-<uid>.
    static QString privateFolder();

    // True when another process holds the lock, or the profile's; otherwise takes both (and
    // keeps them) and returns false. Throws PlatformError when no lock file can be opened or
    // locked, and when the lock path is itself a folder or a symbolic link. A profile folder
    // where no lock can be made (read-only, or not a folder) adds no second lock: a profile
    // there cannot be kept by anyone.
    bool anotherInstanceRuns();
    // The lock file in use, once anotherInstanceRuns() has opened it.
    const QString &lockFilePath() const { return m_openedPath; }

private:
    int openLockFile();
    bool profileInUse();

    QString m_profileFolder;
    QString m_openedPath;
    int m_fd = -1;
    int m_profileFd = -1;
};

} // namespace kv
