// SPDX-License-Identifier: GPL-3.0-or-later
// The layout rule for the frame and the browser pane.
#include "fakeports.h"

#include <QTest>

using namespace kv;
using namespace kv::fakes;

class TestLayoutRule : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void failingStatementDoesNotStopTheRest_data();
    void failingStatementDoesNotStopTheRest();
    void frameWidthIsReadAfresh();
};

void TestLayoutRule::layout_data()
{
    QTest::addColumn<float>("clientWidth");
    QTest::addColumn<float>("clientHeight");
    QTest::addColumn<float>("frameHeight");
    QTest::addColumn<float>("paneWidth");
    QTest::addColumn<float>("paneHeight");
    // The pane starts at 633 x 505; rows where a statement fails keep that value.
    QTest::newRow("size at creation") << 890.f << 550.f << 550.f << 776.f << 547.f;
    QTest::newRow("maximised 1024x700") << 1024.f << 700.f << 700.f << 910.f << 697.f;
    QTest::newRow("minimised: pane keeps its size") << 0.f << 0.f << 0.f << 633.f << 505.f;
    QTest::newRow("100 wide: width kept, height follows") << 100.f << 400.f << 400.f << 633.f << 397.f;
    QTest::newRow("exactly 114 wide: empty pane") << 114.f << 300.f << 300.f << 0.f << 297.f;
    QTest::newRow("2 high: height kept") << 500.f << 2.f << 2.f << 386.f << 505.f;
    QTest::newRow("fractional sizes pass through") << 890.5f << 550.25f << 550.25f << 776.5f << 547.25f;
}

void TestLayoutRule::layout()
{
    QFETCH(float, clientWidth);
    QFETCH(float, clientHeight);
    FakeWindow w;
    w.window.width = clientWidth;
    w.window.height = clientHeight;
    w.controller.onResize();
    QTEST(w.frame.height, "frameHeight");
    QTEST(w.pane.width, "paneWidth");
    QTEST(w.pane.height, "paneHeight");
    // Laying out does nothing else: no title, no navigation, no notice.
    QCOMPARE(w.journal, QStringList{});
}

void TestLayoutRule::failingStatementDoesNotStopTheRest_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<float>("frameHeight");
    QTest::addColumn<float>("paneWidth");
    QTest::addColumn<float>("paneHeight");
    QTest::newRow("frame height") << "frameHeight" << 549.f << 910.f << 697.f;
    QTest::newRow("frame width read") << "frameWidth" << 700.f << 633.f << 697.f;
    QTest::newRow("client width read") << "clientWidth" << 700.f << 633.f << 697.f;
    QTest::newRow("client height read") << "clientHeight" << 549.f << 910.f << 505.f;
    QTest::newRow("pane width") << "paneWidth" << 700.f << 633.f << 697.f;
}

void TestLayoutRule::failingStatementDoesNotStopTheRest()
{
    QFETCH(QString, failing);
    FakeWindow w;
    w.window.width = 1024;
    w.window.height = 700;
    w.failures.failing.insert(failing);
    w.controller.onResize();
    QTEST(w.frame.height, "frameHeight");
    QTEST(w.pane.width, "paneWidth");
    QTEST(w.pane.height, "paneHeight");
}

void TestLayoutRule::frameWidthIsReadAfresh()
{
    FakeWindow w;
    w.frame.w = 200;
    w.controller.onResize();
    QCOMPARE(w.pane.width, 890.f - 200.f - 3.f);
}

QTEST_GUILESS_MAIN(TestLayoutRule)
#include "tst_layoutrule.moc"
