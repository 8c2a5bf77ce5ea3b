// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded session bus on a real private dbus-daemon: answers, errors, a stopped daemon,
// a callee that never answers, and every use asking afresh.
#include "testbus.h"

#include "system/boundedwork.h"
#include "system/sessionbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

using namespace kv;

namespace {

const QString PeerName = QStringLiteral("org.kelvore.Test.Peer");

// Answers from this thread's event loop: while the test waits in a bus call, it cannot.
class Peer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kelvore.Test.Peer")
public slots:
    QString Echo(const QString &text) { return text; }
};

BusMessage echo(const QString &text)
{
    return {PeerName.toStdString(), "/peer", PeerName.toStdString(), "Echo", {SessionBus::toWire(text)}};
}

} // namespace

class TestSessionBus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answersAndErrors();
    void ownerProcess();
    void noBus();
    void stoppedDaemonThenAskedAfresh();
    void calleeThatNeverAnswers();
    void silenceHoldsOneErrandOnce();

private:
    std::unique_ptr<TestBus> m_bus;
    QString m_connection;
    Peer m_peer;
};

void TestSessionBus::init()
{
    m_bus = std::make_unique<TestBus>(TestBus::Services::None);
    QVERIFY(!m_bus->address().isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    m_connection = QStringLiteral("peer-%1").arg(QTest::currentTestFunction());
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus->address(), m_connection);
    QVERIFY(connection.isConnected());
    QVERIFY(connection.registerObject(QStringLiteral("/peer"), &m_peer, QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(PeerName));
}

void TestSessionBus::cleanup()
{
    QDBusConnection::disconnectFromBus(m_connection);
    m_bus.reset();
}

void TestSessionBus::answersAndErrors()
{
    QCOMPARE(SessionBus::nameHasOwner(QStringLiteral("org.freedesktop.DBus")), std::optional<bool>(true));
    QCOMPARE(SessionBus::nameHasOwner(QStringLiteral("org.kelvore.Nobody")), std::optional<bool>(false));
    // The peer answers from this thread, which a blocking call would hold: let it answer on
    // its own thread of the test instead.
    std::optional<BusReply> reply;
    auto call = BoundedWork::start<BusReply>([] { return SessionBus::call(echo(QStringLiteral("你好 &<"))); });
    QVERIFY(call);
    const auto take = [&] {
        if (!reply)
            reply = BoundedWork::wait(call, QDeadlineTimer(0));
        return reply.has_value();
    };
    QTRY_VERIFY_WITH_TIMEOUT(take(), 10000);
    QCOMPARE(reply->outcome, BusReply::Outcome::Answered);
    QCOMPARE(reply->firstString(), std::optional<std::string>("你好 &<"));

    const BusReply unknown = SessionBus::call({"org.kelvore.Nobody", "/x", "org.kelvore.Nobody", "Do", {}});
    QCOMPARE(unknown.outcome, BusReply::Outcome::Error);
    QCOMPARE(unknown.errorName, std::string("org.freedesktop.DBus.Error.ServiceUnknown"));
}

void TestSessionBus::ownerProcess()
{
    QCOMPARE(SessionBus::ownerProcess(PeerName), std::optional<std::uint32_t>(std::uint32_t(::getpid())));
    QCOMPARE(SessionBus::ownerProcess(QStringLiteral("org.kelvore.Nobody")), std::nullopt);
}

void TestSessionBus::noBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&address] { qputenv("DBUS_SESSION_BUS_ADDRESS", address); });
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kvvelmoria-bus");
    QCOMPARE(SessionBus::call(echo(QStringLiteral("x"))).outcome, BusReply::Outcome::NoBus);
    QCOMPARE(SessionBus::nameHasOwner(PeerName), std::nullopt);
}

// A stopped daemon lets no call in: each gives up at its deadline, nothing was sent; once the
// daemon runs again, the very next call is answered (no memory of the silence).
void TestSessionBus::stoppedDaemonThenAskedAfresh()
{
    m_bus->setFrozen(true);
    const auto thaw = qScopeGuard([this] { m_bus->setFrozen(false); });
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SessionBus::call(echo(QStringLiteral("x")), 300).outcome, BusReply::Outcome::Silent);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }
    m_bus->setFrozen(false);
    QCOMPARE(SessionBus::nameHasOwner(PeerName), std::optional<bool>(true));
}

// The call reached the peer, which does not answer in time: it may still carry it out.
void TestSessionBus::calleeThatNeverAnswers()
{
    QElapsedTimer clock;
    clock.start();
    const BusReply reply = SessionBus::call(echo(QStringLiteral("late")), 500);
    QCOMPARE(reply.outcome, BusReply::Outcome::Unanswered);
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(SessionBus::nameHasOwner(PeerName), std::optional<bool>(true));
}

// Within one errand a silent bus is waited for once; the next errand asks again, and a callee
// that does not answer says nothing about the bus.
void TestSessionBus::silenceHoldsOneErrandOnce()
{
    {
        const BusErrand errand;
        QCOMPARE(SessionBus::call(echo(QStringLiteral("late")), 300).outcome, BusReply::Outcome::Unanswered);
        QCOMPARE(SessionBus::nameHasOwner(PeerName), std::optional<bool>(true));
        m_bus->setFrozen(true);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SessionBus::call(echo(QStringLiteral("x")), 2000).outcome, BusReply::Outcome::Silent);
        QVERIFY(clock.elapsed() >= 1900);
        clock.restart();
        {
            const BusErrand nested;
            QCOMPARE(SessionBus::call(echo(QStringLiteral("x")), 2000).outcome, BusReply::Outcome::Silent);
        }
        QCOMPARE(SessionBus::nameHasOwner(PeerName, 2000), std::nullopt);
        QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
        m_bus->setFrozen(false);
        QCOMPARE(SessionBus::nameHasOwner(PeerName), std::nullopt);
    }
    const BusErrand next;
    QCOMPARE(SessionBus::nameHasOwner(PeerName), std::optional<bool>(true));
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
