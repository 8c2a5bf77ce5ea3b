#include "dbusautomation.h"

#include <QDeadlineTimer>

#include <algorithm>

#include "platformerror.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

#include <atomic>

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

// A private connection per object: released with the object, and independent of whatever
// session bus the process may have connected to before.
class BusConnection
{
public:
    explicit BusConnection(const QString &address)
        : m_name(QStringLiteral("kv-automation-%1").arg(++s_serial))
        , m_connection(address.isEmpty()
                           ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)
                           : QDBusConnection::connectToBus(address, m_name))
    {
    }
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

    bool isConnected() const { return m_connection.isConnected(); }

    // The reply, or nothing on an error reply or when no reply came in time.
    std::optional<QDBusMessage> call(const QDBusMessage &message, int timeoutMs)
    {
        // Block, not BlockWithGui: no window event may run inside the load handler.
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply;
    }

    std::optional<QVariant> callBus(const QString &method, const QVariantList &args, int timeoutMs)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        message.setArguments(args);
        const std::optional<QDBusMessage> reply = call(message, timeoutMs);
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        return reply->arguments().constFirst();
    }

private:
    static inline std::atomic<int> s_serial = 0;
    QString m_name;
    QDBusConnection m_connection;
};

class DBusAutomationObject : public IAutomationObject
{
public:
    DBusAutomationObject(std::unique_ptr<BusConnection> connection, DBusAutomation::Target target,
                         int timeoutMs)
        : m_connection(std::move(connection)), m_target(std::move(target)), m_timeoutMs(timeoutMs)
    {
    }

    void callByName(const QString &method, QString &byRefArg, const QString &byValArg) override
    {
        // Qt would refuse to send a bad member name and warn about it; fail quietly instead.
        if (method.size() > MaxNameLength || !isNameElement(method))
            throw PlatformError("invalid method name");
        QDBusMessage message = QDBusMessage::createMethodCall(m_target.service, m_target.path,
                                                              m_target.interface, method);
        message << byRefArg << byValArg;
        // The error's text stays here: nothing of a failed call reaches the user.
        const std::optional<QDBusMessage> reply = m_connection->call(message, m_timeoutMs);
        if (!reply)
            throw PlatformError("the component's method failed");
        // A text answered first stands for the by-reference argument as the component left it.
        const QVariantList results = reply->arguments();
        if (!results.isEmpty() && results.constFirst().metaType() == QMetaType::fromType<QString>())
            byRefArg = results.constFirst().toString();
    }

private:
    std::unique_ptr<BusConnection> m_connection;
    DBusAutomation::Target m_target;
    int m_timeoutMs;
};

} // namespace

DBusAutomation::DBusAutomation(int timeoutMs, QString busAddress)
    : m_timeoutMs(timeoutMs), m_busAddress(std::move(busAddress))
{
}

std::optional<DBusAutomation::Target> DBusAutomation::targetOf(const QString &progId)
{
    if (progId.size() > MaxNameLength)
        return std::nullopt;
    const QStringList elements = progId.split(QLatin1Char('.'));
    if (elements.size() < 2)
        return std::nullopt;
    for (const QString &element : elements) {
        if (!isNameElement(element))
            return std::nullopt;
    }
    return Target{progId, QLatin1Char('/') + elements.join(QLatin1Char('/')), progId};
}

std::unique_ptr<IAutomationObject> DBusAutomation::createObject(const QString &progId)
{
    const std::optional<Target> target = targetOf(progId);
    if (!target)
        throw PlatformError("not a class name");

    const QString address =
        m_busAddress.isEmpty() ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") : m_busAddress;
    auto connection = std::make_unique<BusConnection>(address);
    if (!connection->isConnected())
        throw PlatformError("no session bus");

    // Both questions together get one time limit, as does the call later.
    const QDeadlineTimer deadline(m_timeoutMs);
    const auto remainingMs = [&deadline] { return std::max(1, static_cast<int>(deadline.remainingTime())); };
    const std::optional<QVariant> owned =
        connection->callBus(QStringLiteral("NameHasOwner"), {target->service}, remainingMs());
    if (!owned)
        throw PlatformError("the session bus did not answer");
    if (!owned->toBool()) {
        const std::optional<QVariant> activatable =
            connection->callBus(QStringLiteral("ListActivatableNames"), {}, remainingMs());
        if (!activatable)
            throw PlatformError("the session bus did not answer");
        if (!activatable->toStringList().contains(target->service))
            throw PlatformError("class not registered");
    }
    return std::make_unique<DBusAutomationObject>(std::move(connection), *target, m_timeoutMs);
}

} // namespace kv
