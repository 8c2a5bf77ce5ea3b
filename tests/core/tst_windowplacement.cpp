// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window goes on screens of every size, with and without a window manager's frame.
#include "core/windowplacement.h"

#include <QTest>

using namespace kv;

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void place_data();
    void place();
    void exitButton_data();
    void exitButton();
};

// Each row gives the free area, the frame's margins and the expected client rectangle for a wanted
// size of 890x550.
void TestWindowPlacement::place_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("client");
    const QMargins none;
    const QMargins decorated(4, 28, 4, 4);
    // The free width is 390, yet the left edge is 194 and not 195: QRect::center() of 0..1279 is
    // 639, and 639 - 445 = 194. Likewise 511 - 275 = 236.
    QTest::newRow("big screen: centred, size kept") << QRect(0, 0, 1280, 1024) << none << QRect(194, 236, 890, 550);
    QTest::newRow("big screen, panel at the top") << QRect(0, 32, 1920, 1048) << none << QRect(514, 280, 890, 550);
    // The frame is centred, not the client: 898x582 outside starts at 639 - 449 = 190 and 511 -
    // 291 = 220. Adding the margins 4 and 28 gives 194 and 248.
    QTest::newRow("big screen with a frame") << QRect(0, 0, 1280, 1024) << decorated << QRect(194, 248, 890, 550);
    QTest::newRow("800x600: narrower, starts at 0") << QRect(0, 0, 800, 600) << none << QRect(0, 24, 800, 550);
    QTest::newRow("640x480: both shrink") << QRect(0, 0, 640, 480) << none << QRect(0, 0, 640, 480);
    // The frame takes 8 of the width and 32 of the height, which leaves 632x448.
    QTest::newRow("640x480 with a frame: title bar on screen") << QRect(0, 0, 640, 480) << decorated
                                                               << QRect(4, 28, 632, 448);
    QTest::newRow("second screen to the right") << QRect(1280, 0, 800, 600) << none << QRect(1280, 24, 800, 550);
    QTest::newRow("screen to the left, negative origin") << QRect(-640, 0, 640, 480) << none << QRect(-640, 0, 640, 480);
    QTest::newRow("exactly the window's size") << QRect(0, 0, 890, 550) << none << QRect(0, 0, 890, 550);
    // Nothing is left for the client, but it keeps 1x1 and does not become empty or negative.
    QTest::newRow("area smaller than the frame itself") << QRect(0, 0, 6, 20) << decorated << QRect(4, 28, 1, 1);
}

void TestWindowPlacement::place()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    const QRect client = WindowPlacement::place(available, QSize(890, 550), frame);
    QTEST(client, "client");
    const QRect outer = client.marginsAdded(frame);
    // The frame's top left, where the title bar and the button column are, is always in the area.
    QVERIFY(available.contains(outer.topLeft()));
    // The condition is needed for the last row: 1x1 plus the frame is 9x33, which cannot lie
    // inside 6x20.
    if (outer.width() <= available.width() && outer.height() <= available.height())
        QVERIFY(available.contains(outer));
}

// The expected top is the height less 78, kept between 241 and 472. For 480 that is 402, for 1000
// it would be 922 and is capped at 472, and for 100 it would be 22 and is raised to 241.
void TestWindowPlacement::exitButton_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("top");
    QTest::newRow("the window's own height: its place") << 550 << 472;
    QTest::newRow("taller: its place") << 1000 << 472;
    QTest::newRow("480 high: moved up, still whole") << 480 << 402;
    QTest::newRow("448 high") << 448 << 370;
    QTest::newRow("tiny: never above the link buttons") << 100 << 241;
}

void TestWindowPlacement::exitButton()
{
    QFETCH(int, clientHeight);
    QTEST(WindowPlacement::exitButtonTop(clientHeight), "top");
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
