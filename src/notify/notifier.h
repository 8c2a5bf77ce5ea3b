// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launchlog.h"

#include <dbus/dbus.h>

#include <functional>
#include <optional>
#include <string>

// The object /KVNotify/CNotify on a libdbus connection: records each Notify call and answers
// with the product identifier. The test modes make it answer with an error or not at all,
// or offer no Notify. It also answers for the folders above it (/ and /KVNotify), whose
// introspection lists what is below; every other path is an unknown object.
class Notifier
{
public:
    enum class Mode { Answer, Fail, Hang };

    Notifier(LaunchLog log, Mode mode, std::optional<std::string> reply, bool offerNotify,
             std::function<void()> called);

    // Takes the object's path and the folders above it on the connection.
    bool registerOn(DBusConnection *connection);

private:
    static DBusHandlerResult handleMessage(DBusConnection *connection, DBusMessage *message, void *data);
    void handle(DBusConnection *connection, DBusMessage *message);
    void notify(DBusConnection *connection, DBusMessage *message);

    LaunchLog m_log;
    Mode m_mode;
    std::optional<std::string> m_reply;
    bool m_offerNotify;
    std::function<void()> m_called;
};
