// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kv {

// What the check of the browser profile's folder asks of the file system. Every call can
// fail; the check then assumes the worse answer.
class ProfileFolderPort
{
public:
    enum class Kind { Missing, Folder, File, Other };

    virtual ~ProfileFolderPort() = default;
    // What is at path, links followed; Missing also when it cannot be told.
    virtual Kind kind(const QString &path) = 0;
    // Whether a new file can be made in the folder (tried, not guessed from the mode).
    virtual bool canWrite(const QString &folder) = 0;
    // Bytes an unprivileged user can still write there; nothing when it cannot be told.
    virtual std::optional<qint64> freeBytes(const QString &folder) = 0;
    // The first bytes of a regular file, read without waiting; nothing for anything else.
    virtual std::optional<QByteArray> readStart(const QString &file, qsizetype count) = 0;
    // Renames, never over an existing file.
    virtual bool rename(const QString &from, const QString &to) = 0;
};

// The browser profile's folder checked before the engine uses it: whether logins can be kept
// there, and a cookie store the engine cannot read moved aside (renamed, never deleted) so
// that a fresh one keeps new logins.
class ProfileCheck
{
public:
    // Less than this left on the disk and the engine's writes fail.
    static constexpr qint64 MinFreeBytes = qint64(5) << 20;
    static inline const QString CookieStore = QStringLiteral("Cookies");

    struct Result
    {
        // Whether the engine may keep its files in the folder at all; if not, it keeps
        // everything in memory.
        bool folderUsable = true;
        // What the user is told, once; empty when all is well.
        QString notice;
        // Where an unreadable cookie store was moved; empty when none was.
        QString movedCookieStore;
    };

    // Where the panel's browser profile keeps logins, cache and local storage between runs
    // (where the engine puts a profile of its name by default, so earlier logins stay); the
    // single-instance guard locks this folder too. The application's name must be set.
    static QString storageFolder();

    static Result run(const QString &folder, ProfileFolderPort &port, const QDateTime &now);

private:
    static Result checkCookieStore(const QString &folder, ProfileFolderPort &port, const QDateTime &now);
};

} // namespace kv
