// SPDX-License-Identifier: GPL-3.0-or-later
// The browser pane's place in the window, before, while and after the pane is made, and when it
// cannot be: the notice, addresses refused or kept for later, browser keys, size and focus.
// The pane is a small recording one that stands for the browser module; the window is real.
#include "communityaddresses.h"
#include "core/platformerror.h"
#include "fakeports.h"
#include "gui/browserpanehost.h"
#include "gui/mainwindow.h"
#include "windowports.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kv;
using namespace kv::fakes;

namespace {

// Stands for the module's pane: records every call it gets, and refuses an address on demand.
class RecordingPane : public QWidget, public WebPane
{
public:
    RecordingPane(QWidget *parent, const WebPaneContext &context)
        : QWidget(parent)
        , context(context)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

    QWidget *widget() override { return this; }
    void navigate(const QString &address) override
    {
        calls << QStringLiteral("navigate ") + address;
        if (address == refused)
            throw PlatformError("refused");
    }
    void reload() override { calls << QStringLiteral("reload"); }
    void back() override { calls << QStringLiteral("back"); }
    void forward() override { calls << QStringLiteral("forward"); }
    void zoomIn() override { calls << QStringLiteral("zoomIn"); }
    void zoomOut() override { calls << QStringLiteral("zoomOut"); }
    void resetZoom() override { calls << QStringLiteral("resetZoom"); }
    void openFindBar() override { calls << QStringLiteral("openFindBar"); }
    void offerFile(const QString &path) override { calls << QStringLiteral("offerFile ") + path; }

    WebPaneContext context;
    QStringList calls;
    QString refused;
};

// A factory that counts its calls and makes a recording pane, or fails.
struct Factory
{
    bool fails = false;
    int calls = 0;
    RecordingPane *made = nullptr;

    WebPaneFactory function()
    {
        return [this](QWidget *parent, const WebPaneContext &context) -> WebPane * {
            ++calls;
            if (fails)
                return nullptr;
            made = new RecordingPane(parent, context);
            return made;
        };
    }
};

struct Host
{
    Journal journal;
    Failures failures;
    FakeDesktopOpener desktop{journal, failures};
    QWidget window;
    BrowserPaneHost *host = new BrowserPaneHost(desktop, nullptr, &window);

    Host()
    {
        window.resize(890, 550);
        host->setGeometry(114, 2, 776, 547);
    }
};

using HostKey = void (BrowserPaneHost::*)();

} // namespace

Q_DECLARE_METATYPE(HostKey)

class TestBrowserPaneHost : public QObject
{
    Q_OBJECT
private slots:
    void failedPaneShowsNotice_data();
    void failedPaneShowsNotice();
    void invalidAddressIsRefused_data();
    void invalidAddressIsRefused();
    void latestNavigationReachesPane_data();
    void latestNavigationReachesPane();
    void refusedPendingNavigationKeepsPane();
    void keys_data();
    void keys();
    void paneFillsHost();
    void focusGoesToPane_data();
    void focusGoesToPane();
    void contextReportsThroughHost();
    void windowMakesPaneAfterFirstPaint();
};

void TestBrowserPaneHost::failedPaneShowsNotice_data()
{
    QTest::addColumn<bool>("noFactory");
    QTest::newRow("factory returns null") << false;
    QTest::newRow("no factory at all") << true;
}

void TestBrowserPaneHost::failedPaneShowsNotice()
{
    QFETCH(bool, noFactory);
    Host fx;
    fx.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QVERIFY(!fx.host->findChild<QLabel *>()); // nothing said before the pane is tried
    Factory failing{true};
    QVERIFY(!fx.host->createPane(noFactory ? WebPaneFactory() : failing.function()));
    QCOMPARE(failing.calls, noFactory ? 0 : 1);
    QVERIFY(!fx.host->pane());

    auto *notice = fx.host->findChild<QLabel *>(QStringLiteral("browserMissing"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("网页浏览组件无法加载，网页不能显示。请重新安装 kvvelmoria。"));
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->geometry(), fx.host->rect());
    fx.host->resize(500, 300);
    QCOMPARE(notice->geometry(), QRect(0, 0, 500, 300));

    // Never tried again, not even with a factory that would work.
    Factory working;
    QVERIFY(!fx.host->createPane(working.function()));
    QVERIFY(!fx.host->createPane(failing.function()));
    QCOMPARE(working.calls, 0);
    QCOMPARE(failing.calls, noFactory ? 0 : 1);
    QCOMPARE(fx.host->findChildren<QLabel *>().size(), 1);
    // The window's calls still find the place: nothing throws for a valid address or a key.
    fx.host->navigate(QStringLiteral("http://www.kelvore.example/"));
    fx.host->reload();
    fx.host->openFindBar();
}

void TestBrowserPaneHost::invalidAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("unclosed IPv6 host") << QStringLiteral("http://[::1");
    QTest::newRow("space in host") << QStringLiteral("http://exa mple.com/");
    QTest::newRow("port out of range") << QStringLiteral("http://example.com:99999/");
    QTest::newRow("bad percent in host") << QStringLiteral("http://a%/");
}

void TestBrowserPaneHost::invalidAddressIsRefused()
{
    QFETCH(QString, address);
    const QString earlier = QStringLiteral("http://www.kelvore.example/softinfo/kvvelmoria.htm");
    Host fx;
    fx.host->navigate(earlier);
    // Refused before the pane exists, as the pane itself would; the earlier one is kept.
    QVERIFY_THROWS_EXCEPTION(PlatformError, fx.host->navigate(address));
    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    QCOMPARE(factory.made->calls, QStringList{QStringLiteral("navigate ") + earlier});

    QVERIFY_THROWS_EXCEPTION(PlatformError, fx.host->navigate(address));
    QCOMPARE(factory.made->calls.size(), 1);
}

void TestBrowserPaneHost::latestNavigationReachesPane_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("handed");
    const QString site = QStringLiteral("http://www.kelvore.example/");
    const QString forum = QStringLiteral("http://bbs.kelvore.example/");
    const QString saved = QStringLiteral("/opt/kv velmoria/#1 100%.mht");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("one") << QStringList{site} << QStringList{QStringLiteral("navigate ") + site};
    QTest::newRow("the latest of three") << QStringList{site, forum, site + QStringLiteral("softad/")}
                                         << QStringList{QStringLiteral("navigate ") + site + QStringLiteral("softad/")};
    // The text itself is handed on, not an address made of it.
    QTest::newRow("a local file, as written") << QStringList{forum, saved} << QStringList{QStringLiteral("navigate ") + saved};
}

void TestBrowserPaneHost::latestNavigationReachesPane()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, handed);
    Host fx;
    for (const QString &address : before)
        fx.host->navigate(address);
    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    QCOMPARE(factory.made->calls, handed);
    QCOMPARE(fx.host->pane(), factory.made);

    // From now on straight through, and nothing pending is sent again.
    const QString later = QStringLiteral("http://bbs.kelvore.example/later");
    fx.host->navigate(later);
    QVERIFY(fx.host->createPane(factory.function()));
    QCOMPARE(factory.calls, 1);
    QCOMPARE(factory.made->calls, handed + QStringList{QStringLiteral("navigate ") + later});
}

void TestBrowserPaneHost::refusedPendingNavigationKeepsPane()
{
    // The pane refuses the address kept for it: the pane is made all the same, and used.
    const QString address = QStringLiteral("http://www.kelvore.example/");
    Host fx;
    fx.host->navigate(address);
    Factory factory;
    const WebPaneFactory refusing = [&](QWidget *parent, const WebPaneContext &context) -> WebPane * {
        WebPane *pane = factory.function()(parent, context);
        factory.made->refused = address;
        return pane;
    };
    QTest::ignoreMessage(QtWarningMsg, "kvvelmoria: the page asked for at start could not be shown: refused");
    QVERIFY(fx.host->createPane(refusing));
    QCOMPARE(factory.made->calls, QStringList{QStringLiteral("navigate ") + address});
    fx.host->reload();
    QCOMPARE(factory.made->calls.last(), QStringLiteral("reload"));
}

void TestBrowserPaneHost::keys_data()
{
    QTest::addColumn<HostKey>("key");
    QTest::addColumn<QString>("call");
    QTest::newRow("reload") << HostKey(&BrowserPaneHost::reload) << QStringLiteral("reload");
    QTest::newRow("back") << HostKey(&BrowserPaneHost::back) << QStringLiteral("back");
    QTest::newRow("forward") << HostKey(&BrowserPaneHost::forward) << QStringLiteral("forward");
    QTest::newRow("zoom in") << HostKey(&BrowserPaneHost::zoomIn) << QStringLiteral("zoomIn");
    QTest::newRow("zoom out") << HostKey(&BrowserPaneHost::zoomOut) << QStringLiteral("zoomOut");
    QTest::newRow("reset zoom") << HostKey(&BrowserPaneHost::resetZoom) << QStringLiteral("resetZoom");
    QTest::newRow("find bar") << HostKey(&BrowserPaneHost::openFindBar) << QStringLiteral("openFindBar");
}

void TestBrowserPaneHost::keys()
{
    QFETCH(HostKey, key);
    QFETCH(QString, call);
    Host fx;
    // Before the pane: like a browser without a page, and nothing is kept for later.
    (fx.host->*key)();
    (fx.host->*key)();
    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    QCOMPARE(factory.made->calls, QStringList());
    (fx.host->*key)();
    QCOMPARE(factory.made->calls, QStringList{call});
}

void TestBrowserPaneHost::paneFillsHost()
{
    Host fx;
    fx.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    QWidget *pane = factory.made;
    QCOMPARE(pane->parentWidget(), fx.host);
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->geometry(), QRect(0, 0, 776, 547));
    for (const QSize size : {QSize(910, 697), QSize(486, 397), QSize(0, 0), QSize(776, 547)}) {
        fx.host->resize(size);
        QCOMPARE(pane->geometry(), QRect(QPoint(0, 0), size));
    }
    // Through the window's own port too.
    fx.host->setWidth(600.4f);
    fx.host->setHeight(300.6f);
    QCOMPARE(pane->geometry(), QRect(0, 0, 600, 301));
    QVERIFY(!fx.host->findChild<QLabel *>());
}

void TestBrowserPaneHost::focusGoesToPane_data()
{
    QTest::addColumn<bool>("hostFocused");
    QTest::newRow("the place had the focus") << true;
    QTest::newRow("another field had the focus") << false;
}

void TestBrowserPaneHost::focusGoesToPane()
{
    QFETCH(bool, hostFocused);
    Host fx;
    auto *field = new QLineEdit(&fx.window);
    field->setGeometry(0, 0, 100, 20);
    fx.window.show();
    fx.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fx.window));
    if (hostFocused)
        fx.host->setFocus();
    else
        field->setFocus();
    QTRY_VERIFY(hostFocused ? fx.host->hasFocus() : field->hasFocus());

    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    // The pane takes the place's focus at once, and never the focus of anything else.
    QCOMPARE(QApplication::focusWidget(), hostFocused ? static_cast<QWidget *>(factory.made) : field);
    // Focusing the place from now on focuses the pane.
    field->setFocus();
    fx.host->setFocus();
    QCOMPARE(QApplication::focusWidget(), factory.made);
}

void TestBrowserPaneHost::contextReportsThroughHost()
{
    Host fx;
    Factory factory;
    QVERIFY(fx.host->createPane(factory.function()));
    const WebPaneContext &context = factory.made->context;
    QCOMPARE(&context.desktop, &fx.desktop);
    QVERIFY(!context.skins);

    QSignalSpy failed(fx.host, &BrowserPaneHost::navigationFailed);
    QSignalSpy crashing(fx.host, &BrowserPaneHost::pageKeepsCrashing);
    QVERIFY(context.navigationFailed);
    QVERIFY(context.pageKeepsCrashing);
    context.navigationFailed(QStringLiteral("http://www.kelvore.example/softinfo/kvvelmoria.htm"));
    context.pageKeepsCrashing();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("http://www.kelvore.example/softinfo/kvvelmoria.htm"));
    QCOMPARE(crashing.size(), 1);

    // A copy kept past the place's end reports nothing, and does no harm.
    const WebPaneContext kept = context;
    delete fx.host;
    kept.navigationFailed(QStringLiteral("http://www.kelvore.example/"));
    kept.pageKeepsCrashing();
    QCOMPARE(failed.size(), 1);
}

void TestBrowserPaneHost::windowMakesPaneAfterFirstPaint()
{
    WindowProgramPorts program;
    MainWindow window{program.ports()};

    // Counts the window's paints, and what the factory found of them.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    Factory factory;
    int paintsBeforePane = -1;
    window.setWebPaneFactory([&](QWidget *parent, const WebPaneContext &context) {
        paintsBeforePane = counter.paints;
        return factory.function()(parent, context);
    });

    window.load(); // asks for the product page; there is no pane yet
    QCOMPARE(factory.calls, 0);
    window.showCentred();
    QTRY_COMPARE(factory.calls, 1);
    QVERIFY(paintsBeforePane >= 1);
    QCOMPARE(window.browserPane()->pane(), factory.made);
    QCOMPARE(factory.made->calls, QStringList{QStringLiteral("navigate ") + Community::HomePageUrl});

    // Later paints make no second pane.
    const int paints = counter.paints;
    window.repaint();
    QVERIFY(counter.paints > paints);
    QCoreApplication::processEvents();
    QCOMPARE(factory.calls, 1);
}

QTEST_MAIN(TestBrowserPaneHost)
#include "tst_browserpanehost.moc"
