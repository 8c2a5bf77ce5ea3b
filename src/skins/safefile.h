// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Opens and reads files that someone else may have put there: never blocks on a FIFO or a
// device, reads regular files only, and refuses anything larger than the caller allows.
class SafeFile
{
public:
    enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };

    // A read-only descriptor of a regular file of at most maxSize bytes, or -1.
    static int openRegular(const QString &path, qint64 maxSize, Status *status);
    static Status read(const QString &path, qint64 maxSize, QByteArray *contents);
    // The same for a file named by its bytes, as the command line gave them.
    static int openRegular(const QByteArray &nativePath, qint64 maxSize, Status *status);
    static Status read(const QByteArray &nativePath, qint64 maxSize, QByteArray *contents);
};

} // namespace kv
