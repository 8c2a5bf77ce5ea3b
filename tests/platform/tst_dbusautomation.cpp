// SPDX-License-Identifier: GPL-3.0-or-later
// Automation objects on a real private session bus, with the real kvnotify as the component.
#include "scopedenvironment.h"
#include "testbus.h"

#include "core/platformerror.h"
#include "platform/dbusautomation.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv;

namespace {

const QString ClassName = QStringLiteral("KVNotify.CNotify");
const QString ProductId = QStringLiteral("kvvelmoria");
const QString OtherInformation = QStringLiteral("Other information,Not used.");

// How a test reaches its bus.
enum class BusReach { Private, DeadSocket, Unset };
// How a bus can fail to answer at all.
enum class Silence { StoppedDaemon, SocketNeverAnswers };

// A listening socket that accepts connections into its backlog and never reads from them.
class SilentSocket
{
public:
    explicit SilentSocket(const QString &path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (name.size() >= qsizetype(sizeof addr.sun_path))
            return;
        memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0
            && (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0))
            close();
    }
    ~SilentSocket() { close(); }
    bool isListening() const { return m_fd >= 0; }
    // Refuses every waiting connection: their readers see the end of the stream.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

} // namespace

Q_DECLARE_METATYPE(BusReach)
Q_DECLARE_METATYPE(Silence)

class TestDBusAutomation : public QObject
{
    Q_OBJECT
private slots:
    void targetOf_data();
    void targetOf();
    void callIsRecordedAndAnswered_data();
    void callIsRecordedAndAnswered();
    void creationActivatesComponentOnCall();
    void createFails_data();
    void createFails();
    void callFails_data();
    void callFails();
    void silentBusIsAbandoned_data();
    void silentBusIsAbandoned();
};

void TestDBusAutomation::targetOf_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");

    QTest::newRow("the notifier") << "KVNotify.CNotify" << true << "/KVNotify/CNotify";
    QTest::newRow("three parts") << "Kv.Notify.C_2" << true << "/Kv/Notify/C_2";
    QTest::newRow("one part") << "KVNotify" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty part") << "KVNotify..CNotify" << false << "";
    QTest::newRow("leading dot") << ".CNotify" << false << "";
    QTest::newRow("trailing dot") << "KVNotify." << false << "";
    QTest::newRow("part starts with digit") << "KVNotify.2Notify" << false << "";
    // A bus name may hold '-', an object path may not.
    QTest::newRow("hyphen") << "KV-Notify.CNotify" << false << "";
    QTest::newRow("slash") << "KVNotify.C/Notify" << false << "";
    QTest::newRow("non-ASCII") << "KVNotify.通知" << false << "";
    QTest::newRow("255 characters") << "A." + QString(253, 'b') << true << "/A/" + QString(253, 'b');
    QTest::newRow("256 characters") << "A." + QString(254, 'b') << false << "";
}

void TestDBusAutomation::targetOf()
{
    QFETCH(QString, className);
    QFETCH(bool, valid);
    QFETCH(QString, path);

    const std::optional<DBusAutomation::Target> target = DBusAutomation::targetOf(className);
    QCOMPARE(target.has_value(), valid);
    if (valid) {
        QCOMPARE(target->service, className);
        QCOMPARE(target->path, path);
        QCOMPARE(target->interface, className);
    } else {
        QVERIFY_THROWS_EXCEPTION(PlatformError, DBusAutomation().createObject(className));
    }
}

void TestDBusAutomation::callIsRecordedAndAnswered_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("byRefAfter");

    QTest::newRow("answers the product identifier") << QStringList{} << ProductId;
    QTest::newRow("answers another text")
        << QStringList{"--reply", "kvvelmoria 改"} << QStringLiteral("kvvelmoria 改");
}

void TestDBusAutomation::callIsRecordedAndAnswered()
{
    QFETCH(QStringList, options);
    QFETCH(QString, byRefAfter);

    TestBus bus;
    QVERIFY(bus.startComponent(options));
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);

    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QCOMPARE(productId, byRefAfter);
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    const QStringList call = calls.constFirst();
    QCOMPARE(call.size(), 4);
    QVERIFY(QDateTime::fromString(call[0], Qt::ISODateWithMs).isValid());
    QVERIFY2(call[1].startsWith(':'), qPrintable(call[1]));
    QCOMPARE(call[2], ProductId);
    QCOMPARE(call[3], OtherInformation);
}

void TestDBusAutomation::creationActivatesComponentOnCall()
{
    TestBus bus;
    QVERIFY(!bus.address().isEmpty());
    QVERIFY(!bus.nameHasOwner(ClassName));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);
    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QVERIFY(bus.nameHasOwner(ClassName));
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.constFirst().mid(2), (QStringList{ProductId, OtherInformation}));
}

void TestDBusAutomation::createFails_data()
{
    QTest::addColumn<BusReach>("reach");
    QTest::addColumn<QString>("className");

    QTest::newRow("name neither owned nor activatable") << BusReach::Private << "KVNotify.CMissing";
    QTest::newRow("bus address of a dead socket") << BusReach::DeadSocket << ClassName;
    QTest::newRow("no bus address at all") << BusReach::Unset << ClassName;
}

void TestDBusAutomation::createFails()
{
    QFETCH(BusReach, reach);
    QFETCH(QString, className);

    TestBus bus;
    QVERIFY(bus.startComponent({}));
    QTemporaryDir emptyDir;
    QVERIFY(emptyDir.isValid());

    // The adapter reads the session bus address from the environment, as the program does.
    QByteArray address;
    switch (reach) {
    case BusReach::Private:
        address = bus.address().toUtf8();
        break;
    case BusReach::DeadSocket:
        address = "unix:path=" + emptyDir.filePath("bus").toUtf8();
        break;
    case BusReach::Unset:
        break;
    }
    const ScopedEnvironmentVariable busAddress("DBUS_SESSION_BUS_ADDRESS", address, address.isEmpty());
    // With no address libdbus looks for $XDG_RUNTIME_DIR/bus, then for an X11 autolaunch.
    const ScopedEnvironmentVariable runtimeDir("XDG_RUNTIME_DIR", emptyDir.path().toUtf8());
    const ScopedEnvironmentVariable display("DISPLAY", {}, true);

    DBusAutomation automation;
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(className));
    QVERIFY(bus.recordedCalls().isEmpty());
    // A bus that answers "no" is not a silent one: the program keeps using it.
    QVERIFY(!automation.busWasSilent());
}

void TestDBusAutomation::callFails_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("activated");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("recorded");

    QTest::newRow("method not offered") << QStringList{"--no-notify"} << false << "Notify" << 0;
    QTest::newRow("unknown method name") << QStringList{} << false << "Announce" << 0;
    QTest::newRow("error reply") << QStringList{"--fail"} << false << "Notify" << 1;
    QTest::newRow("no reply") << QStringList{"--hang"} << false << "Notify" << 1;
    QTest::newRow("activated, error reply") << QStringList{"--fail"} << true << "Notify" << 1;
    QTest::newRow("activated, no reply") << QStringList{"--hang"} << true << "Notify" << 1;
}

void TestDBusAutomation::callFails()
{
    QFETCH(QStringList, options);
    QFETCH(bool, activated);
    QFETCH(QString, method);
    QFETCH(int, recorded);

    // An activated component gets its options through the daemon's environment.
    QProcessEnvironment daemonEnvironment;
    if (activated)
        daemonEnvironment.insert("KVNOTIFY_OPTIONS", options.join(' '));
    TestBus bus(TestBus::Services::BuildTree, daemonEnvironment);
    if (activated)
        QVERIFY(!bus.address().isEmpty());
    else
        QVERIFY(bus.startComponent(options));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<AutomationObject> notifier = automation.createObject(ClassName);
    QString productId = ProductId;
    QVERIFY_THROWS_EXCEPTION(PlatformError,
                             notifier->callByName(method, productId, OtherInformation));

    QCOMPARE(productId, ProductId);
    QCOMPARE(bus.recordedCalls().size(), recorded);
    if (activated)
        QVERIFY(bus.nameHasOwner(ClassName));
}

void TestDBusAutomation::silentBusIsAbandoned_data()
{
    QTest::addColumn<Silence>("silence");
    QTest::newRow("daemon stopped") << Silence::StoppedDaemon;
    QTest::newRow("socket accepts and never answers") << Silence::SocketNeverAnswers;
}

void TestDBusAutomation::silentBusIsAbandoned()
{
    QFETCH(Silence, silence);

    TestBus bus;
    QVERIFY(bus.startComponent({}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SilentSocket socket(dir.filePath(QStringLiteral("bus")));
    QString address = bus.address();
    if (silence == Silence::SocketNeverAnswers) {
        QVERIFY(socket.isListening());
        address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    } else {
        bus.setFrozen(true);
    }

    // Connecting alone never ends while the bus is silent: creation must give up by itself.
    DBusAutomation automation(500, address);
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(ClassName));
    QVERIFY(DBusAutomation::runningWorkers() > 0);
    QVERIFY(automation.busWasSilent());

    // Once the bus speaks again (or the socket goes away) the abandoned attempt ends on its
    // own, quietly, and never goes on to call the component.
    bus.setFrozen(false);
    socket.close();
    QTRY_COMPARE_WITH_TIMEOUT(DBusAutomation::runningWorkers(), 0, 30000);
    QVERIFY(bus.nameHasOwner(ClassName));
    QVERIFY(bus.recordedCalls().isEmpty());

    // And the bus, answering again, serves a new announcement as usual.
    DBusAutomation fresh(DBusAutomation::DefaultTimeoutMs, bus.address());
    QString productId = ProductId;
    fresh.createObject(ClassName)->callByName(QStringLiteral("Notify"), productId, OtherInformation);
    QCOMPARE(bus.recordedCalls().size(), 1);
}

QTEST_GUILESS_MAIN(TestDBusAutomation)
#include "tst_dbusautomation.moc"
