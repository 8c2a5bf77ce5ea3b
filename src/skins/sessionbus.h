// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

namespace kv {

// Short calls on the session bus that never hold the caller longer than their deadline, even
// on a bus that accepts connections but never answers (a stopped daemon). Each runs on a
// private libdbus connection in a thread of its own, which is abandoned when time runs out:
// Qt's shared bus connection would block the caller (and the program's end) instead. Once
// the bus has not answered in time, later calls give up at once.
class SessionBus
{
public:
    static constexpr int defaultTimeoutMs = 3000;

    struct ObjectPath
    {
        QString path;
    };
    // The argument types the players' methods take.
    using Argument = std::variant<QString, bool, qint32, qint64, ObjectPath>;

    // Nothing when there is no bus or it did not answer in time.
    static std::optional<bool> nameHasOwner(const QString &name, int timeoutMs = defaultTimeoutMs);
    // Calls a method with string arguments; true when it returned without error.
    static std::optional<bool> callWithStrings(const QString &service, const QString &path,
                                               const QString &interface, const QString &method,
                                               const QStringList &arguments,
                                               int timeoutMs = defaultTimeoutMs);
    // Calls a method and returns its reply's values: strings, numbers and booleans as such,
    // object paths as strings, variants unwrapped, arrays as lists and dictionaries with
    // string keys as maps. Nothing when there is no bus, no answer in time, or an error reply.
    static std::optional<QVariantList> call(const QString &service, const QString &path, const QString &interface,
                                            const QString &method, const std::vector<Argument> &arguments = {},
                                            int timeoutMs = defaultTimeoutMs);
    // A desktop notification (org.freedesktop.Notifications), best effort.
    static std::optional<bool> notify(const QString &appName, const QString &icon, const QString &summary,
                                      const QString &body, int timeoutMs = defaultTimeoutMs);
};

} // namespace kv
