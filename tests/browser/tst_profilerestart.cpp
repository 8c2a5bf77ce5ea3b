// SPDX-License-Identifier: GPL-3.0-or-later
// A forum login survives a restart of the browser pane: two runs of this program in fresh
// processes share only the profile on disk. The runs use the pane exactly as the window does.
#include "demosite.h"
#include "enginetest.h"
#include "browser/browserpane.h"
#include "browser/webpage.h"
#include "platform/desktopopener.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWebEngineProfile>

using namespace kv;

namespace {

const QString ForumUrl = QStringLiteral("http://bbs.kelvore.example/");
const QString ForumHost = QStringLiteral("bbs.kelvore.example");
const QString UserName = QStringLiteral("皮肤收藏家");

// The forum's cookies in the engine's cookie store on disk, read by another program as the
// next start reads them; nothing when the store cannot be read (missing, or still locked).
QString storedForumCookies(const QString &storage)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-readonly"), storage + QStringLiteral("/Cookies"),
                  QStringLiteral("SELECT count(*) FROM cookies WHERE host_key = '%1'").arg(ForumHost)});
    if (!sqlite.waitForFinished(30000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0)
        return QString();
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// One run of the panel's browser pane: "login" signs in to the forum, "look" only opens it.
// Prints what the forum shows and where the profile keeps its data, and once the pane is gone
// the forum's cookies on disk, then ends normally.
int paneRun(const QString &mode)
{
    QTextStream out(stdout);
    int result = 0;
    QString storage;
    {
        DesktopOpener desktop;
        BrowserPane pane(desktop, nullptr);
        pane.resize(800, 600);
        pane.show();
        QWebEnginePage *page = pane.page();
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        pane.navigate(ForumUrl);
        if (!finished.wait(30000))
            return 2;
        if (mode == QLatin1String("login")) {
            finished.clear();
            enginetest::evaluate(page, QStringLiteral("document.getElementById('username').value='%1';"
                                                      "document.getElementById('password').value='secret';"
                                                      "document.getElementById('login-form').submit();")
                                           .arg(UserName));
            if (!QTest::qWaitFor([page] { return page->url().path() == QLatin1String("/") && !page->isLoading()
                                              && enginetest::evaluate(page, "!!document.getElementById('greeting')")
                                                     .toBool(); },
                                 30000))
                result = 3;
        }
        const QString greeting =
            enginetest::evaluate(page, "(document.getElementById('greeting')||{}).innerText||'guest'").toString();
        storage = page->profile()->persistentStoragePath();
        out << "forum:" << greeting << '\n'
            << "storage:" << storage << '\n'
            << "appdata:" << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) << '\n'
            << "offtherecord:" << page->profile()->isOffTheRecord() << '\n';
    } // the pane takes its profile down with it, as at the end of the program
    // Before the engine's own end: what is not on disk by now depends on how that end goes.
    out << "stored:" << storedForumCookies(storage) << '\n';
    return result;
}

} // namespace

class TestProfileRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loginSurvivesRestart();

private:
    // Runs this program in pane mode with the given home folder; its output as key -> value.
    QHash<QString, QString> run(const QString &mode, const QString &home);

    DemoSite m_site;
};

void TestProfileRestart::initTestCase()
{
    QVERIFY(m_site.start());
}

QHash<QString, QString> TestProfileRestart::run(const QString &mode, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(var));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromUtf8(m_site.hostResolverFlags()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pane"), mode});
    QHash<QString, QString> values;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return values;
    }
    values.insert(QStringLiteral("exit"), QString::number(process.exitStatus() == QProcess::NormalExit
                                                              ? process.exitCode() : -1));
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            values.insert(line.left(colon), line.mid(colon + 1));
    }
    return values;
}

void TestProfileRestart::loginSurvivesRestart()
{
    QTemporaryDir home;
    const auto first = run(QStringLiteral("login"), home.path());
    QCOMPARE(first.value("exit"), QStringLiteral("0"));
    QVERIFY2(first.value("forum").contains(UserName), qPrintable(first.value("forum")));
    // The login is on disk as soon as the pane is gone, whenever the program ends after it.
    QCOMPARE(first.value("stored"), QStringLiteral("1"));
    // A named profile on disk under the user's data folder, not the off-the-record default.
    QCOMPARE(first.value("offtherecord"), QStringLiteral("0"));
    QVERIFY(!first.value("appdata").isEmpty());
    QVERIFY2(first.value("storage").startsWith(first.value("appdata") + QLatin1Char('/'))
                 && first.value("storage").startsWith(home.path()),
             qPrintable(first.value("storage")));

    const auto second = run(QStringLiteral("look"), home.path());
    QCOMPARE(second.value("exit"), QStringLiteral("0"));
    QVERIFY2(second.value("forum").contains(UserName), qPrintable(second.value("forum")));

    // A user who never logged in is a guest: the name came from the profile, not the server.
    QTemporaryDir otherHome;
    const auto stranger = run(QStringLiteral("look"), otherHome.path());
    QCOMPARE(stranger.value("exit"), QStringLiteral("0"));
    QCOMPARE(stranger.value("forum"), QStringLiteral("guest"));
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    if (argc == 3 && qstrcmp(argv[1], "--pane") == 0)
        return paneRun(QString::fromLocal8Bit(argv[2]));
    TestProfileRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profilerestart.moc"
