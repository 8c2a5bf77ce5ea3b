// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Real states of a machine for the tests of the user's files: a small file system of its own
// (a sized tmpfs), places bound over system folders, and a second real user. All of it lives
// in a mount namespace of the test's own, entered before any thread starts, so that nothing a
// test mounts is seen outside it or outlives it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace realstates {

// The reason mounting is impossible here, or empty when the namespace is the test's own.
inline QString &mountProblem()
{
    static QString problem;
    return problem;
}

// Call first in main(), before Qt starts a thread.
inline void enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        mountProblem() = QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        mountProblem() = QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

inline bool canMount()
{
    return mountProblem().isEmpty();
}

// A tmpfs of size bytes at folder; empty on success, else why not.
inline QString mountSmallDisk(const QString &folder, qint64 size)
{
    if (!canMount())
        return mountProblem();
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("kvtest", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return QStringLiteral("tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// Fills the file system at folder to the brim with a file of its own, then gives back free
// bytes of it.
inline bool fillLeaving(const QString &folder, qint64 free)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(512, 'f');
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();
    return filler.resize(std::max<qint64>(0, filler.size() - free));
}

inline QString bindOver(const QString &source, const QString &target)
{
    if (!canMount())
        return mountProblem();
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND, nullptr)
        != 0)
        return QStringLiteral("cannot bind %1 over %2: %3").arg(source, target, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

inline void unmount(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// A real user of the machine, made for the test and removed after it. The tests that make one
// hold CTest's lock "passwd": useradd gives up at once while another holds the database.
class SecondUser
{
public:
    // home: where the user's home is to be (not made here).
    explicit SecondUser(const QString &home)
    {
        if (::geteuid() != 0) {
            m_problem = QStringLiteral("only root can add a user");
            return;
        }
        m_name = QStringLiteral("kvt%1%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1000));
        QProcess add;
        add.start(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), QStringLiteral("--user-group"),
                                              QStringLiteral("--home-dir"), home, QStringLiteral("--shell"),
                                              QStringLiteral("/usr/sbin/nologin"), m_name});
        if (!add.waitForFinished(60000) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0) {
            m_problem = QStringLiteral("useradd failed: %1").arg(QString::fromLocal8Bit(add.readAllStandardError()));
            m_name.clear();
            return;
        }
        const struct passwd *entry = ::getpwnam(QFile::encodeName(m_name).constData());
        if (!entry) {
            m_problem = QStringLiteral("the new user is not in the password database");
            return;
        }
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
    ~SecondUser()
    {
        if (m_name.isEmpty())
            return;
        QProcess remove;
        remove.start(QStringLiteral("userdel"), {m_name});
        remove.waitForFinished(60000);
    }
    SecondUser(const SecondUser &) = delete;
    SecondUser &operator=(const SecondUser &) = delete;

    bool isValid() const { return m_problem.isEmpty() && !m_name.isEmpty(); }
    const QString &problem() const { return m_problem; }
    const QString &name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

private:
    QString m_name;
    QString m_problem;
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
};

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The file written whole, its folders made.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size() && file.flush();
}

inline std::optional<struct stat> statOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace realstates

// main() for these tests: the private mounts first, then the QtTest run.
#define REALSTATES_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        realstates::enterPrivateMounts();                                                                              \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
