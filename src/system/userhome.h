// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace kv {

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
};

} // namespace kv
