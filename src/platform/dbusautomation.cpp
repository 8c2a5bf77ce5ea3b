// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbusautomation.h"

#include "core/platformerror.h"

#include "system/boundedwork.h"
#include "system/sessionbus.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <atomic>
#include <string>
#include <utility>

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

enum class Creation { Created, NoBus, NoAnswer, NotRegistered };

BusMessage busQuestion(const char *method, std::vector<BusValue> arguments = {})
{
    return {BusService, BusPath, BusService, method, std::move(arguments)};
}

// What a question to the bus itself came to: a failed one is silence only when its time ran
// out; an error the bus gave back (a policy that refuses the question, say) is an answer.
Creation failedQuestion(const QDeadlineTimer &deadline)
{
    return deadline.hasExpired() ? Creation::NoAnswer : Creation::NotRegistered;
}

struct Created
{
    Creation outcome = Creation::NoBus;
    std::shared_ptr<BusLink> link;
};

// Connects (and greets) a private connection to the bus, then asks whether the service is
// owned or activatable. Stops at the first step that fails, or once abandoned. With start,
// an activatable service that nobody owns yet is asked to start, without waiting for it: the
// bus holds the first call to it until it is there.
Created connectAndFind(const std::string &address, const std::string &service, int timeoutMs,
                       const std::shared_ptr<std::atomic<bool>> &abandoned, bool start = false)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto remainingMs = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    BusLink::Opened opened = BusLink::Opened::NoBus;
    std::shared_ptr<BusLink> link = BusLink::open(address, deadline, &opened);
    switch (opened) {
    case BusLink::Opened::Ok:
        break;
    case BusLink::Opened::NoBus:
        return {};
    case BusLink::Opened::NoAnswer:
        return {Creation::NoAnswer, {}};
    case BusLink::Opened::Refused:
        return {Creation::NotRegistered, {}};
    }
    if (*abandoned)
        return {};

    const BusReply owned = link->call(busQuestion("NameHasOwner", {service}), remainingMs());
    if (!owned.answered())
        return {failedQuestion(deadline), {}};
    const std::optional<bool> hasOwner = owned.firstBool();
    if (!hasOwner)
        return {Creation::NotRegistered, {}};
    if (*hasOwner)
        return {Creation::Created, link};
    if (*abandoned)
        return {Creation::NoAnswer, {}};

    const BusReply names = link->call(busQuestion("ListActivatableNames"), remainingMs());
    if (!names.answered())
        return {failedQuestion(deadline), {}};
    if (names.values.empty() || !std::holds_alternative<std::vector<std::string>>(names.values.front()))
        return {Creation::NotRegistered, {}};
    for (const std::string &activatable : std::get<std::vector<std::string>>(names.values.front())) {
        if (service != activatable)
            continue;
        // Its answer, when it comes, waits unread in the connection's queue.
        if (start)
            link->send(busQuestion("StartServiceByName", {service, std::uint32_t(0)}));
        return {Creation::Created, link};
    }
    return {Creation::NotRegistered, {}};
}

struct CallResult
{
    bool answered = false;
    std::optional<std::string> firstText;
};

CallResult callMethod(BusLink &link, const DBusAutomation::Target &target, const std::string &method,
                      const std::string &byRef, const std::string &byVal, int timeoutMs)
{
    const BusReply reply = link.call({target.service.toStdString(), target.path.toStdString(),
                                      target.interface.toStdString(), method, {byRef, byVal}},
                                     timeoutMs);
    if (!reply.answered())
        return {};
    return {true, reply.firstString()};
}

std::string toWire(const QString &text)
{
    return SessionBus::toWire(text);
}

class DBusAutomationObject : public AutomationObject
{
public:
    DBusAutomationObject(std::shared_ptr<BusLink> link, DBusAutomation::Target target, int timeoutMs)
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
        const std::optional<CallResult> result = BoundedWork::run<CallResult>(std::move(work), deadline);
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
    std::shared_ptr<BusLink> m_link;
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
    return SessionBus::address();
}

bool DBusAutomation::sessionBusAnswers(int timeoutMs)
{
    return SessionBus::answers(timeoutMs);
}

void DBusAutomation::forgetSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress);
}

int DBusAutomation::runningWorkers()
{
    return BoundedWork::running();
}

struct DBusAutomation::Prepared
{
    QString className;
    std::shared_ptr<std::atomic<bool>> abandoned;
    std::shared_ptr<BoundedWork::State<Created>> state;
};

DBusAutomation::~DBusAutomation()
{
    if (m_prepared)
        *m_prepared->abandoned = true;
}

std::unique_ptr<DBusAutomation::Prepared> DBusAutomation::startFinding(const QString &className, const Target &target,
                                                                       const QString &address, bool start) const
{
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto work = [address = address.toStdString(), service = target.service.toStdString(), timeoutMs = m_timeoutMs,
                 abandoned, start] { return connectAndFind(address, service, timeoutMs, abandoned, start); };
    return std::make_unique<Prepared>(Prepared{className, abandoned, BoundedWork::start<Created>(std::move(work))});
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
    if (SessionBus::localSocketOf(address).isEmpty())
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
    std::optional<Created> created = BoundedWork::wait(finding->state, deadline);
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
