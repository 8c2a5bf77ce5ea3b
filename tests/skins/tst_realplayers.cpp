// SPDX-License-Identifier: GPL-3.0-or-later
// The real Audacious and Qmmp on the test's display, with a private home and session bus:
// whether each is installed and running, a skin handed to a running Audacious over its bus,
// and kvvelmoria --use-skin followed by a real Audacious that comes up with the skin.
#include "skinzip.h"
#include "testbus.h"
#include "skins/audaciousplayer.h"
#include "skins/configtext.h"
#include "skins/qmmpplayer.h"
#include "skins/skinuse.h"
#include "skins/texts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
    void audaciousOfAnotherHomeIsNotTold();

private:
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
};

void TestRealPlayers::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "the players need the test display");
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
}

QProcessEnvironment TestRealPlayers::playerEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_home->filePath(QStringLiteral("tmp")));
    // Keep the players quiet and independent of the machine's sound.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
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
    m_players.push_back(start(QStringLiteral("qmmp")));
    QProcess &qmmp = *m_players.back();
    // Qmmp's instance socket is one per user of the machine: a Qmmp of another session of
    // this user takes our start over and ours ends at once.
    QTRY_VERIFY_WITH_TIMEOUT(player.isRunning() || qmmp.state() == QProcess::NotRunning, startTimeoutMs);
    if (!player.isRunning())
        QSKIP("another Qmmp of this user holds Qmmp's instance socket");

    // It cannot be told: installed, and the user is shown where to pick it.
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());
    // Qmmp itself writes its plugin cache into the file while it starts: what matters is
    // that the skin it reads was not changed behind its back.
    const QByteArray chosen = kv::ConfigText::valueOf(contents(player.settingsFile()), "Skinned", "skin_path");
    const kv::SkinUseReport report = kv::makeSkinUse()->useFile(skin);
    const QString folder = m_home->filePath(QStringLiteral(".qmmp/skins/Refugee"));
    QCOMPARE(report.lines.value(1), Texts::installedOnly.arg(QStringLiteral("Qmmp"), folder, Texts::qmmpSkinList));
    QVERIFY(QFile::exists(folder + QStringLiteral("/main.png")));
    QCOMPARE(kv::ConfigText::valueOf(contents(player.settingsFile()), "Skinned", "skin_path"), chosen);
    qmmp.terminate();
    QVERIFY(qmmp.waitForFinished(30000));
    QVERIFY(!player.isRunning());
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
    QCOMPARE(report.lines.value(0), Texts::selectedNextStart.arg(QStringLiteral("Audacious"))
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
    QCOMPARE(lines.size(), 2);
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
    QCOMPARE(frozen.lines.value(0).left(Texts::mayFollow.arg(QStringLiteral("Audacious"), folder).size()),
             Texts::mayFollow.arg(QStringLiteral("Audacious"), folder));
    QVERIFY(!frozen.anyPlayerSelected || frozen.lines.value(1).startsWith(QStringLiteral("Qmmp")));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    // Awake, it carries out the call that waited for it.
    QTRY_COMPARE_WITH_TIMEOUT(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder, 20000);
    QString error;
    QVERIFY(kv::AudaciousPlayer().selectInRunningPlayer(QStringLiteral("/elsewhere"), &error)
            == kv::MediaPlayer::Told::Chosen);
    const kv::SkinUseReport awake = skins->useFile(skin);
    QCOMPARE(awake.lines.value(0), Texts::selectedNextStart.arg(QStringLiteral("Audacious"))
                                       + Texts::classicOff.arg(QStringLiteral("Audacious"), Texts::audaciousClassicOn));
    QCOMPARE(askAudacious(QStringLiteral("skins"), QStringLiteral("skin")), folder);
    stopAudacious(audacious);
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
