// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as users meet it: geometry, colours, buttons, cursor, tooltips, focus,
// the resize rule driven by real window events, the notice and the default browser.
#include "communityaddresses.h"
#include "fakeports.h"
#include "gui/browserpanehost.h"
#include "gui/buttonframe.h"
#include "gui/mainwindow.h"
#include "gui/pictureloader.h"
#include "gui/translations.h"
#include "platform/desktopopener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kv::fakes;

// Records what is handed to the default browser instead of starting one.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Shared by the whole test class, so a test clears the list before the action whose addresses
    // it wants to count.
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by the name given as a string in initTestCase, so renaming
    // it compiles but stops the recording.
    void open(const QUrl &url) { urls << url; }
};

// Members are built in the order they are declared: the journal and failures before the fakes that
// take them, and the window last, once everything handed to it exists. Destruction runs the other
// way, so the window goes first. Keep this order when adding a member.
struct Fixture
{
    Journal journal;
    Failures failures;
    FakeApplication app{journal, failures};
    FakeAutomation automation{journal, failures};
    DesktopOpener desktop;
    PictureLoader pictures;
    AnsiCodePage codePage{"UTF-8"};
    MainWindow window{ProgramPorts{app, automation, desktop, pictures, codePage}};

    // With false the window is only constructed, for tests that look at its state before load() or
    // call load() themselves.
    explicit Fixture(bool loadAndShow = true)
    {
        if (loadAndShow) {
            window.load();
            window.showCentred();
        }
    }
};

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void storedCaptionBeforeLoad();
    void geometryAtCreation();
    void centredOnScreen();
    void resizes_data();
    void resizes();
    void minimiseAndRestore();
    void coloursAreExact();
    void buttons_data();
    void buttons();
    void picturesAreStretched();
    void buttonsTakeLoadedPicturesOnly();
    void handCursorHotSpot();
    void onlyTheBrowserTakesFocus();
    void windowIcon();
    void noticeForIndexZero();
    void defaultActionHandsSiteToDesktop();
    void exitButtonEndsAndIgnoresLaterEvents();

private:
    // The URL handlers keep a pointer to this object, so it is a member that lives through every
    // test rather than a local of initTestCase.
    UrlRecorder m_recorder;
};

void TestMainWindow::initTestCase()
{
    // Installed before the first window exists, because the captions, tooltips and the notice's
    // button are compared with Chinese texts below.
    Translations::installChinese(*QCoreApplication::instance());
    // From here on, http and https addresses opened through QDesktopServices end up in the
    // recorder and no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_recorder, "open");
}

void TestMainWindow::storedCaptionBeforeLoad()
{
    // The window has one caption from its construction and another after load(), so both are read
    // from the same window.
    Fixture fx(false);
    QCOMPARE(fx.window.windowTitle(), QStringLiteral("Winamp皮肤社区-Tavik搜集"));
    fx.window.load();
    QCOMPARE(fx.window.windowTitle(), QStringLiteral("欢迎来到Winamp皮肤社区-Tavik搜集"));
    QVERIFY(!fx.window.isVisible()); // loading never shows the window
    // Exactly one call: a second load step that notified again would fail here as well.
    QCOMPARE(fx.journal.count("call:Notify(kvvelmoria,Other information,Not used.)"), 1);
}

void TestMainWindow::geometryAtCreation()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QCOMPARE(fx.window.size(), QSize(890, 550));
    QCOMPARE(fx.window.buttonFrame()->geometry(), QRect(2, -2, 111, 550));
    // The pane takes what the client area leaves: 890 - 114 = 776 wide and 550 - 3 = 547 high. It
    // starts at row 2 and ends at row 548, so row 549 of the window stays uncovered.
    QCOMPARE(fx.window.browserPane()->geometry(), QRect(114, 2, 776, 547));
}

void TestMainWindow::centredOnScreen()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    const QRect avail = fx.window.screen()->availableGeometry();
    const QPoint offset = fx.window.frameGeometry().center() - avail.center();
    // Centres are whole pixels and round for even sizes, so a small error is allowed: an offset of
    // (1,1) passes, (2,1) does not.
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestMainWindow::resizes_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("pane");
    // The frame keeps its width of 111 and takes the client height. The pane gets the rest: 1024 -
    // 114 = 910 and 700 - 3 = 697. In the last row 100 - 114 would be negative, so the width of
    // 776 from creation stays while the height becomes 400 - 3 = 397.
    QTest::newRow("maximised 1024x700") << QSize(1024, 700) << QRect(2, -2, 111, 700) << QRect(114, 2, 910, 697);
    QTest::newRow("smaller 600x400") << QSize(600, 400) << QRect(2, -2, 111, 400) << QRect(114, 2, 486, 397);
    // Too narrow for the pane: its width stays, its height follows.
    QTest::newRow("100 wide") << QSize(100, 400) << QRect(2, -2, 111, 400) << QRect(114, 2, 776, 397);
}

void TestMainWindow::resizes()
{
    QFETCH(QSize, client);
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    // Size and layout follow through window events that may arrive later, which is why the checks
    // below retry instead of comparing once.
    fx.window.resize(client);
    QTRY_COMPARE(fx.window.size(), client);
    QFETCH(QRect, frame);
    QFETCH(QRect, pane);
    QTRY_COMPARE(fx.window.buttonFrame()->geometry(), frame);
    QTRY_COMPARE(fx.window.browserPane()->geometry(), pane);
}

void TestMainWindow::minimiseAndRestore()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    fx.window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(fx.window.isMinimized());
    // A minimised window counts as having no client area. The frame follows it down to height 0,
    // while the pane is left alone.
    QCOMPARE(fx.window.clientWidth(), 0.f);
    QCOMPARE(fx.window.buttonFrame()->height(), 0);
    QCOMPARE(fx.window.browserPane()->geometry(), QRect(114, 2, 776, 547)); // keeps its last size
    // Restored to another size than it had: everything fits the new client area.
    fx.window.resize(1024, 700);
    // The new size has been set, but the pane must not follow it until the window is restored.
    QCOMPARE(fx.window.browserPane()->geometry(), QRect(114, 2, 776, 547));
    fx.window.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!fx.window.isMinimized());
    QTRY_COMPARE(fx.window.buttonFrame()->geometry(), QRect(2, -2, 111, 700));
    QCOMPARE(fx.window.browserPane()->geometry(), QRect(114, 2, 910, 697));
}

void TestMainWindow::coloursAreExact()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    const QImage shot = fx.window.grab().toImage();
    const QColor lavender(0xC0, 0xC0, 0xFF);
    struct Probe { const char *what; QPoint at; };
    // Points are in window coordinates. Button 1 covers rows 8 to 76 and button 2 starts at row
    // 85, since the frame sits at y = -2, so row 81 lies between them. Row 300 falls in the place
    // of hidden button 4. The frame ends at column 112 and the pane starts at 114, which leaves
    // column 113.
    const Probe probes[] = {
        {"inside the frame between buttons 1 and 2", {50, 81}},
        {"inside the frame in the empty places", {50, 300}},
        {"gap between frame and pane", {113, 300}},
        {"window below the pane", {500, 549}},
    };
    for (const Probe &p : probes)
        QVERIFY2(shot.pixelColor(p.at) == lavender,
                 qPrintable(QStringLiteral("%1: %2").arg(p.what, shot.pixelColor(p.at).name())));
}

void TestMainWindow::buttons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("toolTip");
    // Places are 77 pixels apart, starting at 10. The exit button has index 10 but takes the
    // seventh place: 10 + 6 * 77 = 472.
    QTest::newRow("1") << 1 << 10 << true << "更多QQ表情";
    QTest::newRow("2") << 2 << 87 << true << "进入论坛";
    // The tooltip shows the site address without its last character.
    QTest::newRow("3") << 3 << 164 << true << "访问Kelvore主页：" + QString(Community::SiteUrl).chopped(1);
    QTest::newRow("4 hidden") << 4 << 241 << false << "个性头像图片目录";
    QTest::newRow("5 hidden") << 5 << 318 << false << "妙文妙语目录";
    QTest::newRow("6 hidden") << 6 << 395 << false << "QQ彩信图片目录";
    QTest::newRow("10 exit in the seventh place") << 10 << 472 << true << "退出";
}

void TestMainWindow::buttons()
{
    QFETCH(int, index);
    QFETCH(int, top);
    QFETCH(bool, visible);
    QFETCH(QString, toolTip);
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    PictureButton *button = fx.window.pictureButton(index);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), fx.window.buttonFrame());
    // Relative to the frame, which is the button's parent, and not to the window.
    QCOMPARE(button->geometry(), QRect(6, top, 99, 69));
    QCOMPARE(button->isVisible(), visible);
    QCOMPARE(button->toolTip(), toolTip);
    // The indexes have a gap between 6 and 10. Asking for one without a button gives null, so
    // callers have to check the result.
    for (int missing : {0, 7, 8, 9, 11})
        QVERIFY(!fx.window.pictureButton(missing));
}

void TestMainWindow::picturesAreStretched()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    PictureButton *button = fx.window.pictureButton(1);
    // The source is 102x87 and the button 99x69, so the picture has to shrink by a different
    // factor in each direction.
    QCOMPARE(button->image().size(), QSize(102, 87));
    const QImage shown = button->grab().toImage();
    QCOMPARE(shown.size(), QSize(99, 69));
    // The picture's dark blue border reaches every edge of the button.
    for (const QPoint p : {QPoint(0, 34), QPoint(98, 34), QPoint(50, 0), QPoint(50, 68)}) {
        // Colour ranges rather than exact values, because scaling mixes neighbouring pixels at the
        // border.
        const QColor c = shown.pixelColor(p);
        QVERIFY2(c.blue() > 80 && c.red() < 90 && c.green() < 100, qPrintable(c.name()));
    }
    // Painted at 100 %, no button has read its picture drawn at twice the density.
    fx.window.grab();
    // The hidden buttons are included: neither creating them nor painting the window may read the
    // dense art at this scale.
    for (int index : {1, 2, 3, 4, 5, 6, 10})
        QVERIFY2(fx.window.pictureButton(index)->doubleDensityPending(), qPrintable(QString::number(index)));
}

// A button shows what the picture loader loaded, clears on the empty picture, and refuses
// anything else without changing what it shows.
void TestMainWindow::buttonsTakeLoadedPicturesOnly()
{
    Fixture fx(false);
    PictureButton *button = fx.window.pictureButton(2);
    // Kept for comparison, to show that the refused picture below leaves the button unchanged.
    const QImage builtIn = button->image();
    QVERIFY(!builtIn.isNull());

    QVERIFY_THROWS_EXCEPTION(PlatformError, button->setPicture(Picture(QStringLiteral("not an image"))));
    QCOMPARE(button->image(), builtIn);

    // Button 1's picture goes on button 2, so that the change can be told from the built-in one.
    const Picture loaded = fx.pictures.load(QStringLiteral(":/assets/buttons/imglink1.bmp"));
    button->setPicture(loaded);
    QCOMPARE(button->image(), QImage(QStringLiteral(":/assets/buttons/imglink1.bmp")));
    QVERIFY(button->image() != builtIn);

    // An empty path is no error for the loader: it gives the empty picture, which clears the
    // button.
    button->setPicture(fx.pictures.load(QString()));
    QVERIFY(button->image().isNull());
}

void TestMainWindow::handCursorHotSpot()
{
    Fixture fx;
    for (int index : {1, 2, 3, 10}) {
        const QCursor cursor = fx.window.pictureButton(index)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        // In the pixels of the 32x32 picture. At 200 % the same point is expected at (24,2) in a
        // 64x64 one.
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    }
}

void TestMainWindow::onlyTheBrowserTakesFocus()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    const auto widgets = fx.window.findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // The pane and everything inside it may take focus. Every other widget below the window,
        // at whatever depth, may not.
        if (w == fx.window.browserPane() || fx.window.browserPane()->isAncestorOf(w))
            continue;
        QVERIFY2(w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
    }
    // Tests the one flag, because policies such as StrongFocus contain TabFocus along with others.
    QVERIFY(fx.window.browserPane()->focusPolicy() & Qt::TabFocus);
}

void TestMainWindow::windowIcon()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    // Given right after the first paint.
    QTRY_VERIFY(!fx.window.windowIcon().isNull());
    const QIcon icon = fx.window.windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
}

void TestMainWindow::noticeForIndexZero()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QString text, title, okText;
    // Starts with a value the notice must not have, like the count of -1, so a notice that was
    // never inspected cannot pass.
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttonCount = -1;
    // Queued before the call below, because that call blocks in the notice's own event loop. The
    // lambda runs inside that loop.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttonCount = box->buttons().size();
        okText = box->button(QMessageBox::Ok)->text();
        // Without this click the notice stays open and onLinkClicked() does not return.
        box->button(QMessageBox::Ok)->click();
    });
    fx.window.controller().onLinkClicked(0); // returns when the notice is dismissed
    QCOMPARE(text, QStringLiteral("未设置链接！"));
    QCOMPARE(title, QStringLiteral("提示"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttonCount, 1);
    // The button text may carry an & that marks its shortcut key, so it is removed before
    // comparing.
    QCOMPARE(okText.remove(QLatin1Char('&')), QStringLiteral("确定"));
}

void TestMainWindow::defaultActionHandsSiteToDesktop()
{
    Fixture fx;
    // Indexes without an action of their own, among them some with no button and a negative one,
    // all lead to the site address.
    for (int index : {4, 5, 6, 7, 8, 9, 11, -1}) {
        // Cleared each time, so every index has to hand over exactly one address itself.
        m_recorder.urls.clear();
        fx.window.controller().onLinkClicked(index);
        QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl(Community::SiteUrl)});
    }
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::exitButtonEndsAndIgnoresLaterEvents()
{
    Fixture fx;
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QTest::mouseClick(fx.window.pictureButton(10), Qt::LeftButton);
    QCOMPARE(fx.app.ends, 1);
    QVERIFY(fx.window.hasEnded());
    QVERIFY(!fx.window.isVisible());
    // The window is hidden by now, so the signal is emitted directly instead of clicking. The
    // count of ends must stay at 1.
    emit fx.window.pictureButton(10)->clicked(10); // no further event is handled
    QCOMPARE(fx.app.ends, 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
