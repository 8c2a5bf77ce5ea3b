// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told per player, and what is done, with players that fail on demand.
#include "skinquirks.h"
#include "skinzip.h"
#include "skins/audaciousplayer.h"
#include "skins/mediaplayer.h"
#include "skins/skinuseservice.h"
#include "skins/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kv::SkinUseReport;
using kv::SkinUseService;
namespace Texts = kv::SkinTexts;

namespace {

// A player whose every step can be made to fail; the skin folder is real.
class FakePlayer : public kv::MediaPlayer
{
public:
    enum class Running { No, TellsOverBus, NoWayToTell, DoesNotAnswer, AnswersLate };

    QString playerName = QStringLiteral("Player");
    bool installed = true;
    Running running = Running::No;
    bool classic = true;
    bool settingsFail = false;
    QString folder;
    QStringList calls;

    QString name() const override { return playerName; }
    bool isInstalled() const override { return installed; }
    bool isRunning() const override { return running != Running::No; }
    QString skinsFolder() const override { return folder; }
    bool showsSkins() const override { return classic; }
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
        error->clear();
        switch (running) {
        case Running::TellsOverBus:
            return Told::Chosen;
        case Running::DoesNotAnswer:
            *error = QStringLiteral("no answer");
            return Told::Failed;
        case Running::AnswersLate:
            return Told::MayFollow;
        case Running::No:
        case Running::NoWayToTell:
            break;
        }
        return Told::NoWay;
    }
    QString skinListHint() const override { return QStringLiteral("<list>"); }
    QString classicInterfaceHint() const override { return QStringLiteral("<classic>"); }
    QStringList requiredPictures() const override { return required; }
    QString defaultSkinFolder() const override { return defaultSkin; }

    QStringList required;
    QString defaultSkin;
};

} // namespace

Q_DECLARE_METATYPE(FakePlayer::Running)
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
    void notASkinTouchesNoPlayer_data();
    void notASkinTouchesNoPlayer();
    void packInstallsEverySkinAndChoosesTheFirst();
    void earlySkinIsCompletedFromThePlayersDefault_data();
    void earlySkinIsCompletedFromThePlayersDefault();
    void usedFromWhatWasChecked();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_skin;
};

void TestSkinUseService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_skin = m_dir->filePath(QStringLiteral("Blue.wsz"));
    QVERIFY(writeZip(m_skin, minimalSkin()));
}

void TestSkinUseService::onePlayer_data()
{
    QTest::addColumn<FakePlayer::Running>("running");
    QTest::addColumn<bool>("classic");
    QTest::addColumn<bool>("settingsFail");
    QTest::addColumn<bool>("folderFails");
    QTest::addColumn<bool>("gotIt");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("call");

    const QString folder = QStringLiteral("%1/Skins/Blue");
    QTest::newRow("not running: chosen in its settings")
        << FakePlayer::Running::No << true << false << false << true << true
        << Texts::selectedNextStart.arg(QStringLiteral("Player")) << QStringLiteral("settings ") + folder;
    QTest::newRow("running: told over its bus")
        << FakePlayer::Running::TellsOverBus << true << false << false << true << true
        << Texts::selectedRunning.arg(QStringLiteral("Player"), QStringLiteral("<list>"))
        << QStringLiteral("running ") + folder;
    QTest::newRow("running, no way to tell it: installed, where to pick it")
        << FakePlayer::Running::NoWayToTell << true << false << false << true << false
        << Texts::installedOnly.arg(QStringLiteral("Player"), folder, QStringLiteral("<list>"))
        << QStringLiteral("running ") + folder;
    QTest::newRow("running, does not answer")
        << FakePlayer::Running::DoesNotAnswer << true << false << false << true << false
        << Texts::notSelected.arg(QStringLiteral("Player"), folder, QStringLiteral("no answer"))
        << QStringLiteral("running ") + folder;
    // The call went out and timed out: a player that wakes takes it, so the line says so.
    QTest::newRow("running, answers too late")
        << FakePlayer::Running::AnswersLate << true << false << false << true << false
        << Texts::mayFollow.arg(QStringLiteral("Player"), folder) << QStringLiteral("running ") + folder;
    QTest::newRow("settings cannot be written")
        << FakePlayer::Running::No << true << true << false << true << false
        << Texts::notSelected.arg(QStringLiteral("Player"), folder, QStringLiteral("settings broken"))
        << QStringLiteral("settings ") + folder;
    QTest::newRow("classic interface off: still chosen, and how to turn it on")
        << FakePlayer::Running::No << false << false << false << true << true
        << Texts::selectedNextStart.arg(QStringLiteral("Player"))
               + Texts::classicOff.arg(QStringLiteral("Player"), QStringLiteral("<classic>"))
        << QStringLiteral("settings ") + folder;
    QTest::newRow("running, classic interface off: told, shows at its next start")
        << FakePlayer::Running::TellsOverBus << false << false << false << true << true
        << Texts::selectedNextStart.arg(QStringLiteral("Player"))
               + Texts::classicOff.arg(QStringLiteral("Player"), QStringLiteral("<classic>"))
        << QStringLiteral("running ") + folder;
    QTest::newRow("skin folder cannot be made")
        << FakePlayer::Running::No << true << false << true << false << false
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
    QFETCH(QString, line);
    QFETCH(QString, call);

    FakePlayer player;
    player.running = running;
    player.classic = classic;
    player.settingsFail = settingsFail;
    player.folder = m_dir->filePath(QStringLiteral("Skins"));
    if (folderFails) {
        QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        player.folder = blocker.fileName() + QStringLiteral("/Skins");
    }
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(m_skin);
    QCOMPARE(report.anyPlayerGotIt, gotIt);
    QCOMPARE(report.anyPlayerSelected, selected);
    QCOMPARE(report.lines, QStringList{line.arg(m_dir->path())});
    QCOMPARE(player.calls, call.isEmpty() ? QStringList() : QStringList{call.arg(m_dir->path())});
    QCOMPARE(QFile::exists(m_dir->filePath(QStringLiteral("Skins/Blue/main.bmp"))), !folderFails);
}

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
}

void TestSkinUseService::notASkinTouchesNoPlayer_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("line");
    QTest::newRow("no main picture") << QList<ZipEntry>{ZipEntry{QStringLiteral("readme.txt"), "hi", ZipEntry::Kind::File, {}, false}}
                                     << Texts::notASkin;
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
    QCOMPARE(report.lines, QStringList{line.contains(QLatin1String("%1")) ? line.arg(path) : line});
    QCOMPARE(player.calls, QStringList());
    QVERIFY(!QFile::exists(player.folder));
}

namespace {

const SkinQuirk quirkNamed(const QString &id)
{
    for (const SkinQuirk &quirk : skinQuirks()) {
        if (quirk.id == id)
            return quirk;
    }
    qFatal("no such case");
}

QString writeQuirk(const QTemporaryDir &dir, const SkinQuirk &quirk)
{
    const QString path = dir.filePath(QString::fromUtf8(quirk.fileName));
    return quirk.write(path) ? path : QString();
}

} // namespace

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
    player.required = kv::AudaciousPlayer().requiredPictures();
    player.defaultSkin = withDefault ? source : QString();
    SkinUseService service({&player});
    const SkinUseReport report = service.useFile(path);
    const QString folder = player.folder + QLatin1Char('/') + QFileInfo(path).completeBaseName();
    const QString missing = early.completed.join(QStringLiteral("、"));
    if (!withDefault) {
        QVERIFY(!report.anyPlayerGotIt);
        QCOMPARE(report.lines, QStringList{Texts::cannotShow.arg(QStringLiteral("Player"), missing)});
        QCOMPARE(player.calls, QStringList());
        QVERIFY(!QFile::exists(folder));
        return;
    }
    QVERIFY(report.anyPlayerGotIt);
    QCOMPARE(report.lines, QStringList{Texts::selectedNextStart.arg(QStringLiteral("Player"))
                                       + Texts::completed.arg(QStringLiteral("Player"), missing)});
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
    QCOMPARE(main.readAll(), bitmap("main window"));
}

QTEST_GUILESS_MAIN(TestSkinUseService)
#include "tst_skinuseservice.moc"
