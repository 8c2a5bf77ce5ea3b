// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/uniquefd.h"

#include <QByteArray>
#include <QString>

#include <limits>

#include <sys/stat.h>

namespace kv {

// Opens and reads files that someone else may have put in place: never waits on a FIFO or a
// device, reads regular files only, and never more than the caller allows. Every failure
// leaves errno set: ENOENT/ENOTDIR (missing), EISDIR or EINVAL (not a regular file), EFBIG
// (too large, or growing without end while read), or the system's own reason.
class RegularFile
{
public:
    enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };

    static constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();

    // A read-only descriptor of a regular file of at most maxSize bytes (its O_NONBLOCK
    // cleared again, so readers see ordinary reads), or an invalid one. st, when given, gets
    // the file's status (also for a file refused as not regular or too large).
    static UniqueFd open(const char *path, qint64 maxSize, Status *status, struct stat *st = nullptr);
    static UniqueFd open(const QString &path, qint64 maxSize, Status *status, struct stat *st = nullptr);
    // The same for name in an open folder, never through a link in name's place (ELOOP).
    static UniqueFd openAt(int dirFd, const char *name, qint64 maxSize, Status *status, struct stat *st = nullptr);

    // The whole file. A file rewritten in place may grow a little while it is read; one that
    // grows without end, or past maxSize, is given up on (TooLarge).
    static Status read(const char *path, qint64 maxSize, QByteArray *contents, struct stat *st = nullptr);
    static Status read(const QString &path, qint64 maxSize, QByteArray *contents, struct stat *st = nullptr);
    static Status readAt(int dirFd, const char *name, qint64 maxSize, QByteArray *contents, struct stat *st = nullptr);
    // Reads the rest of an open descriptor, at most maxSize bytes; expected is what fstat said.
    static Status readAll(int fd, qint64 expected, qint64 maxSize, QByteArray *contents);

    // At most count bytes from the start of a regular file of any size.
    static Status readStart(const QString &path, qint64 count, QByteArray *start);
};

} // namespace kv
