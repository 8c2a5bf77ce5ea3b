#include "instancelock.h"

#include "platformerror.h"
#include "settings/posixfile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

InstanceLock::InstanceLock(QString lockFilePath)
    : m_path(std::move(lockFilePath))
{
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::defaultLockFilePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/kvvelmoria.lock");
}

bool InstanceLock::anotherInstanceRuns()
{
    if (m_fd >= 0)
        return false; // this process already holds it
    if (m_path.isEmpty())
        throw PlatformError("no runtime folder for the instance lock");
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw PlatformError("cannot open the instance lock");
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
