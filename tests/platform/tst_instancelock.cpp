// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance lock with real files and real flocks: where it lives when the runtime
// folder is missing or unusable, and which lock paths it refuses.
#include "core/platformerror.h"
#include "platform/instancelock.h"
#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

// What stands where the runtime folder or the lock should be.
enum class Runtime {
    Usable,
    Unset,
    Missing,
    NotOurs,
    NotWritable,
    LockIsFolder,
    LockIsSymlink,
    LockIsFifo,
    PrivateFolderTaken,
    PrivateFolderOpen,
};

} // namespace

Q_DECLARE_METATYPE(Runtime)

class TestInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void guardWorks_data();
    void guardWorks();
    void failedQuery_data();
    void failedQuery();
};

void TestInstanceLock::guardWorks_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<bool>("inRuntimeFolder");

    QTest::newRow("runtime folder usable") << Runtime::Usable << true;
    QTest::newRow("XDG_RUNTIME_DIR unset") << Runtime::Unset << false;
    QTest::newRow("runtime folder missing") << Runtime::Missing << false;
    QTest::newRow("runtime folder of another user") << Runtime::NotOurs << false;
    QTest::newRow("runtime folder not writable") << Runtime::NotWritable << false;
}

void TestInstanceLock::guardWorks()
{
    QFETCH(Runtime, runtime);
    QFETCH(bool, inRuntimeFolder);

    const ScopedEnvironmentVariable keepRuntime("XDG_RUNTIME_DIR");
    const ScopedEnvironmentVariable keepTmp("TMPDIR");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    QString runtimeDir = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    switch (runtime) {
    case Runtime::Usable:
        QVERIFY(QDir().mkpath(runtimeDir));
        break;
    case Runtime::Unset:
        break;
    case Runtime::Missing:
        break;
    case Runtime::NotOurs:
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkpath(runtimeDir));
            QCOMPARE(::chown(QFile::encodeName(runtimeDir).constData(), 65534, 65534), 0);
        } else {
            runtimeDir = QStringLiteral("/"); // root's
        }
        break;
    case Runtime::NotWritable:
        if (::geteuid() == 0) {
            // Permission bits do not stop root; a folder of root's where nothing can be
            // created does.
            runtimeDir = QStringLiteral("/proc/self/fdinfo");
        } else {
            QVERIFY(QDir().mkpath(runtimeDir));
            QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::ExeOwner));
        }
        break;
    default:
        QFAIL("not a case of this test");
    }
    if (runtime == Runtime::Unset)
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));

    InstanceLock first;
    QCOMPARE(first.anotherInstanceRuns(), false);
    InstanceLock second;
    QCOMPARE(second.anotherInstanceRuns(), true);
    QCOMPARE(first.anotherInstanceRuns(), false); // the holder keeps it

    const QString expectedFolder =
        inRuntimeFolder ? runtimeDir : tmp + QStringLiteral("/kvvelmoria-") + QString::number(::geteuid());
    QCOMPARE(first.lockFilePath(), expectedFolder + QStringLiteral("/kvvelmoria.lock"));
    if (!inRuntimeFolder) {
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(expectedFolder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestInstanceLock::failedQuery_data()
{
    QTest::addColumn<Runtime>("runtime");

    QTest::newRow("lock path is a folder") << Runtime::LockIsFolder;
    QTest::newRow("lock path is a symbolic link") << Runtime::LockIsSymlink;
    QTest::newRow("lock path is a FIFO") << Runtime::LockIsFifo;
    QTest::newRow("private folder is someone's link") << Runtime::PrivateFolderTaken;
    QTest::newRow("private folder open to others") << Runtime::PrivateFolderOpen;
}

void TestInstanceLock::failedQuery()
{
    QFETCH(Runtime, runtime);

    const ScopedEnvironmentVariable keepRuntime("XDG_RUNTIME_DIR");
    const ScopedEnvironmentVariable keepTmp("TMPDIR");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QString runtimeDir = dir.filePath(QStringLiteral("runtime"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(QDir().mkpath(runtimeDir));
    QVERIFY(QDir().mkpath(target));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    const QString lockPath = runtimeDir + QStringLiteral("/kvvelmoria.lock");
    const QString privateFolder = tmp + QStringLiteral("/kvvelmoria-") + QString::number(::geteuid());

    switch (runtime) {
    case Runtime::LockIsFolder:
        QVERIFY(QDir().mkpath(lockPath));
        break;
    case Runtime::LockIsSymlink:
        QVERIFY(QFile::link(target + QStringLiteral("/lock"), lockPath));
        break;
    case Runtime::LockIsFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        break;
    case Runtime::PrivateFolderTaken:
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QFile::link(target, privateFolder));
        break;
    case Runtime::PrivateFolderOpen:
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkpath(privateFolder));
        QVERIFY(QFile::setPermissions(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        break;
    default:
        QFAIL("not a case of this test");
    }

    InstanceLock lock;
    QVERIFY_THROWS_EXCEPTION(PlatformError, lock.anotherInstanceRuns());
    // Nothing was created through the link.
    QVERIFY(!QFile::exists(target + QStringLiteral("/lock")));
    QVERIFY(!QFile::exists(target + QStringLiteral("/kvvelmoria.lock")));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
