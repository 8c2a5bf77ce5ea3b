// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instancelock.h"

#include "core/platformerror.h"
#include "system/uniquefd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr int LockFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

int openLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    return retryOnEintr([&name] { return ::open(name.constData(), LockFlags, 0600); });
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

// The private folder, made when missing, opened once. In a shared temporary folder anyone may
// have put something here first: only a real folder (never a link to one) of this user's,
// closed to everyone else, is accepted, and it is checked on the very descriptor the lock is
// then made in, so nothing can be swapped in between. -1 when it is not such a folder.
int openPrivateFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = retryOnEintr(
        [&name] { return ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A regular file opened without blocking; a FIFO or device put in its place does not count.
bool isRegularFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

InstanceLock::InstanceLock(QString profileFolder)
    : m_profileFolder(std::move(profileFolder))
{
}

InstanceLock::~InstanceLock()
{
    if (m_profileFd >= 0)
        ::close(m_profileFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::privateFolder()
{
    return QDir::tempPath() + QStringLiteral("/kvvelmoria-") + QString::number(::geteuid());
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
    const int folderFd = openPrivateFolder(folder);
    if (folderFd < 0)
        return -1;
    m_openedPath = folder + QLatin1Char('/') + fileName;
    const int fd = retryOnEintr([folderFd] { return ::openat(folderFd, FileName, LockFlags, 0600); });
    const int err = errno;
    ::close(folderFd);
    errno = err;
    return fd;
}

bool InstanceLock::profileInUse()
{
    if (m_profileFolder.isEmpty() || !QDir().mkpath(m_profileFolder))
        return false;
    const int fd = openLock(m_profileFolder + QLatin1Char('/') + QString::fromLatin1(FileName));
    if (fd < 0)
        return false;
    if (!isRegularFile(fd)) {
        ::close(fd);
        return false;
    }
    if (retryOnEintr([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
        m_profileFd = fd;
        return false;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK;
}

bool InstanceLock::anotherInstanceRuns()
{
    if (m_fd >= 0)
        return false; // this process already holds it
    const int fd = openLockFile();
    if (fd < 0)
        throw PlatformError("cannot open the instance lock");
    if (!isRegularFile(fd)) {
        ::close(fd);
        throw PlatformError("the instance lock is not a file");
    }
    if (retryOnEintr([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
        m_fd = fd;
        // Taken after the user's lock, so that of two starts in one environment the second
        // never touches the profile's.
        if (profileInUse()) {
            ::close(m_fd);
            m_fd = -1;
            return true;
        }
        return false;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return true;
    throw PlatformError("cannot take the instance lock");
}

} // namespace kv
