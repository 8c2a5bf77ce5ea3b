// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

namespace kv {

// Who a file or folder the program makes belongs to; -1 keeps what the system gives.
struct FileOwner
{
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};

// The calls a replacement makes, so that a test can make any of them fail the way a full or
// failing disk does. The real ones by default.
class FileCalls
{
public:
    virtual ~FileCalls() = default;
    virtual ssize_t write(int fd, const char *data, size_t size) const;
    virtual int fsync(int fd) const;
    virtual int close(int fd) const;
    virtual int rename(int dirFd, const char *from, const char *to) const;
    static const FileCalls &real();
    // Writes all of data, each write checked; false with errno set (EIO for a write that
    // writes nothing) at the first failure.
    bool writeAll(int fd, const QByteArray &data) const;
};

// A file replaced whole or not at all: the new contents go to a temporary file beside it, every
// write checked, flushed to disk and checked, given the old file's owner, group and mode (a
// new file: owner's, with the mode the umask allows), then renamed over the old one, and the
// folder flushed so that the rename itself lasts. On any failure the old file is as it was,
// the temporary file is gone, and errno says why.
class AtomicFile
{
public:
    // tempName: a fixed name for writers that hold the folder's lock (a leftover of a killed
    // writer is then simply replaced); empty for a fresh one of its own.
    static bool replace(int dirFd, const QByteArray &name, const QByteArray &data, const struct stat *old,
                        const FileOwner &owner = {}, const QByteArray &tempName = {},
                        const FileCalls &calls = FileCalls::real());

    // Gives fd to owner where that differs from what it has; only root may give a file away,
    // and anyone else keeps it as made. Never fails the caller.
    static void giveTo(int fd, const FileOwner &owner);
};

} // namespace kv
