// SPDX-License-Identifier: GPL-3.0-or-later
// Only processes that descend from the program are ever killed: real children and
// grandchildren are, a process of someone else's is left running.
#include "system/ownprocess.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace kv;

namespace {

bool exists(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

class TestOwnProcess : public QObject
{
    Q_OBJECT
private slots:
    void killsChild();
    void killsGrandchild();
    void leavesProcessNotOurs();
    void refusesWhatIsNoProcessOfOurs_data();
    void refusesWhatIsNoProcessOfOurs();
    void startOfAProcess();
};

void TestOwnProcess::killsChild()
{
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(OwnProcess::isDescendant(child.processId()));
    QVERIFY(OwnProcess::kill(child.processId()));
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

void TestOwnProcess::killsGrandchild()
{
    // As the engine's render processes are: children of a child of ours.
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait $!; echo $?")});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForReadyRead(10000));
    const qint64 grandchild = child.readLine().trimmed().toLongLong();
    QVERIFY(grandchild > 1);
    QVERIFY(OwnProcess::isDescendant(grandchild));
    QVERIFY(OwnProcess::kill(grandchild));
    QVERIFY(child.waitForFinished(10000));
    // The shell saw its child end by SIGKILL.
    QCOMPARE(child.readAll().trimmed(), QByteArray::number(128 + SIGKILL));
}

void TestOwnProcess::leavesProcessNotOurs()
{
    // Started detached: its parent is no longer this program.
    qint64 pid = 0;
    QVERIFY(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("300")}, QString(), &pid));
    QVERIFY(pid > 1);
    QTRY_VERIFY_WITH_TIMEOUT(exists(pid), 10000);
    QVERIFY(!OwnProcess::isDescendant(pid));
    QVERIFY(!OwnProcess::kill(pid));
    QVERIFY(exists(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void TestOwnProcess::refusesWhatIsNoProcessOfOurs_data()
{
    QTest::addColumn<qint64>("pid");

    QTest::newRow("this program") << qint64(::getpid());
    QTest::newRow("init") << qint64(1);
    QTest::newRow("no process") << qint64(0);
    QTest::newRow("every process (kill's -1)") << qint64(-1);
    // A child that has ended and been reaped: its id is nobody's now.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ended.waitForStarted(10000);
    const qint64 endedPid = ended.processId();
    ended.waitForFinished(10000);
    QTest::newRow("a child that has ended") << endedPid;
}

void TestOwnProcess::refusesWhatIsNoProcessOfOurs()
{
    QFETCH(qint64, pid);
    QVERIFY(!OwnProcess::isDescendant(pid));
    QVERIFY(!OwnProcess::kill(pid));
}

void TestOwnProcess::startOfAProcess()
{
    const std::optional<quint64> own = OwnProcess::startOf(::getpid());
    QVERIFY(own);
    QCOMPARE(OwnProcess::startOf(::getpid()), own);
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(child.waitForStarted());
    const std::optional<quint64> started = OwnProcess::startOf(child.processId());
    QVERIFY(started && *started >= *own);
    const qint64 pid = child.processId();
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(OwnProcess::startOf(pid), std::nullopt);
    QCOMPARE(OwnProcess::startOf(-1), std::nullopt);
}

QTEST_GUILESS_MAIN(TestOwnProcess)
#include "tst_ownprocess.moc"
