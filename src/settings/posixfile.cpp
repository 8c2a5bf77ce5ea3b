// SPDX-License-Identifier: GPL-3.0-or-later
#include "posixfile.h"

#include "system/regularfile.h"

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

bool PosixFile::read(const char *path, Contents &out, qsizetype maxSize)
{
    out = Contents();
    const RegularFile::Status status = RegularFile::read(path, maxSize, &out.data, &out.st);
    if (status == RegularFile::Status::Missing)
        return errno == ENOENT;
    // It exists once it could be opened, whatever it is.
    out.exists = out.st.st_mode != 0;
    return status == RegularFile::Status::Ok;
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
