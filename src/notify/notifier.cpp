// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifier.h"

#include "utf8.h"

#include <string_view>

namespace {

// Answers D-Bus method calls for one object and the folders above it. registerOn installs
// handleMessage for the whole path tree; it passes method calls to handle, which chooses by path,
// then interface, then member and signature. An accepted Notify goes on to notify, which runs the
// callback, writes the log and only then answers as the mode demands. Replies and errors all end
// in send, which also releases them. The XML pieces below are joined by handle to describe
// whichever path was asked about.
constexpr std::string_view ObjectPath = "/KVNotify/CNotify";
constexpr std::string_view Interface = "KVNotify.CNotify";
constexpr std::string_view IntrospectableInterface = "org.freedesktop.DBus.Introspectable";

constexpr std::string_view IntrospectionHeader =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node>\n";
// Has to agree with the "ss" test in handle and the single string that notify returns; change them
// together.
constexpr std::string_view NotifyInterfaceXml =
    "  <interface name=\"KVNotify.CNotify\">\n"
    "    <method name=\"Notify\">\n"
    "      <arg type=\"s\" direction=\"out\"/>\n"
    "      <arg name=\"productId\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"otherInfo\" type=\"s\" direction=\"in\"/>\n"
    "    </method>\n"
    "  </interface>\n";
// libdbus itself answers org.freedesktop.DBus.Peer on every path.
constexpr std::string_view StandardInterfacesXml =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

// libdbus returns null for a header field that is absent, such as the optional interface, and a
// std::string must not be built from null.
std::string text(const char *value)
{
    return value ? value : "";
}

// Takes over the caller's reference to reply and accepts null, which the constructors of messages
// return when memory runs out. The connection keeps its own reference to a queued message, so
// releasing this one is right in both cases.
void send(DBusConnection *connection, DBusMessage *call, DBusMessage *reply)
{
    if (!reply)
        return;
    if (!dbus_message_get_no_reply(call))
        dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
}

// value must be valid UTF-8, since it is not sanitized here. libdbus wants the address of the char
// pointer, hence the local variable.
void sendString(DBusConnection *connection, DBusMessage *call, const std::string &value)
{
    DBusMessage *reply = dbus_message_new_method_return(call);
    const char *data = value.c_str();
    // A message whose append failed must not be sent, so it is dropped and send gets null: the
    // caller then receives no reply.
    if (reply && !dbus_message_append_args(reply, DBUS_TYPE_STRING, &data, DBUS_TYPE_INVALID)) {
        dbus_message_unref(reply);
        reply = nullptr;
    }
    send(connection, call, reply);
}

// The text can hold bytes from the environment, such as the log path, so it is sanitized before
// libdbus sees it.
void sendError(DBusConnection *connection, DBusMessage *call, const char *name, const std::string &message)
{
    send(connection, call, dbus_message_new_error(call, name, Utf8::sanitized(message).c_str()));
}

// The errors a caller has always got for a path, interface or method that is not there.
void unknownObject(DBusConnection *connection, DBusMessage *call)
{
    sendError(connection, call, DBUS_ERROR_UNKNOWN_OBJECT,
              "No such object path '" + text(dbus_message_get_path(call)) + "'");
}

void unknownInterface(DBusConnection *connection, DBusMessage *call)
{
    sendError(connection, call, DBUS_ERROR_UNKNOWN_INTERFACE,
              "No such interface '" + text(dbus_message_get_interface(call)) + "' at object path '"
                  + text(dbus_message_get_path(call)) + "'");
}

// A call of Notify without an interface and with one string gives "No such method 'Notify' in any
// interface at object path '/KVNotify/CNotify' (signature 's')".
void unknownMethod(DBusConnection *connection, DBusMessage *call)
{
    const std::string interface = text(dbus_message_get_interface(call));
    sendError(connection, call, DBUS_ERROR_UNKNOWN_METHOD,
              "No such method '" + text(dbus_message_get_member(call)) + "' in "
                  + (interface.empty() ? "any interface" : "interface '" + interface + "'")
                  + " at object path '" + text(dbus_message_get_path(call)) + "' (signature '"
                  + text(dbus_message_get_signature(call)) + "')");
}

} // namespace

Notifier::Notifier(LaunchLog log, Mode mode, std::optional<std::string> reply, bool offerNotify,
                   std::function<void()> called)
    : m_log(std::move(log)), m_mode(mode), m_reply(std::move(reply)), m_offerNotify(offerNotify),
      m_called(std::move(called))
{
}

// The connection keeps this as a plain pointer and nothing here unregisters it, so the Notifier
// must stay at its address for as long as the connection dispatches messages.
bool Notifier::registerOn(DBusConnection *connection)
{
    static const DBusObjectPathVTable table{nullptr, &Notifier::handleMessage, nullptr, nullptr, nullptr, nullptr};
    // A fallback at the root sees every path, so that the folders above the object and the
    // paths that do not exist are answered as before.
    return dbus_connection_try_register_fallback(connection, "/", &table, this, nullptr);
}

// Signals and replies are left to other handlers. A method call is reported as handled even when
// notify stays silent; otherwise libdbus would send an error of its own and Hang mode would not
// hang.
DBusHandlerResult Notifier::handleMessage(DBusConnection *connection, DBusMessage *message, void *data)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    static_cast<Notifier *>(data)->handle(connection, message);
    return DBUS_HANDLER_RESULT_HANDLED;
}

void Notifier::handle(DBusConnection *connection, DBusMessage *message)
{
    const std::string path = text(dbus_message_get_path(message));
    const std::string interface = text(dbus_message_get_interface(message));
    const std::string member = text(dbus_message_get_member(message));
    const std::string signature = text(dbus_message_get_signature(message));

    std::string_view child;
    if (path == "/")
        child = "KVNotify";
    else if (path == "/KVNotify")
        child = "CNotify";
    else if (path != ObjectPath)
        return unknownObject(connection, message);
    // child names the next element below a folder and stays empty only for the object itself.
    const bool isObject = child.empty();

    // D-Bus lets a caller omit the interface, and then the member alone decides. Introspect is
    // tried first; another member without an interface falls through to the Notify test below.
    if (interface.empty() || interface == IntrospectableInterface) {
        if (member == "Introspect" && signature.empty()) {
            std::string xml(IntrospectionHeader);
            if (isObject && m_offerNotify)
                xml += NotifyInterfaceXml;
            xml += StandardInterfacesXml;
            if (!isObject)
                xml += "  <node name=\"" + std::string(child) + "\"/>\n";
            xml += "</node>\n";
            return sendString(connection, message, xml);
        }
        if (!interface.empty())
            return unknownMethod(connection, message);
    }
    // With Notify not offered, a call that names KVNotify.CNotify goes on to unknownInterface,
    // while one without an interface gets unknownMethod.
    if (isObject && (interface.empty() || (m_offerNotify && interface == Interface))) {
        if (m_offerNotify && member == "Notify" && signature == "ss")
            return notify(connection, message);
        return unknownMethod(connection, message);
    }
    if (interface.empty())
        return unknownMethod(connection, message);
    unknownInterface(connection, message);
}

void Notifier::notify(DBusConnection *connection, DBusMessage *message)
{
    const char *productId = nullptr;
    const char *otherInfo = nullptr;
    // Both strings belong to the message and must not be freed or used after it is released.
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &productId, DBUS_TYPE_STRING, &otherInfo,
                               DBUS_TYPE_INVALID))
        return unknownMethod(connection, message);
    // Runs before the log is written, so a call that cannot be recorded still counts as activity.
    m_called();
    // Recording comes before the mode: a failed write gives NotRecorded even in Fail or Hang mode.
    if (!m_log.append(text(dbus_message_get_sender(message)), productId, otherInfo))
        return sendError(connection, message, "KVNotify.Error.NotRecorded", "Cannot write " + m_log.path());
    switch (m_mode) {
    case Mode::Answer:
        break;
    case Mode::Fail:
        return sendError(connection, message, "KVNotify.Error.Failed", "Notify failed on request");
    case Mode::Hang:
        // No answer ever: the caller waits until its own time-out.
        return;
    }
    // A configured reply replaces the identifier even when it is empty; only an unset one echoes
    // productId.
    sendString(connection, message, m_reply.value_or(productId));
}
