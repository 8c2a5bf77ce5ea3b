// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbusautomation.h"

#include "core/platformerror.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <dbus/dbus.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <system_error>
#include <thread>

namespace kv {

namespace {

// The strictest of the three grammars: a bus-name element may also hold '-', an object-path
// element may not, so only letters, digits and '_' serve all three.
bool isNameElement(const QString &element)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(element).hasMatch();
}

constexpr qsizetype MaxNameLength = 255;
constexpr const char *BusService = "org.freedesktop.DBus";
constexpr const char *BusPath = "/org/freedesktop/DBus";

std::atomic<int> s_runningWorkers = 0;

// One private connection, used by one worker at a time. Whoever drops the last reference
// closes it: the object when its worker is done, or an abandoned worker when it finishes.
class Link
{
public:
    explicit Link(DBusConnection *connection) : m_connection(connection) {}
    ~Link()
    {
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    DBusConnection *get() const { return m_connection; }

private:
    DBusConnection *m_connection;
};

// Frees a libdbus message or error at the end of a scope.
struct MessageRef
{
    DBusMessage *message = nullptr;
    ~MessageRef()
    {
        if (message)
            dbus_message_unref(message);
    }
};

struct ErrorScope
{
    DBusError error;
    ErrorScope() { dbus_error_init(&error); }
    ~ErrorScope() { dbus_error_free(&error); }
};

enum class Creation { Created, NoBus, NoAnswer, NotRegistered };

// The reply to a method call, or null on an error reply or when no reply came in time.
DBusMessage *callBlocking(DBusConnection *connection, DBusMessage *message, int timeoutMs)
{
    ErrorScope err;
    return dbus_connection_send_with_reply_and_block(connection, message, std::max(1, timeoutMs), &err.error);
}

// What a question to the bus itself came to: a failed one is silence only when its time ran
// out; an error the bus gave back (a policy that refuses the question, say) is an answer.
Creation failedQuestion(const QDeadlineTimer &deadline)
{
    return deadline.hasExpired() ? Creation::NoAnswer : Creation::NotRegistered;
}

DBusMessage *newCall(const std::string &service, const std::string &path, const std::string &interface,
                     const std::string &method)
{
    return dbus_message_new_method_call(service.c_str(), path.c_str(), interface.c_str(), method.c_str());
}

// The state a bounded worker shares with whoever waits for it.
template<typename Result>
struct BoundedState
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
};

// Starts work on a thread of its own; null when no thread could be started. The work then
// finishes on its own whether or not anyone waits for it. work must not throw and must
// capture nothing it does not own.
template<typename Result, typename Work>
std::shared_ptr<BoundedState<Result>> startBounded(Work work)
{
    auto shared = std::make_shared<BoundedState<Result>>();
    // The thread owns its copies of shared and work and drops both before the count falls,
    // so a count of 0 means that every connection a worker held is closed.
    auto body = [](std::shared_ptr<BoundedState<Result>> state, std::unique_ptr<Work> job) {
        Result result = (*job)();
        job.reset();
        {
            const std::lock_guard lock(state->mutex);
            state->result = std::move(result);
        }
        state->done.notify_all();
        state.reset();
        --s_runningWorkers;
    };
    ++s_runningWorkers;
    try {
        std::thread(body, shared, std::make_unique<Work>(std::move(work))).detach();
    } catch (const std::system_error &) {
        --s_runningWorkers;
        return nullptr;
    }
    return shared;
}

// The worker's result, once it is there; nothing when the deadline comes first (or there is
// no worker). Taken out: a second wait finds nothing.
template<typename Result>
std::optional<Result> waitBounded(const std::shared_ptr<BoundedState<Result>> &shared, const QDeadlineTimer &deadline)
{
    if (!shared)
        return std::nullopt;
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
                          [&shared] { return shared->result.has_value(); });
    return std::exchange(shared->result, std::nullopt);
}

// Runs work on a thread of its own and waits for its result until the deadline. Nothing when
// the time ran out (or no thread could be started): the work then finishes on its own, and
// its result goes nowhere.
template<typename Result, typename Work>
std::optional<Result> runBounded(Work work, const QDeadlineTimer &deadline)
{
    return waitBounded(startBounded<Result>(std::move(work)), deadline);
}

struct Created
{
    Creation outcome = Creation::NoBus;
    std::shared_ptr<Link> link;
};

// Connects (and registers) a private connection to the bus, then asks whether the service
// is owned or activatable. Stops at the first step that fails, or once abandoned. With start,
// an activatable service that nobody owns yet is asked to start, without waiting for it: the
// bus holds the first call to it until it is there.
Created connectAndFind(const std::string &address, const std::string &service, int timeoutMs,
                       const std::shared_ptr<std::atomic<bool>> &abandoned, bool start = false)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto remainingMs = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    ErrorScope err;
    // Opened and greeted by hand: libdbus's own helpers for this (dbus_bus_get_private,
    // dbus_bus_register) hold a process-wide lock for as long as the bus keeps silent, which
    // would stall Qt's own use of the bus too.
    DBusConnection *connection = dbus_connection_open_private(address.c_str(), &err.error);
    if (!connection)
        return {};
    // libdbus would end the whole process when a bus connection is lost.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    auto link = std::make_shared<Link>(connection);
    MessageRef hello{newCall(BusService, BusPath, BusService, "Hello")};
    if (!hello.message)
        return {};
    MessageRef welcome{callBlocking(connection, hello.message, remainingMs())};
    if (!welcome.message)
        return {failedQuestion(deadline), {}};
    if (*abandoned)
        return {};

    MessageRef ask{newCall(BusService, BusPath, BusService, "NameHasOwner")};
    const char *name = service.c_str();
    if (!ask.message || !dbus_message_append_args(ask.message, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return {Creation::NoAnswer, {}};
    MessageRef owned{callBlocking(connection, ask.message, remainingMs())};
    if (!owned.message)
        return {failedQuestion(deadline), {}};
    dbus_bool_t hasOwner = FALSE;
    if (!dbus_message_get_args(owned.message, &err.error, DBUS_TYPE_BOOLEAN, &hasOwner, DBUS_TYPE_INVALID))
        return {Creation::NotRegistered, {}};
    if (hasOwner)
        return {Creation::Created, link};
    if (*abandoned)
        return {Creation::NoAnswer, {}};

    MessageRef list{newCall(BusService, BusPath, BusService, "ListActivatableNames")};
    if (!list.message)
        return {Creation::NoAnswer, {}};
    MessageRef names{callBlocking(connection, list.message, remainingMs())};
    if (!names.message)
        return {failedQuestion(deadline), {}};
    DBusMessageIter reply;
    DBusMessageIter item;
    if (!dbus_message_iter_init(names.message, &reply) || dbus_message_iter_get_arg_type(&reply) != DBUS_TYPE_ARRAY
        || dbus_message_iter_get_element_type(&reply) != DBUS_TYPE_STRING)
        return {Creation::NotRegistered, {}};
    for (dbus_message_iter_recurse(&reply, &item); dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING;
         dbus_message_iter_next(&item)) {
        const char *activatable = nullptr;
        dbus_message_iter_get_basic(&item, &activatable);
        if (service != activatable)
            continue;
        if (start) {
            MessageRef startCall{newCall(BusService, BusPath, BusService, "StartServiceByName")};
            const dbus_uint32_t flags = 0;
            // Its answer, when it comes, waits unread in the connection's queue.
            if (startCall.message
                && dbus_message_append_args(startCall.message, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
                                            DBUS_TYPE_INVALID)
                && dbus_connection_send(connection, startCall.message, nullptr))
                dbus_connection_flush(connection);
        }
        return {Creation::Created, link};
    }
    return {Creation::NotRegistered, {}};
}

struct CallResult
{
    bool answered = false;
    std::optional<std::string> firstText;
};

CallResult callMethod(Link &link, const DBusAutomation::Target &target, const std::string &method,
                      const std::string &byRef, const std::string &byVal, int timeoutMs)
{
    MessageRef message{newCall(target.service.toStdString(), target.path.toStdString(),
                               target.interface.toStdString(), method)};
    const char *first = byRef.c_str();
    const char *second = byVal.c_str();
    if (!message.message
        || !dbus_message_append_args(message.message, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second,
                                     DBUS_TYPE_INVALID))
        return {};
    MessageRef reply{callBlocking(link.get(), message.message, timeoutMs)};
    if (!reply.message)
        return {};
    CallResult result{true, std::nullopt};
    DBusMessageIter args;
    if (dbus_message_iter_init(reply.message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
        const char *text = nullptr;
        dbus_message_iter_get_basic(&args, &text);
        result.firstText = text;
    }
    return result;
}

// libdbus takes texts as NUL-terminated UTF-8; an embedded NUL would cut them short.
std::string toWire(const QString &text)
{
    return text.toUtf8().replace('\0', QByteArray()).toStdString();
}

class DBusAutomationObject : public AutomationObject
{
public:
    DBusAutomationObject(std::shared_ptr<Link> link, DBusAutomation::Target target, int timeoutMs)
        : m_link(std::move(link)), m_target(std::move(target)), m_timeoutMs(timeoutMs)
    {
    }

    void callByName(const QString &method, QString &inOutArg, const QString &inArg) override
    {
        // libdbus would abort the process on a bad member name; fail quietly instead.
        if (method.size() > MaxNameLength || !isNameElement(method))
            throw PlatformError("invalid method name");
        if (!m_link)
            throw PlatformError("the connection was abandoned");
        const QDeadlineTimer deadline(m_timeoutMs);
        // The worker gets copies and its own reference to the connection.
        auto work = [link = m_link, target = m_target, name = method.toStdString(), byRef = toWire(inOutArg),
                     byVal = toWire(inArg), timeoutMs = m_timeoutMs] {
            return callMethod(*link, target, name, byRef, byVal, timeoutMs);
        };
        const std::optional<CallResult> result = runBounded<CallResult>(std::move(work), deadline);
        if (!result) {
            // A worker still blocked on this connection keeps it; no later call may share it.
            m_link.reset();
            throw PlatformError("the component did not answer in time");
        }
        // The error's text stays here: nothing of a failed call reaches the user.
        if (!result->answered)
            throw PlatformError("the component's method failed");
        // A text answered first stands for the by-reference argument as the component left it.
        if (result->firstText)
            inOutArg = QString::fromStdString(*result->firstText);
    }

private:
    std::shared_ptr<Link> m_link;
    DBusAutomation::Target m_target;
    int m_timeoutMs;
};

} // namespace

DBusAutomation::DBusAutomation(int timeoutMs, QString busAddress)
    : m_timeoutMs(timeoutMs), m_busAddress(std::move(busAddress))
{
}

std::optional<DBusAutomation::Target> DBusAutomation::targetOf(const QString &className)
{
    if (className.size() > MaxNameLength)
        return std::nullopt;
    const QStringList elements = className.split(QLatin1Char('.'));
    if (elements.size() < 2)
        return std::nullopt;
    for (const QString &element : elements) {
        if (!isNameElement(element))
            return std::nullopt;
    }
    return Target{className, QLatin1Char('/') + elements.join(QLatin1Char('/')), className};
}

QString DBusAutomation::sessionBusAddress()
{
    // Where libdbus itself would look: the environment, then the runtime folder's socket.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists())
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return QStringLiteral("autolaunch:");
}

namespace {

// The socket of a D-Bus address's first entry when that is a local one ("unix:path=" or
// "unix:abstract="); empty otherwise. An abstract name starts with the NUL byte.
QByteArray localSocketOf(const QString &address)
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

bool DBusAutomation::sessionBusAnswers(int timeoutMs)
{
    const QByteArray socketName = localSocketOf(sessionBusAddress());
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

void DBusAutomation::forgetSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress);
}

int DBusAutomation::runningWorkers()
{
    return s_runningWorkers;
}

struct DBusAutomation::Prepared
{
    QString className;
    std::shared_ptr<std::atomic<bool>> abandoned;
    std::shared_ptr<BoundedState<Created>> state;
};

DBusAutomation::~DBusAutomation()
{
    if (m_prepared)
        *m_prepared->abandoned = true;
}

std::unique_ptr<DBusAutomation::Prepared> DBusAutomation::startFinding(const QString &className, const Target &target,
                                                                       const QString &address, bool start) const
{
    dbus_threads_init_default();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto work = [address = address.toStdString(), service = target.service.toStdString(), timeoutMs = m_timeoutMs,
                 abandoned, start] { return connectAndFind(address, service, timeoutMs, abandoned, start); };
    return std::make_unique<Prepared>(Prepared{className, abandoned, startBounded<Created>(std::move(work))});
}

void DBusAutomation::prepare(const QString &className)
{
    const std::optional<Target> target = targetOf(className);
    if (!target || m_prepared)
        return;
    const QString address = m_busAddress.isEmpty() ? sessionBusAddress() : m_busAddress;
    // Only a bus at a local socket is reached without the environment: libdbus finds an
    // autolaunched one through $DISPLAY, which Qt's platform may change while it starts.
    // Any other address is left to the creation itself.
    if (localSocketOf(address).isEmpty())
        return;
    m_prepared = startFinding(className, *target, address, true);
}

std::unique_ptr<AutomationObject> DBusAutomation::createObject(const QString &className)
{
    const std::optional<Target> target = targetOf(className);
    if (!target)
        throw PlatformError("not a class name");

    const QDeadlineTimer deadline(m_timeoutMs);
    // Made ready earlier: the same steps, already under way (or done). Used once.
    std::unique_ptr<Prepared> finding;
    if (m_prepared && m_prepared->className == className && m_prepared->state)
        finding = std::move(m_prepared);
    else
        finding = startFinding(className, *target, m_busAddress.isEmpty() ? sessionBusAddress() : m_busAddress, false);
    std::optional<Created> created = waitBounded(finding->state, deadline);
    if (!created || created->outcome == Creation::NoAnswer) {
        *finding->abandoned = true;
        m_busSilent = true;
        throw PlatformError("the session bus did not answer in time");
    }
    switch (created->outcome) {
    case Creation::Created:
        return std::make_unique<DBusAutomationObject>(std::move(created->link), *target, m_timeoutMs);
    case Creation::NoBus:
        throw PlatformError("no session bus");
    case Creation::NoAnswer:
    case Creation::NotRegistered:
        break;
    }
    throw PlatformError("class not registered");
}

} // namespace kv
