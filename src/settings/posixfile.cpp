// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/posixfile.h"

#include "system/atomicfile.h"
#include "system/regularfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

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
    return AtomicFile::replace(dirFd, base, data, old, {}, '.' + base + ".kvtmp");
}

} // namespace kv
