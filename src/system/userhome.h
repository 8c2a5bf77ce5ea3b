// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace kv {

// A user's entry in the password database: the home as written there, and the user's group.
struct Account
{
    QString home;
    gid_t gid = gid_t(-1);
};

// Where the user's files are. $HOME when it names an absolute path; without one (unset, empty
// or relative), the password database's home of the user the program runs as, as GLib does.
// A relative XDG base folder is ignored, as the freedesktop base-directory rules say.
class UserHome
{
public:
    static QString path();
    static QString path(const QProcessEnvironment &environment);
    // $variable when absolute, else home/fallback ("~/.config" for XDG_CONFIG_HOME).
    static QString xdgFolder(const QProcessEnvironment &environment, const QString &variable,
                             const QString &fallback);
    static QString configHome() { return xdgFolder(QProcessEnvironment::systemEnvironment(), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config")); }
    static QString dataHome() { return xdgFolder(QProcessEnvironment::systemEnvironment(), QStringLiteral("XDG_DATA_HOME"), QStringLiteral(".local/share")); }

    // Makes the process's own environment say the same, so that Qt's paths and every program
    // started from here agree: HOME set to path(), relative XDG base folders removed.
    static void settleEnvironment();

    // The password database's entry of uid; nothing when it has none.
    static std::optional<Account> account(uid_t uid);
};

} // namespace kv
