// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/regularfile.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>

namespace kv {

namespace {

UniqueFd openChecked(int dirFd, const char *path, int extraFlags, qint64 maxSize, RegularFile::Status *status,
                     struct stat *st)
{
    using Status = RegularFile::Status;
    struct stat own = {};
    struct stat &info = st ? *st : own;
    info = {};
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFd fd(retryOnEintr(
        [&] { return ::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags); }));
    if (!fd.valid()) {
        *status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0) {
        *status = Status::Unreadable;
        fd.reset();
        return fd;
    }
    if (!S_ISREG(info.st_mode)) {
        *status = Status::NotRegular;
        fd.reset();
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return fd;
    }
    if (info.st_size > maxSize) {
        *status = Status::TooLarge;
        fd.reset();
        errno = EFBIG;
        return fd;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    *status = Status::Ok;
    return fd;
}

// The whole file, opened as openChecked opens it.
RegularFile::Status readChecked(int dirFd, const char *path, int extraFlags, qint64 maxSize, QByteArray *contents,
                                struct stat *st)
{
    contents->clear();
    struct stat own = {};
    struct stat &info = st ? *st : own;
    RegularFile::Status status = RegularFile::Status::Ok;
    const UniqueFd fd = openChecked(dirFd, path, extraFlags, maxSize, &status, &info);
    if (!fd.valid())
        return status;
    return RegularFile::readAll(fd.get(), qint64(info.st_size), maxSize, contents);
}

} // namespace

UniqueFd RegularFile::open(const char *path, qint64 maxSize, Status *status, struct stat *st)
{
    return openChecked(AT_FDCWD, path, 0, maxSize, status, st);
}

UniqueFd RegularFile::openAt(int dirFd, const char *name, qint64 maxSize, Status *status, struct stat *st)
{
    return openChecked(dirFd, name, O_NOFOLLOW, maxSize, status, st);
}

UniqueFd RegularFile::open(const QString &path, qint64 maxSize, Status *status, struct stat *st)
{
    if (path.isEmpty()) {
        *status = Status::Missing;
        errno = ENOENT;
        return UniqueFd();
    }
    return open(QFile::encodeName(path).constData(), maxSize, status, st);
}

RegularFile::Status RegularFile::readAll(int fd, qint64 expected, qint64 maxSize, QByteArray *contents)
{
    contents->clear();
    // One byte more than expected shows at once whether the file grew since fstat. A file
    // rewritten in place may grow a little; one that grows without end is given up on. Files
    // that report no size (those of /proc) are read up to the bound.
    const qint64 bound = maxSize == NoLimit ? NoLimit : maxSize + 1;
    const qint64 limit = expected > 0 ? std::min<qint64>(2 * expected + (64 << 10), bound)
                                      : std::min<qint64>(bound, std::numeric_limits<qsizetype>::max() / 2);
    QByteArray data(qsizetype(std::min<qint64>(expected + 1, limit)), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got >= limit) {
                errno = EFBIG;
                return Status::TooLarge;
            }
            data.resize(qsizetype(std::min<qint64>(limit, got + got / 2 + 4096)));
        }
        const ssize_t n = retryOnEintr([&] { return ::read(fd, data.data() + got, size_t(data.size() - got)); });
        if (n < 0)
            return Status::Unreadable;
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxSize) {
        errno = EFBIG;
        return Status::TooLarge;
    }
    data.truncate(got);
    *contents = std::move(data);
    return Status::Ok;
}

RegularFile::Status RegularFile::read(const char *path, qint64 maxSize, QByteArray *contents, struct stat *st)
{
    return readChecked(AT_FDCWD, path, 0, maxSize, contents, st);
}

RegularFile::Status RegularFile::readAt(int dirFd, const char *name, qint64 maxSize, QByteArray *contents,
                                       struct stat *st)
{
    return readChecked(dirFd, name, O_NOFOLLOW, maxSize, contents, st);
}

RegularFile::Status RegularFile::read(const QString &path, qint64 maxSize, QByteArray *contents, struct stat *st)
{
    contents->clear();
    if (path.isEmpty()) {
        errno = ENOENT;
        return Status::Missing;
    }
    return read(QFile::encodeName(path).constData(), maxSize, contents, st);
}

RegularFile::Status RegularFile::readStart(const QString &path, qint64 count, QByteArray *start)
{
    start->clear();
    Status status = Status::Ok;
    const UniqueFd fd = open(path, NoLimit, &status);
    if (!fd.valid())
        return status;
    QByteArray data(qsizetype(count), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = retryOnEintr([&] { return ::read(fd.get(), data.data() + got, size_t(data.size() - got)); });
        if (n < 0)
            return Status::Unreadable;
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    *start = std::move(data);
    return Status::Ok;
}

} // namespace kv
