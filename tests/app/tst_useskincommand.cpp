// SPDX-License-Identifier: GPL-3.0-or-later
// kvvelmoria --use-skin as a script or a file manager runs it: the real program, the real
// players' files in a private home, a private bus; what it says and its exit status.
#include "skinzip.h"
#include "testbus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop's notification service: records each notification it is sent.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body, const QStringList &,
                const QVariantMap &, int)
    {
        bodies << body;
        return uint(bodies.size());
    }
};

enum class FileState { Skin, Missing, Folder, Fifo, Device, Unreadable, NameTooLong, NotASkin };
enum class Settings { Writable, ReadOnly };

} // namespace

Q_DECLARE_METATYPE(FileState)
Q_DECLARE_METATYPE(Settings)

class TestUseSkinCommand : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void statusAndMessage_data();
    void statusAndMessage();
    void brokenPipeStillNotifies();

private:
    QProcessEnvironment environment() const;
    QString debianSkin();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TestBus> m_bus;
};

void TestUseSkinCommand::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_bus = std::make_unique<TestBus>(TestBus::Services::None);
    QVERIFY(!m_bus->address().isEmpty());
}

QProcessEnvironment TestUseSkinCommand::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
                             "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// One of the skins Debian's Audacious ships, zipped as a user would download it.
QString TestUseSkinCommand::debianSkin()
{
    const QDir source(QStringLiteral("/usr/share/audacious/Skins/Refugee"));
    QList<ZipEntry> entries;
    for (const QString &name : source.entryList(QDir::Files))
        entries << ZipEntry{name, contents(source.filePath(name)), ZipEntry::Kind::File, {}, false};
    const QString path = m_home->filePath(QStringLiteral("Refugee.wsz"));
    return !entries.isEmpty() && writeZip(path, entries) ? path : QString();
}

void TestUseSkinCommand::statusAndMessage_data()
{
    QTest::addColumn<FileState>("state");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("chosen in the players") << FileState::Skin << Settings::Writable << 0 << QString();
    // Installed, chosen nowhere: a script can tell it from a skin that is in use.
    QTest::newRow("installed, chosen nowhere") << FileState::Skin << Settings::ReadOnly << 3
                                               << QStringLiteral("设置文件");
    QTest::newRow("missing") << FileState::Missing << Settings::Writable << 1 << QStringLiteral("找不到文件：");
    QTest::newRow("a folder") << FileState::Folder << Settings::Writable << 1 << QStringLiteral("这不是普通文件");
    QTest::newRow("a FIFO") << FileState::Fifo << Settings::Writable << 1 << QStringLiteral("这不是普通文件");
    QTest::newRow("a device") << FileState::Device << Settings::Writable << 1 << QStringLiteral("这不是普通文件");
    QTest::newRow("unreadable") << FileState::Unreadable << Settings::Writable << 1 << QStringLiteral("无法读取文件：");
    QTest::newRow("name too long") << FileState::NameTooLong << Settings::Writable << 1
                                   << QStringLiteral("文件名太长：");
    QTest::newRow("not a skin") << FileState::NotASkin << Settings::Writable << 1 << QStringLiteral("播放器皮肤");
}

void TestUseSkinCommand::statusAndMessage()
{
    QFETCH(FileState, state);
    QFETCH(Settings, settings);
    QFETCH(int, status);
    QFETCH(QString, error);

    QString file = m_home->filePath(QStringLiteral("given.wsz"));
    switch (state) {
    case FileState::Skin:
        file = debianSkin();
        QVERIFY(!file.isEmpty());
        break;
    case FileState::Missing:
        break;
    case FileState::Folder:
        QVERIFY(QDir().mkpath(file));
        break;
    case FileState::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
        break;
    case FileState::Device:
        file = QStringLiteral("/dev/null");
        break;
    case FileState::Unreadable:
        if (::geteuid() == 0)
            QSKIP("root reads any file");
        QVERIFY(QFile::copy(debianSkin(), file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        break;
    case FileState::NameTooLong:
        file = m_home->filePath(QString(256, QLatin1Char('a')) + QStringLiteral(".wsz"));
        break;
    case FileState::NotASkin: {
        QFile page(file);
        QVERIFY(page.open(QIODevice::WriteOnly) && page.write("<html>not found</html>") > 0);
        break;
    }
    }
    if (settings == Settings::ReadOnly) {
        for (const QString &path : {m_home->filePath(QStringLiteral(".config/audacious/config")),
                                    m_home->filePath(QStringLiteral(".qmmp/qmmprc")),
                                    m_home->filePath(QStringLiteral(".config/vlc/vlcrc"))}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile settingsFile(path);
            QVERIFY(settingsFile.open(QIODevice::WriteOnly) && settingsFile.write("[x]\ny=1\n") > 0);
            settingsFile.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
    }

    QProcess program;
    program.setProcessEnvironment(environment());
    program.start(QStringLiteral(KV_PROGRAM_PATH), {QStringLiteral("--use-skin"), file});
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, qPrintable(QString::number(program.exitCode()) + out + err));
    if (error.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2((status == 3 ? out : err).contains(error), qPrintable(out + err));
}

// A reader that has gone before the lines are written: the work and the desktop notification
// are still done, and the status is the work's.
void TestUseSkinCommand::brokenPipeStillNotifies()
{
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("notifications"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("notifications")); });
    NotificationRecorder recorder;
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    const QString skin = debianSkin();
    QVERIFY(!skin.isEmpty());

    int ends[2];
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const auto closeWriter = qScopeGuard([&ends] { ::close(ends[1]); });
    QProcess program;
    program.setProcessEnvironment(environment());
    program.setChildProcessModifier([writer = ends[1]] { ::dup2(writer, STDOUT_FILENO); });
    program.start(QStringLiteral(KV_PROGRAM_PATH), {QStringLiteral("--use-skin"), skin});
    // The recorder answers from this thread's event loop, which QTRY keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 60000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(recorder.bodies.size(), 1);
    QVERIFY(recorder.bodies.value(0).startsWith(QStringLiteral("Audacious：")));
    QVERIFY(QFile::exists(m_home->filePath(QStringLiteral(".local/share/audacious/Skins/Refugee"))));
}

QTEST_GUILESS_MAIN(TestUseSkinCommand)
#include "tst_useskincommand.moc"
