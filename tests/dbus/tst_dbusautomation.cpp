// Automation objects on a real private session bus, with the real kvnotify as the component.
#include "testbus.h"

#include "platform/dbusautomation.h"
#include "platform/platformerror.h"

#include <QDateTime>
#include <QTest>

using namespace kv;

namespace {

const QString ProgId = QStringLiteral("KVNotify.CNotify");
const QString ProductId = QStringLiteral("kvvelmoria");
const QString OtherInformation = QStringLiteral("Other information,Not used.");

// How a test reaches its bus.
enum class BusReach { Private, DeadSocket, Unset };

} // namespace

// Makes the enum usable as a test data column and in QFETCH. The macro has to stand at global
// scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(BusReach)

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
};

// The identifier serves as bus name, interface and, with its dots turned into slashes, object
// path. It must therefore satisfy the rules of all three, and the invalid rows break one rule at a
// time.
void TestDBusAutomation::targetOf_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");

    QTest::newRow("the notifier") << "KVNotify.CNotify" << true << "/KVNotify/CNotify";
    QTest::newRow("three parts") << "Kv.Notify.C_2" << true << "/Kv/Notify/C_2";
    QTest::newRow("one part") << "KVNotify" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty part") << "KVNotify..CNotify" << false << "";
    QTest::newRow("leading dot") << ".CNotify" << false << "";
    QTest::newRow("trailing dot") << "KVNotify." << false << "";
    // D-Bus does not let an element of an interface name begin with a digit.
    QTest::newRow("part starts with digit") << "KVNotify.2Notify" << false << "";
    // A bus name may hold '-', an object path may not.
    QTest::newRow("hyphen") << "KV-Notify.CNotify" << false << "";
    QTest::newRow("slash") << "KVNotify.C/Notify" << false << "";
    QTest::newRow("non-ASCII") << "KVNotify.通知" << false << "";
    // D-Bus limits names to 255 characters. "A." and 253 letters just fit, and the next row is one
    // too long.
    QTest::newRow("255 characters") << "A." + QString(253, 'b') << true << "/A/" + QString(253, 'b');
    QTest::newRow("256 characters") << "A." + QString(254, 'b') << false << "";
}

void TestDBusAutomation::targetOf()
{
    QFETCH(QString, progId);
    QFETCH(bool, valid);
    QFETCH(QString, path);

    const std::optional<DBusAutomation::Target> target = DBusAutomation::targetOf(progId);
    QCOMPARE(target.has_value(), valid);
    if (valid) {
        QCOMPARE(target->service, progId);
        QCOMPARE(target->path, path);
        // Service and interface are both the identifier unchanged; only the path is rewritten.
        QCOMPARE(target->interface, progId);
    } else {
        // The same identifiers must also be refused by createObject(), with an exception where
        // targetOf() returns no value.
        QVERIFY_THROWS_EXCEPTION(PlatformError, DBusAutomation().createObject(progId));
    }
}

void TestDBusAutomation::callIsRecordedAndAnswered_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("byRefAfter");

    QTest::newRow("answers the product identifier") << QStringList{} << ProductId;
    // In the row above the reply equals what was sent, so it could not show whether the reply is
    // copied back. This different text does, and its non-ASCII character has to survive the trip.
    QTest::newRow("answers another text")
        << QStringList{"--reply", "kvvelmoria 改"} << QStringLiteral("kvvelmoria 改");
}

// Follows one call from both ends: the caller sees the reply in its by-reference argument, and the
// component's own record shows what arrived.
void TestDBusAutomation::callIsRecordedAndAnswered()
{
    QFETCH(QStringList, options);
    QFETCH(QString, byRefAfter);

    TestBus bus;
    QVERIFY(bus.startComponent(options));
    // The address is passed in, so the user's real session bus is not involved.
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<IAutomationObject> notifier = automation.createObject(ProgId);

    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QCOMPARE(productId, byRefAfter);
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    const QStringList call = calls.constFirst();
    // A record has four fields: time, caller, and the two arguments in the order they were passed.
    QCOMPARE(call.size(), 4);
    QVERIFY(QDateTime::fromString(call[0], Qt::ISODateWithMs).isValid());
    // A unique connection name on D-Bus begins with a colon, which shows that the caller came over
    // the bus.
    QVERIFY2(call[1].startsWith(':'), qPrintable(call[1]));
    // Compares with the constant and not with productId, which the reply has overwritten by now.
    QCOMPARE(call[2], ProductId);
    QCOMPARE(call[3], OtherInformation);
}

// The test does not start the component itself. The name has no owner at first and has one after
// the call, so the bus daemon must have launched the component.
void TestDBusAutomation::creationActivatesComponentOnCall()
{
    TestBus bus;
    QVERIFY(!bus.address().isEmpty());
    QVERIFY(!bus.nameHasOwner(ProgId));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    const std::unique_ptr<IAutomationObject> notifier = automation.createObject(ProgId);
    QString productId = ProductId;
    notifier->callByName(QStringLiteral("Notify"), productId, OtherInformation);

    QVERIFY(bus.nameHasOwner(ProgId));
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), 1);
    // mid(2) skips the time and the caller, which differ from run to run.
    QCOMPARE(calls.constFirst().mid(2), (QStringList{ProductId, OtherInformation}));
}

void TestDBusAutomation::createFails_data()
{
    QTest::addColumn<BusReach>("reach");
    QTest::addColumn<QString>("progId");

    QTest::newRow("name neither owned nor activatable") << BusReach::Private << "KVNotify.CMissing";
    QTest::newRow("bus address of a dead socket") << BusReach::DeadSocket << ProgId;
    QTest::newRow("no bus address at all") << BusReach::Unset << ProgId;
}

// Creation has to fail at once in each case, before a method is called.
void TestDBusAutomation::createFails()
{
    QFETCH(BusReach, reach);
    QFETCH(QString, progId);

    TestBus bus;
    // A working component runs on the private bus in each row, so a failure comes from the name or
    // the address. It also gives the last check its meaning: nothing may have reached that
    // component.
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
        // The directory is new and empty, so there is no socket at this path and connecting fails.
        address = "unix:path=" + emptyDir.filePath("bus").toUtf8();
        break;
    case BusReach::Unset:
        break;
    }
    // The environment has to be prepared before the adapter is made and must stay so until
    // createObject() has run, so these objects live to the end of the function.
    const ScopedEnvironmentVariable busAddress("DBUS_SESSION_BUS_ADDRESS", address, address.isEmpty());
    // With no address libdbus looks for $XDG_RUNTIME_DIR/bus, then for an X11 autolaunch.
    const ScopedEnvironmentVariable runtimeDir("XDG_RUNTIME_DIR", emptyDir.path().toUtf8());
    // Without this, a developer's desktop could offer a bus through X11 and the row without an
    // address would not fail.
    const ScopedEnvironmentVariable display("DISPLAY", {}, true);

    // Made without an address, unlike in the other tests, so that the environment decides.
    DBusAutomation automation;
    QVERIFY_THROWS_EXCEPTION(PlatformError, automation.createObject(progId));
    QVERIFY(bus.recordedCalls().isEmpty());
}

// "recorded" separates two kinds of failure. With 0 the component did not accept the call; with 1
// it received and noted it, and the failure came afterwards. "activated" tells who starts the
// component, the bus daemon or the test.
void TestDBusAutomation::callFails_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("activated");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("recorded");

    QTest::newRow("method not offered") << QStringList{"--no-notify"} << false << "Notify" << 0;
    QTest::newRow("unknown method name") << QStringList{} << false << "Announce" << 0;
    QTest::newRow("error reply") << QStringList{"--fail"} << false << "Notify" << 1;
    // The component notes the call but does not answer, so the caller has to give up by itself.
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
    // The daemon launches the component here, so the test has no command line on which to pass the
    // options.
    if (activated)
        daemonEnvironment.insert("KVNOTIFY_OPTIONS", options.join(' '));
    TestBus bus(TestBus::Services::BuildTree, daemonEnvironment);
    // An activated component must not be started here. It is enough that the bus is up.
    if (activated)
        QVERIFY(!bus.address().isEmpty());
    else
        QVERIFY(bus.startComponent(options));

    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, bus.address());
    // Creation has to succeed in each row; only the call that follows may throw.
    const std::unique_ptr<IAutomationObject> notifier = automation.createObject(ProgId);
    QString productId = ProductId;
    QVERIFY_THROWS_EXCEPTION(PlatformError,
                             notifier->callByName(method, productId, OtherInformation));

    // A failed call must leave the by-reference argument as it was.
    QCOMPARE(productId, ProductId);
    QCOMPARE(bus.recordedCalls().size(), recorded);
    // Shows that the component was really launched, and that the error does not stem from a failed
    // activation.
    if (activated)
        QVERIFY(bus.nameHasOwner(ProgId));
}

QTEST_GUILESS_MAIN(TestDBusAutomation)
#include "tst_dbusautomation.moc"
