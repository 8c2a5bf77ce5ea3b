// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv {

// Finds running programs of this user by their executable, reading /proc. Used where a player
// has no bus name to ask: what matters is whether a process writes the same settings file.
class PlayerProcesses
{
public:
    // Whether a process of this user runs a program named one of programNames (the file
    // name of its executable) with an environment that matches.
    static bool anyRunning(const QStringList &programNames,
                           const std::function<bool(const QProcessEnvironment &)> &matches,
                           const QString &procRoot = QStringLiteral("/proc"));
    // The environment a process of this user was started with; nothing for a process of
    // someone else's or one that has gone.
    static std::optional<QProcessEnvironment> environmentOf(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));
    // Whether two paths name the same folder (both resolved; equal text when missing).
    static bool samePlace(const QString &a, const QString &b);
};

} // namespace kv
