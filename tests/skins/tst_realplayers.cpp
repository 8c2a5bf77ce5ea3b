// SPDX-License-Identifier: GPL-3.0-or-later
// The real Audacious and Qmmp on the test's own display, with a private home and
// session bus: whether each is installed and running, a skin shown at once by a running
// Audacious in both its modes, the players restarted on the user's word, and kvvelmoria
// --use-skin followed by a real Audacious that comes up with the skin.
#include "qmmpturn.h"
#include "skinzip.h"
#include "testbus.h"
#include "skins/audaciousplayer.h"
#include "skins/configtext.h"
#include "skins/qmmpplayer.h"
#include "skins/skinuse.h"
#include "skins/skintexts.h"
#include "skins/vlcplayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QScopeGuard>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Texts = kv::SkinTexts;

namespace {

constexpr int startTimeoutMs = 60000; // a player's first start on a busy machine
const QString audaciousName = QStringLiteral("org.atheme.audacious");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop's notification service, as far as the command's result goes: records each
// notification it is sent.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QStringList bodies;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        summaries << summary;
        bodies << body;
        return uint(summaries.size());
    }
};

} // namespace

class TestRealPlayers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installedFollowsPath_data();
    void installedFollowsPath();
    void audaciousRunning();
    void qmmpRunning();
    void runningAudaciousTakesTheSkinOverItsBus();
    void useSkinCommandThenAudaciousStarts();
    void qmmpStartsWithTheSkin();
    void qmmpSimpleInterfaceIsNoticed();
    void frozenBusHoldsNothing();
    void resultReachesTheDesktopNotifications();
    void classicAudaciousStartsWithTheSkin_data();
    void classicAudaciousStartsWithTheSkin();
    void doubledSettingsReachThePlayers();
    void frozenAudaciousIsAskedAfresh();
    void runningAudaciousShowsTheSkinAtOnce_data();
    void runningAudaciousShowsTheSkinAtOnce();
    void runningAudaciousWithoutClassicInterface_data();
    void runningAudaciousWithoutClassicInterface();
    void audaciousRestartKeepsItsState_data();
    void audaciousRestartKeepsItsState();
    void runningQmmpRestartsWithTheSkin();
    void sameSkinThreeTimesIsOneEntry();
    void audaciousFailingInTheSwitch_data();
    void audaciousFailingInTheSwitch();
    void audaciousRestartWaitsForTheBusToLetGo_data();
    void audaciousRestartWaitsForTheBusToLetGo();
    void audaciousOfAnotherHomeIsNotTold();

private:
    void prepareAudacious(bool qt, bool classic);
    std::unique_ptr<QProcess> startAudacious(bool qt);
    QVariantList callAudacious(const QString &method, const QVariantList &arguments = {});
    uint audaciousProcess();
    QString toneFile();
    static qint64 classicWindow(const QString &windowClass);
    static double mainWindowMatch(qint64 window, const QString &skinFolder);
    void endStrayPlayers();
    QList<int> playersOfThisHome() const;
    bool takeQmmpTurn();
    QProcessEnvironment playerEnvironment() const;
    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments = {});
    void stopAudacious(QProcess &process);
    QString askAudacious(const QString &section, const QString &key);
    QString debianSkin();
    bool switchAudaciousToClassic();
    static bool classicWindowShown();
    static bool windowShown(const QString &windowClass);
    void waitForAudacious();

    std::unique_ptr<TestBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_connection;
    std::vector<std::unique_ptr<QProcess>> m_players;
    std::unique_ptr<QmmpTurn> m_qmmpTurn;
};

void TestRealPlayers::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "the players need the test display");
    // A player started again by the code under test inherits this process's environment.
    qputenv("SDL_AUDIODRIVER", "dummy");
    // With the build tree's kvnotify on the bus, an announcement would be recorded.
    m_bus = std::make_unique<TestBus>();
    QVERIFY(!m_bus->address().isEmpty());
    // The code under test uses the session bus; this one is the test's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    m_connection = QStringLiteral("players");
    QVERIFY(QDBusConnection::connectToBus(m_bus->address(), m_connection).isConnected());
}

void TestRealPlayers::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("run"))));
    QVERIFY(QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", m_home->filePath(QStringLiteral("run")).toUtf8());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home->filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral(".local/share")).toUtf8());
}

void TestRealPlayers::cleanup()
{
    for (auto &process : m_players) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    m_players.clear();
    endStrayPlayers();
    m_qmmpTurn.reset();
    // The bus outlives the test function: an Audacious started while it still lists an ended
    // one's name would hand its arguments to that one and end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_bus->nameHasOwner(audaciousName), startTimeoutMs);
}

// Qmmp is one instance per user of the machine: tests that run one take turns.
bool TestRealPlayers::takeQmmpTurn()
{
    m_qmmpTurn = std::make_unique<QmmpTurn>();
    if (!m_qmmpTurn->held())
        qWarning("%s", qPrintable(m_qmmpTurn->problem()));
    return m_qmmpTurn->held();
}

// A restart starts the player anew, detached from this test: found by its home and ended.
void TestRealPlayers::endStrayPlayers()
{
    if (!m_home)
        return;
    QList<int> killed;
    for (const int pid : playersOfThisHome()) {
        if (::kill(pid, SIGKILL) == 0)
            killed << pid;
    }
    // SIGKILL takes its time on a busy machine; an ended process has no environment left.
    const QByteArray home = "HOME=" + QFile::encodeName(m_home->path());
    for (const int pid : std::as_const(killed))
        QTRY_VERIFY_WITH_TIMEOUT(!contents(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(home),
                                 startTimeoutMs);
}

// The players running with this test's home, also those a restart started.
QList<int> TestRealPlayers::playersOfThisHome() const
{
    const QByteArray home = "HOME=" + QFile::encodeName(m_home->path());
    QList<int> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray comm = contents(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
        if ((comm == "audacious" || comm == "qmmp" || comm == "vlc")
            && contents(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(home))
            pids << pid;
    }
    return pids;
}

QProcessEnvironment TestRealPlayers::playerEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_home->filePath(QStringLiteral("tmp")));
    // Keep the players quiet and independent of the machine's sound: Audacious plays
    // through SDL's silent driver (see prepareAudacious).
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return environment;
}

std::unique_ptr<QProcess> TestRealPlayers::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(playerEnvironment());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(startTimeoutMs);
    return process;
}

QString TestRealPlayers::askAudacious(const QString &section, const QString &key)
{
    const QDBusMessage reply = QDBusConnection(m_connection).call(
        QDBusMessage::createMethodCall(audaciousName, QStringLiteral("/org/atheme/audacious"), audaciousName,
                                       QStringLiteral("ConfigGet")) << section << key,
        QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                      : QStringLiteral("<no answer>");
}

void TestRealPlayers::stopAudacious(QProcess &process)
{
    QDBusConnection(m_connection).call(
        QDBusMessage::createMethodCall(audaciousName, QStringLiteral("/org/atheme/audacious"), audaciousName,
                                       QStringLiteral("Quit")),
        QDBus::Block, 10000);
    QVERIFY(process.waitForFinished(30000));
}

// One of the skins Debian's Audacious ships, zipped as a user would download it.
QString TestRealPlayers::debianSkin()
{
    const QDir source(QStringLiteral("/usr/share/audacious/Skins/Refugee"));
    QList<ZipEntry> entries;
    for (const QString &name : source.entryList(QDir::Files))
        entries << ZipEntry{name, contents(source.filePath(name)), ZipEntry::Kind::File, {}, false};
    const QString path = m_home->filePath(QStringLiteral("Refugee.wsz"));
    return !entries.isEmpty() && writeZip(path, entries) ? path : QString();
}

void TestRealPlayers::installedFollowsPath_data()
{
    QTest::addColumn<QString>("player");
    QTest::newRow("Audacious") << QStringLiteral("audacious");
    QTest::newRow("Qmmp") << QStringLiteral("qmmp");
}

void TestRealPlayers::installedFollowsPath()
{
    QFETCH(QString, player);
    std::unique_ptr<kv::MediaPlayer> real;
    if (player == QLatin1String("audacious"))
        real = std::make_unique<kv::AudaciousPlayer>();
    else
        real = std::make_unique<kv::QmmpPlayer>();
    QVERIFY(real->isInstalled());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_home->path().toUtf8());
    const bool withoutPath = real->isInstalled();
    qputenv("PATH", path);
    QVERIFY(!withoutPath);
}

void TestRealPlayers::audaciousRunning()
{
    kv::AudaciousPlayer player;
    QVERIFY(!player.isRunning());
    m_players.push_back(start(QStringLiteral("audacious")));
    QProcess &audacious = *m_players.back();
    waitForAudacious();
    QVERIFY(player.isRunning());
    // Its default interface is not the classic one: the user is told how to switch.
    QVERIFY(!player.showsSkins());
    stopAudacious(audacious);
    QVERIFY(!player.isRunning());
}

void TestRealPlayers::qmmpRunning()
{
    kv::QmmpPlayer player;
    QVERIFY(!player.isRunning());
    QVERIFY(takeQmmpTurn());
    m_players.push_back(start(QStringLiteral("qmmp")));
    QProcess &qmmp = *m_players.back();
    // Qmmp's instance socket is one per user of the machine: a Qmmp of another session of
    // this user takes our start over and ours ends at once.
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() || qmmp.state() == QProcess::NotRunning, startTimeoutMs);
    if (!player.isRunning())
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");
    // Its quit command is heard once its window is up.
    QTRY_VERIFY_WITH_TIMEOUT(classicWindow(QStringLiteral("qmmp")) != 0, startTimeoutMs);

    // It cannot be told, but it keeps a skin chosen in its settings meanwhile: chosen for its
    // next start, and a restart offered.
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    const QString folder = m_home->filePath(QStringLiteral(".qmmp/skins/Refugee"));
    QCOMPARE(report.lines.value(1), Texts::selectedRunning.arg(QStringLiteral("Qmmp"))
                                        + Texts::pickNow.arg(QStringLiteral("Qmmp"), Texts::qmmpSkinList));
    QCOMPARE(report.restartOffers, QStringList{QStringLiteral("Qmmp")});
    QVERIFY(QFile::exists(folder + QStringLiteral("/main.png")));
    QCOMPARE(QSettings(player.settingsFile(), QSettings::IniFormat).value(QStringLiteral("Skinned/skin_path")).toString(),
             folder);
    // Its own quit keeps it.
    QProcess quit;
    quit.setProcessEnvironment(playerEnvironment());
    quit.start(QStringLiteral("qmmp"), {QStringLiteral("--no-start"), QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));
    QVERIFY(qmmp.waitForFinished(30000));
    QVERIFY(!player.isRunning());
    QCOMPARE(QSettings(player.settingsFile(), QSettings::IniFormat).value(QStringLiteral("Skinned/skin_path")).toString(),
             folder);
}

void TestRealPlayers::runningAudaciousTakesTheSkinOverItsBus()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    m_players.push_back(start(QStringLiteral("audacious")));
    QProcess &audacious = *m_players.back();
    waitForAudacious();

    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QVERIFY(report.anyPlayerGotIt);
    const QString folder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/main.png")));
    QCOMPARE(report.lines.value(0), Texts::selectedRunning.arg(QStringLiteral("Audacious"))
                                        + Texts::classicOff.arg(QStringLiteral("Audacious"), Texts::audaciousClassicOn));
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder);
    // It keeps the value and writes it when it ends.
    stopAudacious(audacious);
    QVERIFY(contents(m_home->filePath(QStringLiteral(".config/audacious/config"))).contains("\nskin=" + folder.toUtf8() + '\n'));
}

void TestRealPlayers::useSkinCommandThenAudaciousStarts()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    // A panel runs: it holds the instance lock. The command takes no lock and needs no display.
    const QByteArray lockPath = QFile::encodeName(m_home->filePath(QStringLiteral("run/kvvelmoria.lock")));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    QProcess command;
    QProcessEnvironment environment = playerEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    command.setProcessEnvironment(environment);
    command.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), skin});
    QVERIFY(command.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(command.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(command.exitCode(), 0);
    // VLC, where it is installed, gets it as well: its usual interface, told how to turn the
    // skins interface on (VLC itself is tests/skins/test_vlc.py's).
    const bool vlc = kv::VlcPlayer().isInstalled();
    QCOMPARE(lines.size(), vlc ? 3 : 2);
    if (vlc)
        QCOMPARE(lines[2], Texts::selectedNextStart.arg(QStringLiteral("VLC"))
                               + Texts::vlcSkinsOff.arg(QStringLiteral("VLC"), Texts::vlcSkinsOn));
    QVERIFY(lines[0].startsWith(Texts::selectedNextStart.arg(QStringLiteral("Audacious"))));
    QCOMPARE(lines[1], Texts::selectedNextStart.arg(QStringLiteral("Qmmp")));
    // Nothing was announced.
    QCOMPARE(m_bus->recordedCalls(), QList<QStringList>());

    const QString audaciousFolder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    const QString qmmpFolder = m_home->filePath(QStringLiteral(".qmmp/skins/Refugee"));
    QCOMPARE(QSettings(m_home->filePath(QStringLiteral(".qmmp/qmmprc")), QSettings::IniFormat)
                 .value(QStringLiteral("Skinned/skin_path")).toString(), qmmpFolder);

    m_players.push_back(start(QStringLiteral("audacious")));
    QProcess &audacious = *m_players.back();
    waitForAudacious();
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), audaciousFolder);
    stopAudacious(audacious);

    // Again: the same skin reuses its folders, and a bad file is refused with a message.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), skin});
    QVERIFY(again.waitForFinished(60000));
    QCOMPARE(again.exitCode(), 0);
    QCOMPARE(QDir(m_home->filePath(QStringLiteral(".qmmp/skins"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Refugee")});
    QProcess missing;
    missing.setProcessEnvironment(environment);
    missing.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), m_home->filePath(QStringLiteral("none.wsz"))});
    QVERIFY(missing.waitForFinished(60000));
    QCOMPARE(missing.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(missing.readAllStandardError()).trimmed(),
             Texts::fileMissing.arg(m_home->filePath(QStringLiteral("none.wsz"))));
    const QString page = m_home->filePath(QStringLiteral("page.wsz"));
    QFile pageFile(page);
    QVERIFY(pageFile.open(QIODevice::WriteOnly) && pageFile.write("<html>not found</html>") > 0);
    pageFile.close();
    QProcess notSkin;
    notSkin.setProcessEnvironment(environment);
    notSkin.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), page});
    QVERIFY(notSkin.waitForFinished(60000));
    QCOMPARE(notSkin.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(notSkin.readAllStandardError()).trimmed(), Texts::notAnArchive.arg(page));
}

void TestRealPlayers::qmmpStartsWithTheSkin()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    QProcess command;
    command.setProcessEnvironment(playerEnvironment());
    command.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), skin});
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), 0);

    // Qmmp names the skin it loads on its error output.
    auto qmmp = std::make_unique<QProcess>();
    qmmp->setProcessEnvironment(playerEnvironment());
    qmmp->setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    QProcess *process = qmmp.get();
    connect(process, &QProcess::readyReadStandardError, this, [&log, process] { log += process->readAllStandardError(); });
    QVERIFY(takeQmmpTurn());
    qmmp->start(QStringLiteral("qmmp"));
    QProcess &running = *qmmp;
    m_players.push_back(std::move(qmmp));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Skin: using ") || running.state() == QProcess::NotRunning, startTimeoutMs);
    if (!log.contains("Skin: using "))
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");
    const QByteArray line = log.mid(log.indexOf("Skin: using ")).split('\n').value(0);
    QCOMPARE(QString::fromUtf8(line.mid(12)).trimmed(), m_home->filePath(QStringLiteral(".qmmp/skins/Refugee")));
    running.terminate();
    QVERIFY(running.waitForFinished(30000));
    disconnect(process, nullptr, this, nullptr);
    QVERIFY(kv::QmmpPlayer().showsSkins());
}

// Qmmp's other interface shows no skins; the line says how to switch back.
void TestRealPlayers::qmmpSimpleInterfaceIsNoticed()
{
    kv::QmmpPlayer player;
    QVERIFY(takeQmmpTurn());
    m_players.push_back(start(QStringLiteral("qmmp"), {QStringLiteral("--ui"), QStringLiteral("qsui")}));
    QProcess &qmmp = *m_players.back();
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() || qmmp.state() == QProcess::NotRunning, startTimeoutMs);
    if (!player.isRunning())
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");
    // Its window comes after its instance socket.
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(QStringLiteral("qmmp")), startTimeoutMs);
    // Ours holds the instance socket now, so this reaches ours; it writes its settings as it ends.
    QProcess quit;
    quit.setProcessEnvironment(playerEnvironment());
    quit.start(QStringLiteral("qmmp"), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));
    QVERIFY(qmmp.waitForFinished(30000));
    QVERIFY(!player.showsSkins());

    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(1), Texts::selectedNextStart.arg(QStringLiteral("Qmmp"))
                                        + Texts::classicOff.arg(QStringLiteral("Qmmp"), Texts::qmmpClassicOn));
}

// A session bus that accepts connections and never answers (a stopped daemon): each bus step
// gives up at its deadline, and the skin still reaches the players' files.
void TestRealPlayers::frozenBusHoldsNothing()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    QProcess command;
    command.setProcessEnvironment(playerEnvironment());
    m_bus->setFrozen(true);
    const auto thaw = qScopeGuard([this] { m_bus->setFrozen(false); });
    command.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), skin});
    // Well beyond the bus steps' deadlines, well below D-Bus's own 25 s per call.
    QVERIFY(command.waitForFinished(20000));
    QCOMPARE(command.exitCode(), 0);
    QVERIFY(QString::fromUtf8(command.readAllStandardOutput())
                .startsWith(Texts::selectedNextStart.arg(QStringLiteral("Audacious"))));
    QVERIFY(contents(m_home->filePath(QStringLiteral(".config/audacious/config"))).contains("skin="));
}

// Opened from a file manager, nobody sees the printed lines.
void TestRealPlayers::resultReachesTheDesktopNotifications()
{
    QDBusConnection connection(m_connection);
    NotificationRecorder recorder;
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    const auto unregister = qScopeGuard([&connection] {
        connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    });
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    QProcess command;
    command.setProcessEnvironment(playerEnvironment());
    command.start(QStringLiteral(KV_PROGRAM), {QStringLiteral("--use-skin"), skin});
    // The recorder answers from this thread's event loop, which QTRY keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 60000);
    QCOMPARE(command.exitCode(), 0);
    QCOMPARE(recorder.summaries, QStringList{QStringLiteral("使用此皮肤")});
    const QString printed = QString::fromUtf8(command.readAllStandardOutput()).trimmed();
    QCOMPARE(recorder.bodies, QStringList{printed.toHtmlEscaped()});
}

// Audacious keeps the interface in use in its plugin registry: the classic one is the
// "iface .../skins.so" block with "enabled 1", the others then "enabled 0".
bool TestRealPlayers::switchAudaciousToClassic()
{
    const QString path = m_home->filePath(QStringLiteral(".config/audacious/plugin-registry"));
    QList<QByteArray> lines = contents(path).split('\n');
    QByteArray plugin;
    int switched = 0;
    for (QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[1].endsWith(".so"))
            plugin = words[0] == "iface" ? words[1].mid(words[1].lastIndexOf('/') + 1) : QByteArray();
        else if (!plugin.isEmpty() && line.startsWith("enabled "))
            line = plugin == "skins.so" ? (++switched, QByteArray("enabled 1")) : QByteArray("enabled 0");
    }
    QFile file(path);
    return switched == 1 && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(lines.join('\n')) > 0;
}

// The classic main window: a visible Audacious window of the classic size, 275x116.
bool TestRealPlayers::classicWindowShown()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), QStringLiteral("audacious"),
                                             QStringLiteral("getwindowgeometry"), QStringLiteral("%@")});
    return search.waitForFinished(10000) && search.readAllStandardOutput().contains("Geometry: 275x116");
}

// Audacious owns its bus name before it has read its settings and loaded its plugins; its
// window shows once it has. Asked or ended before, it answers from defaults or leaves its
// plugins out of the registry.
void TestRealPlayers::waitForAudacious()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_bus->nameHasOwner(audaciousName), startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(QStringLiteral("audacious")), startTimeoutMs);
}

bool TestRealPlayers::windowShown(const QString &windowClass)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), windowClass});
    return search.waitForFinished(10000) && search.exitCode() == 0;
}

void TestRealPlayers::classicAudaciousStartsWithTheSkin_data()
{
    QTest::addColumn<bool>("bogus");
    QTest::newRow("the installed skin") << false;
    // A classic Audacious that cannot load the chosen skin falls back to its default one and
    // says so in its settings: this row shows the check below can tell.
    QTest::newRow("a folder that is no skin") << true;
}

void TestRealPlayers::classicAudaciousStartsWithTheSkin()
{
    QFETCH(bool, bogus);
    kv::AudaciousPlayer player;
    // A first run writes the plugin registry, with its default interface on.
    m_players.push_back(start(QStringLiteral("audacious")));
    waitForAudacious();
    stopAudacious(*m_players.back());
    QVERIFY(!player.showsSkins());
    QVERIFY2(switchAudaciousToClassic(),
             contents(m_home->filePath(QStringLiteral(".config/audacious/plugin-registry"))).left(2000).constData());
    QVERIFY(player.showsSkins());

    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(0), Texts::selectedNextStart.arg(QStringLiteral("Audacious")));
    QString chosen = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    if (bogus) {
        chosen = m_home->filePath(QStringLiteral("Empty"));
        QVERIFY(QDir().mkpath(chosen));
        QString error;
        QVERIFY(kv::ConfigText::setValue(player.configFolder() + QStringLiteral("/config"), "skins", "skin",
                                         chosen.toUtf8(), &error));
    }

    m_players.push_back(start(QStringLiteral("audacious")));
    waitForAudacious();
    // It owns its bus name before its interface has loaded the skin; the classic main window
    // on screen comes after.
    QTRY_VERIFY_WITH_TIMEOUT(classicWindowShown(), startTimeoutMs);
    const QString shown = askAudacious(QStringLiteral("skins"), QStringLiteral("skin"));
    stopAudacious(*m_players.back());
    QCOMPARE(shown == chosen, !bogus);
}

// A section or key given twice (a hand edit, an old tool): the players read the last one, so
// that is the one chosen, and the players start with the skin.
void TestRealPlayers::doubledSettingsReachThePlayers()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const QString config = m_home->filePath(QStringLiteral(".config/audacious/config"));
    const QString qmmprc = m_home->filePath(QStringLiteral(".qmmp/qmmprc"));
    QVERIFY(QDir().mkpath(QFileInfo(config).path()) && QDir().mkpath(QFileInfo(qmmprc).path()));
    const QString old = QStringLiteral("/usr/share/audacious/Skins/Ivory");
    const QByteArray doubledAudacious = "[skins]\nskin=" + old.toUtf8() + "\n\n[audacious]\nvolume=80\n\n[skins]\nskin="
                                        + old.toUtf8() + "\nskin=" + old.toUtf8() + "\n";
    const QByteArray doubledQmmp = "[Skinned]\nskin_path=" + old.toUtf8() + "\n\n[Ui]\ncurrent_plugin=skinned\n\n[Skinned]\nskin_path="
                                   + old.toUtf8() + "\n";
    for (const auto &[path, text] : {std::pair{config, doubledAudacious}, std::pair{qmmprc, doubledQmmp}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(0).left(Texts::selectedNextStart.arg(QStringLiteral("Audacious")).size()),
             Texts::selectedNextStart.arg(QStringLiteral("Audacious")));
    QCOMPARE(report.lines.value(1), Texts::selectedNextStart.arg(QStringLiteral("Qmmp")));

    m_players.push_back(start(QStringLiteral("audacious")));
    waitForAudacious();
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")),
             m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee")));
    stopAudacious(*m_players.back());

    QVERIFY(takeQmmpTurn());
    auto qmmp = std::make_unique<QProcess>();
    qmmp->setProcessEnvironment(playerEnvironment());
    qmmp->setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    QProcess *process = qmmp.get();
    connect(process, &QProcess::readyReadStandardError, this, [&log, process] { log += process->readAllStandardError(); });
    qmmp->start(QStringLiteral("qmmp"));
    m_players.push_back(std::move(qmmp));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Skin: using ") || process->state() == QProcess::NotRunning, startTimeoutMs);
    disconnect(process, nullptr, this, nullptr);
    if (!log.contains("Skin: using "))
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");
    const QByteArray line = log.mid(log.indexOf("Skin: using ")).split('\n').value(0);
    process->terminate();
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(line.mid(12)).trimmed(), m_home->filePath(QStringLiteral(".qmmp/skins/Refugee")));
}

// An Audacious stopped (SIGSTOP) while it is told: that use gives up at its deadline and says
// the skin may follow, which it does once Audacious runs again; the next use asks afresh.
void TestRealPlayers::frozenAudaciousIsAskedAfresh()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    m_players.push_back(start(QStringLiteral("audacious")));
    QProcess &audacious = *m_players.back();
    waitForAudacious();
    const auto pid = static_cast<pid_t>(audacious.processId());
    const auto thaw = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    QCOMPARE(::kill(pid, SIGSTOP), 0);

    const std::unique_ptr<kv::SkinUse> skins = kv::makeSkinUse();
    const QString folder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    QElapsedTimer clock;
    clock.start();
    const kv::SkinUseReport frozen = skins->useFile(skin);
    QVERIFY(clock.elapsed() < 20000);
    // Paths below the home are shown as ~/...
    const QString shown = QStringLiteral("~/.local/share/audacious/Skins/Refugee");
    QCOMPARE(frozen.lines.value(0).left(Texts::mayFollow.arg(QStringLiteral("Audacious"), shown).size()),
             Texts::mayFollow.arg(QStringLiteral("Audacious"), shown));
    QVERIFY(!frozen.anyPlayerSelected || frozen.lines.value(1).startsWith(QStringLiteral("Qmmp")));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    // Awake, it carries out the call that waited for it.
    QTRY_COMPARE_WITH_TIMEOUT(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder, 20000);
    QString error;
    QVERIFY(kv::AudaciousPlayer().selectInRunningPlayer(QStringLiteral("/elsewhere"), &error)
            == kv::MediaPlayer::Told::Chosen);
    const kv::SkinUseReport awake = skins->useFile(skin);
    QCOMPARE(awake.lines.value(0), Texts::selectedRunning.arg(QStringLiteral("Audacious"))
                                       + Texts::classicOff.arg(QStringLiteral("Audacious"), Texts::audaciousClassicOn));
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder);
    stopAudacious(audacious);
}

QVariantList TestRealPlayers::callAudacious(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(audaciousName, QStringLiteral("/org/atheme/audacious"),
                                                       audaciousName, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection(m_connection).call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList{QStringLiteral("<no answer>")};
}

uint TestRealPlayers::audaciousProcess()
{
    return QDBusConnection(m_connection).interface()->servicePid(audaciousName).value();
}

// A minute of a quiet tone, for a playlist and a place in a song.
QString TestRealPlayers::toneFile()
{
    const QString path = m_home->filePath(QStringLiteral("tone.wav"));
    const quint32 rate = 8000, samples = rate * 60;
    QByteArray wave;
    auto put32 = [&wave](quint32 v) { for (int i = 0; i < 4; ++i) wave += char((v >> (8 * i)) & 0xff); };
    auto put16 = [&wave](quint16 v) { wave += char(v & 0xff); wave += char(v >> 8); };
    wave += "RIFF";
    put32(36 + samples * 2);
    wave += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wave += "data";
    put32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        put16(quint16(qint16((i % 40) * 50 - 1000)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wave) == wave.size() ? path : QString();
}

// A first run writes the plugin registry; then the interface of the mode is chosen there, the
// classic one or the other, and the silent SDL output instead of ALSA.
void TestRealPlayers::prepareAudacious(bool qt, bool classic)
{
    // Its Version it answers before it has set itself up; told to quit then, it may abort
    // and write no registry (seen under load). Its window shows once it is set up.
    m_players.push_back(start(QStringLiteral("audacious")));
    waitForAudacious();
    stopAudacious(*m_players.back());
    const QString path = m_home->filePath(QStringLiteral(".config/audacious/plugin-registry"));
    const QByteArray classicPlugin = qt ? "skins-qt.so" : "skins.so";
    const QByteArray otherPlugin = qt ? "qtui.so" : "gtkui.so";
    const QMap<QByteArray, bool> wanted{{classicPlugin, classic}, {otherPlugin, !classic}, {"sdlout.so", true},
                                        {"alsa.so", false}, {"pulse_audio.so", false}};
    QList<QByteArray> lines = contents(path).split('\n');
    QByteArray plugin;
    int switched = 0;
    for (QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[1].endsWith(".so"))
            plugin = words[1].mid(words[1].lastIndexOf('/') + 1);
        else if (wanted.contains(plugin) && line.startsWith("enabled ")) {
            line = wanted.value(plugin) ? "enabled 1" : "enabled 0";
            ++switched;
        }
    }
    QCOMPARE(switched, int(wanted.size()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(lines.join('\n')) > 0);
}

std::unique_ptr<QProcess> TestRealPlayers::startAudacious(bool qt)
{
    auto process = start(QStringLiteral("audacious"), qt ? QStringList{QStringLiteral("-Q")} : QStringList());
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(m_bus->nameHasOwner(audaciousName), startTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(QStringLiteral("audacious")), startTimeoutMs);
    }();
    return process;
}

// The visible classic main window (275x116) of a player ("audacious" or "qmmp"), or 0.
qint64 TestRealPlayers::classicWindow(const QString &windowClass)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), windowClass});
    if (!search.waitForFinished(10000))
        return 0;
    for (const QByteArray &id : search.readAllStandardOutput().split('\n')) {
        if (id.isEmpty())
            continue;
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)});
        if (!geometry.waitForFinished(10000) || !geometry.readAllStandardOutput().contains("Geometry: 275x116"))
            continue;
        // Qmmp's playlist and equalizer have the same size; its main window is its "player".
        QProcess names;
        names.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(id), QStringLiteral("WM_CLASS")});
        if (names.waitForFinished(10000)
            && names.readAllStandardOutput().contains(windowClass == QLatin1String("qmmp") ? "= \"player\"" : "= \"audacious\""))
            return id.toLongLong();
    }
    return 0;
}

// The share of the main window's pixels, where both players draw the skin's main picture
// untouched (its frame, the display below the visualisation, the band below the buttons),
// that match the skin's main.bmp or main.png.
double TestRealPlayers::mainWindowMatch(qint64 window, const QString &skinFolder)
{
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), QStringLiteral("png:-")});
    // A window gone meanwhile leaves import waiting for a click: the caller asks again.
    if (!grab.waitForFinished(5000)) {
        grab.kill();
        grab.waitForFinished(5000);
        return 0;
    }
    const QImage shot = QImage::fromData(grab.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
    QImage picture;
    for (const QString &name : QDir(skinFolder).entryList(QDir::Files))
        if (name.compare(QLatin1String("main.bmp"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("main.png"), Qt::CaseInsensitive) == 0)
            picture = QImage(QDir(skinFolder).filePath(name)).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || picture.isNull())
        return 0;
    const QRect regions[] = {{0, 14, 8, 102}, {268, 14, 7, 102}, {18, 60, 82, 12}, {0, 108, 275, 8}};
    int same = 0, total = 0;
    for (const QRect &region : regions) {
        for (int y = region.top(); y <= region.bottom(); ++y) {
            for (int x = region.left(); x <= region.right(); ++x) {
                if (!shot.valid(x, y) || !picture.valid(x, y))
                    continue;
                const QRgb a = shot.pixel(x, y), b = picture.pixel(x, y);
                ++total;
                if (qAbs(qRed(a) - qRed(b)) <= 24 && qAbs(qGreen(a) - qGreen(b)) <= 24 && qAbs(qBlue(a) - qBlue(b)) <= 24)
                    ++same;
            }
        }
    }
    return total ? double(same) / total : 0;
}

void TestRealPlayers::runningAudaciousShowsTheSkinAtOnce_data()
{
    QTest::addColumn<bool>("qt");
    QTest::newRow("GTK mode, Debian's default") << false;
    // Its classic interface is made anew inside a guard, without which it would crash.
    QTest::newRow("Qt mode") << true;
}

void TestRealPlayers::runningAudaciousShowsTheSkinAtOnce()
{
    QFETCH(bool, qt);
    prepareAudacious(qt, true);
    m_players.push_back(startAudacious(qt));
    QProcess &audacious = *m_players.back();
    QTRY_VERIFY_WITH_TIMEOUT(classicWindow(QStringLiteral("audacious")) != 0, startTimeoutMs);
    const QString tone = toneFile();
    QVERIFY(!tone.isEmpty());
    callAudacious(QStringLiteral("AddUrl"), {QUrl::fromLocalFile(tone).toString()});
    // It adds to its playlist on a thread of its own: Play before that plays nothing.
    QTRY_COMPARE_WITH_TIMEOUT(callAudacious(QStringLiteral("Length")).value(0).toInt(), 1, startTimeoutMs);
    callAudacious(QStringLiteral("Play"));
    // Playing for real: its output is open and the place in the song moves on.
    QTRY_VERIFY_WITH_TIMEOUT(callAudacious(QStringLiteral("Time")).value(0).toUInt() > 500, startTimeoutMs);
    const uint pid = audaciousProcess();
    QVERIFY(pid != 0);

    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const QString folder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    // The check below can tell: the default skin it shows now is another.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("-reference")));
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/audacious/Skins/Refugee/main.png"),
                        folder + QStringLiteral("-reference/main.png")));
    const double before = mainWindowMatch(classicWindow(QStringLiteral("audacious")), folder + QStringLiteral("-reference"));
    QVERIFY2(before < 0.7, qPrintable(QString::number(before)));

    QElapsedTimer clock;
    clock.start();
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(0), Texts::shownNow.arg(QStringLiteral("Audacious")));
    QVERIFY(!report.restartOffers.contains(QStringLiteral("Audacious")));
    double after = 0;
    QTRY_VERIFY_WITH_TIMEOUT((after = mainWindowMatch(classicWindow(QStringLiteral("audacious")), folder)) > 0.95, 10000);
    qInfo("the skin on Audacious' window %lld ms after the use began (match %.2f, before %.2f)",
          qint64(clock.elapsed()), after, before);
    // The same process, still playing its playlist.
    QCOMPARE(audacious.state(), QProcess::Running);
    QCOMPARE(audaciousProcess(), pid);
    QCOMPARE(callAudacious(QStringLiteral("Length")).value(0).toInt(), 1);
    QCOMPARE(callAudacious(QStringLiteral("Status")).value(0).toString(), QStringLiteral("playing"));
    const uint time = callAudacious(QStringLiteral("Time")).value(0).toUInt();
    QTRY_VERIFY_WITH_TIMEOUT(callAudacious(QStringLiteral("Time")).value(0).toUInt() > time, 10000);
    QCOMPARE(callAudacious(QStringLiteral("PluginIsEnabled"), {qt ? QStringLiteral("skins-qt") : QStringLiteral("skins")})
                 .value(0).toBool(), true);
    // The guard is put back as it was.
    if (qt)
        QCOMPARE(callAudacious(QStringLiteral("PluginIsEnabled"), {QStringLiteral("statusicon-qt")}).value(0).toBool(), false);
    stopAudacious(audacious);
}

void TestRealPlayers::runningAudaciousWithoutClassicInterface_data()
{
    QTest::addColumn<bool>("qt");
    QTest::newRow("GTK mode") << false;
    QTest::newRow("Qt mode") << true;
}

// Never switched to the classic interface on the user's behalf: chosen for when they do, and
// told how.
void TestRealPlayers::runningAudaciousWithoutClassicInterface()
{
    QFETCH(bool, qt);
    prepareAudacious(qt, false);
    m_players.push_back(startAudacious(qt));
    QProcess &audacious = *m_players.back();
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    kv::AudaciousPlayer player;
    QVERIFY(!player.showsSkins());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(0), Texts::selectedRunning.arg(QStringLiteral("Audacious"))
                                        + Texts::classicOff.arg(QStringLiteral("Audacious"), Texts::audaciousClassicOn));
    QVERIFY(!report.restartOffers.contains(QStringLiteral("Audacious")));
    const QString folder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder);
    const QString other = qt ? QStringLiteral("qtui") : QStringLiteral("gtkui");
    QCOMPARE(callAudacious(QStringLiteral("PluginIsEnabled"), {other}).value(0).toBool(), true);
    QCOMPARE(classicWindow(QStringLiteral("audacious")), 0);
    QCOMPARE(audacious.state(), QProcess::Running);
    stopAudacious(audacious);
}

// Qmmp on the user's word: its own quit, started again; it shows the skin, with its playlist.
void TestRealPlayers::runningQmmpRestartsWithTheSkin()
{
    kv::QmmpPlayer player;
    const QString tone = toneFile();
    QVERIFY(!tone.isEmpty());
    QVERIFY(takeQmmpTurn());
    m_players.push_back(start(QStringLiteral("qmmp"), {tone}));
    QProcess &qmmp = *m_players.back();
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() || qmmp.state() == QProcess::NotRunning, startTimeoutMs);
    if (!player.isRunning())
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");
    QTRY_VERIFY_WITH_TIMEOUT(classicWindow(QStringLiteral("qmmp")) != 0, startTimeoutMs);
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const std::unique_ptr<kv::SkinUse> use = kv::makeSkinUse();
    const kv::SkinUseReport report = use->useFile(skin);
    QCOMPARE(report.restartOffers, QStringList{QStringLiteral("Qmmp")});
    const QString folder = m_home->filePath(QStringLiteral(".qmmp/skins/Refugee"));
    // Its own skin until then: the check below can tell.
    const double before = mainWindowMatch(classicWindow(QStringLiteral("qmmp")), folder);
    QVERIFY2(before < 0.7, qPrintable(QString::number(before)));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(use->restart(QStringLiteral("Qmmp")), Texts::restarted.arg(QStringLiteral("Qmmp")));
    qInfo("Qmmp running again %lld ms after the restart began", qint64(clock.elapsed()));
    QVERIFY(qmmp.waitForFinished(10000));
    QVERIFY(player.isRunning());
    double match = 0;
    QTRY_VERIFY_WITH_TIMEOUT((match = mainWindowMatch(classicWindow(QStringLiteral("qmmp")), folder)) > 0.95, startTimeoutMs);
    qInfo("the skin on Qmmp's window %lld ms after the restart began (match %.2f, before %.2f)",
          qint64(clock.elapsed()), match, before);
    QVERIFY(contents(m_home->filePath(QStringLiteral(".qmmp/playlist.txt"))).contains(QFile::encodeName(QFileInfo(tone).fileName())));
    QProcess quit;
    quit.setProcessEnvironment(playerEnvironment());
    quit.start(QStringLiteral("qmmp"), {QStringLiteral("--no-start"), QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!player.isRunning(), 30000);
}

// Downloaded three times, as a browser names the copies: one skin in each player's folder.
void TestRealPlayers::sameSkinThreeTimesIsOneEntry()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const std::unique_ptr<kv::SkinUse> use = kv::makeSkinUse();
    for (const QString &copy : {QString(), QStringLiteral("Refugee (1).wsz"), QStringLiteral("Refugee (2).wsz")}) {
        const QString path = copy.isEmpty() ? skin : m_home->filePath(copy);
        QVERIFY(copy.isEmpty() || QFile::copy(skin, path));
        QVERIFY(use->useFile(path).anyPlayerSelected);
    }
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(m_home->filePath(QStringLiteral(".local/share/audacious/Skins"))).entryList(folders),
             QStringList{QStringLiteral("Refugee")});
    QCOMPARE(QDir(m_home->filePath(QStringLiteral(".qmmp/skins"))).entryList(folders), QStringList{QStringLiteral("Refugee")});
    QCOMPARE(QSettings(m_home->filePath(QStringLiteral(".qmmp/qmmprc")), QSettings::IniFormat)
                 .value(QStringLiteral("Skinned/skin_path")).toString(),
             m_home->filePath(QStringLiteral(".qmmp/skins/Refugee")));
}

void TestRealPlayers::audaciousFailingInTheSwitch_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("it crashes") << QStringLiteral("crash");
    QTest::newRow("it stops answering") << QStringLiteral("silent");
}

// An Audacious that takes the skin and fails while its classic interface is made anew (a
// double: the real one cannot be made to): the line never says the skin is shown.
void TestRealPlayers::audaciousFailingInTheSwitch()
{
    QFETCH(QString, mode);
    auto fake = std::make_unique<QProcess>();
    fake->setProcessEnvironment(playerEnvironment());
    fake->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KV_SOURCE_DIR "/failingaudacious.py"), mode});
    QProcess &process = *fake;
    m_players.push_back(std::move(fake));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardOutput()).contains("owned") || process.state() == QProcess::NotRunning,
                             10000);
    QVERIFY2(m_bus->nameHasOwner(audaciousName), said.constData());
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    QCOMPARE(report.lines.value(0),
             Texts::notSelected.arg(QStringLiteral("Audacious"), QStringLiteral("~/.local/share/audacious/Skins/Refugee"),
                                    Texts::playerNoAnswer.arg(QStringLiteral("Audacious"))));
    QVERIFY(!report.restartOffers.contains(QStringLiteral("Audacious")));
    // Ended in the middle of the switch, or still there and silent.
    if (mode == QLatin1String("crash"))
        QVERIFY(process.waitForFinished(10000));
    else
        QCOMPARE(process.state(), QProcess::Running);
}

void TestRealPlayers::audaciousRestartWaitsForTheBusToLetGo_data()
{
    QTest::addColumn<QString>("lingers");
    QTest::addColumn<int>("restartTimeoutMs");
    QTest::newRow("the name let go in a moment") << QStringLiteral("1.5") << 10000;
    QTest::newRow("the name held past the restart's bound") << QStringLiteral("6") << 2000;
}

// The bus may list an Audacious's name for a moment after its process has gone (a double
// holds it: that moment cannot be made on demand). A new Audacious started then hands its
// arguments to the name's holder and ends; the restart starts it once the name is free and
// counts it back only when the new process owns the name.
void TestRealPlayers::audaciousRestartWaitsForTheBusToLetGo()
{
    QFETCH(QString, lingers);
    QFETCH(int, restartTimeoutMs);
    auto fake = std::make_unique<QProcess>();
    fake->setProcessEnvironment(playerEnvironment());
    fake->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KV_SOURCE_DIR "/failingaudacious.py"),
                                                     QStringLiteral("lingering"), lingers});
    QProcess &process = *fake;
    m_players.push_back(std::move(fake));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardOutput()).contains("owned") || process.state() == QProcess::NotRunning,
                             10000);
    QVERIFY2(m_bus->nameHasOwner(audaciousName), said.constData());
    const uint old = audaciousProcess();

    kv::AudaciousPlayer player;
    player.setRestartTimeout(restartTimeoutMs);
    QVERIFY(player.canRestart());
    QString error;
    const bool restarted = player.restart(&error);
    QVERIFY(process.waitForFinished(10000));
    if (restartTimeoutMs < lingers.toDouble() * 1000) {
        // Never a second Audacious while the name is held, and the line says why.
        QVERIFY(!restarted);
        QCOMPARE(error, Texts::notEnded.arg(QStringLiteral("Audacious")));
        QCOMPARE(audaciousProcess(), old);
        QCOMPARE(playersOfThisHome(), QList<int>());
        return;
    }
    QVERIFY2(restarted, qPrintable(error));
    const uint now = audaciousProcess();
    QVERIFY(now != old);
    QCOMPARE(contents(QStringLiteral("/proc/%1/comm").arg(now)).trimmed(), QByteArray("audacious"));
    // It stays: its window comes up, and it is still the one on the bus.
    waitForAudacious();
    QCOMPARE(audaciousProcess(), now);
    callAudacious(QStringLiteral("Quit"));
}

void TestRealPlayers::audaciousRestartKeepsItsState_data()
{
    QTest::addColumn<bool>("qt");
    QTest::newRow("GTK mode") << false;
    QTest::newRow("Qt mode: started again in Qt mode") << true;
}

void TestRealPlayers::audaciousRestartKeepsItsState()
{
    QFETCH(bool, qt);
    prepareAudacious(qt, true);
    m_players.push_back(startAudacious(qt));
    const QString tone = toneFile();
    QVERIFY(!tone.isEmpty());
    callAudacious(QStringLiteral("AddUrl"), {QUrl::fromLocalFile(tone).toString()});
    // It adds to its playlist on a thread of its own: Play before that plays nothing.
    QTRY_COMPARE_WITH_TIMEOUT(callAudacious(QStringLiteral("Length")).value(0).toInt(), 1, startTimeoutMs);
    callAudacious(QStringLiteral("Play"));
    QTRY_VERIFY_WITH_TIMEOUT(callAudacious(QStringLiteral("Time")).value(0).toUInt() > 1000, startTimeoutMs);
    const uint pid = audaciousProcess();
    const uint time = callAudacious(QStringLiteral("Time")).value(0).toUInt();

    kv::AudaciousPlayer player;
    QVERIFY(player.canRestart());
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(player.restart(&error), qPrintable(error));
    qInfo("Audacious back on the bus %lld ms after the restart began", qint64(clock.elapsed()));
    QVERIFY(m_players.back()->waitForFinished(10000));
    QVERIFY(audaciousProcess() != pid);
    // Asked for its Status in its first moments on the bus, before it has set itself up,
    // Audacious 4.2 aborts (an assertion in its runtime; measured): it is asked once its
    // classic window is there.
    QTRY_VERIFY_WITH_TIMEOUT(classicWindow(QStringLiteral("audacious")) != 0, startTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(callAudacious(QStringLiteral("Status")).value(0).toString(), QStringLiteral("playing"),
                              startTimeoutMs);
    QCOMPARE(callAudacious(QStringLiteral("Length")).value(0).toInt(), 1);
    QVERIFY(callAudacious(QStringLiteral("Time")).value(0).toUInt() >= time);
    // The mode it ran in, with its classic window.
    QCOMPARE(callAudacious(QStringLiteral("PluginIsEnabled"), {qt ? QStringLiteral("skins-qt") : QStringLiteral("skins")})
                 .value(0).toBool(), true);
    callAudacious(QStringLiteral("Quit"));
}

// An Audacious of another HOME on the same bus (another account's session sharing it, a test
// run): it keeps other settings, so it is not told; ours is chosen in our settings file.
void TestRealPlayers::audaciousOfAnotherHomeIsNotTold()
{
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    QTemporaryDir otherHome;
    QVERIFY(otherHome.isValid());
    auto other = std::make_unique<QProcess>();
    QProcessEnvironment environment = playerEnvironment();
    environment.insert(QStringLiteral("HOME"), otherHome.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), otherHome.filePath(QStringLiteral(".local/share")));
    other->setProcessEnvironment(environment);
    other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other->setStandardOutputFile(QProcess::nullDevice());
    other->start(QStringLiteral("audacious"));
    QVERIFY(other->waitForStarted(startTimeoutMs));
    QProcess &audacious = *other;
    m_players.push_back(std::move(other));
    waitForAudacious();
    const QString before = askAudacious(QStringLiteral("skins"), QStringLiteral("skin"));

    kv::AudaciousPlayer player;
    QVERIFY(!player.isRunning());
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    const QString folder = m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"));
    QVERIFY2(report.lines.value(0).startsWith(Texts::selectedNextStart.arg(QStringLiteral("Audacious"))),
             qPrintable(report.lines.value(0)));
    QVERIFY(contents(m_home->filePath(QStringLiteral(".config/audacious/config"))).contains("\nskin=" + folder.toUtf8() + '\n'));
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), before);
    stopAudacious(audacious);
}

QTEST_GUILESS_MAIN(TestRealPlayers)
#include "tst_realplayers.moc"
