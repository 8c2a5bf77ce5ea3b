// SPDX-License-Identifier: GPL-3.0-or-later
// The action table of the link buttons.
#include "communityaddresses.h"
#include "fakeports.h"

#include <QTest>

using namespace kv;
using namespace kv::fakes;

class TestLinkButtons : public QObject
{
    Q_OBJECT
private slots:
    void actions_data();
    void actions();
    void exitButtonEndsAtOnce();
    void failures_data();
    void failures();
};

void TestLinkButtons::actions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // The desktop gets the site's address itself.
    const QString desktop = "open:" + Community::SiteUrl;
    QTest::newRow("1: skin index in the pane") << 1 << QStringList{"navigate:" + Community::SkinIndexUrl};
    QTest::newRow("2: forum in the pane") << 2 << QStringList{"navigate:" + Community::ForumUrl};
    QTest::newRow("3: site in the pane") << 3 << QStringList{"navigate:" + Community::SiteUrl};
    QTest::newRow("0: no action, then the notice") << 0 << QStringList{"notice:未设置链接！|提示"};
    for (int index : {4, 5, 6, 7, 8, 9, 11, 12, 32767, -1, -32768})
        QTest::addRow("%d: site in the default browser", index) << index << QStringList{desktop};
}

void TestLinkButtons::actions()
{
    QFETCH(int, index);
    FakeWindow w;
    w.controller.onLinkClicked(index);
    QTEST(w.journal, "expected");
}

void TestLinkButtons::exitButtonEndsAtOnce()
{
    FakeWindow w;
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, w.controller.onLinkClicked(10));
    QCOMPARE(w.journal, QStringList{"end"});
}

void TestLinkButtons::failures_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expected");
    // The address is already chosen when the action fails, so no notice follows.
    QTest::newRow("navigation fails quietly") << 2 << "navigate" << QStringList{};
    QTest::newRow("desktop fails quietly") << 4 << "desktop" << QStringList{};
    QTest::newRow("notice fails quietly") << 0 << "notice" << QStringList{};
}

void TestLinkButtons::failures()
{
    QFETCH(int, index);
    QFETCH(QString, failing);
    FakeWindow w;
    w.failures.failing.insert(failing);
    w.controller.onLinkClicked(index);
    QTEST(w.journal, "expected");
}

QTEST_GUILESS_MAIN(TestLinkButtons)
#include "tst_linkbuttons.moc"
