// SPDX-License-Identifier: GPL-3.0-or-later
// The notice of a finished download: it opens the file or shows it in its folder only when
// the user asks, through the desktop's file manager on a real private session bus, or through
// the desktop's opener when no file manager is there.
#include "gui/browser/downloaddialogs.h"
#include "gui/browser/texts.h"
#include "testbus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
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

class TestDownloadNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void buttonOpens_data();
    void buttonOpens();

private:
    QMessageBox *notice() const;

    std::unique_ptr<TestBus> m_bus;
    QTemporaryDir m_folder;
    QString m_file;
    QWidget m_window;
    OpenerStandIn m_opener;
    FileManagerStandIn m_fileManager;
};

void TestDownloadNotice::initTestCase()
{
    m_bus = std::make_unique<TestBus>(TestBus::Services::None);
    QVERIFY(!m_bus->address().isEmpty());
    // The session bus of this process is the private one, from its first use on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::sessionBus().registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                                         QDBusConnection::ExportAllSlots));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    m_file = m_folder.filePath(QStringLiteral("velmoria jade #1.wsz"));
    m_window.show();
}

void TestDownloadNotice::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

void TestDownloadNotice::init()
{
    m_opener.opened.clear();
    m_fileManager.shown.clear();
}

QMessageBox *TestDownloadNotice::notice() const
{
    return m_window.findChild<QMessageBox *>(QStringLiteral("downloadDone"));
}

void TestDownloadNotice::buttonOpens_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("fileManagerRuns");
    QTest::addColumn<QString>("shownByFileManager"); // a file:// address, or empty
    QTest::addColumn<QString>("opened");             // what the desktop's opener got

    const QString file = QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded);
    const QString folder = QUrl::fromLocalFile(m_folder.path()).toString(QUrl::FullyEncoded);
    QTest::newRow("open the file") << BrowserTexts::openLabel << true << QString() << file;
    QTest::newRow("show in the file manager") << BrowserTexts::showInFolderLabel << true << file << QString();
    QTest::newRow("no file manager: open the folder") << BrowserTexts::showInFolderLabel << false << QString() << folder;
    QTest::newRow("just close") << QStringLiteral("close") << true << QString() << QString();
}

void TestDownloadNotice::buttonOpens()
{
    QFETCH(QString, button);
    QFETCH(bool, fileManagerRuns);
    QFETCH(QString, shownByFileManager);
    QFETCH(QString, opened);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (fileManagerRuns)
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    else
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));

    DownloadDialogs dialogs(&m_window);
    dialogs.informDone(BrowserTexts::doneTitle, BrowserTexts::doneText(m_file), m_file);
    QMessageBox *box = notice();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    // Nothing is opened before the user says so.
    QCoreApplication::processEvents();
    QVERIFY(m_opener.opened.isEmpty());
    QVERIFY(m_fileManager.shown.isEmpty());

    QAbstractButton *target = button == QLatin1String("close") ? box->button(QMessageBox::Close) : nullptr;
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == button)
            target = b;
    }
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_VERIFY(!notice());

    if (!shownByFileManager.isEmpty())
        QTRY_COMPARE(m_fileManager.shown, QList<QStringList>{{shownByFileManager}});
    if (!opened.isEmpty())
        QTRY_COMPARE(m_opener.opened, QList<QUrl>{QUrl(opened)});
    // One way of showing it, never both.
    QCOMPARE(m_opener.opened.size() + m_fileManager.shown.size(),
             int(!shownByFileManager.isEmpty()) + int(!opened.isEmpty()));
}

QTEST_MAIN(TestDownloadNotice)
#include "tst_downloadnotice.moc"
