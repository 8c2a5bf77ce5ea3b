// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qmmp runs once per user of the whole machine, whatever the home: a second one hands its
// command line to the first, which it finds through /tmp/qmmp.sock.<uid> (there whatever
// TMPDIR says), and ends. So every test that starts a Qmmp takes turns through one lock beside
// that socket, the same lock tools/paneldriver/players.py takes: test runs side by side (two
// developers' scripts/test, ctest runs at once) then never meet in one Qmmp.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class QmmpTurn
{
public:
    // Waits, at most timeoutMs, for the turn, then for a Qmmp of this user that takes no turns
    // (started by hand) to end: ours would only hand it our start and end.
    explicit QmmpTurn(int timeoutMs = 120000)
    {
        const QByteArray uid = QByteArray::number(::getuid());
        const QByteArray lockPath = "/tmp/kvvelmoria-qmmp." + uid + ".lock";
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_problem = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(lockPath));
            return;
        }
        QDeadlineTimer deadline(timeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (deadline.hasExpired()) {
                m_problem = QStringLiteral("another test's Qmmp held %1 for %2 ms").arg(QString::fromLocal8Bit(lockPath)).arg(timeoutMs);
                release();
                return;
            }
            QTest::qWait(100);
        }
        const QByteArray socketPath = "/tmp/qmmp.sock." + uid;
        while (socketLive(socketPath)) {
            if (deadline.hasExpired()) {
                m_problem = QStringLiteral("a Qmmp of this user that takes no turns still answers at %1").arg(QString::fromLocal8Bit(socketPath));
                release();
                return;
            }
            QTest::qWait(100);
        }
    }
    ~QmmpTurn() { release(); }
    QmmpTurn(const QmmpTurn &) = delete;
    QmmpTurn &operator=(const QmmpTurn &) = delete;

    bool held() const { return m_fd >= 0; }
    // Why the turn was not taken.
    const QString &problem() const { return m_problem; }

private:
    static bool socketLive(const QByteArray &path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        const bool live = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return live;
    }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    QString m_problem;
};
