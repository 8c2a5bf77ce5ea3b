// SPDX-License-Identifier: GPL-3.0-or-later
#include "posixfile.h"

#include <QFile>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = retryOnEintr([&] { return ::write(fd, data.constData() + done, size_t(data.size() - done)); });
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

PosixFile::Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PosixFile::read(const char *path, Contents &out, qsizetype maxSize)
{
    out = Contents();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const Fd fd(retryOnEintr([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (fd.get() < 0)
        return errno == ENOENT;
    out.exists = true;
    if (::fstat(fd.get(), &out.st) != 0)
        return false;
    if (!S_ISREG(out.st.st_mode)) {
        errno = S_ISDIR(out.st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (out.st.st_size > maxSize) {
        errno = EFBIG;
        return false;
    }
    // One byte more than the size shows at once whether the file grew since fstat. A file
    // rewritten in place may grow a little; one that grows without end, or beyond maxSize, is
    // given up on.
    const qsizetype size = qsizetype(out.st.st_size);
    const qsizetype limit = std::min(2 * size + (64 << 10), maxSize + 1);
    out.data = QByteArray(size + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == out.data.size()) {
            if (got >= limit) {
                out.data = QByteArray();
                errno = EFBIG;
                return false;
            }
            out.data.resize(std::min(limit, got + got / 2 + 4096));
        }
        const ssize_t n = retryOnEintr([&] { return ::read(fd.get(), out.data.data() + got, size_t(out.data.size() - got)); });
        if (n < 0) {
            out.data = QByteArray();
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxSize) {
        out.data = QByteArray();
        errno = EFBIG;
        return false;
    }
    out.data.truncate(got);
    return true;
}

std::optional<QByteArray> PosixFile::readRegular(const QString &path, qsizetype maxSize)
{
    Contents contents;
    if (path.isEmpty() || !read(QFile::encodeName(path).constData(), contents, maxSize) || !contents.exists)
        return std::nullopt;
    return std::move(contents.data);
}

QByteArray PosixFile::folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

std::optional<QByteArray> PosixFile::resolveLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        if (n >= target.size()) // the link changed while we looked
            continue;
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

int PosixFile::openLockedFolder(const QByteArray &folder)
{
    const int dirFd = retryOnEintr([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dirFd < 0)
        return -1;
    if (retryOnEintr([&] { return ::flock(dirFd, LOCK_EX); }) != 0) {
        const int err = errno;
        ::close(dirFd);
        errno = err;
        return -1;
    }
    return dirFd;
}

// Writers hold the folder's lock, so one fixed temporary name per file suffices and a leftover
// of a killed writer is simply replaced.
bool PosixFile::replace(int dirFd, const QByteArray &base, const QByteArray &data, const struct stat *old)
{
    const QByteArray tmp = '.' + base + ".kvtmp";
    ::unlinkat(dirFd, tmp.constData(), 0);
    const mode_t mode = old ? (old->st_mode & 07777) : 0666;
    const int fd = retryOnEintr(
        [&] { return ::openat(dirFd, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode); });
    if (fd < 0)
        return false;
    bool ok = true;
    if (old) {
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Only root may give a file away; the file then belongs to the writer, as when created.
        }
        ok = ::fchmod(fd, mode) == 0;
    }
    ok = ok && writeAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dirFd, tmp.constData(), dirFd, base.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, tmp.constData(), 0);
        errno = err;
        return false;
    }
    ::fsync(dirFd); // make the rename itself durable
    return true;
}

} // namespace kv
