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

QVariant readValue(DBusMessageIter *iter);

QVariantList readAll(DBusMessageIter *iter)
{
    QVariantList values;
    while (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_INVALID) {
        values << readValue(iter);
        dbus_message_iter_next(iter);
    }
    return values;
}

QVariant readValue(DBusMessageIter *iter)
{
    const int type = dbus_message_iter_get_arg_type(iter);
    if (dbus_type_is_basic(type)) {
        DBusBasicValue value;
        dbus_message_iter_get_basic(iter, &value);
        switch (type) {
        case DBUS_TYPE_STRING:
        case DBUS_TYPE_OBJECT_PATH:
        case DBUS_TYPE_SIGNATURE:
            return QString::fromUtf8(value.str);
        case DBUS_TYPE_BOOLEAN:
            return bool(value.bool_val);
        case DBUS_TYPE_BYTE:
            return int(value.byt);
        case DBUS_TYPE_INT16:
            return int(value.i16);
        case DBUS_TYPE_UINT16:
            return int(value.u16);
        case DBUS_TYPE_INT32:
            return qint32(value.i32);
        case DBUS_TYPE_UINT32:
            return quint32(value.u32);
        case DBUS_TYPE_INT64:
            return qint64(value.i64);
        case DBUS_TYPE_UINT64:
            return quint64(value.u64);
        case DBUS_TYPE_DOUBLE:
            return value.dbl;
        default:
            return {};
        }
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(iter, &inner);
    if (type == DBUS_TYPE_VARIANT)
        return readValue(&inner);
    if (type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(iter) == DBUS_TYPE_DICT_ENTRY) {
        QVariantMap map;
        while (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&inner, &entry);
            const QVariant key = readValue(&entry);
            dbus_message_iter_next(&entry);
            map.insert(key.toString(), readValue(&entry));
            dbus_message_iter_next(&inner);
        }
        return map;
    }
    return readAll(&inner);
}

bool appendArgument(DBusMessageIter *iter, const SessionBus::Argument &argument)
{
    if (const auto *text = std::get_if<QString>(&argument)) {
        const QByteArray utf8 = text->toUtf8();
        const char *value = utf8.constData();
        return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
    }
    if (const auto *path = std::get_if<SessionBus::ObjectPath>(&argument)) {
        const QByteArray utf8 = path->path.toUtf8();
        const char *value = utf8.constData();
        // libdbus aborts on an invalid path rather than failing.
        return dbus_validate_path(value, nullptr) && dbus_message_iter_append_basic(iter, DBUS_TYPE_OBJECT_PATH, &value);
    }
    if (const auto *flag = std::get_if<bool>(&argument)) {
        const dbus_bool_t value = *flag;
        return dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &value);
    }
    if (const auto *number = std::get_if<qint32>(&argument)) {
        const dbus_int32_t value = *number;
        return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
    }
    const dbus_int64_t value = std::get<qint64>(argument);
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT64, &value);
}

} // namespace

std::optional<QVariantList> SessionBus::call(const QString &service, const QString &path, const QString &interface,
                                             const QString &method, const std::vector<Argument> &arguments,
                                             int timeoutMs)
{
    const QByteArray names[] = {service.toUtf8(), path.toUtf8(), interface.toUtf8(), method.toUtf8()};
    if (!dbus_validate_bus_name(names[0].constData(), nullptr) || !dbus_validate_path(names[1].constData(), nullptr)
        || !dbus_validate_interface(names[2].constData(), nullptr) || !dbus_validate_member(names[3].constData(), nullptr))
        return std::nullopt;
    auto values = std::make_shared<QVariantList>();
    const std::optional<bool> answered = runBounded(
        timeoutMs, [service = names[0].toStdString(), path = names[1].toStdString(), interface = names[2].toStdString(),
                    method = names[3].toStdString(), arguments, values](DBusConnection *c, int timeout) {
            DBusMessage *message = dbus_message_new_method_call(service.c_str(), path.c_str(), interface.c_str(),
                                                                method.c_str());
            if (!message)
                return false;
            DBusMessageIter iter;
            dbus_message_iter_init_append(message, &iter);
            for (const Argument &argument : arguments) {
                if (!appendArgument(&iter, argument)) {
                    dbus_message_unref(message);
                    return false;
                }
            }
            DBusError error;
            dbus_error_init(&error);
            DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, message, timeout, &error);
            dbus_message_unref(message);
            dbus_error_free(&error);
            if (!reply)
                return false;
            DBusMessageIter read;
            if (dbus_message_iter_init(reply, &read))
                *values = readAll(&read);
            dbus_message_unref(reply);
            return true;
        });
    if (!answered || !*answered)
        return std::nullopt;
    return *values;
}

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
