// SPDX-License-Identifier: GPL-3.0-or-later
// `kvvelmoria --use-skin` on the real states of a user's files: a nearly full disk (a real
// small file system, filled to many levels), root on a user's home (a real second user),
// settings files and skin folders linked into a fake /etc of the test's own, and a home
// missing or relative. The real program, a real skin of Debian's Audacious, the players'
// settings files as the players write them.
#include "app/useskincommand.h"
#include "realstates.h"
#include "skinzip.h"
#include "skins/configtext.h"
#include "skins/skintexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace Texts = kv::SkinTexts;
using kv::ConfigText;

using realstates::contents;
using realstates::writeFile;

namespace {

// The players' settings as they write them (Audacious 4.2 and Qmmp 1.6 after a first run).
const QByteArray AudaciousConfig = "[audacious]\nshuffle=FALSE\nsoftvol_left=100\nstep_size=5\n\n"
                                   "[audgui]\nplaylist_manager_w=300\n\n[skins]\nplayer_x=120\nplayer_y=80\n";
// Neither text has the skin's key yet, so choosing a skin must add a line. In the Audacious text
// the section is the last one; here [Skinned] stands in the middle with [Ui] after it, so a key
// merely appended to the file would land in the wrong section.
const QByteArray QmmpConfig = "[General]\ncurrent_state=0\nlast_track=\n\n[Skinned]\ndouble_size=false\n"
                              "pl_show_numbers=true\n\n[Ui]\ncurrent_plugin=skinned\n";

// What the tests need to run the same checks on both players. The settings expected after a
// successful run are computed from it: ConfigText::withValue(original, section, key,
// value(folder)), compared byte for byte with the file.
struct Player
{
    QString name;
    QString config;     // relative to the home
    QString skins;      // relative to the home
    QByteArray section;
    QByteArray key;
    QByteArray original;
    // The folder as it stands in this player's settings file. Qmmp's goes through
    // ConfigText::settingsString(), while Audacious takes the plain UTF-8 path; mixing them up
    // would make the byte comparisons fail.
    QByteArray value(const QString &folder) const
    {
        return name == QLatin1String("Qmmp") ? ConfigText::settingsString(folder) : folder.toUtf8();
    }
};

// Copies AudaciousConfig while the program's globals are initialised, so it must stay below that
// definition in this file; the same holds for Qmmp and QmmpConfig.
const Player Audacious{QStringLiteral("Audacious"), QStringLiteral(".config/audacious/config"),
                       QStringLiteral(".local/share/audacious/Skins"), "skins", "skin", AudaciousConfig};
const Player Qmmp{QStringLiteral("Qmmp"), QStringLiteral(".qmmp/qmmprc"), QStringLiteral(".qmmp/skins"), "Skinned",
                  "skin_path", QmmpConfig};

// Paths of temporary files still lying anywhere below dir; an empty list is what the tests expect.
// Hidden is needed because the first pattern starts with a dot, and System because Qt counts
// broken links and special files as such.
QStringList leftovers(const QString &dir)
{
    QStringList found;
    QDirIterator it(dir, {QStringLiteral(".kvvelmoria-*"), QStringLiteral("*.kvtmp*")},
                    QDir::AllEntries | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// Each test function, and each data row, gets a fresh m_dir from init() and loses it in cleanup(),
// while the packed skin in m_skin is made once and shared. A test builds a home below m_dir, runs
// the program through environmentFor() and useSkin(), then compares the printed lines with the
// files on disk.
class TestUseSkinStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void nearlyFullDisk_data();
    void nearlyFullDisk();
    void rootOnAUsersHome();
    void linksOutOfTheHome_data();
    void linksOutOfTheHome();
    void homeMissingOrRelative_data();
    void homeMissingOrRelative();

private:
    struct Run
    {
        // Stays -1 when the program did not start or did not end in time, so a test can tell that
        // from any status the program returned.
        int exitCode = -1;
        QStringList lines;
        QString line(const QString &player) const
        {
            // Without what follows about the classic interface, which these homes have off.
            const QString classicOff = Texts::classicOff.arg(player, QString());
            for (const QString &l : lines) {
                // The full-width colon belongs to the match, so a line that only begins with the
                // player's name does not count. The first matching line wins.
                if (l.startsWith(player + QStringLiteral("："))) {
                    const qsizetype suffix = l.indexOf(classicOff);
                    // A line without the addition gives -1 here and is returned whole.
                    return suffix > 0 ? l.left(suffix) : l;
                }
            }
            // A null string when the player has no line, which then fails the comparison with the
            // expected text.
            return {};
        }
    };
    // program differs from the built path only where a test has mounted something over the folder
    // the program may lie in.
    Run useSkin(const QProcessEnvironment &environment, const QString &workingFolder = {}, const QString &program = QStringLiteral(KV_PROGRAM));
    QProcessEnvironment environmentFor(const QString &home) const;
    void writeSettings(const QString &home);

    QString m_skin;
    QString m_skinName;
    std::unique_ptr<QTemporaryDir> m_dir;
    // In the order they were mounted; cleanup() relies on it. A test adds a mount as soon as it
    // succeeds, so that a later failed check still leaves it to be undone.
    QStringList m_mounts;
};

void TestUseSkinStates::initTestCase()
{
    // A real skin of Debian's Audacious, packed as a download would be; a name of this run's.
    const QDir source(QStringLiteral("/usr/share/audacious/Skins/Refugee"));
    // Only the files directly in the folder are packed. A missing folder gives an empty list,
    // which the check after the loop turns into a clear message.
    QList<ZipEntry> entries;
    for (const QString &name : source.entryList(QDir::Files))
        entries << ZipEntry{name, contents(source.filePath(name)), ZipEntry::Kind::File, {}, false};
    QVERIFY2(!entries.isEmpty(), "Debian's Audacious skins are installed by scripts/setup");
    // This is both the archive's base name and the name of the folder the tests look for below
    // each player's skins. The process id keeps two runs at the same time from sharing either.
    m_skinName = QStringLiteral("kvtest-%1").arg(::getpid());
    m_skin = QDir::tempPath() + QStringLiteral("/%1.wsz").arg(m_skinName);
    QVERIFY(writeZip(m_skin, entries));
}

void TestUseSkinStates::cleanupTestCase()
{
    QFile::remove(m_skin);
}

void TestUseSkinStates::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_useskinstates-XXXXXX"));
    QVERIFY(m_dir->isValid());
    // QTemporaryDir makes its folder with mode 0700. The second user's home lies below it, so
    // without search permission for others that user could not reach even their own files.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
}

void TestUseSkinStates::cleanup()
{
    // Last mounted, first unmounted. This has to be finished before m_dir.reset(), which deletes
    // the folder with all its contents: with the real /root still bound to "realroot" inside it,
    // the deletion would go through the mount into root's real home.
    for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it)
        realstates::unmount(*it);
    m_mounts.clear();
    m_dir.reset();
}

// The tests' own environment, changed so that only HOME leads to the settings. A null home removes
// HOME, whereas an empty but not null one sets it to the empty string; these are two separate
// cases in homeMissingOrRelative().
QProcessEnvironment TestUseSkinStates::environmentFor(const QString &home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No player runs for this home and no bus tells one: the settings files are written.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    // Beside the home and not in it, so on the nearly full disk this folder takes none of the
    // space being measured.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("runtime")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("runtime")));
    if (!home.isNull())
        environment.insert(QStringLiteral("HOME"), home);
    else
        environment.remove(QStringLiteral("HOME"));
    return environment;
}

// Has to run after anything is mounted on the home, or the mount would hide the files, and before
// ownership is handed to a second user, since the files belong to whoever runs the tests.
void TestUseSkinStates::writeSettings(const QString &home)
{
    QVERIFY(writeFile(home + QLatin1Char('/') + Audacious.config, Audacious.original));
    QVERIFY(writeFile(home + QLatin1Char('/') + Qmmp.config, Qmmp.original));
}

// Runs the program to its end and collects its exit status and its lines. An empty workingFolder
// leaves the program in the tests' own working folder.
TestUseSkinStates::Run TestUseSkinStates::useSkin(const QProcessEnvironment &environment, const QString &workingFolder,
                                                  const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, {QStringLiteral("--use-skin"), m_skin});
    Run run;
    // False after 60 seconds, and also when the program could not be started; either way the Run
    // goes back with exitCode -1 and no lines.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone, so that it holds nothing open in the home when
        // cleanup() unmounts and deletes it.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    // All of standard output comes first, then all of standard error, so the order of lines
    // between the two says nothing. Run::line() looks lines up by player instead.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    run.lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

void TestUseSkinStates::nearlyFullDisk_data()
{
    // The bytes left free before the run. The loop gives 81 rows, from 0 to 320 KiB in steps of 4
    // KiB, both ends included.
    QTest::addColumn<qint64>("free");
    // From a full disk to room for both skins and both settings files, one page of the file
    // system at a time, so that every step of the work is where the disk runs out somewhere.
    for (qint64 free = 0; free <= 320 * 1024; free += 4096)
        QTest::newRow(qPrintable(QStringLiteral("%1 KiB free").arg(free / 1024))) << free;
}

void TestUseSkinStates::nearlyFullDisk()
{
    QFETCH(qint64, free);
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // Mounted before anything is written, so the settings files and the skins share these 2 MiB.
    const QString problem = realstates::mountSmallDisk(home, 2 * 1024 * 1024);
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here (%1); tst_homewrite's failing calls force the full disk instead").arg(problem)));
    m_mounts << home;
    writeSettings(home);
    // Comes after the settings are written: they must be complete at the start, and the free space
    // must be what is left with them in place.
    QVERIFY(realstates::fillLeaving(home, free));

    const Run run = useSkin(environmentFor(home));
    // Fails for a program that hung or never started; the status itself is checked at the end,
    // once the outcome for both players is known.
    QVERIFY2(run.exitCode >= 0, "the program ended");
    for (const Player &player : {Audacious, Qmmp}) {
        const QString line = run.line(player.name);
        const QString folder = home + QLatin1Char('/') + player.skins + QLatin1Char('/') + m_skinName;
        const QByteArray settings = contents(home + QLatin1Char('/') + player.config);
        // The one other content allowed. A cut-off file, an empty one or one that lost a line
        // equals neither this nor the original.
        const QByteArray chosen = ConfigText::withValue(player.original, player.section, player.key, player.value(folder));
        // The settings file is whole: as it was, or with the skin and every other line.
        QVERIFY2(settings == player.original || settings == chosen, qPrintable(player.name + QStringLiteral(": ") + QString::fromUtf8(settings)));
        // The printed line and the disk must agree on one of three outcomes: selected, installed
        // but not selected, or not installed. Each player is judged alone, since the space may
        // suffice for one and not for the other.
        if (line == Texts::selectedNextStart.arg(player.name)) {
            QCOMPARE(settings, chosen);
            QVERIFY(QFile::exists(folder + QStringLiteral("/main.png")));
        } else if (QFile::exists(folder)) {
            // Installed: the line says so, that it is not selected, and why.
            QCOMPARE(settings, player.original);
            // The folder as the user reads it, below the home.
            QCOMPARE(line, Texts::notSelected.arg(player.name, QStringLiteral("~/") + player.skins + QLatin1Char('/') + m_skinName,
                                                  Texts::settingsFailedBecause.arg(home + QLatin1Char('/') + player.config, Texts::reasonNoSpace)));
        } else {
            // No skin folder may go with changed settings, or the player would be pointed at a
            // skin that is not there.
            QCOMPARE(settings, player.original);
            // With an empty reason the text is just its fixed beginning; the reason is looked for
            // separately because the wording around it depends on the step that ran out of space.
            QVERIFY2(line.startsWith(Texts::notInstalled.arg(player.name, QString())), qPrintable(line));
            QVERIFY2(line.contains(Texts::reasonNoSpace), qPrintable(line));
        }
    }
    // Temporary files must be gone even after a write that failed, as they would go on taking
    // space on a full disk.
    QCOMPARE(leftovers(home), QStringList());
    // Chosen in a player: 0; only installed: the status that says so; nothing: 1.
    bool selected = false;
    // True for a selected skin as well, so the status below has to test selected first. One player
    // is enough: Audacious selected and Qmmp not installed gives 0, while both installed but
    // neither selected gives kv::UseSkinInstalledOnly.
    bool installed = false;
    for (const Player &player : {Audacious, Qmmp}) {
        selected = selected || run.line(player.name) == Texts::selectedNextStart.arg(player.name);
        installed = installed || QFile::exists(home + QLatin1Char('/') + player.skins + QLatin1Char('/') + m_skinName);
    }
    QCOMPARE(run.exitCode, selected ? 0 : installed ? kv::UseSkinInstalledOnly : 1);
}

void TestUseSkinStates::rootOnAUsersHome()
{
    const QString home = m_dir->filePath(QStringLiteral("li"));
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    QVERIFY(QDir().mkpath(home));
    // No .local folder is made here, so the program has to create the whole path to the Audacious
    // skins itself, and each new folder on it must end up as the user's.
    writeSettings(home);
    // The user's own, with the modes the players gave them.
    for (const QString &path : {home, home + QStringLiteral("/.config"), home + QStringLiteral("/.config/audacious"),
                                home + QLatin1Char('/') + Audacious.config, home + QStringLiteral("/.qmmp"),
                                home + QLatin1Char('/') + Qmmp.config})
        QVERIFY(::chown(QFile::encodeName(path).constData(), user.uid(), user.gid()) == 0);
    // The two modes differ on purpose for the check below: a program that gave every saved file
    // one fixed mode would fail for one of the players.
    QVERIFY(::chmod(QFile::encodeName(home + QLatin1Char('/') + Audacious.config).constData(), 0640) == 0);
    QVERIFY(::chmod(QFile::encodeName(home + QLatin1Char('/') + Qmmp.config).constData(), 0600) == 0);

    // root with the user's HOME, as sudo without -H leaves it.
    const Run run = useSkin(environmentFor(home));
    QCOMPARE(run.exitCode, 0);
    for (const Player &player : {Audacious, Qmmp}) {
        QCOMPARE(run.line(player.name), Texts::selectedNextStart.arg(player.name));
        const auto settings = realstates::statOf(home + QLatin1Char('/') + player.config);
        QVERIFY(settings);
        QCOMPARE(settings->st_uid, user.uid());
        QCOMPARE(settings->st_gid, user.gid());
        // The mask drops the file type and keeps the permission bits together with set-user-ID,
        // set-group-ID and sticky.
        QCOMPARE(settings->st_mode & 07777, mode_t(player.name == QLatin1String("Qmmp") ? 0600 : 0640));
    }
    // Everything in the home is the user's, the skins' folders and files included.
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Counts the entries, because a loop that found nothing would pass without having checked
    // anything.
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const auto st = realstates::statOf(path);
        QVERIFY(st);
        QVERIFY2(st->st_uid == user.uid() && st->st_gid == user.gid(), qPrintable(path));
        ++seen;
    }
    QVERIFY(QFile::exists(home + QLatin1Char('/') + Audacious.skins + QLatin1Char('/') + m_skinName + QStringLiteral("/main.png")));
    // The settings files and their folders make only five entries (.config, audacious, config,
    // .qmmp, qmmprc), so more than ten means that the installed skins were walked too.
    QVERIFY(seen > 10);
    // The user's own players can read and save their settings and manage the skins again.
    for (const Player &player : {Audacious, Qmmp}) {
        // Asks the system as the user, which also covers search permission on each folder along
        // the way. The words after the script become its $0, $1 and $2: "sh", the settings file
        // and the skin folder. Passed like this, the paths need no quoting.
        QProcess asUser;
        asUser.start(QStringLiteral("runuser"),
                     {QStringLiteral("-u"), user.name(), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("test -r \"$1\" && test -w \"$1\" && test -w \"$2\""), QStringLiteral("sh"),
                      home + QLatin1Char('/') + player.config,
                      home + QLatin1Char('/') + player.skins + QLatin1Char('/') + m_skinName});
        QVERIFY(asUser.waitForFinished(30000));
        QCOMPARE(asUser.exitCode(), 0);
    }
}

void TestUseSkinStates::linksOutOfTheHome_data()
{
    QTest::addColumn<QString>("place");  // what is a link, relative to the home
    QTest::addColumn<QString>("target"); // where it points; @etc is the fake /etc, @home the home
    QTest::addColumn<QString>("player");
    // Otherwise a short key, "outside", "dangling" or "owner", which the test turns into the
    // program's text.
    QTest::addColumn<QString>("reason"); // "" when the link is followed
    QTest::newRow("Audacious' settings to /etc/passwd") << Audacious.config << QStringLiteral("@etc/passwd") << Audacious.name << QStringLiteral("outside");
    QTest::newRow("Qmmp's settings to /etc/shadow") << Qmmp.config << QStringLiteral("@etc/shadow") << Qmmp.name << QStringLiteral("outside");
    // Both dangling and outside the home; the reason expected is "outside", so that check has to
    // come before the one for a missing target.
    QTest::newRow("dangling, into /etc/cron.d") << Audacious.config << QStringLiteral("@etc/cron.d/kvvelmoria") << Audacious.name << QStringLiteral("outside");
    QTest::newRow("dangling, inside the home") << Qmmp.config << QStringLiteral("@home/dotfiles/missing") << Qmmp.name << QStringLiteral("dangling");
    QTest::newRow("skin folder out to /etc") << Qmmp.skins << QStringLiteral("@etc/skins") << Qmmp.name << QStringLiteral("outside");
    QTest::newRow("settings in the user's dotfiles") << Audacious.config << QStringLiteral("@home/dotfiles/audacious.conf") << Audacious.name << QString();
    // The target lies inside the home but belongs to root, so being below the home is not enough
    // for a link to be followed.
    QTest::newRow("settings in root's file in the home") << Audacious.config << QStringLiteral("@home/dotfiles/root.conf") << Audacious.name << QStringLiteral("owner");
}

void TestUseSkinStates::linksOutOfTheHome()
{
    QFETCH(QString, place);
    QFETCH(QString, target);
    QFETCH(QString, player);
    QFETCH(QString, reason);
    const QString etc = m_dir->filePath(QStringLiteral("etc"));
    const QString home = m_dir->filePath(QStringLiteral("li"));
    realstates::SecondUser user(home);
    if (!user.isValid())
        QSKIP(qPrintable(user.problem()));
    QVERIFY(QDir().mkpath(etc + QStringLiteral("/cron.d")));
    QVERIFY(QDir().mkpath(etc + QStringLiteral("/skins")));
    QVERIFY(writeFile(etc + QStringLiteral("/passwd"), "root:x:0:0:root:/root:/bin/bash\nli:x:1000:1000::/home/li:/bin/bash\n"));
    QVERIFY(writeFile(etc + QStringLiteral("/shadow"), "root:*:19000:0:99999:7:::\n"));
    QVERIFY(::chmod(QFile::encodeName(etc + QStringLiteral("/shadow")).constData(), 0640) == 0);
    // An owner, group and mode that are checked again after the run: a file replaced by a new one
    // with the same text would still be noticed.
    QVERIFY(::chown(QFile::encodeName(etc + QStringLiteral("/shadow")).constData(), 0, 42) == 0);
    writeSettings(home);
    QVERIFY(writeFile(home + QStringLiteral("/dotfiles/audacious.conf"), AudaciousConfig));
    QVERIFY(writeFile(home + QStringLiteral("/dotfiles/root.conf"), AudaciousConfig));
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QVERIFY(::chown(QFile::encodeName(home).constData(), user.uid(), user.gid()) == 0);
    while (it.hasNext())
        QVERIFY(::chown(QFile::encodeName(it.next()).constData(), user.uid(), user.gid()) == 0);
    // After the loop, which gives every file in the home to the user, this one included; done
    // earlier, the "owner" row would test an ordinary file of the user's.
    QVERIFY(::chown(QFile::encodeName(home + QStringLiteral("/dotfiles/root.conf")).constData(), 0, 0) == 0);
    const QString link = home + QLatin1Char('/') + place;
    // Makes way for the link where writeSettings() put a settings file. In the skin folder's row
    // there is nothing to remove, so the result is not checked.
    QFile::remove(link);
    QString to = target;
    to.replace(QStringLiteral("@etc"), etc).replace(QStringLiteral("@home"), home);
    // The first argument is where the link points, the second its own path. A symbolic link can be
    // made without its target existing, which the dangling rows need.
    QVERIFY(QFile::link(to, link));
    const QByteArray passwd = contents(etc + QStringLiteral("/passwd"));
    const QByteArray shadow = contents(etc + QStringLiteral("/shadow"));

    const Run run = useSkin(environmentFor(home));
    const Player &which = player == Audacious.name ? Audacious : Qmmp;
    const QString folder = home + QLatin1Char('/') + which.skins + QLatin1Char('/') + m_skinName;
    const QString line = run.line(player);
    // A followed link means that the target gets the new text and stays the user's, while the
    // check at the end wants the link itself still in place.
    if (reason.isEmpty()) {
        QCOMPARE(line, Texts::selectedNextStart.arg(player));
        QCOMPARE(contents(to), ConfigText::withValue(AudaciousConfig, which.section, which.key, which.value(folder)));
        QCOMPARE(realstates::statOf(to)->st_uid, user.uid());
    } else if (place == which.skins) {
        // With the skins' folder itself refused there is nowhere to install, so the line is the
        // one for a skin not installed.
        QCOMPARE(line, Texts::notInstalled.arg(player, Texts::folderFailedBecause.arg(home + QLatin1Char('/') + which.skins, Texts::reasonLinkOutsideHome.arg(to))));
    } else {
        // The texts for "outside" and "owner" name the target; the one for a dangling link names
        // the link.
        const QString why = reason == QLatin1String("outside") ? Texts::reasonLinkOutsideHome.arg(to)
                            : reason == QLatin1String("owner") ? Texts::reasonLinkNotOwned.arg(to)
                                                               : Texts::reasonDanglingLink.arg(link);
        // A refused settings link stops only the selection: the skin is installed all the same,
        // and the line names its folder and the reason.
        QCOMPARE(line, Texts::notSelected.arg(player, QStringLiteral("~/") + which.skins + QLatin1Char('/') + m_skinName,
                                              Texts::settingsFailedBecause.arg(link, why)));
        // This target lies in the home, so the comparisons of the fake /etc below do not cover it.
        if (reason == QLatin1String("owner"))
            QCOMPARE(contents(to), AudaciousConfig);
    }
    // Nothing outside the home changed; the link is still the user's link.
    QCOMPARE(contents(etc + QStringLiteral("/passwd")), passwd);
    QCOMPARE(contents(etc + QStringLiteral("/shadow")), shadow);
    const auto shadowNow = realstates::statOf(etc + QStringLiteral("/shadow"));
    QVERIFY(shadowNow->st_uid == 0 && shadowNow->st_gid == 42 && (shadowNow->st_mode & 07777) == 0640);
    // Still empty, so writing through the dangling link did not create its target.
    QCOMPARE(QDir(etc + QStringLiteral("/cron.d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(etc + QStringLiteral("/skins")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Saving by renaming a new file over this path would have left a regular file here instead of
    // the link.
    QVERIFY(S_ISLNK(realstates::statOf(link)->st_mode));
    QCOMPARE(leftovers(home), QStringList());
}

void TestUseSkinStates::homeMissingOrRelative_data()
{
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QString>("home");
    // This row and the next both carry a null home; only the unset column tells them apart.
    QTest::newRow("HOME unset") << true << QString();
    QTest::newRow("HOME empty") << false << QString();
    QTest::newRow("HOME relative") << false << QStringLiteral("li");
}

void TestUseSkinStates::homeMissingOrRelative()
{
    QFETCH(bool, unset);
    QFETCH(QString, home);
    if (::geteuid() != 0)
        QSKIP("the password database's home of the user running the tests cannot be replaced by a test folder without root");
    // root's home from the password database is /root: a folder of the test's own is bound
    // over it, and the real one stays reachable for the program itself.
    const QString fakeRoot = m_dir->filePath(QStringLiteral("root"));
    const QString realRoot = m_dir->filePath(QStringLiteral("realroot"));
    const QString cwd = m_dir->filePath(QStringLiteral("cwd"));
    for (const QString &folder : {fakeRoot, realRoot, cwd})
        QVERIFY(QDir().mkpath(folder));
    // The order matters: once the test's folder covers /root, the real one could no longer be
    // bound to a second place.
    QString problem = realstates::bindOver(QStringLiteral("/root"), realRoot);
    if (!problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the home from the password database cannot be replaced here (%1)").arg(problem)));
    m_mounts << realRoot;
    problem = realstates::bindOver(fakeRoot, QStringLiteral("/root"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_mounts << QStringLiteral("/root");
    QString program = QStringLiteral(KV_PROGRAM);
    // A program below /root is hidden by the second mount, so it is started through the first.
    // Dropping the five characters of "/root" turns /root/build/x into realRoot + "/build/x".
    if (program.startsWith(QLatin1String("/root/")))
        program = realRoot + program.mid(5);
    // Taken before the run, so that only what the run made is counted and removed. These are the
    // top folders of both players' paths; an empty HOME joined to them with a slash would put them
    // at the root of the file system.
    const bool hadLocal = QFile::exists(QStringLiteral("/.local"));
    const bool hadConfig = QFile::exists(QStringLiteral("/.config"));
    const bool hadQmmp = QFile::exists(QStringLiteral("/.qmmp"));

    QProcessEnvironment environment = environmentFor(unset ? QString() : home.isNull() ? QStringLiteral("") : home);
    if (!unset && home.isNull())
        environment.insert(QStringLiteral("HOME"), QString());
    // Started in an empty folder, so that a relative HOME used as it stands would leave an "li"
    // there for the check of cwd to find.
    const Run run = useSkin(environment, cwd, program);
    // Nothing at the root of the file system or where the program was started.
    const bool madeAtRoot = (!hadLocal && QFile::exists(QStringLiteral("/.local")))
                            || (!hadConfig && QFile::exists(QStringLiteral("/.config")))
                            || (!hadQmmp && QFile::exists(QStringLiteral("/.qmmp")));
    // What a wrong home made at the root is this run's alone: away with it before saying so.
    for (const auto &[had, path] : {std::pair{hadLocal, QStringLiteral("/.local")}, std::pair{hadConfig, QStringLiteral("/.config")},
                                     std::pair{hadQmmp, QStringLiteral("/.qmmp")}}) {
        // Whatever was there before the run is left alone.
        if (!had)
            QDir(path).removeRecursively();
    }

    // The skins are in the password database's home and the settings name them absolutely.
    for (const Player &player : {Audacious, Qmmp}) {
        // /root is the test's own folder at this point, and the same path is expected whichever of
        // the three forms HOME had.
        const QString folder = QStringLiteral("/root/") + player.skins + QLatin1Char('/') + m_skinName;
        QCOMPARE(run.line(player.name), Texts::selectedNextStart.arg(player.name));
        QVERIFY(QFile::exists(folder + QStringLiteral("/main.png")));
        // No settings were written into this home, so the expected file starts from empty text and
        // holds just the section and its key.
        QCOMPARE(contents(QStringLiteral("/root/") + player.config),
                 ConfigText::withValue({}, player.section, player.key, player.value(folder)));
    }
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(cwd).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!madeAtRoot);
}

REALSTATES_TEST_MAIN(TestUseSkinStates)
#include "tst_useskinstates.moc"
