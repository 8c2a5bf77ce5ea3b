// SPDX-License-Identifier: GPL-3.0-or-later
// The browser pane with a profile folder it cannot keep: one notice that blocks nothing, with
// the folder and the reason, and a page shown all the same. The real pane and engine.
#include "core/profilecheck.h"
#include "core/coretexts.h"
#include "enginetest.h"
#include "browser/browserpane.h"
#include "browser/webpage.h"
#include "browser/webprofile.h"
#include "platform/desktopopener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

using namespace kv;

namespace {
// The data folder of the whole run, set before the application starts.
QTemporaryDir *dataHome = nullptr;
} // namespace

class TestProfileNotice : public QObject
{
    Q_OBJECT
private slots:
    void notice_data();
    void notice();
};

void TestProfileNotice::notice_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // empty: no notice
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("a folder as it should be") << "folder" << QString() << false;
    QTest::newRow("a file in the folder's place") << "file" << CoreTexts::profileIsFile << true;
    QTest::newRow("a cookie store of garbage") << "garbage" << QStringLiteral("moved") << false;
}

void TestProfileNotice::notice()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    const QString folder = ProfileCheck::storageFolder();
    QVERIFY(folder.startsWith(dataHome->path()));
    // The engine of the case before may still be writing its profile's last files for a
    // moment after its profile has gone: removed once nothing comes back.
    const auto removed = [&folder] {
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        return !QFileInfo::exists(folder);
    };
    QTRY_VERIFY_WITH_TIMEOUT(removed(), 10000);
    QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
    const QByteArray junk(4096, '\x17');
    if (setup == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0);
    } else {
        QVERIFY(QDir().mkpath(folder));
        if (setup == QLatin1String("garbage")) {
            QFile store(folder + QStringLiteral("/Cookies"));
            QVERIFY(store.open(QIODevice::WriteOnly) && store.write(junk) == junk.size());
        }
    }

    DesktopOpener desktop;
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the program makes it: once the window is on screen.
    auto *pane = new BrowserPane(desktop, nullptr, &window);
    pane->resize(800, 600);
    pane->show();
    QVERIFY(enginetest::setHtml(pane->page(), QStringLiteral("<title>shown</title><p>x</p>"), QUrl("about:blank")));
    QCOMPARE(pane->page()->title(), QStringLiteral("shown"));
    QTEST(pane->page()->profile()->isOffTheRecord(), "inMemory");

    const QList<QMessageBox *> notices = pane->findChildren<QMessageBox *>(QStringLiteral("profileNotice"));
    if (reason.isEmpty()) {
        QCOMPARE(notices.size(), 0);
    } else {
        QCOMPARE(notices.size(), 1);
        QMessageBox *box = notices.first();
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(box->windowTitle(), CoreTexts::profileNoticeTitle);
        if (setup == QLatin1String("garbage")) {
            const QStringList aside = QDir(folder).entryList({QStringLiteral("Cookies.unreadable-*")});
            QCOMPARE(aside.size(), 1);
            QCOMPARE(box->text(), CoreTexts::cookieStoreMoved(folder, aside.first()));
            QFile moved(folder + QLatin1Char('/') + aside.first());
            QVERIFY(moved.open(QIODevice::ReadOnly));
            QCOMPARE(moved.readAll(), junk);
        } else {
            QCOMPARE(box->text(), CoreTexts::profileNotKept(folder, reason));
            QVERIFY(box->text().startsWith(QStringLiteral("登录信息将无法保存")));
        }
    }
    delete pane; // the engine's profile goes with it, before the next row's
}

int main(int argc, char *argv[])
{
    // Before any thread runs: the profile's place follows the data folder.
    QTemporaryDir home;
    dataHome = &home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    TestProfileNotice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profilenotice.moc"
