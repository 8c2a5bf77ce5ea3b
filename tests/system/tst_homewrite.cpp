// SPDX-License-Identifier: GPL-3.0-or-later
// Writes into a home: whole or not at all on a real small disk, owner and mode kept for a
// real second user, links into a fake /etc of the test's own followed only inside the home.
#include "realstates.h"
#include "system/atomicfile.h"
#include "system/homefolder.h"
#include "system/userhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/statvfs.h>

using kv::AtomicFile;
using kv::FileCalls;
using kv::HomeFolder;
using kv::UniqueFd;
using kv::UserHome;
using kv::WriteProblem;

using realstates::contents;
using realstates::writeFile;

namespace {

QStringList everything(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

UniqueFd openDir(const QString &path)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Fails one of the calls the way a full or failing disk does.
class FailingCalls : public FileCalls
{
public:
    enum class Step { Write, LaterWrite, Fsync, Close, Rename };
    FailingCalls(Step step, int error) : m_step(step), m_error(error) {}
    ssize_t write(int fd, const char *data, size_t size) const override
    {
        if (m_step == Step::Write || (m_step == Step::LaterWrite && m_writes++ > 0))
            return errno = m_error, -1;
        // A short write first, as a disk about to fill gives.
        return FileCalls::write(fd, data, m_step == Step::LaterWrite ? std::min<size_t>(size, 100) : size);
    }
    int fsync(int fd) const override { return m_step == Step::Fsync ? (errno = m_error, -1) : FileCalls::fsync(fd); }
    int close(int fd) const override
    {
        const int result = FileCalls::close(fd);
        return m_step == Step::Close ? (errno = m_error, -1) : result;
    }
    int rename(int dirFd, const char *from, const char *to) const override
    {
        return m_step == Step::Rename ? (errno = m_error, -1) : FileCalls::rename(dirFd, from, to);
    }

private:
    Step m_step;
    int m_error;
    mutable int m_writes = 0;
};

const QByteArray OldText = QByteArray("[audacious]\nvolume=80\n").repeated(400);
const QByteArray NewText = OldText + "[skins]\nskin=/home/li/.local/share/audacious/Skins/Blue\n" + QByteArray(6000, '#');

} // namespace

class TestHomeWrite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullDiskNeverCutsAFile_data();
    void fullDiskNeverCutsAFile();
    void failingCallsLeaveTheOriginal_data();
    void failingCallsLeaveTheOriginal();
    void replacedFileKeepsOwnerGroupAndMode();
    void madeFilesBelongToTheHomeOwner();
    void linksStayInTheHome_data();
    void linksStayInTheHome();
    void folderTreeNeverFollowsALink();
    void home_data();
    void home();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_mounts;
};

void TestHomeWrite::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_homewrite-XXXXXX"));
    QVERIFY(m_dir->isValid());
    // A second user must reach the homes made below it.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
}

void TestHomeWrite::cleanup()
{
    for (const QString &mount : std::as_const(m_mounts))
        realstates::unmount(mount);
    m_mounts.clear();
    m_dir.reset();
}

void TestHomeWrite::fullDiskNeverCutsAFile_data()
{
    QTest::addColumn<qint64>("free");
    // From nothing left to room for the new file and more, in steps finer than a page.
    for (qint64 free = 0; free <= 24 * 1024; free += 1536)
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes free").arg(free))) << free;
}

void TestHomeWrite::fullDiskNeverCutsAFile()
{
    QFETCH(qint64, free);
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    const QString problem = realstates::mountSmallDisk(disk, 256 * 1024);
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a small file system cannot be mounted here (%1); the failing calls test stands in").arg(problem)));
    m_mounts << disk;
    const QString file = disk + QStringLiteral("/config");
    QVERIFY(writeFile(file, OldText));
    QVERIFY(realstates::fillLeaving(disk, free));
    struct stat old = {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &old) == 0);

    const UniqueFd dir = openDir(disk);
    errno = 0;
    const bool replaced = AtomicFile::replace(dir.get(), "config", NewText, &old);
    const int error = errno;
    if (replaced) {
        QCOMPARE(contents(file), NewText);
    } else {
        QCOMPARE(error, ENOSPC);
        QCOMPARE(contents(file), OldText);
    }
    QCOMPARE(everything(disk), (QStringList{QStringLiteral("config"), QStringLiteral("filler")}));
    // No room: never replaced; room for it and a page more: always.
    if (free == 0)
        QVERIFY(!replaced);
    if (free >= NewText.size() + 8192)
        QVERIFY(replaced);
}

void TestHomeWrite::failingCallsLeaveTheOriginal_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("error");
    QTest::newRow("first write: disk full") << int(FailingCalls::Step::Write) << ENOSPC;
    QTest::newRow("a later write: quota") << int(FailingCalls::Step::LaterWrite) << EDQUOT;
    QTest::newRow("flush to disk: I/O error") << int(FailingCalls::Step::Fsync) << EIO;
    QTest::newRow("close: disk full (network file systems)") << int(FailingCalls::Step::Close) << ENOSPC;
    QTest::newRow("rename") << int(FailingCalls::Step::Rename) << EBUSY;
}

void TestHomeWrite::failingCallsLeaveTheOriginal()
{
    QFETCH(int, step);
    QFETCH(int, error);
    const QString file = m_dir->filePath(QStringLiteral("config"));
    QVERIFY(writeFile(file, OldText));
    struct stat old = {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &old) == 0);
    const UniqueFd dir = openDir(m_dir->path());
    const FailingCalls calls(FailingCalls::Step(step), error);
    QVERIFY(!AtomicFile::replace(dir.get(), "config", NewText, &old, {}, {}, calls));
    QCOMPARE(errno, error);
    QCOMPARE(contents(file), OldText);
    QCOMPARE(everything(m_dir->path()), QStringList{QStringLiteral("config")});
}

void TestHomeWrite::replacedFileKeepsOwnerGroupAndMode()
{
    const QString home = m_dir->filePath(QStringLiteral("li"));
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    QVERIFY(QDir().mkpath(home));
    const QString file = home + QStringLiteral("/config");
    QVERIFY(writeFile(file, OldText));
    // The user's own and a group of the system's, with modes a user may choose.
    QVERIFY(::chown(QFile::encodeName(file).constData(), user.uid(), 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 02640) == 0);
    struct stat old = {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &old) == 0);

    const UniqueFd dir = openDir(home);
    QVERIFY(AtomicFile::replace(dir.get(), "config", NewText, &old));
    const auto now = realstates::statOf(file);
    QVERIFY(now);
    QCOMPARE(contents(file), NewText);
    QCOMPARE(now->st_uid, user.uid());
    QCOMPARE(now->st_gid, gid_t(0));
    QCOMPARE(now->st_mode & 07777, mode_t(02640));
}

void TestHomeWrite::madeFilesBelongToTheHomeOwner()
{
    const QString home = m_dir->filePath(QStringLiteral("li"));
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(::chown(QFile::encodeName(home).constData(), user.uid(), user.gid()) == 0);

    const HomeFolder folder(home);
    QCOMPARE(folder.owner().uid, user.uid());
    QCOMPARE(folder.owner().gid, user.gid());
    UniqueFd dir;
    QByteArray name;
    WriteProblem problem;
    const QString path = home + QStringLiteral("/.config/audacious/config");
    QVERIFY(folder.locateFile(path, &dir, &name, &problem));
    QVERIFY(AtomicFile::replace(dir.get(), name, NewText, nullptr, folder.ownerFor(path)));
    const kv::FolderTree tree = folder.folderTree(home + QStringLiteral("/.local/share/audacious/Skins"), &problem);
    QVERIFY(tree.isOpen());
    QVERIFY(tree.createFile(QStringLiteral("Blue/sub/main.bmp")).valid());
    for (const QString &made : {QStringLiteral(".config"), QStringLiteral(".config/audacious"),
                                QStringLiteral(".config/audacious/config"), QStringLiteral(".local"),
                                QStringLiteral(".local/share/audacious/Skins"),
                                QStringLiteral(".local/share/audacious/Skins/Blue/sub/main.bmp")}) {
        const auto st = realstates::statOf(home + QLatin1Char('/') + made);
        QVERIFY2(st, qPrintable(made));
        QVERIFY2(st->st_uid == user.uid() && st->st_gid == user.gid(), qPrintable(made));
    }
}

void TestHomeWrite::linksStayInTheHome_data()
{
    QTest::addColumn<QString>("link");   // where the settings file's link points; "" for none
    QTest::addColumn<QString>("owner");  // who owns what it points to: "home" or "root"
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("written"); // where the new text lands, relative to the test's root
    const auto row = [](const char *name, const QString &link, const QString &owner, WriteProblem::Kind kind,
                        const QString &written) {
        QTest::newRow(name) << link << owner << int(kind) << written;
    };
    row("no link", QString(), QStringLiteral("home"), WriteProblem::Kind::None, QStringLiteral("home/.config/app/config"));
    row("to /etc/passwd", QStringLiteral("@root/etc/passwd"), QStringLiteral("root"), WriteProblem::Kind::LinkOutsideHome, QString());
    row("to /etc/shadow, relative", QStringLiteral("../../../etc/shadow"), QStringLiteral("root"), WriteProblem::Kind::LinkOutsideHome, QString());
    row("dangling, into /etc/cron.d", QStringLiteral("@root/etc/cron.d/kv"), QStringLiteral("root"), WriteProblem::Kind::LinkOutsideHome, QString());
    row("dangling, inside the home", QStringLiteral("@home/dotfiles/config"), QStringLiteral("home"), WriteProblem::Kind::DanglingLink, QString());
    row("inside the home, the owner's", QStringLiteral("@home/dotfiles/app.conf"), QStringLiteral("home"), WriteProblem::Kind::None, QStringLiteral("home/dotfiles/app.conf"));
    row("inside the home, relative", QStringLiteral("../../dotfiles/app.conf"), QStringLiteral("home"), WriteProblem::Kind::None, QStringLiteral("home/dotfiles/app.conf"));
    row("inside the home, root's", QStringLiteral("@home/dotfiles/app.conf"), QStringLiteral("root"), WriteProblem::Kind::LinkNotOwned, QString());
    row("out and back in", QStringLiteral("../../../home/dotfiles/app.conf"), QStringLiteral("home"), WriteProblem::Kind::LinkOutsideHome, QString());
    row("through a folder link out", QStringLiteral("@home/out/app.conf"), QStringLiteral("root"), WriteProblem::Kind::LinkOutsideHome, QString());
}

void TestHomeWrite::linksStayInTheHome()
{
    QFETCH(QString, link);
    QFETCH(QString, owner);
    QFETCH(int, problem);
    QFETCH(QString, written);
    const QString root = m_dir->path();
    const QString home = root + QStringLiteral("/home");
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    // A fake /etc with its precious files, root's, beside the home.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/cron.d")));
    QVERIFY(writeFile(root + QStringLiteral("/etc/passwd"), "root:x:0:0::/root:/bin/sh\n"));
    QVERIFY(writeFile(root + QStringLiteral("/etc/shadow"), "root:*:19000::::::\n"));
    QVERIFY(::chmod(QFile::encodeName(root + QStringLiteral("/etc/shadow")).constData(), 0640) == 0);
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/app")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/dotfiles")));
    QVERIFY(QFile::link(root + QStringLiteral("/etc"), home + QStringLiteral("/out")));
    const QString target = home + QStringLiteral("/dotfiles/app.conf");
    QVERIFY(writeFile(target, OldText));
    for (const QString &path : {home, home + QStringLiteral("/.config"), home + QStringLiteral("/.config/app"),
                                home + QStringLiteral("/dotfiles"), target})
        QVERIFY(::lchown(QFile::encodeName(path).constData(), user.uid(), user.gid()) == 0);
    if (owner == QLatin1String("root"))
        QVERIFY(::chown(QFile::encodeName(target).constData(), 0, 0) == 0);
    const QString file = home + QStringLiteral("/.config/app/config");
    if (!link.isEmpty()) {
        QString to = link;
        to.replace(QStringLiteral("@root"), root).replace(QStringLiteral("@home"), home);
        QVERIFY(QFile::link(to, file));
    }
    const QByteArray passwd = contents(root + QStringLiteral("/etc/passwd"));
    const QByteArray shadow = contents(root + QStringLiteral("/etc/shadow"));

    const HomeFolder folder(home);
    UniqueFd dir;
    QByteArray name;
    WriteProblem found;
    QString resolved;
    const bool located = folder.locateFile(file, &dir, &name, &found, &resolved);
    QCOMPARE(int(found.kind), problem);
    QCOMPARE(located, problem == int(WriteProblem::Kind::None));
    if (located) {
        QCOMPARE(resolved, root + QLatin1Char('/') + written);
        QVERIFY(AtomicFile::replace(dir.get(), name, NewText, nullptr));
        QCOMPARE(contents(root + QLatin1Char('/') + written), NewText);
    }
    // The system's files and folders are as they were; the link, if any, is still a link.
    QCOMPARE(contents(root + QStringLiteral("/etc/passwd")), passwd);
    QCOMPARE(contents(root + QStringLiteral("/etc/shadow")), shadow);
    QCOMPARE(realstates::statOf(root + QStringLiteral("/etc/shadow"))->st_mode & 07777, mode_t(0640));
    QCOMPARE(everything(root + QStringLiteral("/etc/cron.d")), QStringList());
    QCOMPARE(everything(root + QStringLiteral("/etc")).size(), 3);
    if (!link.isEmpty())
        QVERIFY(S_ISLNK(realstates::statOf(file)->st_mode));
}

void TestHomeWrite::folderTreeNeverFollowsALink()
{
    const QString outside = m_dir->filePath(QStringLiteral("etc"));
    const QString tree = m_dir->filePath(QStringLiteral("skin"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/sub")));
    QVERIFY(QFile::link(outside + QStringLiteral("/cron"), tree + QStringLiteral("/main.bmp")));
    const kv::FolderTree folder(openDir(tree), {});
    QVERIFY(!folder.createFile(QStringLiteral("sub/x")).valid());
    QVERIFY(!folder.createFile(QStringLiteral("main.bmp")).valid());
    QVERIFY(!folder.makeFolders(QStringLiteral("sub/deeper")).valid());
    QVERIFY(!folder.createFile(QStringLiteral("../escape")).valid());
    QVERIFY(folder.createFile(QStringLiteral("a/b/c.txt")).valid());
    QCOMPARE(everything(outside), QStringList());
    QVERIFY(QFile::exists(tree + QStringLiteral("/a/b/c.txt")));
}

void TestHomeWrite::home_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<bool>("fromPasswd");
    QTest::addColumn<QString>("expectedConfig"); // relative to the home
    QTest::newRow("absolute HOME") << QByteArray("/home/li") << false << QByteArray() << false << QStringLiteral(".config");
    QTest::newRow("HOME unset") << QByteArray() << true << QByteArray() << true << QStringLiteral(".config");
    QTest::newRow("HOME empty") << QByteArray() << false << QByteArray() << true << QStringLiteral(".config");
    QTest::newRow("HOME relative") << QByteArray("li") << false << QByteArray() << true << QStringLiteral(".config");
    QTest::newRow("XDG_CONFIG_HOME relative") << QByteArray("/home/li") << false << QByteArray("cfg") << false << QStringLiteral(".config");
    QTest::newRow("XDG_CONFIG_HOME absolute") << QByteArray("/home/li") << false << QByteArray("/srv/cfg") << false << QStringLiteral("/srv/cfg");
}

void TestHomeWrite::home()
{
    QFETCH(QByteArray, home);
    QFETCH(bool, unset);
    QFETCH(QByteArray, configHome);
    QFETCH(bool, fromPasswd);
    QFETCH(QString, expectedConfig);
    QProcessEnvironment environment;
    if (!unset)
        environment.insert(QStringLiteral("HOME"), QString::fromUtf8(home));
    if (!configHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromUtf8(configHome));
    const struct passwd *entry = ::getpwuid(::geteuid());
    QVERIFY(entry);
    const QString expectedHome = fromPasswd ? QFile::decodeName(entry->pw_dir) : QString::fromUtf8(home);
    QCOMPARE(UserHome::path(environment), expectedHome);
    QCOMPARE(UserHome::xdgFolder(environment, QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral(".config")),
             expectedConfig.startsWith(QLatin1Char('/')) ? expectedConfig : expectedHome + QLatin1Char('/') + expectedConfig);
}

REALSTATES_TEST_MAIN(TestHomeWrite)
#include "tst_homewrite.moc"
