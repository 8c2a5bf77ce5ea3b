// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/sessionbus.h"

#include "system/boundedwork.h"

#include <QFileInfo>

#include <dbus/dbus.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <type_traits>

namespace kv {

namespace {

constexpr const char *BusService = "org.freedesktop.DBus";
constexpr const char *BusPath = "/org/freedesktop/DBus";

std::atomic<int> s_runningWorkers = 0;

// The errand of this thread: how deep, and whether the bus has kept silent in it.
thread_local int t_errandDepth = 0;
thread_local bool t_errandBusSilent = false;

struct ErrorScope
{
    DBusError error;
    ErrorScope() { dbus_error_init(&error); }
    ~ErrorScope() { dbus_error_free(&error); }
};

struct MessageRef
{
    DBusMessage *message = nullptr;
    ~MessageRef()
    {
        if (message)
            dbus_message_unref(message);
    }
};

// A string or object path; an object path that libdbus would refuse is refused here.
bool appendText(DBusMessageIter *iter, int type, const char *text)
{
    if (type == DBUS_TYPE_OBJECT_PATH && !dbus_validate_path(text, nullptr))
        return false;
    return dbus_message_iter_append_basic(iter, type, &text);
}

// An array of strings (as) or object paths (ao), abandoned whole at the first item refused.
bool appendTexts(DBusMessageIter *iter, int type, const std::vector<const char *> &texts)
{
    const char signature[] = {char(type), '\0'};
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, signature, &array))
        return false;
    for (const char *text : texts) {
        if (!appendText(&array, type, text)) {
            dbus_message_iter_abandon_container(iter, &array);
            return false;
        }
    }
    return dbus_message_iter_close_container(iter, &array);
}

bool append(DBusMessageIter *iter, const BusValue &value)
{
    return std::visit(
        [iter](const auto &v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return appendText(iter, DBUS_TYPE_STRING, v.c_str());
            } else if constexpr (std::is_same_v<T, bool>) {
                const dbus_bool_t flag = v ? TRUE : FALSE;
                return dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &flag);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                const dbus_int32_t number = v;
                return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &number);
            } else if constexpr (std::is_same_v<T, std::uint32_t>) {
                const dbus_uint32_t number = v;
                return dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &number);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                std::vector<const char *> texts;
                for (const std::string &item : v)
                    texts.push_back(item.c_str());
                return appendTexts(iter, DBUS_TYPE_STRING, texts);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                const dbus_int64_t number = v;
                return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT64, &number);
            } else if constexpr (std::is_same_v<T, BusObjectPath>) {
                return appendText(iter, DBUS_TYPE_OBJECT_PATH, v.path.c_str());
            } else if constexpr (std::is_same_v<T, std::vector<BusObjectPath>>) {
                std::vector<const char *> texts;
                for (const BusObjectPath &item : v)
                    texts.push_back(item.path.c_str());
                return appendTexts(iter, DBUS_TYPE_OBJECT_PATH, texts);
            } else if constexpr (std::is_same_v<T, BusTextMap> || std::is_same_v<T, std::vector<BusTextMap>>) {
                // Read from replies only.
                return false;
            } else {
                DBusMessageIter map;
                return dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &map)
                       && dbus_message_iter_close_container(iter, &map);
            }
        },
        value);
}

DBusMessage *toMessage(const BusMessage &message)
{
    DBusMessage *out = dbus_message_new_method_call(message.service.c_str(), message.path.c_str(),
                                                    message.interface.c_str(), message.method.c_str());
    if (!out)
        return nullptr;
    DBusMessageIter iter;
    dbus_message_iter_init_append(out, &iter);
    for (const BusValue &argument : message.arguments) {
        if (!append(&iter, argument)) {
            dbus_message_unref(out);
            return nullptr;
        }
    }
    return out;
}

// The text of a string or object path at iter; nothing for any other type.
std::optional<std::string> textAt(DBusMessageIter *iter)
{
    const int type = dbus_message_iter_get_arg_type(iter);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)
        return std::nullopt;
    const char *text = nullptr;
    dbus_message_iter_get_basic(iter, &text);
    return std::string(text ? text : "");
}

// An a{sv}'s text entries, a variant's text looked through.
BusTextMap textMapAt(DBusMessageIter *array)
{
    BusTextMap map;
    DBusMessageIter entry;
    for (dbus_message_iter_recurse(array, &entry); dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entry)) {
        DBusMessageIter pair;
        dbus_message_iter_recurse(&entry, &pair);
        const std::optional<std::string> key = textAt(&pair);
        if (!key || !dbus_message_iter_next(&pair))
            continue;
        DBusMessageIter inner = pair;
        if (dbus_message_iter_get_arg_type(&pair) == DBUS_TYPE_VARIANT)
            dbus_message_iter_recurse(&pair, &inner);
        if (const std::optional<std::string> text = textAt(&inner))
            map[*key] = *text;
    }
    return map;
}

BusValue valueAt(DBusMessageIter *iter)
{
    switch (dbus_message_iter_get_arg_type(iter)) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
        return *textAt(iter);
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t flag = FALSE;
        dbus_message_iter_get_basic(iter, &flag);
        return bool(flag);
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t number = 0;
        dbus_message_iter_get_basic(iter, &number);
        return std::int32_t(number);
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t number = 0;
        dbus_message_iter_get_basic(iter, &number);
        return std::uint32_t(number);
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t number = 0;
        dbus_message_iter_get_basic(iter, &number);
        return std::int64_t(number);
    }
    case DBUS_TYPE_VARIANT: {
        // A property's value: one level, never a variant in a variant.
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_VARIANT)
            return BusEmptyMap{};
        return valueAt(&inner);
    }
    case DBUS_TYPE_ARRAY: {
        char *signature = dbus_message_iter_get_signature(iter);
        const bool textMap = signature && std::strcmp(signature, "a{sv}") == 0;
        const bool textMaps = signature && std::strcmp(signature, "aa{sv}") == 0;
        dbus_free(signature);
        if (textMap)
            return textMapAt(iter);
        DBusMessageIter item;
        dbus_message_iter_recurse(iter, &item);
        if (textMaps) {
            std::vector<BusTextMap> maps;
            for (; dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_ARRAY; dbus_message_iter_next(&item))
                maps.push_back(textMapAt(&item));
            return maps;
        }
        std::vector<std::string> items;
        for (; std::optional<std::string> text = textAt(&item); dbus_message_iter_next(&item))
            items.push_back(std::move(*text));
        return items;
    }
    default:
        // A type the program never asks for: its place is kept, its value is not read.
        return BusEmptyMap{};
    }
}

std::vector<BusValue> valuesOf(DBusMessage *reply)
{
    std::vector<BusValue> values;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply, &iter))
        return values;
    do {
        values.push_back(valueAt(&iter));
    } while (dbus_message_iter_next(&iter));
    return values;
}

BusMessage busQuestion(const char *method, std::vector<BusValue> arguments = {})
{
    return {BusService, BusPath, BusService, method, std::move(arguments)};
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd wanted{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&wanted, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

int BoundedWork::running()
{
    return s_runningWorkers;
}

void BoundedWork::started()
{
    ++s_runningWorkers;
}

void BoundedWork::finished()
{
    --s_runningWorkers;
}

namespace {
template <typename T>
std::optional<T> firstOf(const std::vector<BusValue> &values)
{
    if (values.empty() || !std::holds_alternative<T>(values.front()))
        return std::nullopt;
    return std::get<T>(values.front());
}
} // namespace

std::optional<std::string> BusReply::firstString() const
{
    return firstOf<std::string>(values);
}

std::optional<bool> BusReply::firstBool() const
{
    return firstOf<bool>(values);
}

std::optional<std::uint32_t> BusReply::firstUInt32() const
{
    return firstOf<std::uint32_t>(values);
}

std::optional<std::int64_t> BusReply::firstInt64() const
{
    return firstOf<std::int64_t>(values);
}

std::optional<std::vector<std::string>> BusReply::firstStrings() const
{
    return firstOf<std::vector<std::string>>(values);
}

std::optional<BusTextMap> BusReply::firstTextMap() const
{
    return firstOf<BusTextMap>(values);
}

std::optional<std::vector<BusTextMap>> BusReply::firstTextMaps() const
{
    return firstOf<std::vector<BusTextMap>>(values);
}

struct BusLink::Connection
{
    DBusConnection *connection = nullptr;
    ~Connection()
    {
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

BusLink::BusLink(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

BusLink::~BusLink() = default;

std::shared_ptr<BusLink> BusLink::open(const std::string &address, const QDeadlineTimer &deadline, Opened *outcome)
{
    dbus_threads_init_default();
    ErrorScope err;
    auto connection = std::make_unique<Connection>();
    connection->connection = dbus_connection_open_private(address.c_str(), &err.error);
    if (!connection->connection) {
        *outcome = Opened::NoBus;
        return nullptr;
    }
    // libdbus would end the whole process when a bus connection is lost.
    dbus_connection_set_exit_on_disconnect(connection->connection, FALSE);
    std::shared_ptr<BusLink> link(new BusLink(std::move(connection)));
    const BusReply welcome = link->call(busQuestion("Hello"), static_cast<int>(deadline.remainingTime()));
    if (!welcome.answered()) {
        // An error the bus gave back (a policy that refuses us, say) is an answer.
        *outcome = deadline.hasExpired() || welcome.outcome == BusReply::Outcome::Unanswered ? Opened::NoAnswer
                                                                                             : Opened::Refused;
        return nullptr;
    }
    *outcome = Opened::Ok;
    return link;
}

BusReply BusLink::call(const BusMessage &message, int timeoutMs)
{
    BusReply result;
    MessageRef out{toMessage(message)};
    if (!out.message) {
        result.outcome = BusReply::Outcome::Error;
        return result;
    }
    ErrorScope err;
    MessageRef reply{dbus_connection_send_with_reply_and_block(m_connection->connection, out.message,
                                                               std::max(1, timeoutMs), &err.error)};
    if (reply.message) {
        result.outcome = BusReply::Outcome::Answered;
        result.values = valuesOf(reply.message);
        return result;
    }
    result.errorName = err.error.name ? err.error.name : "";
    result.outcome = dbus_error_has_name(&err.error, DBUS_ERROR_NO_REPLY) ? BusReply::Outcome::Unanswered
                                                                           : BusReply::Outcome::Error;
    return result;
}

bool BusLink::send(const BusMessage &message)
{
    MessageRef out{toMessage(message)};
    if (!out.message || !dbus_connection_send(m_connection->connection, out.message, nullptr))
        return false;
    dbus_connection_flush(m_connection->connection);
    return true;
}

QString SessionBus::address()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return QStringLiteral("autolaunch:");
}

QByteArray SessionBus::localSocketOf(const QString &address)
{
    const QString entry = address.section(QLatin1Char(';'), 0, 0);
    if (!entry.startsWith(QLatin1String("unix:")))
        return {};
    for (const QString &pair : entry.mid(5).split(QLatin1Char(','))) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
        if (key == QLatin1String("path"))
            return value;
        if (key == QLatin1String("abstract"))
            return '\0' + value;
    }
    return {};
}

bool SessionBus::answers(int timeoutMs)
{
    const QByteArray socketName = localSocketOf(address());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketName.isEmpty() || socketName.size() >= qsizetype(sizeof addr.sun_path))
        return true;
    memcpy(addr.sun_path, socketName.constData(), size_t(socketName.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size_t(socketName.size())
                                               + (socketName.startsWith('\0') ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    bool answers = true;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) == 0)
            break;
        // A full backlog: the bus has not taken the connections before this one. Try again.
        if (errno == EAGAIN && !deadline.hasExpired()) {
            ::poll(nullptr, 0, 10);
            continue;
        }
        if (errno == EAGAIN || errno == EINPROGRESS)
            answers = false;
        // Anything else is no bus at all, which libdbus itself reports at once.
        ::close(fd);
        return answers;
    }
    // A NUL byte, then the first line of the EXTERNAL mechanism: the bus answers at once.
    const QByteArray greeting = QByteArrayLiteral("\0AUTH EXTERNAL ") + QByteArray::number(::geteuid()).toHex()
        + QByteArrayLiteral("\r\n");
    answers = ::send(fd, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) != greeting.size()
        || waitFor(fd, POLLIN, deadline);
    ::close(fd);
    return answers;
}

BusErrand::BusErrand()
{
    if (t_errandDepth++ == 0)
        t_errandBusSilent = false;
}

BusErrand::~BusErrand()
{
    if (--t_errandDepth == 0)
        t_errandBusSilent = false;
}

namespace {
BusReply callOnce(const BusMessage &message, int timeoutMs, const QString &busAddress);
}

BusReply SessionBus::call(const BusMessage &message, int timeoutMs, const QString &busAddress)
{
    if (t_errandDepth > 0 && t_errandBusSilent) {
        BusReply silent;
        silent.outcome = BusReply::Outcome::Silent;
        return silent;
    }
    BusReply reply = callOnce(message, timeoutMs, busAddress);
    // The bus itself out of time; a callee that does not answer says nothing about the bus.
    if (t_errandDepth > 0
        && (reply.outcome == BusReply::Outcome::Silent
            || (reply.outcome == BusReply::Outcome::Unanswered && message.service == BusService)))
        t_errandBusSilent = true;
    return reply;
}

namespace {

BusReply callOnce(const BusMessage &message, int timeoutMs, const QString &busAddress)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Whether the call itself went out: a call abandoned after that may still be carried out.
    auto sent = std::make_shared<std::atomic<bool>>(false);
    auto work = [address = (busAddress.isEmpty() ? SessionBus::address() : busAddress).toStdString(), message, deadline,
                 sent] {
        BusLink::Opened opened = BusLink::Opened::NoBus;
        const std::shared_ptr<BusLink> link = BusLink::open(address, deadline, &opened);
        BusReply reply;
        switch (opened) {
        case BusLink::Opened::Ok:
            *sent = true;
            return link->call(message, static_cast<int>(deadline.remainingTime()));
        case BusLink::Opened::NoBus:
            reply.outcome = BusReply::Outcome::NoBus;
            break;
        case BusLink::Opened::NoAnswer:
            reply.outcome = BusReply::Outcome::Silent;
            break;
        case BusLink::Opened::Refused:
            reply.outcome = BusReply::Outcome::Error;
            break;
        }
        return reply;
    };
    if (std::optional<BusReply> reply = BoundedWork::run<BusReply>(std::move(work), deadline)) {
        // A call that went out and timed out inside libdbus is unanswered; one whose bus never
        // let it in was not sent at all.
        if (reply->outcome == BusReply::Outcome::Unanswered && !*sent)
            reply->outcome = BusReply::Outcome::Silent;
        return *reply;
    }
    BusReply late;
    late.outcome = *sent ? BusReply::Outcome::Unanswered : BusReply::Outcome::Silent;
    return late;
}

} // namespace

std::optional<bool> SessionBus::nameHasOwner(const QString &name, int timeoutMs)
{
    return call(busQuestion("NameHasOwner", {toWire(name)}), timeoutMs).firstBool();
}

std::optional<std::uint32_t> SessionBus::ownerProcess(const QString &name, int timeoutMs)
{
    return call(busQuestion("GetConnectionUnixProcessID", {toWire(name)}), timeoutMs).firstUInt32();
}

BusReply SessionBus::notify(const QString &appName, const QString &icon, const QString &summary,
                            const QString &body, int timeoutMs)
{
    return call({"org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                 "Notify",
                 {toWire(appName), std::uint32_t(0), toWire(icon), toWire(summary), toWire(body),
                  std::vector<std::string>{}, BusEmptyMap{}, std::int32_t(-1)}},
                timeoutMs);
}

std::string SessionBus::toWire(const QString &text)
{
    return text.toUtf8().replace('\0', QByteArray()).toStdString();
}

} // namespace kv
