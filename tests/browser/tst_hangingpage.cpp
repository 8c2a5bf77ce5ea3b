// SPDX-License-Identifier: GPL-3.0-or-later
// A page whose script never ends cannot hold the pane: with the real engine against the demo
// site, each navigation the user asks for ends the hung render process and shows its page in
// a fresh one, without counting a crash; a page that is only slow over the network, or that
// waits for the user's answer to the leave-page question, is left alone. Prints how long each
// navigation took from the request to the page.
#include "demosite.h"
#include "enginetest.h"
#include "browser/browserpane.h"
#include "browser/hangwatch.h"
#include "browser/scriptdialog.h"
#include "browser/webpage.h"
#include "platform/desktopopener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <memory>

using namespace kv;

namespace {

const QString ProductUrl = QStringLiteral("http://www.kelvore.example/softinfo/kvvelmoria.htm");
const QString SkinIndexUrl = QStringLiteral("http://www.kelvore.example/softad/softad_velmoria_index.htm");
const QString ForumUrl = QStringLiteral("http://bbs.kelvore.example/");
const QString EndlessUrl = QStringLiteral("http://www.kelvore.example/test/endless.htm");
const QString LeaveUrl = QStringLiteral("http://www.kelvore.example/test/leave.htm");
const QString EndlessTitle = QStringLiteral("无尽脚本测试 - Kelvore 皮肤社区");

// A third of the program's time before a page's process counts as hung: still far more than a
// process that answers takes on a busy machine. tst_hangwatch keeps the real numbers.
BrowserLimits shortLimits()
{
    BrowserLimits limits;
    limits.hangWatch.answerWithinMs = 1000;
    limits.hangWatch.probeEveryMs = 200;
    return limits;
}
const BrowserLimits Limits = shortLimits();

// Whether a process is there and not merely waiting to be reaped.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

// Whether the page's process answers a script within the time. The answer may come after
// this has returned (or never), so it lands in memory of its own.
bool answers(QWebEnginePage *page, int withinMs)
{
    auto answered = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                        [answered](const QVariant &value) { *answered = value.isValid(); });
    return QTest::qWaitFor([answered] { return *answered; }, withinMs);
}

// What the page reports of its loads, from when this is made.
class LoadLog
{
public:
    explicit LoadLog(QWebEnginePage *page)
        : m_connection(QObject::connect(page, &QWebEnginePage::loadingChanged, [this](const QWebEngineLoadingInfo &info) {
            m_loads.append({info.url(), info.status()});
            if (m_waiting)
                m_waiting->quit();
        }))
    {
    }
    ~LoadLog() { QObject::disconnect(m_connection); }
    LoadLog(const LoadLog &) = delete;
    LoadLog &operator=(const LoadLog &) = delete;

    // Waits until the page at the address has loaded; false when it has not in time. In an
    // event loop of its own, so that the engine's tasks run as promptly as in the program
    // (QTest's waits sleep between rounds of events, and a load takes seconds longer).
    bool waitLoaded(const QString &address, int timeoutMs = 30000)
    {
        const auto loaded = [&] { return m_loads.contains({QUrl(address), QWebEngineLoadingInfo::LoadSucceededStatus}); };
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        m_waiting = &loop;
        while (!loaded() && clock.elapsed() < timeoutMs)
            loop.exec();
        m_waiting = nullptr;
        return loaded();
    }
    void clear() { m_loads.clear(); }

private:
    QList<std::pair<QUrl, QWebEngineLoadingInfo::LoadStatus>> m_loads;
    QEventLoop *m_waiting = nullptr;
    QMetaObject::Connection m_connection;
};

} // namespace

class TestHangingPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void askedNavigationEndsHungProcess_data();
    void askedNavigationEndsHungProcess();
    void reloadRunsHungPageAfresh();
    void crashAfterwardsIsFirstCrash();
    void slowPageIsNotEnded();
    void leaveQuestionIsNoHang();

private:
    QWebEnginePage *page() const { return m_pane->page(); }
    // Shows the page whose script never ends, and makes sure it has hung; its process id.
    qint64 showHungPage();

    DemoSite m_site;
    DesktopOpener m_desktop;
    std::unique_ptr<BrowserPane> m_pane;
};

void TestHangingPage::initTestCase()
{
    QVERIFY(m_site.start());
    m_site.exportHostRules();
    m_pane = std::make_unique<BrowserPane>(m_desktop, nullptr, nullptr, Limits);
    m_pane->resize(800, 600);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

void TestHangingPage::cleanupTestCase()
{
    m_pane.reset();
}

void TestHangingPage::init()
{
    QVERIFY(m_site.reset());
    LoadLog loadings(page());
    m_pane->navigate(ProductUrl);
    QVERIFY(loadings.waitLoaded(ProductUrl));
}

qint64 TestHangingPage::showHungPage()
{
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    m_pane->navigate(EndlessUrl);
    // The title comes before the script that never ends.
    if (!QTest::qWaitFor([this] { return page()->title() == EndlessTitle; }, 30000))
        return -1;
    // Going there was asked for too; the page hangs only once it is shown.
    if (answers(page(), 1000) || !terminated.isEmpty())
        return -1;
    return page()->renderProcessPid();
}

void TestHangingPage::askedNavigationEndsHungProcess_data()
{
    QTest::addColumn<QString>("address"); // empty: back, as Alt+Left does
    QTest::addColumn<QString>("shown");

    QTest::newRow("更多皮肤: the skin index") << SkinIndexUrl << SkinIndexUrl;
    QTest::newRow("进入论坛: the forum, on its own host") << ForumUrl << ForumUrl;
    // The one page whose failure would bring the local error page.
    QTest::newRow("Kelvore主页: the product page") << ProductUrl << ProductUrl;
    QTest::newRow("back to the page before") << QString() << ProductUrl;
}

void TestHangingPage::askedNavigationEndsHungProcess()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);

    const qint64 hung = showHungPage();
    QVERIFY(hung > 0);
    QSignalSpy failed(m_pane.get(), &BrowserPane::navigationFailed);
    QSignalSpy keepsCrashing(m_pane.get(), &BrowserPane::pageKeepsCrashing);
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    LoadLog loadings(page());

    QElapsedTimer clock;
    clock.start();
    if (address.isEmpty())
        m_pane->back();
    else
        m_pane->navigate(address);
    QVERIFY(loadings.waitLoaded(shown));
    qInfo("%s: %lld ms from the request to the page", QTest::currentDataTag(), static_cast<long long>(clock.elapsed()));

    QCOMPARE(page()->url(), QUrl(shown));
    QTRY_VERIFY_WITH_TIMEOUT(!running(hung), 10000);
    QVERIFY(page()->renderProcessPid() > 0);
    QVERIFY(page()->renderProcessPid() != hung);
    QVERIFY(answers(page(), 10000));
    QCOMPARE(terminated.size(), 1);
    QCOMPARE(terminated.at(0).at(0).value<QWebEnginePage::RenderProcessTerminationStatus>(),
             QWebEnginePage::KilledTerminationStatus);
    // Neither a failed navigation nor a crash: the navigation asked for is what loaded.
    QCOMPARE(failed.size(), 0);
    QCOMPARE(keepsCrashing.size(), 0);
}

void TestHangingPage::reloadRunsHungPageAfresh()
{
    const qint64 hung = showHungPage();
    QVERIFY(hung > 0);
    QSignalSpy failed(m_pane.get(), &BrowserPane::navigationFailed);
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    const auto requests = [this] { return m_site.countRequests(QStringLiteral("www.kelvore.example"), QStringLiteral("/test/endless.htm")); };

    const int requestsBefore = requests();

    QElapsedTimer clock;
    clock.start();
    m_pane->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!terminated.isEmpty(), 30000);
    // The page is fetched again and shown by a process of its own, where it hangs again: it
    // is that page.
    QTRY_VERIFY_WITH_TIMEOUT(requests() > requestsBefore, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(page()->renderProcessPid() > 0 && page()->renderProcessPid() != hung, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!answers(page(), 1000), 30000);
    qInfo("F5: %lld ms from the request to the page", static_cast<long long>(clock.elapsed()));
    QCOMPARE(page()->url(), QUrl(EndlessUrl));
    QCOMPARE(page()->title(), EndlessTitle);
    QVERIFY(!running(hung));
    QCOMPARE(terminated.size(), 1);
    QCOMPARE(failed.size(), 0);
}

void TestHangingPage::crashAfterwardsIsFirstCrash()
{
    QVERIFY(showHungPage() > 0);
    LoadLog loadings(page());
    m_pane->navigate(ProductUrl);
    QVERIFY(loadings.waitLoaded(ProductUrl));
    QSignalSpy keepsCrashing(m_pane.get(), &BrowserPane::pageKeepsCrashing);
    const int requests = m_site.countRequests(QStringLiteral("www.kelvore.example"), QStringLiteral("/softinfo/kvvelmoria.htm"));

    // The page now crashes: a first crash, whatever was ended before it. It is loaded again.
    loadings.clear();
    QVERIFY(::kill(static_cast<pid_t>(page()->renderProcessPid()), SIGKILL) == 0);
    QVERIFY(loadings.waitLoaded(ProductUrl));
    QCOMPARE(m_site.countRequests(QStringLiteral("www.kelvore.example"), QStringLiteral("/softinfo/kvvelmoria.htm")),
             requests + 1);
    QCOMPARE(keepsCrashing.size(), 0);
}

void TestHangingPage::slowPageIsNotEnded()
{
    // Slower than the page's process may take to answer: only an answer counts, not the network.
    const qint64 delayMs = Limits.hangWatch.answerWithinMs + 2000;
    QVERIFY(m_site.fail(QStringLiteral("/softad/softad_velmoria_index.htm"),
                        QStringLiteral("slow:%1").arg(double(delayMs) / 1000)));
    const qint64 pid = page()->renderProcessPid();
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);
    LoadLog loadings(page());

    QElapsedTimer clock;
    clock.start();
    m_pane->navigate(SkinIndexUrl);
    QVERIFY(loadings.waitLoaded(SkinIndexUrl, 60000));
    qInfo("slow skin index: %lld ms from the request to the page", static_cast<long long>(clock.elapsed()));
    QVERIFY(clock.elapsed() >= delayMs);
    QCOMPARE(terminated.size(), 0);
    QVERIFY(running(pid));
    QCOMPARE(m_site.countRequests(QStringLiteral("www.kelvore.example"), QStringLiteral("/softad/softad_velmoria_index.htm")), 1);
}

namespace {

// The page's dialog that is shown, if any.
ScriptDialog *shownScriptDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ScriptDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

void TestHangingPage::leaveQuestionIsNoHang()
{
    LoadLog loadings(page());
    m_pane->navigate(LeaveUrl);
    QVERIFY(loadings.waitLoaded(LeaveUrl));
    // The engine asks before leaving only a page the user has touched.
    auto *view = qobject_cast<QWebEngineView *>(m_pane->focusProxy());
    QVERIFY(view);
    QVERIFY(enginetest::clickElement(view, QStringLiteral("#draft")));
    QVERIFY(answers(page(), 10000));
    const qint64 pid = page()->renderProcessPid();
    QSignalSpy terminated(page(), &QWebEnginePage::renderProcessTerminated);

    // The question is asked from inside the engine and waited for there: it is answered from
    // the event loop, long past the time after which a process that does not answer would be
    // ended. The page's process waits for the user's answer: that is no hang.
    const qint64 answerAfterMs = Limits.hangWatch.answerWithinMs + Limits.hangWatch.probeEveryMs + 1500;
    QElapsedTimer shownFor;
    bool stayed = false;
    bool shownUntilAnswered = false;
    QTimer answerer;
    answerer.setInterval(50);
    connect(&answerer, &QTimer::timeout, this, [&] {
        ScriptDialog *dialog = shownScriptDialog();
        if (!shownFor.isValid()) {
            if (dialog)
                shownFor.start();
            return;
        }
        if (shownFor.elapsed() < answerAfterMs)
            return;
        shownUntilAnswered = dialog != nullptr;
        if (dialog)
            QTest::keyClick(dialog, Qt::Key_Escape); // 留下
        stayed = true;
        answerer.stop();
    });
    answerer.start();
    m_pane->navigate(SkinIndexUrl);
    QTRY_VERIFY_WITH_TIMEOUT(stayed, 60000);
    QVERIFY(shownUntilAnswered);
    QTRY_VERIFY_WITH_TIMEOUT(!shownScriptDialog(), 10000);
    QVERIFY(answers(page(), 10000));
    QCOMPARE(terminated.size(), 0);
    QCOMPARE(page()->renderProcessPid(), pid);
    QCOMPARE(page()->url(), QUrl(LeaveUrl));

    // Asked again and let go, the page is left.
    loadings.clear();
    QTimer leaver;
    leaver.setInterval(50);
    connect(&leaver, &QTimer::timeout, this, [&] {
        if (ScriptDialog *dialog = shownScriptDialog()) {
            QTest::keyClick(dialog, Qt::Key_Return); // 离开
            leaver.stop();
        }
    });
    leaver.start();
    m_pane->navigate(SkinIndexUrl);
    QVERIFY(loadings.waitLoaded(SkinIndexUrl));
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvvelmoria"));
    TestHangingPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hangingpage.moc"
