// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kv {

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
