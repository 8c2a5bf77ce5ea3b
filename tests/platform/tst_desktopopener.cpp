// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop hand-offs: a file shown through the desktop's file manager on a real private
// session bus, or its folder through the desktop's opener when no file manager is there;
// files and addresses through the opener; anything else refused.
#include "core/platformerror.h"
#include "platform/desktopopener.h"
#include "testbus.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

// Stands in for the desktop's file manager: records what it is asked to show.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

// Stands in for the desktop's opener (xdg-open): records the addresses handed to it.
class OpenerStandIn : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestDesktopOpener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void handsOver_data();
    void handsOver();
    void refusesWhatIsNotItsKind_data();
    void refusesWhatIsNotItsKind();

private:
    std::unique_ptr<TestBus> m_bus;
    QTemporaryDir m_folder;
    QString m_file;
    OpenerStandIn m_opener;
    FileManagerStandIn m_fileManager;
};

void TestDesktopOpener::initTestCase()
{
    m_bus = std::make_unique<TestBus>(TestBus::Services::None);
    QVERIFY(!m_bus->address().isEmpty());
    // The session bus of this process is the private one, from its first use on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::sessionBus().registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                                         QDBusConnection::ExportAllSlots));
    for (const QString &scheme : {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, &m_opener, "open");
    m_file = m_folder.filePath(QStringLiteral("velmoria jade #1.wsz"));
}

void TestDesktopOpener::cleanupTestCase()
{
    for (const QString &scheme : {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
    QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

void TestDesktopOpener::init()
{
    m_opener.opened.clear();
    m_fileManager.shown.clear();
}

void TestDesktopOpener::handsOver_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("fileManagerRuns");
    QTest::addColumn<QString>("shownByFileManager"); // a file:// address, or empty
    QTest::addColumn<QString>("opened");             // what the desktop's opener got

    const QString file = QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded);
    const QString folder = QUrl::fromLocalFile(m_folder.path()).toString(QUrl::FullyEncoded);
    QTest::newRow("open a file") << "openFile" << true << QString() << file;
    QTest::newRow("show in the file manager") << "showInFolder" << true << file << QString();
    QTest::newRow("no file manager: open the folder") << "showInFolder" << false << QString() << folder;
    QTest::newRow("open an address") << "openAddress" << true << QString() << "https://bbs.kelvore.example/topics.htm";
}

void TestDesktopOpener::handsOver()
{
    QFETCH(QString, call);
    QFETCH(bool, fileManagerRuns);
    QFETCH(QString, shownByFileManager);
    QFETCH(QString, opened);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (fileManagerRuns)
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    else
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));

    DesktopOpener desktop;
    if (call == QLatin1String("openFile"))
        desktop.openFile(m_file);
    else if (call == QLatin1String("showInFolder"))
        desktop.showInFolder(m_file);
    else
        desktop.openAddress(opened);

    if (!shownByFileManager.isEmpty())
        QTRY_COMPARE(m_fileManager.shown, QList<QStringList>{{shownByFileManager}});
    if (!opened.isEmpty())
        QTRY_COMPARE(m_opener.opened, QList<QUrl>{QUrl(opened)});
    // One way of showing it, never both.
    QCOMPARE(m_opener.opened.size() + m_fileManager.shown.size(),
             int(!shownByFileManager.isEmpty()) + int(!opened.isEmpty()));
}

void TestDesktopOpener::refusesWhatIsNotItsKind_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("argument");
    QTest::newRow("a file as an address") << "openAddress" << "file:///etc/passwd";
    QTest::newRow("a custom scheme") << "openAddress" << "steam://run/1";
    QTest::newRow("a relative file") << "openFile" << "skins/velmoria_jade.wsz";
    QTest::newRow("no file") << "openFile" << "";
    QTest::newRow("a relative file to show") << "showInFolder" << "velmoria_jade.wsz";
}

void TestDesktopOpener::refusesWhatIsNotItsKind()
{
    QFETCH(QString, call);
    QFETCH(QString, argument);
    QVERIFY(QDBusConnection::sessionBus().registerService(QStringLiteral("org.freedesktop.FileManager1")));

    DesktopOpener desktop;
    bool failed = false;
    try {
        if (call == QLatin1String("openAddress"))
            desktop.openAddress(argument);
        else if (call == QLatin1String("openFile"))
            desktop.openFile(argument);
        else
            desktop.showInFolder(argument);
    } catch (const PlatformError &) {
        failed = true;
    }
    QVERIFY(failed);
    // Whatever would have come, comes through the event loop: let it, then check none did.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_opener.opened.isEmpty());
    QVERIFY(m_fileManager.shown.isEmpty());
}

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
