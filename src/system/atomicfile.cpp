// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/atomicfile.h"

#include "system/uniquefd.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kv {

ssize_t FileCalls::write(int fd, const char *data, size_t size) const
{
    return ::write(fd, data, size);
}

int FileCalls::fsync(int fd) const
{
    return ::fsync(fd);
}

int FileCalls::close(int fd) const
{
    return ::close(fd);
}

int FileCalls::rename(int dirFd, const char *from, const char *to) const
{
    return ::renameat(dirFd, from, dirFd, to);
}

const FileCalls &FileCalls::real()
{
    static const FileCalls calls;
    return calls;
}

bool FileCalls::writeAll(int fd, const QByteArray &data) const
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = retryOnEintr([&] { return write(fd, data.constData() + done, size_t(data.size() - done)); });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

void AtomicFile::giveTo(int fd, const FileOwner &owner)
{
    if (owner.uid == uid_t(-1) && owner.gid == gid_t(-1))
        return;
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return;
    const uid_t uid = owner.uid == uid_t(-1) ? st.st_uid : owner.uid;
    const gid_t gid = owner.gid == gid_t(-1) ? st.st_gid : owner.gid;
    if (uid == st.st_uid && gid == st.st_gid)
        return;
    if (::fchown(fd, uid, gid) != 0 && uid != st.st_uid)
        (void)::fchown(fd, st.st_uid, gid); // at least the group, where this user is in it
}

bool AtomicFile::replace(int dirFd, const QByteArray &name, const QByteArray &data, const struct stat *old,
                         const FileOwner &owner, const QByteArray &tempName, const FileCalls &calls)
{
    QByteArray tmp = tempName;
    const auto create = [&] {
        return retryOnEintr([&] {
            return ::openat(dirFd, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, old ? 0600 : 0666);
        });
    };
    int fd = -1;
    if (!tmp.isEmpty()) {
        ::unlinkat(dirFd, tmp.constData(), 0);
        fd = create();
    } else {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            tmp = '.' + name + ".kvtmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            fd = create();
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return false;
    bool ok = true;
    if (old) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        giveTo(fd, {old->st_uid, old->st_gid});
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    } else {
        giveTo(fd, owner);
    }
    ok = ok && calls.writeAll(fd, data) && calls.fsync(fd) == 0;
    int err = errno;
    if (calls.close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && calls.rename(dirFd, tmp.constData(), name.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, tmp.constData(), 0);
        errno = err;
        return false;
    }
    ::fsync(dirFd);
    return true;
}

} // namespace kv
