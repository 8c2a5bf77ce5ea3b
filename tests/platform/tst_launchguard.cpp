// SPDX-License-Identifier: GPL-3.0-or-later
// The launch announcement from start to end: the launch routine, the D-Bus adapter, a real
// private bus and the real kvnotify.
#include "testbus.h"

#include "core/launchguard.h"
#include "fakeports.h"
#include "platform/dbusautomation.h"

#include <QTest>

using namespace kv;
using namespace kv::fakes;

namespace {

// How the notification component is present on the bus.
enum class Component { Running, Activatable, NotRegistered, NoBus };

} // namespace

// Placed at global scope because the macro specialises a Qt template, which cannot be done from
// inside the unnamed namespace.
Q_DECLARE_METATYPE(Component)

class TestLaunchGuard : public QObject
{
    Q_OBJECT
private slots:
    void announcesOnceAndNeverFails_data();
    void announcesOnceAndNeverFails();
};

// The recorded column counts calls that reached the component, not calls that went well, so an
// error reply or a hang still gives 1.
void TestLaunchGuard::announcesOnceAndNeverFails_data()
{
    QTest::addColumn<Component>("component");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("recorded");

    QTest::newRow("running") << Component::Running << QStringList{} << 1;
    QTest::newRow("started by the bus") << Component::Activatable << QStringList{} << 1;
    QTest::newRow("answers another product identifier")
        << Component::Running << QStringList{"--reply", "other"} << 1;
    QTest::newRow("not registered") << Component::NotRegistered << QStringList{} << 0;
    QTest::newRow("no session bus") << Component::NoBus << QStringList{} << 0;
    QTest::newRow("without Notify") << Component::Running << QStringList{"--no-notify"} << 0;
    QTest::newRow("error reply") << Component::Running << QStringList{"--fail"} << 1;
    QTest::newRow("never answers") << Component::Running << QStringList{"--hang"} << 1;
    QTest::newRow("started by the bus, never answers")
        << Component::Activatable << QStringList{"--hang"} << 1;
}

void TestLaunchGuard::announcesOnceAndNeverFails()
{
    QFETCH(Component, component);
    QFETCH(QStringList, options);
    QFETCH(int, recorded);

    QProcessEnvironment daemonEnvironment;
    // A component the bus starts has no command line from this test, so its options travel in the
    // daemon's environment; a Running one gets them through startComponent.
    if (component == Component::Activatable)
        daemonEnvironment.insert("KVNOTIFY_OPTIONS", options.join(' '));
    // Only NotRegistered goes without services. The NoBus row still has a working bus here, whose
    // call list can be read and found empty.
    TestBus bus(component == Component::NotRegistered ? TestBus::Services::None
                                                      : TestBus::Services::BuildTree,
                daemonEnvironment);
    QVERIFY(!bus.address().isEmpty());
    if (component == Component::Running)
        QVERIFY(bus.startComponent(options));

    QTemporaryDir noBusDir;
    QVERIFY(noBusDir.isValid());
    // The path lies in a fresh, empty folder, so no socket can be there to connect to.
    const QString address = component == Component::NoBus
                                ? "unix:path=" + noBusDir.filePath("bus")
                                : bus.address();
    Journal journal;
    Failures failures;
    FakeApplication app(journal, failures);
    DBusAutomation automation(DBusAutomation::DefaultTimeoutMs, address);

    LaunchGuard::announceLaunch(QStringLiteral("kvvelmoria"), app, automation);

    // The whole journal is compared: in the failing rows too, the application is asked once and
    // nothing else.
    QCOMPARE(journal, QStringList{"anotherInstanceRuns"});
    const QList<QStringList> calls = bus.recordedCalls();
    QCOMPARE(calls.size(), recorded);
    // With no call recorded, constFirst() below would have no element to return.
    if (recorded == 0)
        return;
    // Index 1 is the sender, read below; the call's arguments start at index 2.
    QCOMPARE(calls.constFirst().mid(2), (QStringList{"kvvelmoria", "Other information,Not used."}));
    // The component object was released: its connection has left the bus.
    const QString sender = calls.constFirst().at(1);
    // Polled, because the bus notices a closed connection only after some delay.
    QTRY_VERIFY(!bus.nameHasOwner(sender));
}

QTEST_GUILESS_MAIN(TestLaunchGuard)
#include "tst_launchguard.moc"
