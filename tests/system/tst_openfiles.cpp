// SPDX-License-Identifier: GPL-3.0-or-later
// The files this process holds open, and the wait until one is let go: woken by the close
// itself, ended by its deadline when the file stays open.
#include "system/openfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kv;

Q_DECLARE_METATYPE(kv::OpenFiles::Wake)

namespace {

int openFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Whether the thread is blocked in poll() now, as /proc shows it.
bool blockedInPoll(pid_t thread)
{
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    return syscall.readAll().split(' ').value(0).toLong() == SYS_poll;
}

} // namespace

class TestOpenFiles : public QObject
{
    Q_OBJECT
private slots:
    void heldFiles();
    void notHeldIsReleasedAtOnce();
    void stillHeldAtTheDeadline();
    void wokenByTheClose_data();
    void wokenByTheClose();

private:
    QTemporaryDir m_dir;
};

void TestOpenFiles::heldFiles()
{
    const QString path = m_dir.filePath(QStringLiteral("held"));
    const int fd = openFile(path);
    QVERIFY(fd >= 0);
    QCOMPARE(OpenFiles::isHeld(path), std::optional<bool>(true));
    // Through a link to its folder: the file is the same.
    const QString link = m_dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(m_dir.path(), link));
    QCOMPARE(OpenFiles::isHeld(link + QStringLiteral("/held")), std::optional<bool>(true));
    // Another file of the folder is not held because this one is.
    QFile other(m_dir.filePath(QStringLiteral("other")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QCOMPARE(OpenFiles::isHeld(other.fileName()), std::optional<bool>(false));
    ::close(fd);
    QCOMPARE(OpenFiles::isHeld(path), std::optional<bool>(false));
    QCOMPARE(OpenFiles::isHeld(m_dir.filePath(QStringLiteral("missing"))), std::optional<bool>(false));
}

void TestOpenFiles::notHeldIsReleasedAtOnce()
{
    // Even with no time left: there is nothing to wait for.
    QFile file(m_dir.filePath(QStringLiteral("closed")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(OpenFiles::waitUntilReleased(file.fileName(), QDeadlineTimer(0)));
    QVERIFY(OpenFiles::waitUntilReleased(m_dir.filePath(QStringLiteral("missing")), QDeadlineTimer(0)));
}

void TestOpenFiles::stillHeldAtTheDeadline()
{
    const QString path = m_dir.filePath(QStringLiteral("kept"));
    const int fd = openFile(path);
    QVERIFY(fd >= 0);
    QVERIFY(!OpenFiles::waitUntilReleased(path, QDeadlineTimer(0)));
    QVERIFY(!OpenFiles::waitUntilReleased(path, QDeadlineTimer(0), OpenFiles::Wake::Ticks));
    ::close(fd);
}

void TestOpenFiles::wokenByTheClose_data()
{
    QTest::addColumn<OpenFiles::Wake>("wake");
    QTest::newRow("inotify") << OpenFiles::Wake::Inotify;
    QTest::newRow("no inotify: looks again") << OpenFiles::Wake::Ticks;
}

void TestOpenFiles::wokenByTheClose()
{
    QFETCH(OpenFiles::Wake, wake);
    const QString path = m_dir.filePath(QStringLiteral("closed-later"));
    const int fd = openFile(path);
    QVERIFY(fd >= 0);
    // Another thread closes the file once the wait has begun, as the engine's threads do; the
    // deadline is far beyond what the wake takes, so only a missed close runs into it.
    const pid_t waiter = static_cast<pid_t>(::syscall(SYS_gettid));
    bool sawWait = false;
    std::thread closer([&] {
        const QDeadlineTimer deadline(30000);
        while (!(sawWait = blockedInPoll(waiter)) && !deadline.hasExpired())
            std::this_thread::yield();
        ::close(fd);
    });
    const QDeadlineTimer deadline(60000);
    const bool released = OpenFiles::waitUntilReleased(path, deadline, wake);
    closer.join();
    QVERIFY(sawWait);
    QVERIFY(released);
    // Ended by the close, not by the deadline and a last look.
    QVERIFY(!deadline.hasExpired());
    QCOMPARE(OpenFiles::isHeld(path), std::optional<bool>(false));
}

QTEST_GUILESS_MAIN(TestOpenFiles)
#include "tst_openfiles.moc"
