// SPDX-License-Identifier: GPL-3.0-or-later
// The termination signals with real signals sent to a real child process: the first starts
// the clean shutdown, a further one ends the process at once, however long that shutdown
// takes; only the SIGHUP that a logout sends right after its SIGTERM leaves the shutdown be. The child is this program again, started with KV_SIGNAL_CHILD set.
//
// When the second signal comes after the first has been taken in is drawn from a seed that
// the test prints; KV_TEST_SEED replays a run.
#include "platform/terminationsignals.h"
#include "testseed.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace kv;

namespace {

constexpr char ChildVariable[] = "KV_SIGNAL_CHILD";

// The child: says "ready" once its event loop runs and "received N" for each signal that
// reaches the program. Its shutdown either finishes at once ("finish") or never ("hang").
int runChild(int argc, char *argv[], const QByteArray &mode)
{
    QCoreApplication application(argc, argv);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, [&mode](int signalNumber) {
        std::printf("received %d\n", signalNumber);
        std::fflush(stdout);
        if (mode == "finish")
            QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// The child's next line of output, waiting for it within a bound; empty when none came.
QByteArray nextLine(QProcess &child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            return {};
    }
    return child.readLine().trimmed();
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();

private:
    QRandomGenerator m_random;
};

void TestTerminationSignals::initTestCase()
{
    m_random = seededRandom();
}

void TestTerminationSignals::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<QByteArray>("shutdown");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("killedBy"); // 0: the program ended by itself, with status 0

    QTest::newRow("SIGTERM, the shutdown finishes") << QByteArray("finish") << QList<int>{SIGTERM} << 0;
    QTest::newRow("SIGINT, the shutdown finishes") << QByteArray("finish") << QList<int>{SIGINT} << 0;
    QTest::newRow("SIGHUP, the shutdown finishes") << QByteArray("finish") << QList<int>{SIGHUP} << 0;
    QTest::newRow("Ctrl+C twice, the shutdown hangs") << QByteArray("hang") << QList<int>{SIGINT, SIGINT} << SIGINT;
    QTest::newRow("SIGTERM twice, the shutdown hangs")
        << QByteArray("hang") << QList<int>{SIGTERM, SIGTERM} << SIGTERM;
    // A logout's pair: the SIGHUP does not cut the shutdown short, a signal after it does.
    QTest::newRow("SIGHUP after SIGTERM, then SIGTERM")
        << QByteArray("hang") << QList<int>{SIGTERM, SIGHUP, SIGTERM} << SIGTERM;
    QTest::newRow("SIGTERM after SIGHUP") << QByteArray("hang") << QList<int>{SIGHUP, SIGTERM} << SIGTERM;
    QTest::newRow("SIGINT after SIGTERM") << QByteArray("hang") << QList<int>{SIGTERM, SIGINT} << SIGINT;
}

void TestTerminationSignals::secondSignalEndsAtOnce()
{
    QFETCH(QByteArray, shutdown);
    QFETCH(QList<int>, sent);
    QFETCH(int, killedBy);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QString::fromLatin1(shutdown));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(30000));
    QCOMPARE(nextLine(child), QByteArray("ready"));
    const pid_t pid = static_cast<pid_t>(child.processId());

    QVERIFY(::kill(pid, sent.first()) == 0);
    QCOMPARE(nextLine(child), QByteArray("received ") + QByteArray::number(sent.first()));
    // The shutdown has begun and hangs: the program still runs. Of signals pending together
    // the lower number comes first, so a SIGHUP before a SIGTERM is taken in before it.
    for (qsizetype i = 1; i < sent.size(); ++i) {
        QCOMPARE(child.state(), QProcess::Running);
        QThread::usleep(m_random.bounded(20000u));
        QVERIFY(::kill(pid, sent.at(i)) == 0);
    }
    QVERIFY(child.waitForFinished(30000));
    if (killedBy == 0) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), killedBy);
        // Nothing of the second signal reached the program's own handling.
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }
}

int main(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(ChildVariable);
    if (!mode.isEmpty())
        return runChild(argc, argv, mode);
    QCoreApplication application(argc, argv);
    TestTerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationsignals.moc"
