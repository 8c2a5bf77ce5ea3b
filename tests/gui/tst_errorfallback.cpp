// SPDX-License-Identifier: GPL-3.0-or-later
// The error-page fallback with the real browser engine against the demo site: which failures
// lead to the local error page, that it renders, and that nothing loops.
#include "communityaddresses.h"
#include "demosite.h"
#include "fakeports.h"
#include "browser/browserpane.h"
#include "browser/webpage.h"
#include "browser/webpanefactory.h"
#include "gui/browserpanehost.h"
#include "gui/mainwindow.h"
#include "gui/pictureloader.h"
#include "gui/translations.h"
#include "platform/desktopopener.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>

using namespace kv;
using namespace kv::fakes;

using LoadEvent = std::pair<QString, QWebEngineLoadingInfo::LoadStatus>;

class TestErrorFallback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void productPageFails_data();
    void productPageFails();
    void missingErrorPageDoesNotLoop();
    void otherFailuresAreLeftAlone_data();
    void otherFailuresAreLeftAlone();
    void productPageLoadsNormally();
    void failureReportsTheNavigatedText_data();
    void failureReportsTheNavigatedText();

private:
    void settle(const QString &lastUrl);
    bool paneShowsPicture();
    QWebEnginePage *page() const { return static_cast<BrowserPane *>(m_window->browserPane()->pane())->page(); }

    DemoSite m_site;
    QTemporaryDir m_programFolder; // holds kverror.mht
    QTemporaryDir m_emptyFolder;   // does not
    Journal m_journal;
    Failures m_failures;
    std::unique_ptr<FakeApplication> m_app;
    std::unique_ptr<FakeAutomation> m_automation;
    DesktopOpener m_desktop;
    PictureLoader m_pictures;
    AnsiCodePage m_codePage{"UTF-8"};
    std::unique_ptr<MainWindow> m_window;
    QList<LoadEvent> m_events;
};

void TestErrorFallback::initTestCase()
{
    QVERIFY(m_site.start());
    m_site.exportHostRules();
    Translations::installChinese(*QCoreApplication::instance());
    QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/assets/kverror.mht"), m_programFolder.filePath("kverror.mht")));

    m_app = std::make_unique<FakeApplication>(m_journal, m_failures);
    m_automation = std::make_unique<FakeAutomation>(m_journal, m_failures);
    m_window = std::make_unique<MainWindow>(ProgramPorts{*m_app, *m_automation, m_desktop, m_pictures, m_codePage});
    m_window->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->browserPane()->createPane(&createWebPane));
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            m_events << LoadEvent{info.url().toString(), info.status()};
    });
}

void TestErrorFallback::init()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_site.reset(), 10000);
    m_app->folder = m_programFolder.path();
    m_window->browserPane()->navigate(QStringLiteral("about:blank"));
    settle(QStringLiteral("about:blank"));
    m_events.clear();
}

// Waits until the last expected page has finished, then for a page navigated to after every
// reaction to it has run: any further navigation the fallback started would show up in
// between, as an event of its own or as one the later page cut short. That page's own event
// is taken out again.
void TestErrorFallback::settle(const QString &lastUrl)
{
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_events.cbegin(), m_events.cend(),
                                         [&](const LoadEvent &e) { return e.first == lastUrl; }),
                             20000);
    const QString marker = QStringLiteral("data:text/plain,settled");
    QTimer::singleShot(0, m_window->browserPane(), [this, marker] { m_window->browserPane()->navigate(marker); });
    QTRY_VERIFY_WITH_TIMEOUT(!m_events.isEmpty() && m_events.constLast().first == marker, 20000);
    QCOMPARE(m_events.takeLast().second, QWebEngineLoadingInfo::LoadSucceededStatus);
}

// Some pixels of the pane, as on screen, are neither white nor grey: the page's styling or
// its picture has been painted.
bool TestErrorFallback::paneShowsPicture()
{
    BrowserPaneHost *pane = m_window->browserPane();
    const QImage shot = pane->screen()->grabWindow(m_window->winId(), pane->x(), pane->y(), pane->width(), pane->height()).toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            coloured += c.saturation() > 40 ? 1 : 0;
        }
    }
    return coloured > 50;
}

void TestErrorFallback::productPageFails_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("served"); // requests of the product page the server saw
    QTest::newRow("HTTP 500") << "500" << 1;
    QTest::newRow("HTTP 404") << "404" << 1;
    QTest::newRow("connection reset") << "reset" << 1;
    QTest::newRow("connection refused") << "refuse" << 0;
}

void TestErrorFallback::productPageFails()
{
    QFETCH(QString, mode);
    QFETCH(int, served);
    if (mode == QLatin1String("refuse"))
        QVERIFY(m_site.control("fail", {{"path", "*"}, {"mode", "refuse"}, {"seconds", "3"}}));
    else
        QVERIFY(m_site.fail(QStringLiteral("/softinfo/kvvelmoria.htm"), mode));
    m_window->controller().onLoad();
    const QString errorPage = QUrl::fromLocalFile(m_programFolder.filePath("kverror.mht")).toString();
    const QList<LoadEvent> expected{{Community::HomePageUrl, QWebEngineLoadingInfo::LoadFailedStatus},
                                    {errorPage, QWebEngineLoadingInfo::LoadSucceededStatus}};
    QTRY_VERIFY_WITH_TIMEOUT(!m_events.isEmpty() && m_events.constLast().first == errorPage, 20000);

    // It really renders: its Chinese text is on the page and the pane is not blank. Scripts
    // cannot run in a saved page, so the text comes from the engine itself.
    QString text;
    bool done = false;
    page()->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY2(text.contains(QStringLiteral("社区")), qPrintable(text.left(200)));
    QTRY_VERIFY_WITH_TIMEOUT(paneShowsPicture(), 10000);

    settle(errorPage);
    QCOMPARE(m_events, expected);
    // A refusing server comes back by itself after a few seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_site.countRequests(QStringLiteral("www.kelvore.example"),
                                                   QStringLiteral("/softinfo/kvvelmoria.htm")),
                              served, 10000);
}

void TestErrorFallback::missingErrorPageDoesNotLoop()
{
    m_app->folder = m_emptyFolder.path();
    QVERIFY(m_site.fail(QStringLiteral("/softinfo/kvvelmoria.htm"), QStringLiteral("500")));
    m_window->controller().onLoad();
    const QString errorPage = QUrl::fromLocalFile(m_emptyFolder.filePath("kverror.mht")).toString();
    const QList<LoadEvent> expected{{Community::HomePageUrl, QWebEngineLoadingInfo::LoadFailedStatus},
                                    {errorPage, QWebEngineLoadingInfo::LoadFailedStatus}};
    settle(errorPage);
    QCOMPARE(m_events, expected);
}

void TestErrorFallback::otherFailuresAreLeftAlone_data()
{
    QTest::addColumn<QString>("failPath");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shownUrl"); // as the engine reports it
    const QString home = Community::HomePageUrl;
    QTest::newRow("forum fails") << "bbs.kelvore.example/" << Community::ForumUrl << Community::ForumUrl;
    QTest::newRow("skin index fails")
        << "/softad/softad_velmoria_index.htm" << Community::SkinIndexUrl << Community::SkinIndexUrl;
    QTest::newRow("product page with a query") << "/softinfo/kvvelmoria.htm" << home + "?from=panel" << home + "?from=panel";
    QTest::newRow("product page with a fragment") << "/softinfo/kvvelmoria.htm" << home + "#top" << home + "#top";
    // Unknown paths are 404 at the demo site anyway.
    QTest::newRow("product page in upper case")
        << "" << home.toUpper() << QUrl(home.toUpper()).toString();
    QTest::newRow("product page with a trailing slash")
        << "/softinfo/kvvelmoria.htm/" << home + "/" << home + "/";
}

void TestErrorFallback::otherFailuresAreLeftAlone()
{
    QFETCH(QString, failPath);
    QFETCH(QString, address);
    QFETCH(QString, shownUrl);
    if (!failPath.isEmpty())
        QVERIFY(m_site.fail(failPath, QStringLiteral("500")));
    m_window->browserPane()->navigate(address);
    const QList<LoadEvent> expected{{shownUrl, QWebEngineLoadingInfo::LoadFailedStatus}};
    settle(shownUrl);
    QCOMPARE(m_events, expected);
}

void TestErrorFallback::productPageLoadsNormally()
{
    m_window->controller().onLoad();
    const QList<LoadEvent> expected{{Community::HomePageUrl, QWebEngineLoadingInfo::LoadSucceededStatus}};
    settle(Community::HomePageUrl);
    QCOMPARE(m_events, expected);
}

// The engine normalises what it was given; the handler must still see the very text that was
// navigated, or the comparison with the product address could never hold.
void TestErrorFallback::failureReportsTheNavigatedText_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("as configured") << Community::HomePageUrl;
    QTest::newRow("default port written out") << QStringLiteral("http://www.kelvore.example:80/softinfo/kvvelmoria.htm");
    QTest::newRow("upper-case host") << QStringLiteral("http://WWW.KELVORE.EXAMPLE/softinfo/kvvelmoria.htm");
}

void TestErrorFallback::failureReportsTheNavigatedText()
{
    QFETCH(QString, address);
    QVERIFY(m_site.fail(QStringLiteral("/softinfo/kvvelmoria.htm"), QStringLiteral("500")));
    QStringList reported;
    const auto connection = connect(m_window->browserPane(), &BrowserPaneHost::navigationFailed, this,
                                    [&](const QString &text) { reported << text; });
    m_window->browserPane()->navigate(address);
    QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 20000);
    disconnect(connection);
    QCOMPARE(reported.first(), address);
}

QTEST_MAIN(TestErrorFallback)
#include "tst_errorfallback.moc"
