// SPDX-License-Identifier: GPL-3.0-or-later
// Finding text on a page with the real window and the real engine against the demo site:
// Ctrl+F opens the bar, Enter steps through the matches (Shift+Enter back), Esc closes it.
#include "communityaddresses.h"
#include "demosite.h"
#include "fakeports.h"
#include "browser/browserpane.h"
#include "browser/findbar.h"
#include "browser/webpage.h"
#include "browser/webpanefactory.h"
#include "gui/browserpanehost.h"
#include "gui/mainwindow.h"
#include "gui/pictureloader.h"
#include "platform/desktopopener.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

using namespace kv;
using namespace kv::fakes;

// Runs one whole find session in a single test: load the product page, open the bar by key, step
// through the matches, close it. Each stage starts from the state the last one left, and the
// active match carries over from step to step, so the order matters. Keys go to the window or to
// the bar's field, and results come back through the page's findTextFinished signal.
class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    void findsStepsAndCloses();
};

void TestFindBar::findsStepsAndCloses()
{
    DemoSite site;
    QVERIFY(site.start());
    site.exportHostRules();
    Journal journal;
    Failures failures;
    FakeApplication app(journal, failures);
    FakeAutomation automation(journal, failures);
    DesktopOpener desktop;
    PictureLoader pictures;
    AnsiCodePage codePage("UTF-8");
    MainWindow window(ProgramPorts{app, automation, desktop, pictures, codePage});
    window.showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.browserPane()->createPane(&createWebPane));
    auto *pane = static_cast<BrowserPane *>(window.browserPane()->pane());
    // Set up before navigating, so the end of the load cannot be missed.
    QSignalSpy loaded(pane->page(), &QWebEnginePage::loadFinished);
    pane->navigate(Community::HomePageUrl);
    QVERIFY(loaded.wait(30000));

    // The engine's widgets take the focus as they come; the window is the user's again.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = pane->findBar();
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QTRY_VERIFY(bar->field()->hasFocus());

    QSignalSpy found(pane->page(), &QWebEnginePage::findTextFinished);
    // Clearing first means the last entry belongs to this key press. On a timeout it returns a
    // default result with no matches, so the checks fail instead of reading an empty list.
    const auto step = [&](Qt::KeyboardModifiers modifiers) {
        found.clear();
        QTest::keyClick(bar->field(), Qt::Key_Return, modifiers);
        return found.wait(10000) ? found.constLast().at(0).value<QWebEngineFindTextResult>() : QWebEngineFindTextResult();
    };
    QTest::keyClicks(bar->field(), QStringLiteral("kvvelmoria"));
    const QWebEngineFindTextResult first = step(Qt::NoModifier);
    // With a single match the second Enter could not reach match 2.
    QVERIFY2(first.numberOfMatches() >= 2, "the product page names the panel more than once");
    QCOMPARE(first.activeMatch(), 1);
    QCOMPARE(step(Qt::NoModifier).activeMatch(), 2);
    QCOMPARE(step(Qt::ShiftModifier).activeMatch(), 1);

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QTRY_VERIFY(!bar->isVisible());
    // Focus on the view, its proxy or the pane itself counts as returned to the page.
    QTRY_VERIFY(pane->view()->hasFocus() || pane->view()->focusProxy()->hasFocus() || pane->hasFocus());
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
