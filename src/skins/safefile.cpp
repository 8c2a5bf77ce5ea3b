// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/safefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

int SafeFile::openRegular(const QString &path, qint64 maxSize, Status *status)
{
    return openRegular(QFile::encodeName(path), maxSize, status);
}

SafeFile::Status SafeFile::read(const QString &path, qint64 maxSize, QByteArray *contents)
{
    return read(QFile::encodeName(path), maxSize, contents);
}

int SafeFile::openRegular(const QByteArray &name, qint64 maxSize, Status *status)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *status = Status::NotRegular;
        return -1;
    }
    if (info.st_size > maxSize) {
        ::close(fd);
        *status = Status::TooLarge;
        return -1;
    }
    // Regular files never block; clear the flag so readers see ordinary reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *status = Status::Ok;
    return fd;
}

SafeFile::Status SafeFile::read(const QByteArray &nativePath, qint64 maxSize, QByteArray *contents)
{
    Status status = Status::Ok;
    const int fd = openRegular(nativePath, maxSize, &status);
    if (fd < 0)
        return status;
    contents->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = Status::Unreadable;
            break;
        }
        if (got == 0)
            break;
        // The file may grow after the check.
        if (contents->size() + got > maxSize) {
            status = Status::TooLarge;
            break;
        }
        contents->append(buffer, got);
    }
    ::close(fd);
    return status;
}

} // namespace kv
