// SPDX-License-Identifier: GPL-3.0-or-later
// The browser pane's web policy with the real engine: where new windows go, which addresses
// may leave the program, refused permissions and certificates, local files, and Chinese
// texts of the engine's own pages and menus.
#include "demosite.h"
#include "enginetest.h"
#include "browser/browserpane.h"
#include "browser/webpage.h"
#include "gui/translations.h"
#include "platform/desktopopener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

using namespace kv;
using namespace enginetest;

namespace {

// Served by the demo site: initTestCase() points the engine's host lookup there.
const QString PopupsUrl = QStringLiteral("http://www.kelvore.example/test/popups.htm");
// Where the #external-link of the pop-ups page leads. Tests that expect nothing to happen click a
// link to it last and wait for it to arrive.
const QString SentinelUrl = QStringLiteral("http://www.example.com/kelvore/outside.htm");

} // namespace

// Stands in for the desktop's default browser and mail program.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were handed over. The tests compare the whole list, so one
    // address too many fails them.
    QList<QUrl> opened;
public slots:
    // Must be a slot taking one QUrl, because QDesktopServices calls it by the name "open".
    void open(const QUrl &url) { opened.append(url); }
};

// One demo site and one pane serve all the tests, set up in initTestCase() and used in turn, so
// each test first loads its own page or sets its own HTML. Clicks go through the real view; what
// leaves the program ends up in m_desktop, where it can be compared.
class TestWebPolicy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // QTest calls this before each test function and again before each data row.
    void init();

    void newWindows_data();
    void newWindows();
    void otherSchemesStayInside_data();
    void otherSchemesStayInside();
    void permissionsAreDenied_data();
    void permissionsAreDenied();
    void certificateErrorsAreRefused();
    void remotePagesCannotReadLocalFiles();
    void engineErrorPageIsChinese();
    void contextMenuIsChinese();

private:
    void clickElement(const QString &selector);
    // Usable only between initTestCase() and cleanupTestCase(), while the pane exists.
    QWebEnginePage *page() const { return m_pane->page(); }

    DemoSite m_site;
    // The real hand-off to the desktop, whose opener the recorder stands in for: so it also
    // catches what the engine would hand over behind the pane's back.
    DesktopOpener m_opener;
    // Declared after m_opener, which it is given, so that it would also be destroyed before it.
    std::unique_ptr<BrowserPane> m_pane;
    DesktopRecorder m_desktop;
    // A scheme missing here would go to the real desktop and not be recorded. A new test row with
    // another scheme has to add it to this list.
    static inline const QStringList RecordedSchemes = {
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
        QStringLiteral("mailto"), QStringLiteral("kvtest"), QStringLiteral("ftp"),
    };
};

void TestWebPolicy::initTestCase()
{
    // The site must run first, as the resolver flags are then asked from it.
    QVERIFY(m_site.start());
    // The two community hosts go to the demo site; one more host that does not exist.
    const QByteArray flags = m_site.hostResolverFlags({QStringLiteral("nosuchhost.kelvore.example")});
    QVERIFY(!flags.isEmpty());
    // The engine reads this variable when it starts up, so it has to be set before the pane
    // creates the first page.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    Translations::installChinese(*QCoreApplication::instance());
    // Replaces the desktop for these schemes throughout the process, before any page can ask for
    // one.
    for (const QString &scheme : RecordedSchemes)
        QDesktopServices::setUrlHandler(scheme, &m_desktop, "open");

    m_pane = std::make_unique<BrowserPane>(m_opener, nullptr);
    m_pane->resize(800, 600);
    m_pane->show();
    // The tests send mouse clicks to the view, so the window has to be on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

void TestWebPolicy::cleanupTestCase()
{
    // The handlers point to m_desktop and are global, so they are removed before this object goes.
    for (const QString &scheme : RecordedSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Destroys the pane while the application and the opener still exist.
    m_pane.reset();
}

void TestWebPolicy::init()
{
    // Without this, an address recorded for one row would count against the next.
    m_desktop.opened.clear();
}

void TestWebPolicy::clickElement(const QString &selector)
{
    // The member function hides the helper of the same name, hence the full qualification. A
    // failure returns from this function only: the test is marked as failed, but its caller goes
    // on.
    QVERIFY2(enginetest::clickElement(m_pane->view(), selector), qPrintable(selector));
}

void TestWebPolicy::newWindows_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("expected"); // empty: nothing may reach the desktop

    QTest::newRow("target=_blank link") << "#external-link" << SentinelUrl;
    QTest::newRow("window.open on a click") << "#open-button" << "http://www.example.com/kelvore/clicked.htm";
    QTest::newRow("target=_blank link to a local file") << "#file-link" << QString();
}

// Clicks one element of the pop-ups page and compares everything that reached the desktop with the
// single address expected.
void TestWebPolicy::newWindows()
{
    QFETCH(QString, selector);
    QFETCH(QString, expected);

    QVERIFY(load(page(), QUrl(PopupsUrl)));
    // The page opens a pop-up by script once loaded; wait until it has tried.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(page(), "document.getElementById('onload-popup').textContent")
                                     .toString() != QStringLiteral("尚未尝试"),
                             20000);

    clickElement(selector);
    // That nothing happens cannot be waited for. So a second click asks for an address that must
    // arrive, and anything let through by the first click would stand before it in the list.
    if (expected.isEmpty()) {
        // Whatever the click asked for came before the sentinel's request.
        clickElement(QStringLiteral("#external-link"));
        expected = SentinelUrl;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.opened.isEmpty(), 20000);
    QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(expected)});
    // The pop-up nobody asked for reached nobody (the list holds one address only), and the
    // pane stayed where it was.
    QCOMPARE(page()->url(), QUrl(PopupsUrl));
}

// Each row gives an element with the id "go", which the test page places at a fixed spot and
// clicks.
void TestWebPolicy::otherSchemesStayInside_data()
{
    QTest::addColumn<QString>("element");

    QTest::newRow("mailto link") << "<a id='go' href='mailto:someone@kelvore.example'>mail</a>";
    QTest::newRow("custom protocol link") << "<a id='go' href='kvtest:run'>custom</a>";
    QTest::newRow("ftp link, new window") << "<a id='go' href='ftp://ftp.kelvore.example/' target='_blank'>ftp</a>";
    QTest::newRow("window.open of a local file")
        << "<button id='go' onclick=\"window.open('file:///etc/hostname')\">file</button>";
    QTest::newRow("window.open of a mailto address")
        << "<button id='go' onclick=\"window.open('mailto:someone@kelvore.example')\">mail</button>";
    QTest::newRow("window.open of a custom protocol")
        << "<button id='go' onclick=\"window.open('kvtest:run')\">custom</button>";
}

void TestWebPolicy::otherSchemesStayInside()
{
    QFETCH(QString, element);

    // The two boxes have fixed places, 20 to 70 and 120 to 170 pixels from the top, so neither
    // click can hit the other element. arg() with both texts fills %1 and %2 in one pass, so a
    // percent sign in the element would not be replaced in turn.
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><body style='margin:0'>"
        "<div style='position:absolute;left:20px;top:20px;width:200px;height:50px'>%1</div>"
        "<a id='sentinel' href='%2' target='_blank' "
        "style='position:absolute;left:20px;top:120px;width:200px;height:50px;display:block'>sentinel</a>"
        "<style>#go{display:block;width:200px;height:50px}</style></body></html>")
                             .arg(element, SentinelUrl);
    // The HTML is set directly, but this base address makes it count as a page of the web host
    // rather than a local one.
    const QUrl base(QStringLiteral("http://www.kelvore.example/test/schemes.htm"));
    QVERIFY(setHtml(page(), html, base));

    // The order matters: the element under test first, then the sentinel, whose arrival ends the
    // wait.
    clickElement(QStringLiteral("#go"));
    clickElement(QStringLiteral("#sentinel"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.opened.isEmpty(), 20000);
    QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(SentinelUrl)});
}

void TestWebPolicy::permissionsAreDenied_data()
{
    QTest::addColumn<QString>("request"); // a script that leaves its answer in window.answer
    QTest::addColumn<QString>("denied");

    // Only the error code for a refusal gives "denied". A timeout, code 3, would leave "error 3"
    // and fail the row.
    QTest::newRow("location") << "navigator.geolocation.getCurrentPosition("
                                 "function(){window.answer='granted';},"
                                 "function(e){window.answer=e.code===e.PERMISSION_DENIED?'denied':'error '+e.code;});"
                              << "denied";
    // The promise yields the engine's own word, so a question merely dismissed would give
    // "default" and not pass.
    QTest::newRow("notifications") << "Notification.requestPermission().then(function(p){window.answer=p;});"
                                   << "denied";
}

void TestWebPolicy::permissionsAreDenied()
{
    QFETCH(QString, request);
    QFETCH(QString, denied);

    // A secure origin, or the engine would refuse these features before asking the page.
    const QUrl origin(QStringLiteral("http://127.0.0.1:%1/").arg(m_site.port()));
    QVERIFY(setHtml(page(), QStringLiteral("<!DOCTYPE html><p>permissions</p>"), origin));
    // Attached before the script runs, so that the request cannot slip by unseen.
    QSignalSpy asked(page(), &QWebEnginePage::featurePermissionRequested);

    // The answer comes later through a callback. Setting null first gives the wait below something
    // to tell apart from an answer, and clears what an earlier script may have left.
    evaluate(page(), QStringLiteral("window.answer=null;") + request);
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(page(), "window.answer").isNull(), 20000);
    QCOMPARE(evaluate(page(), "window.answer").toString(), denied);
    QVERIFY(!asked.isEmpty()); // the answer came from the pane, not from the engine
}

// Runs a TLS server with a self-signed certificate and checks three things: the load fails, the
// failure is the certificate's, and no byte of a request arrived.
void TestWebPolicy::certificateErrorsAreRefused()
{
    QFile certFile(QStringLiteral(KV_BROWSER_TEST_DIR "/selfsigned-cert.pem"));
    QFile keyFile(QStringLiteral(KV_BROWSER_TEST_DIR "/selfsigned-key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));

    QSslServer server;
    server.setSslConfiguration(tls);
    QByteArray received;
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QSslSocket *socket = static_cast<QSslSocket *>(server.nextPendingConnection())) {
            connect(socket, &QSslSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                // The reply holds the words searched for at the end, so a page that got through
                // would be noticed.
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>secret page</p>");
                socket->disconnectFromHost();
            });
        }
    });
    // No port is given, so the system picks a free one, which the address below reads back.
    QVERIFY(server.listen(QHostAddress::LocalHost));

    QSignalSpy certificateErrors(page(), &QWebEnginePage::certificateError);
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/secret.htm").arg(server.serverPort()));
    QVERIFY(!load(page(), url));
    // Without this the test would also pass if the load failed for some other reason, such as no
    // connection at all.
    QCOMPARE(certificateErrors.size(), 1);
    QVERIFY(received.isEmpty()); // no request went over the untrusted connection
    QVERIFY(!evaluate(page(), "document.body ? document.body.innerText : ''").toString().contains("secret page"));
}

void TestWebPolicy::remotePagesCannotReadLocalFiles()
{
    QTemporaryDir dir;
    QFile local(dir.filePath(QStringLiteral("private.txt")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("local secret");
    // Closing writes the text out, so the file really has content to give away when the page asks
    // for it.
    local.close();
    const QString fileUrl = QUrl::fromLocalFile(local.fileName()).toString();

    QVERIFY(setHtml(page(), QStringLiteral("<!DOCTYPE html><p>remote</p>"),
                    QUrl(QStringLiteral("http://www.kelvore.example/softinfo/remote.htm"))));
    // On success the file's text becomes the answer. The second function of the last then() also
    // catches a failure of the fetch before it, so both outcomes set window.answer and the wait
    // ends.
    evaluate(page(), QStringLiteral("window.answer=null;fetch('%1').then(function(r){return r.text();})"
                                    ".then(function(t){window.answer=t;},function(){window.answer='refused';});")
                         .arg(fileUrl));
    QTRY_VERIFY_WITH_TIMEOUT(!evaluate(page(), "window.answer").isNull(), 20000);
    QCOMPARE(evaluate(page(), "window.answer").toString(), QStringLiteral("refused"));

    // Nor can it send the pane to the file.
    evaluate(page(), QStringLiteral("location.href='%1';").arg(fileUrl));
    // Loading an ordinary page after the attempt gives a history to look through, in which a visit
    // to the file would have left an entry.
    QVERIFY(load(page(), QUrl(PopupsUrl)));
    // An empty history would let the loop below pass without checking anything.
    QVERIFY(!page()->history()->items().isEmpty());
    for (const QWebEngineHistoryItem &item : page()->history()->items())
        QVERIFY2(!item.url().isLocalFile(), qPrintable(item.url().toString()));
}

void TestWebPolicy::engineErrorPageIsChinese()
{
    // The host is the one passed to hostResolverFlags() as not existing, so the load has to fail.
    QVERIFY(!load(page(), QUrl(QStringLiteral("http://nosuchhost.kelvore.example/"))));
    QString text;
    // The error page can appear after the load has been reported as failed, so its text is polled
    // for. The assignment inside the condition keeps the last text for the checks that follow.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(text = evaluate(page(), "document.body ? document.body.innerText : ''").toString()).isEmpty(), 20000);
    QVERIFY2(text.contains(QStringLiteral("无法访问")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("can’t be reached")), qPrintable(text));

    // Checks on an ordinary page that the language told to web sites is Chinese too, not only the
    // engine's own texts.
    QVERIFY(load(page(), QUrl(PopupsUrl)));
    QCOMPARE(evaluate(page(), "navigator.language").toString(), QStringLiteral("zh-CN"));
}

void TestWebPolicy::contextMenuIsChinese()
{
    QVERIFY(load(page(), QUrl(PopupsUrl)));
    // Finds the menu among the top-level widgets, since the test holds no pointer to it. The cast
    // on the last line gives both returns the same type, which a lambda without a declared return
    // type needs.
    const auto shownMenu = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                return m;
        }
        return static_cast<QMenu *>(nullptr);
    };
    QVERIFY(enginetest::clickElement(m_pane->view(), QStringLiteral("#status"), Qt::RightButton));
    QMenu *menu = nullptr;
    // The menu opens some time after the click, so the search is repeated until it finds one.
    QTRY_VERIFY_WITH_TIMEOUT((menu = shownMenu()) != nullptr, 20000);
    QStringList texts;
    // The texts are copied before the menu is closed, so the checks no longer need it. Removing
    // the shortcut mark turns "&后退" into "后退", which the exact match requires.
    for (const QAction *action : menu->actions())
        texts.append(action->text().remove(QLatin1Char('&')));
    menu->close();
    for (const QString &expected : {QStringLiteral("后退"), QStringLiteral("前进"), QStringLiteral("重新加载")})
        QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1Char('|'))));
}

// Written out instead of using QTEST_MAIN so that the application name is set before the test
// object exists. The test is declared after the application and so destroyed before it, as its
// widgets need.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    TestWebPolicy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpolicy.moc"
