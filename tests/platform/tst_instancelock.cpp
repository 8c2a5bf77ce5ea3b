// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance lock with real files and real flocks: where it lives when the runtime
// folder is missing or unusable, which lock paths it refuses, and that two processes started
// with different environments never share a browser profile. Those processes are this
// program again, started with KV_LOCK_CHILD set.
#include "core/platformerror.h"
#include "platform/instancelock.h"
#include "platform/linuxapplication.h"
#include "scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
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

constexpr char ChildVariable[] = "KV_LOCK_CHILD";

// The child: asks the lock with the profile folder in KV_LOCK_CHILD ("-" for none), says
// "another", "first" or "error", and holds what it took until its input ends.
int runChild(const QByteArray &profile)
{
    InstanceLock lock(profile == "-" ? QString() : QFile::decodeName(profile));
    const char *answer = "error";
    try {
        answer = lock.anotherInstanceRuns() ? "another" : "first";
    } catch (const PlatformError &) {
    }
    std::printf("%s\n", answer);
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

// One start of the program's guard in a process of its own.
class LockHolder
{
public:
    // runtime: the XDG_RUNTIME_DIR it gets; empty for none.
    LockHolder(const QString &runtime, const QString &tmp, const QString &profile)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable), profile.isEmpty() ? QStringLiteral("-") : profile);
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        if (runtime.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), {});
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // What the guard said; empty when the child said nothing in time.
    QByteArray answer()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return {};
        }
        return m_process.readLine().trimmed();
    }
    // Ends the child, and with it its locks; true once it has ended.
    bool end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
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
    void oneProfileOneProgram_data();
    void oneProfileOneProgram();
    void privateFolderSwappedForALink();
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

    {
        // The only instance, asked ahead: it holds the lock from then on, until it ends.
        LinuxApplication only;
        QCOMPARE(only.claimInstanceAhead(), true);
        QCOMPARE(only.anotherInstanceRuns(), false);
        QCOMPARE(InstanceLock().anotherInstanceRuns(), true);
    }
    InstanceLock first;
    QCOMPARE(first.anotherInstanceRuns(), false);
    InstanceLock second;
    QCOMPARE(second.anotherInstanceRuns(), true);
    QCOMPARE(first.anotherInstanceRuns(), false); // the holder keeps it

    // Asked ahead of the load handler, the guard gives that handler the same answer.
    {
        LinuxApplication another;
        QCOMPARE(another.claimInstanceAhead(), false);
        QCOMPARE(another.anotherInstanceRuns(), true);
    }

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
    // Asked ahead, the failure is kept for the load handler, which meets it as before.
    LinuxApplication application;
    QCOMPARE(application.claimInstanceAhead(), false);
    QVERIFY_THROWS_EXCEPTION(PlatformError, application.anotherInstanceRuns());
    // Nothing was created through the link.
    QVERIFY(!QFile::exists(target + QStringLiteral("/lock")));
    QVERIFY(!QFile::exists(target + QStringLiteral("/kvvelmoria.lock")));
}

void TestInstanceLock::oneProfileOneProgram_data()
{
    // Runtime folders: "a" and "b" are two usable ones, "" none at all (the private folder).
    // Profiles: "p" and "q" are two folders (made by the guard), "file" a file in that place.
    QTest::addColumn<QString>("firstRuntime");
    QTest::addColumn<QString>("secondRuntime");
    QTest::addColumn<QString>("firstProfile");
    QTest::addColumn<QString>("secondProfile");
    QTest::addColumn<QByteArray>("secondAnswer");

    QTest::newRow("one environment, one profile") << "a" << "a" << "p" << "p" << QByteArray("another");
    QTest::newRow("one environment, two profiles") << "a" << "a" << "p" << "q" << QByteArray("another");
    QTest::newRow("two runtime folders, one profile") << "a" << "b" << "p" << "p" << QByteArray("another");
    QTest::newRow("no runtime folder for the second, one profile") << "a" << "" << "p" << "p" << QByteArray("another");
    QTest::newRow("no runtime folder for the first, one profile") << "" << "b" << "p" << "p" << QByteArray("another");
    QTest::newRow("two runtime folders, two profiles") << "a" << "b" << "p" << "q" << QByteArray("first");
    QTest::newRow("two runtime folders, a profile that cannot be kept")
        << "a" << "b" << "file" << "file" << QByteArray("first");
}

void TestInstanceLock::oneProfileOneProgram()
{
    QFETCH(QString, firstRuntime);
    QFETCH(QString, secondRuntime);
    QFETCH(QString, firstProfile);
    QFETCH(QString, secondProfile);
    QFETCH(QByteArray, secondAnswer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b"))));
    QFile file(dir.filePath(QStringLiteral("data/file")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto runtime = [&dir](const QString &name) { return name.isEmpty() ? QString() : dir.filePath(name); };
    const auto profile = [&dir](const QString &name) { return dir.filePath(QStringLiteral("data/") + name); };

    LockHolder first(runtime(firstRuntime), tmp, profile(firstProfile));
    QCOMPARE(first.answer(), QByteArray("first"));
    LockHolder second(runtime(secondRuntime), tmp, profile(secondProfile));
    QCOMPARE(second.answer(), secondAnswer);
    if (firstProfile == QLatin1String("file"))
        QVERIFY(QFileInfo(profile(firstProfile)).isFile()); // left as it was

    // Once the first has ended, the second's environment gets the guard: nothing stays behind.
    QVERIFY(second.end());
    QVERIFY(first.end());
    LockHolder again(runtime(secondRuntime), tmp, profile(secondProfile));
    QCOMPARE(again.answer(), QByteArray("first"));
}

void TestInstanceLock::privateFolderSwappedForALink()
{
    // Someone swaps the private folder with a link to a folder of theirs, over and over, while
    // the guard makes its lock: it must never land in their folder.
    const ScopedEnvironmentVariable noRuntime("XDG_RUNTIME_DIR", {}, true);
    const ScopedEnvironmentVariable keepTmp("TMPDIR");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(tmp));
    QVERIFY(QDir().mkpath(theirs));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QByteArray folder = QFile::encodeName(InstanceLock::privateFolder());
    const QByteArray link = QFile::encodeName(tmp + QStringLiteral("/link"));
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    QCOMPARE(::symlink(QFile::encodeName(theirs).constData(), link.constData()), 0);
    const QString landed = theirs + QStringLiteral("/kvvelmoria.lock");

    QProcess swapper; // the other side of the race, in a process of its own
    swapper.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import ctypes, sys\n"
                                  "libc = ctypes.CDLL(None, use_errno=True)\n"
                                  "a, b = (p.encode() for p in sys.argv[1:3])\n"
                                  "print('swapping', flush=True)\n"
                                  "while True: libc.renameat2(-100, a, -100, b, 2)\n"),
                   QFile::decodeName(folder), QFile::decodeName(link)});
    QVERIFY(swapper.waitForReadyRead(30000));
    int tries = 0;
    for (; tries < 10000 && !QFile::exists(landed); ++tries) {
        InstanceLock lock;
        try {
            lock.anotherInstanceRuns();
        } catch (const PlatformError &) {
            // the link stood there when the folder was opened: refused, as it must be
        }
    }
    swapper.kill();
    swapper.waitForFinished(30000);
    QVERIFY2(!QFile::exists(landed), qPrintable(QStringLiteral("the lock landed there at try %1").arg(tries)));
}

int main(int argc, char *argv[])
{
    const QByteArray child = qgetenv(ChildVariable);
    if (!child.isEmpty())
        return runChild(child);
    QCoreApplication application(argc, argv);
    TestInstanceLock test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_instancelock.moc"
