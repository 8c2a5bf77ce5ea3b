// SPDX-License-Identifier: GPL-3.0-or-later
#include "skins/sessionbus.h"

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kv {

namespace {

using BusWork = std::function<bool(DBusConnection *, int timeoutMs)>;

// Once the bus has let a call run out of time, later calls of this process do not wait again.
std::atomic<bool> busSilent = false;

// Connects, registers, runs work, closes; all on the calling thread and blocking.
bool runOnConnection(const std::string &address, int timeoutMs, const BusWork &work)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    bool ok = dbus_bus_register(connection, &error);
    dbus_error_free(&error);
    ok = ok && work(connection, timeoutMs);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return ok;
}

std::optional<bool> runBounded(int timeoutMs, BusWork work)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || busSilent)
        return std::nullopt;
    dbus_threads_init_default();
    // The thread keeps its own share of the promise: abandoned, it finishes on its own.
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> result = promise->get_future();
    try {
        std::thread([promise, address = address.toStdString(), timeoutMs, work = std::move(work)] {
            promise->set_value(runOnConnection(address, timeoutMs, work));
        }).detach();
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    if (result.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        busSilent = true;
        return std::nullopt;
    }
    return result.get();
}

bool sendAndWait(DBusConnection *connection, DBusMessage *message, int timeoutMs)
{
    if (!message)
        return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, message, timeoutMs, &error);
    dbus_message_unref(message);
    dbus_error_free(&error);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

} // namespace

std::optional<bool> SessionBus::nameHasOwner(const QString &name, int timeoutMs)
{
    auto owned = std::make_shared<bool>(false);
    const std::optional<bool> answered = runBounded(timeoutMs, [name = name.toStdString(), owned](DBusConnection *c, int) {
        DBusError error;
        dbus_error_init(&error);
        *owned = dbus_bus_name_has_owner(c, name.c_str(), &error);
        const bool ok = !dbus_error_is_set(&error);
        dbus_error_free(&error);
        return ok;
    });
    if (!answered || !*answered)
        return std::nullopt;
    return *owned;
}

std::optional<bool> SessionBus::callWithStrings(const QString &service, const QString &path,
                                                const QString &interface, const QString &method,
                                                const QStringList &arguments, int timeoutMs)
{
    std::vector<std::string> texts;
    for (const QString &argument : arguments)
        texts.push_back(argument.toStdString());
    return runBounded(timeoutMs, [service = service.toStdString(), path = path.toStdString(),
                                  interface = interface.toStdString(), method = method.toStdString(),
                                  texts](DBusConnection *c, int timeout) {
        DBusMessage *message = dbus_message_new_method_call(service.c_str(), path.c_str(), interface.c_str(), method.c_str());
        if (!message)
            return false;
        DBusMessageIter iter;
        dbus_message_iter_init_append(message, &iter);
        for (const std::string &text : texts) {
            const char *value = text.c_str();
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value);
        }
        return sendAndWait(c, message, timeout);
    });
}

std::optional<bool> SessionBus::notify(const QString &appName, const QString &icon, const QString &summary,
                                       const QString &body, int timeoutMs)
{
    return runBounded(timeoutMs, [texts = std::vector<std::string>{appName.toStdString(), icon.toStdString(),
                                                                   summary.toStdString(), body.toStdString()}](
                                     DBusConnection *c, int timeout) {
        DBusMessage *message = dbus_message_new_method_call(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
        if (!message)
            return false;
        const char *app = texts[0].c_str();
        const char *iconName = texts[1].c_str();
        const char *title = texts[2].c_str();
        const char *text = texts[3].c_str();
        const dbus_uint32_t replaces = 0;
        const dbus_int32_t expires = -1;
        DBusMessageIter iter, actions, hints;
        dbus_message_iter_init_append(message, &iter);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &app);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &replaces);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &iconName);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &title);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &text);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &actions);
        dbus_message_iter_close_container(&iter, &actions);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &hints);
        dbus_message_iter_close_container(&iter, &hints);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &expires);
        return sendAndWait(c, message, timeout);
    });
}

} // namespace kv
