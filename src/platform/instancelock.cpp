// SPDX-License-Identifier: GPL-3.0-or-later
#include "instancelock.h"

#include "core/platformerror.h"
#include "settings/posixfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

int openLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    return retryOnEintr(
        [&name] { return ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600); });
}

// The runtime folder, when the environment names one that is this user's own folder.
QString ownRuntimeFolder()
{
    const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!dir.startsWith('/') || ::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return QFile::decodeName(dir);
}

// Failures that say the lock path itself is wrong, not its folder: no other folder is tried.
bool lockPathIsWrong(int error)
{
    return error == EISDIR || error == ELOOP;
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::privateFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/kvvelmoria-") + QString::number(::geteuid());
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // In a shared temporary folder anyone may have put something here first: accept only a
    // real folder (never a link to one) of this user's, closed to everyone else.
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

int InstanceLock::openLockFile()
{
    const QString fileName = QString::fromLatin1(FileName);
    const QString runtime = ownRuntimeFolder();
    if (!runtime.isEmpty()) {
        m_openedPath = runtime + QLatin1Char('/') + fileName;
        const int fd = openLock(m_openedPath);
        if (fd >= 0 || lockPathIsWrong(errno))
            return fd;
        // A read-only or otherwise unusable runtime folder: use the private one.
    }
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return -1;
    m_openedPath = folder + QLatin1Char('/') + fileName;
    return openLock(m_openedPath);
}

bool InstanceLock::anotherInstanceRuns()
{
    if (m_fd >= 0)
        return false; // this process already holds it
    const int fd = openLockFile();
    if (fd < 0)
        throw PlatformError("cannot open the instance lock");
    // A FIFO or device put in its place would be opened without blocking; only a regular
    // file counts.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw PlatformError("the instance lock is not a file");
    }
    if (retryOnEintr([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
        m_fd = fd;
        return false;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return true;
    throw PlatformError("cannot take the instance lock");
}

} // namespace kv
