#pragma once

#include <QString>

namespace kv {

// Per-user single-instance lock: an flock held on a file in the user's runtime folder for
// the life of the process. The kernel drops it when the process dies, so a crash leaves no
// stale lock; the descriptor is close-on-exec, so children never inherit it.
class InstanceLock
{
public:
    explicit InstanceLock(QString lockFilePath);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // The lock file in QStandardPaths::RuntimeLocation.
    static QString defaultLockFilePath();

    // True when another process holds the lock; otherwise takes it (and keeps it) and returns
    // false. Throws PlatformError when the lock file cannot be opened or locked.
    bool anotherInstanceRuns();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace kv
