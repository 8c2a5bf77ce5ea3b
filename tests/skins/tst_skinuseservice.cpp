// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told per player, and what is done, with players that fail on demand.
#include "skinquirks.h"
#include "skinzip.h"
#include "skins/audaciousplayer.h"
#include "skins/mediaplayer.h"
#include "skins/qmmpplayer.h"
#include "skins/skinuseservice.h"
#include "skins/skintexts.h"
#include "skins/vlcplayer.h"
#include "scopedenvironment.h"
#include "system/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using kv::SkinUseReport;
using kv::SkinUseService;
namespace Texts = kv::SkinTexts;

namespace {

// A player whose every step can be made to fail; the skin folder is real.
class FakePlayer : public kv::MediaPlayer
{
public:
    // The value decides both isRunning(), which is true for every value but No, and what
    // selectInRunningPlayer() answers. DoesNotAnswer gives Failed with a text, AnswersLate gives
    // MayFollow without one, and NoWayToTell gives NoWay.
    enum class Running { No, ShowsAtOnce, TellsOverBus, NoWayToTell, DoesNotAnswer, AnswersLate };

    QString playerName = QStringLiteral("Player");
    bool installed = true;
    Running running = Running::No;
    // Returned by showsSkins(). When false, the skin is still installed and chosen where possible,
    // but the expected lines add how to turn the classic interface on, and no restart is offered.
    bool classic = true;
    bool settingsFail = false;
    bool restartable = false;
    bool restartFails = false;
    // What of its state a restarted player did not get back; why it cannot be restarted.
    QString restartNote;
    QString why;
    QString folder;
    // Log of the attempts to choose a skin or to restart, in order. The plain queries leave no
    // entry, so an empty list proves that the service never tried to change this player.
    QStringList calls;

    QString name() const override { return playerName; }
    bool isInstalled() const override { return installed; }
    bool isRunning() const override { return running != Running::No; }
    QString skinsFolder() const override { return folder; }
    bool showsSkins() const override { return classic; }
    // The call is logged before the failure is decided, so a failed attempt shows in the log too.
    // The error text is written only on failure.
    bool selectInSettings(const QString &skinFolder, QString *error) override
    {
        calls << QStringLiteral("settings ") + skinFolder;
        if (settingsFail)
            *error = QStringLiteral("settings broken");
        return !settingsFail;
    }
    Told selectInRunningPlayer(const QString &skinFolder, QString *error) override
    {
        calls << QStringLiteral("running ") + skinFolder;
        // Cleared first, so that DoesNotAnswer is the one case that leaves a text behind; a text
        // from an earlier call cannot get into the line for the user.
        error->clear();
        switch (running) {
        case Running::ShowsAtOnce:
            return Told::Shown;
        case Running::TellsOverBus:
            return Told::Chosen;
        case Running::DoesNotAnswer:
            *error = QStringLiteral("no answer");
            return Told::Failed;
        case Running::AnswersLate:
            return Told::MayFollow;
        // Both leave the switch and answer NoWay. The values are listed instead of caught by a
        // default label, so a compiler can warn when a new one is added to Running and not handled
        // here.
        case Running::No:
        case Running::NoWayToTell:
            break;
        }
        return Told::NoWay;
    }
    bool canRestart() const override { return restartable; }
    QString whyNoRestart() const override { return why; }
    // The text has two meanings. With false it is the reason for the failure; with true it is a
    // note on what did not come back, or empty when all is well. A caller must look at the result
    // before it reads the text.
    bool restart(QString *error) override
    {
        calls << QStringLiteral("restart");
        *error = restartFails ? QStringLiteral("would not end") : restartNote;
        return !restartFails;
    }
    QString skinListHint() const override { return QStringLiteral("<list>"); }
    QString classicInterfaceHint() const override { return QStringLiteral("<classic>"); }
    QStringList requiredPictures() const override { return required; }
    QString defaultSkinFolder() const override { return defaultSkin; }

    // Empty unless a test fills it, so that minimalSkin() counts as complete and is installed
    // without pictures from elsewhere.
    QStringList required;
    // Empty means that the player has no default skin to take missing pictures from.
    QString defaultSkin;
};

// The system calls of the skin's writes, one kind of them failing for the files or folders
// whose path matches, as a failing disk (or a full quota seen only at close) does.
class FailingCalls : public kv::FileCalls
{
public:
    // FileFlush and FolderFlush both arrive as fsync(); hits() tells them apart by whether the
    // descriptor is open on a folder.
    enum class Step { Write, FileFlush, Close, FolderFlush };

    // The path is a regular expression searched for in the full path, so a pattern must bring its
    // own anchors and escape its dots. The error is the errno value that the failing call leaves.
    FailingCalls(Step step, const QString &path, int error)
        : m_step(step), m_path(path), m_error(error)
    {
    }
    ssize_t write(int fd, const char *data, size_t size) const override
    {
        return hits(Step::Write, fd) ? fail() : FileCalls::write(fd, data, size);
    }
    int fsync(int fd) const override
    {
        // An object fails one kind of step only, so at most one of the two checks can be true, and
        // fail() runs and counts once per call.
        return hits(Step::FileFlush, fd) || hits(Step::FolderFlush, fd) ? fail() : FileCalls::fsync(fd);
    }
    int close(int fd) const override
    {
        // Asked before the real close, because afterwards the descriptor no longer leads to a file
        // and fstat() would fail. The file is closed even when a failure is reported, so the test
        // leaks no descriptor.
        const bool hit = hits(Step::Close, fd);
        const int result = FileCalls::close(fd);
        return hit ? fail() : result;
    }
    int failures() const { return m_failures; }

private:
    bool hits(Step step, int fd) const
    {
        // A call counts only if it is the chosen step, the descriptor is open, and its kind fits:
        // a folder for FolderFlush, anything else for the other steps. A pattern that matches a
        // folder's path therefore does not make a file flush fail.
        struct stat st {};
        if (step != m_step || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) != (step == Step::FolderFlush))
            return false;
        // The calls get a descriptor and no path, so the path is read back from the link that
        // Linux keeps for each open descriptor. That link follows a rename: a folder opened under
        // a temporary name shows its final name once it is moved.
        return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget().contains(m_path);
    }
    int fail() const
    {
        // Counted so that a test can prove that its pattern was hit. The member is mutable because
        // the overridden calls are const.
        ++m_failures;
        // Set last, just before the return, so that nothing in between can overwrite the value the
        // caller reads.
        errno = m_error;
        return -1;
    }

    Step m_step;
    QRegularExpression m_path;
    int m_error;
    mutable int m_failures = 0;
};

} // namespace

// QTest::addColumn() and QFETCH carry these types through the meta type system. The declarations
// must stand outside any namespace and come before the first use in a data function.
Q_DECLARE_METATYPE(FakePlayer::Running)
Q_DECLARE_METATYPE(FailingCalls::Step)
Q_DECLARE_METATYPE(QList<ZipEntry>)

class TestSkinUseService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onePlayer_data();
    void onePlayer();
    void onePlayerOfTwoFails();
    void noPlayerInstalled();
    void vlcGetsBitmapsInLowerCase();
    void sameSkinAgainIsOneEntry_data();
    void sameSkinAgainIsOneEntry();
    void restartOnTheUsersWord_data();
    void restartOnTheUsersWord();
    void pathsBelowTheHomeAreShort_data();
    void pathsBelowTheHomeAreShort();
    void notASkinTouchesNoPlayer_data();
    void notASkinTouchesNoPlayer();
    void packInstallsEverySkinAndChoosesTheFirst();
    void earlySkinIsCompletedFromThePlayersDefault_data();
    void earlySkinIsCompletedFromThePlayersDefault();
    void usedFromWhatWasChecked();
    void failedFlushLeavesNothing_data();
    void failedFlushLeavesNothing();

private:
    // Replaced by init() before each test function and each of its data rows, which deletes the
    // former folder with all it holds. No test sees files of another one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_skin;
};

// Runs before every row, but after the data function has built its rows. A data function therefore
// cannot use m_dir or m_skin for its expected values.
void TestSkinUseService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_skin = m_dir->filePath(QStringLiteral("Blue.wsz"));
    QVERIFY(writeZip(m_skin, minimalSkin()));
}

// Each row sets how the player behaves, then what the report and the player's log must hold. Three
// results are kept apart: the skin was installed (gotIt), the player was brought to choose it
// (selected), and a restart would help (restartOffered).
void TestSkinUseService::onePlayer_data()
{
    QTest::addColumn<FakePlayer::Running>("running");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("settingsFail");
    QTest::addColumn<bool>("folderFails");
    QTest::addColumn<bool>("gotIt");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("restartOffered");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("call");

    // The temporary folder of the row does not exist yet, so %1 stands for it until onePlayer()
    // fills it in. It survives inside the texts because arg() with several strings replaces all
    // markers in one pass and does not look into what it has just inserted.
    const QString folder = QStringLiteral("%1/Skins/Blue");
    QTest::newRow("not running: chosen in its settings")
        << FakePlayer::Running::No << true << false << false << true << true << false
        << Texts::selectedNextStart.arg(QStringLiteral("Player")) << QStringLiteral("settings ") + folder;
    // The player could be restarted in this row, yet no offer is expected: the skin is already in
    // view.
    QTest::newRow("running: shown at once")
        << FakePlayer::Running::ShowsAtOnce << true << false << false << true << true << false
        << Texts::shownNow.arg(QStringLiteral("Player")) << QStringLiteral("running ") + folder;
    QTest::newRow("running: kept for its next start, a restart offered")
        << FakePlayer::Running::TellsOverBus << true << false << false << true << true << true
        << Texts::selectedRunning.arg(QStringLiteral("Player"))
               + Texts::pickNow.arg(QStringLiteral("Player"), QStringLiteral("<list>"))
        << QStringLiteral("running ") + folder;
    // Differs from the row before only in its name, and onePlayer() reads the words "no restart
    // possible" from that name to make the player not restartable. Renaming the row changes what
    // is tested.
    QTest::newRow("running: kept for its next start, no restart possible")
        << FakePlayer::Running::TellsOverBus << true << false << false << true << true << false
        << Texts::selectedRunning.arg(QStringLiteral("Player"))
               + Texts::pickNow.arg(QStringLiteral("Player"), QStringLiteral("<list>"))
        << QStringLiteral("running ") + folder;
    // It takes a skin only at its start: a restart shows it.
    QTest::newRow("running, no way to tell it: installed, where to pick it, a restart offered")
        << FakePlayer::Running::NoWayToTell << true << false << false << true << false << true
        << Texts::installedOnly.arg(QStringLiteral("Player"), folder, QStringLiteral("<list>"))
        << QStringLiteral("running ") + folder;
    // The reason from whyNoRestart() is expected here but not in the row above for a player told
    // over the bus, although onePlayer() sets it for both. There the skin is already kept for the
    // next start.
    QTest::newRow("running, no way to tell it, no restart possible: says why")
        << FakePlayer::Running::NoWayToTell << true << false << false << true << false << false
        << Texts::installedOnly.arg(QStringLiteral("Player"), folder, QStringLiteral("<list>")) + QStringLiteral("<why>")
        << QStringLiteral("running ") + folder;
    // A restart would not show it in an interface without skins.
    QTest::newRow("running, no way to tell it, interface without skins: no restart")
        << FakePlayer::Running::NoWayToTell << false << false << false << true << false << false
        << Texts::installedOnly.arg(QStringLiteral("Player"), folder, QStringLiteral("<list>"))
               + Texts::classicOff.arg(QStringLiteral("Player"), QStringLiteral("<classic>"))
        << QStringLiteral("running ") + folder;
    // The files are in place before the player is asked, so gotIt stays true while selected is
    // false. The line names the folder, so that the user can pick the skin by hand.
    QTest::newRow("running, does not answer")
        << FakePlayer::Running::DoesNotAnswer << true << false << false << true << false << false
        << Texts::notSelected.arg(QStringLiteral("Player"), folder, QStringLiteral("no answer"))
        << QStringLiteral("running ") + folder;
    // The call went out and timed out: a player that wakes takes it, so the line says so.
    QTest::newRow("running, answers too late")
        << FakePlayer::Running::AnswersLate << true << false << false << true << false << false
        << Texts::mayFollow.arg(QStringLiteral("Player"), folder) << QStringLiteral("running ") + folder;
    // The same text as for a running player that fails, with the reason from selectInSettings().
    // The skin stays installed here as well.
    QTest::newRow("settings cannot be written")
        << FakePlayer::Running::No << true << true << false << true << false << false
        << Texts::notSelected.arg(QStringLiteral("Player"), folder, QStringLiteral("settings broken"))
        << QStringLiteral("settings ") + folder;
    QTest::newRow("classic interface off: still chosen, and how to turn it on")
        << FakePlayer::Running::No << false << false << false << true << true << false
        << Texts::selectedNextStart.arg(QStringLiteral("Player"))
               + Texts::classicOff.arg(QStringLiteral("Player"), QStringLiteral("<classic>"))
        << QStringLiteral("settings ") + folder;
    // A restart would not show it either.
    QTest::newRow("running, classic interface off: kept, how to turn it on, no restart")
        << FakePlayer::Running::TellsOverBus << false << false << false << true << true << false
        << Texts::selectedRunning.arg(QStringLiteral("Player"))
               + Texts::classicOff.arg(QStringLiteral("Player"), QStringLiteral("<classic>"))
        << QStringLiteral("running ") + folder;
    // No call is expected: without an installed skin the player must not be pointed at one. The
    // line holds %1 twice, once for the folder and once for what blocks it, and a single arg()
    // later fills both.
    QTest::newRow("skin folder cannot be made")
        << FakePlayer::Running::No << true << false << true << false << false << false
        << Texts::notInstalled.arg(QStringLiteral("Player"),
                                   Texts::folderFailedBecause.arg(QStringLiteral("%1/blocked/Skins"),
                                                                  Texts::reasonNotAFolder.arg(QStringLiteral("%1/blocked"))))
        << QString();
}

void TestSkinUseService::onePlayer()
{
    QFETCH(FakePlayer::Running, running);
    QFETCH(bool, classic);
    QFETCH(bool, settingsFail);
    QFETCH(bool, folderFails);
    QFETCH(bool, gotIt);
    QFETCH(bool, selected);
    QFETCH(bool, restartOffered);
    QFETCH(QString, line);
    QFETCH(QString, call);

    FakePlayer player;
    player.running = running;
    player.classic = classic;
    player.settingsFail = settingsFail;
    // Offered only where a restart would show the skin.
    player.restartable = !QByteArray(QTest::currentDataTag()).contains("no restart possible");
    // The reason is set only where no restart is possible, so a row that expects no "<why>" also
    // shows that the service does not invent one.
    if (!player.restartable)
        player.why = QStringLiteral("<why>");
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    // An ordinary file stands where a parent folder is needed, so making Skins below it fails for
    // every user, root included, which a folder without write permission would not ensure.
    if (folderFails) {
        QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        player.folder = blocker.fileName() + QStringLiteral("/Skins");
    }
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(m_skin);
    QCOMPARE(report.anyPlayerGotIt, gotIt);
    QCOMPARE(report.anyPlayerSelected, selected);
    // arg() replaces every occurrence of the lowest marker, so one call is enough for rows that
    // hold the folder twice. Comparing the whole list also proves that the player got exactly one
    // line.
    QCOMPARE(report.lines, QStringList{line.arg(m_dir->path())});
    QCOMPARE(report.restartOffers, restartOffered ? QStringList{QStringLiteral("Player")} : QStringList());
    QCOMPARE(player.calls, call.isEmpty() ? QStringList() : QStringList{call.arg(m_dir->path())});
    // When the folder fails, the player's folder lies below the blocker and this path must stay
    // empty, so nothing may be put in another place instead.
    QCOMPARE(QFile::exists(m_dir->filePath(QStringLiteral("Skins/Blue/main.bmp"))), !folderFails);
}

// The failing player comes first and the working one last, so an early return on the first failure
// would show. Lines follow the order of the players, and the absent one between them gets neither
// a line nor a folder.
void TestSkinUseService::onePlayerOfTwoFails()
{
    FakePlayer broken;
    broken.playerName = QStringLiteral("Broken");
    QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    broken.folder = blocker.fileName() + QStringLiteral("/Skins");
    FakePlayer working;
    working.folder = m_dir->filePath(QStringLiteral("Skins"));
    FakePlayer absent;
    absent.installed = false;
    absent.folder = m_dir->filePath(QStringLiteral("Absent"));

    SkinUseService service({&broken, &absent, &working});
    const SkinUseReport report = service.useFile(m_skin);
    QVERIFY(report.anyPlayerGotIt);
    QCOMPARE(report.lines, (QStringList{Texts::notInstalled.arg(QStringLiteral("Broken"), Texts::folderFailedBecause.arg(broken.folder, Texts::reasonNotAFolder.arg(blocker.fileName()))),
                                        Texts::selectedNextStart.arg(QStringLiteral("Player"))}));
    QVERIFY(!QFile::exists(absent.folder));
}

// With no installed player the report is the one general line, and the skins folder is not even
// created.
void TestSkinUseService::noPlayerInstalled()
{
    FakePlayer absent;
    absent.installed = false;
    absent.folder = m_dir->filePath(QStringLiteral("Skins"));
    SkinUseService service({&absent});
    const SkinUseReport report = service.useFile(m_skin);
    QVERIFY(!report.anyPlayerGotIt);
    QCOMPARE(report.lines, QStringList{Texts::noPlayer});
    QVERIFY(!QFile::exists(absent.folder));
    // It names every player the program can use, and what VLC needs for skins.
    for (const QString &name : {kv::AudaciousPlayer().name(), kv::QmmpPlayer().name(), kv::VlcPlayer().name()})
        QVERIFY2(Texts::noPlayer.contains(name), qPrintable(name));
    QVERIFY(Texts::noPlayer.contains(QStringLiteral("vlc-plugin-skins2")));
}

// VLC's copy of a skin: an archive in its skins2 folder, every name in lower case and every
// PNG a BMP; the same skin again is the same archive, another of that name a numbered one,
// and a skin that lacks what VLC needs is not installed for it.
void TestSkinUseService::vlcGetsBitmapsInLowerCase()
{
    // Set before the player is made, so that its skins and settings land in the temporary folder
    // and not in the real home. Both are named objects because they must last until the end of the
    // test.
    const ScopedEnvironmentVariable data("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toUtf8());
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    kv::VlcPlayer vlc;
    if (!vlc.isInstalled())
        QFAIL("VLC with its skins2 interface is not installed (scripts/setup installs it)");
    // One of Debian's skins, all PNG, its names in capitals as old skins have them.
    const QDir source(QStringLiteral("/usr/share/audacious/Skins/Refugee"));
    // The archive is built with every name in capitals, below one folder: main.png goes in as
    // Refugee/MAIN.PNG and is expected back as main.bmp, without the folder.
    QList<ZipEntry> entries;
    for (const QString &name : source.entryList(QDir::Files)) {
        QFile file(source.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        entries << ZipEntry{QStringLiteral("Refugee/") + name.toUpper(), file.readAll(), ZipEntry::Kind::File, {}, false};
    }
    // The download's name differs from the folder inside in both case and number. The expected
    // Refugee.wsz shows that the folder's name wins.
    const QString skin = m_dir->filePath(QStringLiteral("refugee (1).wsz"));
    QVERIFY(writeZip(skin, entries));
    SkinUseService service({&vlc});
    const SkinUseReport report = service.useFile(skin);
    const QString made = m_dir->filePath(QStringLiteral("data/vlc/skins2/Refugee.wsz"));
    QCOMPARE(report.lines, QStringList{Texts::selectedNextStart.arg(QStringLiteral("VLC"))
                                       + Texts::vlcSkinsOff.arg(QStringLiteral("VLC"), Texts::vlcSkinsOn)});
    QFile settings(vlc.settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The whole file is compared, so any further setting written for VLC would fail here. That is
    // also why the expected line above tells the user how to turn skins on.
    QCOMPARE(settings.readAll(), "[skins2]\nskins2-last=" + made.toUtf8() + '\n');

    // What is inside, as unzip lists it.
    QProcess list;
    // An outside program reads the archive, so a mistake shared by the project's own zip reading
    // and writing cannot hide.
    list.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), made});
    QVERIFY(list.waitForFinished(30000) && list.exitCode() == 0);
    const QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(names.contains(QStringLiteral("main.bmp")) && names.contains(QStringLiteral("pledit.txt")));
    for (const QString &name : names) {
        QCOMPARE(name, name.toLower());
        QVERIFY2(!name.endsWith(QLatin1String(".png")), qPrintable(name));
    }
    QProcess main;
    main.start(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), made, QStringLiteral("main.bmp")});
    QVERIFY(main.waitForFinished(30000));
    const QImage bitmap = QImage::fromData(main.readAllStandardOutput(), "BMP");
    // Size and one pixel are compared with the source PNG, which a blank, cropped or flipped
    // conversion is unlikely to pass.
    QCOMPARE(bitmap.size(), QSize(275, 116));
    QCOMPARE(bitmap.pixel(5, 50), QImage(source.filePath(QStringLiteral("main.png"))).pixel(5, 50));

    // Again, under another name: the same archive, nothing new in VLC's list.
    const QString again = m_dir->filePath(QStringLiteral("Refugee.zip"));
    QVERIFY(QFile::copy(skin, again));
    service.useFile(again);
    // Hidden files are listed too, so an unfinished archive left under a dotted name would be
    // noticed as well as a second copy of the skin.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("data/vlc/skins2"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Refugee.wsz")});

    // A skin with no more than its main window: VLC would show empty windows.
    const QString bare = m_dir->filePath(QStringLiteral("bare.wsz"));
    QVERIFY(writeZip(bare, minimalSkin()));
    const SkinUseReport refused = service.useFile(bare);
    QVERIFY(!refused.anyPlayerGotIt);
    // Only the start of the line is fixed here. value(0) gives an empty string if there is no line
    // at all, so the check then fails instead of reading past the end of the list.
    QVERIFY2(refused.lines.value(0).startsWith(QStringLiteral("VLC：")), qPrintable(refused.lines.value(0)));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("data/vlc/skins2"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Refugee.wsz")});
}

void TestSkinUseService::sameSkinAgainIsOneEntry_data()
{
    // With Jade as the inner folder, the download names must have no influence on the installed
    // name. Without one, the name comes from the download.
    QTest::addColumn<QString>("inside");   // the skin's own folder in the archive, or none
    QTest::addColumn<QStringList>("folders"); // after the three downloads and another skin of its name
    QTest::newRow("named after the download") << QString() << QStringList{QStringLiteral("Blue"), QStringLiteral("Blue (2)")};
    QTest::newRow("named after its own folder") << QStringLiteral("Jade")
                                                << QStringList{QStringLiteral("Jade"), QStringLiteral("Jade (2)")};
}

// The same skin downloaded three times, as a browser names the copies, is one folder in each
// player's list; only another skin of the same name gets a numbered one.
void TestSkinUseService::sameSkinAgainIsOneEntry()
{
    QFETCH(QString, inside);
    QFETCH(QStringList, folders);
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    SkinUseService service({&player});
    const QString name = inside.isEmpty() ? QStringLiteral("Blue") : inside;
    // All three names must come down to Blue: as it is, with a browser's " (1)", and with "-2" and
    // another ending. The first one overwrites the archive from init() with an equal skin.
    for (const QString &download : {QStringLiteral("Blue.wsz"), QStringLiteral("Blue (1).wsz"), QStringLiteral("Blue-2.zip")}) {
        const QString path = m_dir->filePath(download);
        QVERIFY(writeZip(path, minimalSkin(inside)));
        const SkinUseReport report = service.useFile(path);
        QCOMPARE(report.lines, QStringList{Texts::selectedNextStart.arg(QStringLiteral("Player"))});
        // takeLast() empties the log again, so each round compares its own call. The skin is
        // chosen anew every time, even when it was already installed and no folder is added.
        QCOMPARE(player.calls.takeLast(), QStringLiteral("settings ") + QDir(player.folder).filePath(name));
    }
    QCOMPARE(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{name});
    const QString other = m_dir->filePath(QStringLiteral("Blue (2).wsz"));
    // Same name, other main picture. The archive comes down to Blue, which is taken by a different
    // skin, so it becomes "Blue (2)". The number does not come from the download: in the other row
    // this same file becomes "Jade (2)".
    QVERIFY(writeZip(other, minimalSkin(inside, bitmap("another main window"))));
    QCOMPARE(service.useFile(other).lines, QStringList{Texts::selectedNextStart.arg(QStringLiteral("Player"))});
    QCOMPARE(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), folders);
}

// Each row names the player asked for, the line that restart() returns and the calls the player
// must have seen. An empty list of calls means that the service refused before it reached the
// player.
void TestSkinUseService::restartOnTheUsersWord_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("restarted") << true << false << QStringLiteral("Player") << Texts::restarted.arg(QStringLiteral("Player"))
                               << QStringList{QStringLiteral("restart")};
    QTest::newRow("would not end") << true << true << QStringLiteral("Player")
                                   << Texts::notRestarted.arg(QStringLiteral("Player"), QStringLiteral("would not end"))
                                   << QStringList{QStringLiteral("restart")};
    // It runs again: not "not restarted", but what did not come back.
    QTest::newRow("restarted, its playlist not all back") << true << false << QStringLiteral("Player")
                                                         << QStringLiteral("playlist missing")
                                                         << QStringList{QStringLiteral("restart")};
    // Ended by the user meanwhile: nothing is started in its place.
    QTest::newRow("no longer running") << false << false << QStringLiteral("Player")
                                       << Texts::notRestarted.arg(QStringLiteral("Player"), Texts::notEnded.arg(QStringLiteral("Player")))
                                       << QStringList();
    // An unknown name yields an empty line and no call, so an outdated offer cannot restart a
    // different player.
    QTest::newRow("a player that is not there") << true << false << QStringLiteral("Other") << QString() << QStringList();
}

void TestSkinUseService::restartOnTheUsersWord()
{
    QFETCH(bool, running);
    QFETCH(bool, fails);
    QFETCH(QString, asked);
    QFETCH(QString, line);
    QFETCH(QStringList, calls);
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    // The player stays restartable in every row, so in the row where it has ended only the missing
    // run can be the reason that restart() is not called.
    player.running = running ? FakePlayer::Running::TellsOverBus : FakePlayer::Running::No;
    player.restartable = true;
    player.restartFails = fails;
    // Success with a text: the service must return the player's note as the line, in place of the
    // usual message that it was restarted.
    if (QByteArray(QTest::currentDataTag()).contains("not all back"))
        player.restartNote = QStringLiteral("playlist missing");
    SkinUseService service({&player});
    QCOMPARE(service.restart(asked), line);
    QCOMPARE(player.calls, calls);
}

void TestSkinUseService::pathsBelowTheHomeAreShort_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below the home") << QStringLiteral("/home/li") << QStringLiteral("/home/li/.qmmp/skins/Blue")
                                    << QStringLiteral("~/.qmmp/skins/Blue");
    QTest::newRow("the home itself") << QStringLiteral("/home/li") << QStringLiteral("/home/li") << QStringLiteral("~");
    // The home must match as whole folder names. A plain comparison of beginnings would turn
    // /home/lily/Blue into a wrong short path for the home /home/li.
    QTest::newRow("a name that only begins like it") << QStringLiteral("/home/li") << QStringLiteral("/home/lily/Blue")
                                                     << QStringLiteral("/home/lily/Blue");
    QTest::newRow("elsewhere") << QStringLiteral("/home/li") << QStringLiteral("/usr/share/Blue") << QStringLiteral("/usr/share/Blue");
    // With / as the home, every absolute path lies below it, and still the path is shown in full.
    QTest::newRow("home is the root") << QStringLiteral("/") << QStringLiteral("/srv/Blue") << QStringLiteral("/srv/Blue");
}

void TestSkinUseService::pathsBelowTheHomeAreShort()
{
    QFETCH(QString, home);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    const QString result = SkinUseService::displayPath(path);
    // Put back before the comparison: QCOMPARE leaves the function when it fails, and the tests
    // after this one would then run with the wrong home.
    qputenv("HOME", saved);
    QCOMPARE(result, shown);

    // And so in a player's line.
    qputenv("HOME", m_dir->path().toUtf8());
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    // This state is used because its line names the folder. Restart and reason keep their
    // defaults, so nothing is appended to that text.
    player.running = FakePlayer::Running::NoWayToTell;
    const SkinUseReport report = SkinUseService({&player}).useFile(m_skin);
    qputenv("HOME", saved);
    QCOMPARE(report.lines, QStringList{Texts::installedOnly.arg(QStringLiteral("Player"), QStringLiteral("~/Skins/Blue"),
                                                                QStringLiteral("<list>"))});
}

void TestSkinUseService::notASkinTouchesNoPlayer_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("line");
    QTest::newRow("no main picture") << QList<ZipEntry>{ZipEntry{QStringLiteral("readme.txt"), "hi", ZipEntry::Kind::File, {}, false}}
                                     << Texts::notASkin;
    // A complete skin with one extra entry that climbs out of its folder. The whole archive must
    // be refused; leaving out the bad entry and installing the rest would fail the test.
    QTest::newRow("hostile") << (minimalSkin() << ZipEntry{QStringLiteral("../x"), "x", ZipEntry::Kind::File, {}, false})
                             << Texts::refusedPrefix + Texts::badName;
}

void TestSkinUseService::notASkinTouchesNoPlayer()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, line);
    const QString path = m_dir->filePath(QStringLiteral("other.zip"));
    QVERIFY(writeZip(path, entries));
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(path);
    QVERIFY(!report.anyPlayerGotIt);
    // Only one of the two texts may have a place for the path. arg() on a text without a marker
    // prints a warning, so it is called only where a marker exists.
    QCOMPARE(report.lines, QStringList{line.contains(QLatin1String("%1")) ? line.arg(path) : line});
    QCOMPARE(player.calls, QStringList());
    QVERIFY(!QFile::exists(player.folder));
}

namespace {

// Returns a copy of the case. An unknown id ends the program, so a misspelt name cannot pass as an
// empty case.
const SkinQuirk quirkNamed(const QString &id)
{
    for (const SkinQuirk &quirk : skinQuirks()) {
        if (quirk.id == id)
            return quirk;
    }
    qFatal("no such case");
}

// Gives the path of the written archive, or an empty string if writing failed; callers must check
// for that before they use it.
QString writeQuirk(const QTemporaryDir &dir, const SkinQuirk &quirk)
{
    const QString path = dir.filePath(QString::fromUtf8(quirk.fileName));
    return quirk.write(path) ? path : QString();
}

} // namespace

// The pack holds two skins. Both must be installed, the one with a Chinese name included, but only
// the first is chosen, so the player sees one call. The report starts with a line for the pack,
// followed by the usual line for the player.
void TestSkinUseService::packInstallsEverySkinAndChoosesTheFirst()
{
    const QString pack = writeQuirk(*m_dir, quirkNamed(QStringLiteral("packwsz")));
    QVERIFY(!pack.isEmpty());
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(pack);
    QVERIFY(report.anyPlayerGotIt);
    QCOMPARE(report.lines, (QStringList{Texts::packInstalled.arg(2).arg(QStringLiteral("Refugee")),
                                        Texts::selectedNextStart.arg(QStringLiteral("Player"))}));
    QCOMPARE(player.calls, QStringList{QStringLiteral("settings ") + player.folder + QStringLiteral("/Refugee")});
    QCOMPARE(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("Refugee"), QStringLiteral("蓝色")}));
    QVERIFY(QFile::exists(player.folder + QStringLiteral("/蓝色/main.bmp")));
    QVERIFY(QFile::exists(player.folder + QStringLiteral("/Refugee/main.png")));
}

void TestSkinUseService::earlySkinIsCompletedFromThePlayersDefault_data()
{
    // Names the case from skinQuirks() whose list of completed pictures is both the expected
    // message and the list of files to compare.
    QTest::addColumn<QString>("quirk");
    QTest::addColumn<bool>("withDefault");
    QTest::newRow("missing pictures, from the default skin") << QStringLiteral("early") << true;
    QTest::newRow("a picture of 0 bytes, replaced") << QStringLiteral("numbers") << true;
    QTest::newRow("no default skin: not shown, not chosen") << QStringLiteral("early") << false;
}

void TestSkinUseService::earlySkinIsCompletedFromThePlayersDefault()
{
    QFETCH(QString, quirk);
    QFETCH(bool, withDefault);
    const SkinQuirk early = quirkNamed(quirk);
    const QString path = writeQuirk(*m_dir, early);
    QVERIFY(!path.isEmpty());
    const QString source = QStringLiteral("/usr/share/audacious/Skins/Default");
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    // The list comes from the real Audacious class, so the test follows any change to what that
    // player needs.
    player.required = kv::AudaciousPlayer().requiredPictures();
    player.defaultSkin = withDefault ? source : QString();
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(path);
    const QString missing = early.completed.join(QStringLiteral("、"));
    // Without a source for the missing pictures the skin must not be installed at all: no folder
    // entry, no call, and a line that lists what is missing. The checks below need the completed
    // folder, so the test ends here.
    if (!withDefault) {
        QVERIFY(!report.anyPlayerGotIt);
        QCOMPARE(report.lines, QStringList{Texts::cannotShow.arg(QStringLiteral("Player"), missing)});
        QCOMPARE(player.calls, QStringList());
        QCOMPARE(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    // Named after the skin's own folder where the archive has one.
    QCOMPARE(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // The folder's name depends on the archive and is not fixed here; the check above made sure
    // that there is exactly one to take.
    const QString folder = QDir(player.folder).filePath(QDir(player.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
    QVERIFY(report.anyPlayerGotIt);
    QCOMPARE(report.lines, QStringList{Texts::selectedNextStart.arg(QStringLiteral("Player"))
                                       + Texts::completed.arg(QStringLiteral("Player"), missing)});
    // Byte for byte the default skin's file, which proves that the picture was copied unchanged
    // and, for the picture of 0 bytes, that the empty one did not win.
    for (const QString &part : early.completed) {
        QFile added(folder + QLatin1Char('/') + part + QStringLiteral(".png"));
        QFile original(source + QLatin1Char('/') + part + QStringLiteral(".png"));
        QVERIFY2(added.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly), qPrintable(part));
        QCOMPARE(added.readAll(), original.readAll());
    }
    // The skin's own pictures stay its own.
    QFile main(folder + QStringLiteral("/main.bmp"));
    QVERIFY(main.open(QIODevice::ReadOnly));
    QCOMPARE(main.readAll(), early.main);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/cbuttons.bmp")));
}

// Checking and using are two steps, and the file may change between them. What is installed must
// be what inspect() saw, so use() must not read the path again.
void TestSkinUseService::usedFromWhatWasChecked()
{
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    SkinUseService service({&player});
    const kv::SkinInspection inspection = service.inspect(QFile::encodeName(m_skin));
    QVERIFY(inspection.usable());
    // Replaced after the check (a second download of that name, a swap by someone else).
    QVERIFY(writeZip(m_skin, minimalSkin({}, bitmap("another"))));
    const SkinUseReport report = service.use(inspection);
    QVERIFY(report.anyPlayerGotIt);
    QFile main(player.folder + QStringLiteral("/Blue/main.bmp"));
    QVERIFY(main.open(QIODevice::ReadOnly));
    // This is the main picture of the archive as init() wrote it. The picture "another" here would
    // mean that the replaced file was installed without a check.
    QCOMPARE(main.readAll(), bitmap("main window"));
}

void TestSkinUseService::failedFlushLeavesNothing_data()
{
    // Empty for the plain skin from init(); otherwise a case from skinQuirks() that needs pictures
    // from the default skin.
    QTest::addColumn<QString>("quirk");
    QTest::addColumn<FailingCalls::Step>("step");
    // A regular expression for FailingCalls, in which %1 stands for the process id.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    using Step = FailingCalls::Step;
    QTest::newRow("a skin file cannot be written: disk full")
        << QString() << Step::Write << QStringLiteral("/main\\.bmp$") << ENOSPC << Texts::reasonNoSpace;
    QTest::newRow("a skin file's flush to disk fails")
        << QString() << Step::FileFlush << QStringLiteral("/main\\.bmp$") << EIO << Texts::reasonDiskError;
    QTest::newRow("a skin file's flush to disk fails: disk full")
        << QString() << Step::FileFlush << QStringLiteral("/pledit\\.txt$") << ENOSPC << Texts::reasonNoSpace;
    // Writing and flushing succeed here and only the close reports the error, so a close whose
    // result is ignored would let this skin through.
    QTest::newRow("a skin file's close fails: quota")
        << QString() << Step::Close << QStringLiteral("/pledit\\.txt$") << EDQUOT << Texts::reasonQuota;
    // The pattern ends at the folder's own name: with process id 4711 it fits .kvvelmoria-4711-x
    // but nothing inside that folder. The skin has not reached its final name at this point.
    QTest::newRow("the unpacked folder's flush fails")
        << QString() << Step::FolderFlush << QStringLiteral("/\\.kvvelmoria-%1-[^/]+$") << EIO << Texts::reasonDiskError;
    // By now the skin already stands under its final name, so the service has to take it out
    // again; stopping with an error would leave it in the player's list.
    QTest::newRow("the skins folder's flush after the rename fails")
        << QString() << Step::FolderFlush << QStringLiteral("/Skins$") << EIO << Texts::reasonDiskError;
    // Pictures copied from the default skin need the same care as those from the archive, so one
    // of them is made to fail here.
    QTest::newRow("a picture completed from the default skin: its flush fails")
        << QStringLiteral("early") << Step::FileFlush << QStringLiteral("/cbuttons\\.png$") << EIO << Texts::reasonDiskError;
}

// A skin whose files or place may not be on disk is not put in view, nor chosen: a crash
// afterwards would leave the player's settings on a skin of empty files.
void TestSkinUseService::failedFlushLeavesNothing()
{
    QFETCH(QString, quirk);
    QFETCH(FailingCalls::Step, step);
    QFETCH(QString, path);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QString skin = m_skin;
    FakePlayer player;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    if (!quirk.isEmpty()) {
        skin = writeQuirk(*m_dir, quirkNamed(quirk));
        QVERIFY(!skin.isEmpty());
        player.required = kv::AudaciousPlayer().requiredPictures();
        player.defaultSkin = QStringLiteral("/usr/share/audacious/Skins/Default");
    }
    // Declared before the service, like the player, so that both outlive it. The process id is
    // filled in here because the temporary folder's name contains it.
    const FailingCalls calls(step, path.arg(::getpid()), error);
    SkinUseService service({&player}, {}, calls);
    const SkinUseReport report = service.useFile(skin);
    // Tells a pattern that matched nothing apart from a service that ignored the failure; without
    // this check both would look the same in the lines below.
    QVERIFY2(calls.failures() > 0, "the failing call was made");
    QVERIFY(!report.anyPlayerGotIt);
    QVERIFY(!report.anyPlayerSelected);
    QCOMPARE(report.lines, QStringList{Texts::notInstalled.arg(QStringLiteral("Player"),
                                                               Texts::folderFailedBecause.arg(player.folder, reason))});
    QCOMPARE(player.calls, QStringList());
    // Hidden and system entries are included, so a half-written folder under a dotted name or a
    // broken link counts as something left behind.
    QCOMPARE(QDir(player.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    // Temporary folders might also stand beside the skins folder, so its parent is searched for
    // them too.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".kvvelmoria-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

// Runs without a window system, since no test opens a window and QImage does not need one.
QTEST_GUILESS_MAIN(TestSkinUseService)
#include "tst_skinuseservice.moc"
