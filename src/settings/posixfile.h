// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "system/uniquefd.h"

#include <QByteArray>

#include <optional>

#include <sys/stat.h>

namespace kv {

// The file side of the profile functions: whole-file reads that never block or run away, and
// atomic replacement under a folder lock. Failures leave errno set.
class PosixFile
{
public:
    struct Contents
    {
        bool exists = false;
        struct stat st = {};
        QByteArray data;
    };

    // No file the program reads is near this size; a bigger one is refused unread.
    static constexpr qsizetype DefaultMaxSize = qsizetype(64) << 20;

    // Reads a regular file whole. A missing file is a success with exists == false; a FIFO, a
    // device or a folder is refused without waiting for it, and so is a file larger than
    // maxSize (EFBIG) or one that keeps growing while it is read.
    static bool read(const char *path, Contents &out, qsizetype maxSize = DefaultMaxSize);

    // The file a write must replace: a symlink is followed so that the link itself survives.
    static std::optional<QByteArray> resolveLinks(QByteArray path);
    static QByteArray folderOf(const QByteArray &path);

    // Opens a folder and takes its exclusive lock; -1 on failure. Closing it releases the lock,
    // also when the process dies.
    static int openLockedFolder(const QByteArray &folder);

    // Writes data to a temporary file beside base, flushes it and renames it over base, with the
    // permissions of old when there is one. On failure base is untouched.
    static bool replace(int dirFd, const QByteArray &base, const QByteArray &data, const struct stat *old);
};

} // namespace kv
