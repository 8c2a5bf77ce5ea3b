// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: caption, the first navigation, the instance guard and the launch announcement.
#include "communityaddresses.h"
#include "fakeports.h"

#include <QTest>

using namespace kv;
using namespace kv::fakes;

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void firstInstanceRunsInOrder();
    void failures_data();
    void failures();
    void secondInstanceEndsBeforeNotify();
    void componentObjectIsReleasedOnEveryPath_data();
    void componentObjectIsReleasedOnEveryPath();
};

// Compares the journal as a whole, so an extra, missing or swapped entry fails the test. The
// instance query has to come after the navigation and before the component is created.
void TestStartup::firstInstanceRunsInOrder()
{
    FakeWindow w;
    w.controller.onLoad();
    const QStringList expected{
        "title:欢迎来到Winamp皮肤社区-Tavik搜集",
        "navigate:" + Community::HomePageUrl,
        "anotherInstanceRuns",
        "create:KVNotify.CNotify",
        "call:Notify(kvvelmoria,Other information,Not used.)",
        "release",
    };
    QCOMPARE(w.journal, expected);
    QCOMPARE(w.window.title(), CoreTexts::welcomeTitle);
}

// Each row makes one platform call fail; the rest of the start-up must still happen.
void TestStartup::failures_data()
{
    // "failing" names the call to break and "expected" is the full journal left behind. A failed
    // title, navigation or instance query leaves no entry, while a failed "create" or "call" still
    // shows up as an attempt.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expected");
    const QString nav = "navigate:" + Community::HomePageUrl;
    const QString call = "call:Notify(kvvelmoria,Other information,Not used.)";
    QTest::newRow("title fails: still navigates and notifies")
        << "title" << QStringList{nav, "anotherInstanceRuns", "create:KVNotify.CNotify", call, "release"};
    QTest::newRow("navigation fails: still notifies")
        << "navigate"
        << QStringList{"title:" + CoreTexts::welcomeTitle, "anotherInstanceRuns", "create:KVNotify.CNotify", call, "release"};
    // Without an answer it is unknown whether another instance runs, so the program neither ends
    // nor announces itself.
    QTest::newRow("instance query fails: neither guard nor notification")
        << "anotherInstanceRuns" << QStringList{"title:" + CoreTexts::welcomeTitle, nav};
    // "create" appears once, and there is no "release" because no object came into being.
    QTest::newRow("component missing: no call, no retry")
        << "create" << QStringList{"title:" + CoreTexts::welcomeTitle, nav, "anotherInstanceRuns", "create:KVNotify.CNotify"};
    QTest::newRow("component reports an error: released")
        << "call" << QStringList{"title:" + CoreTexts::welcomeTitle, nav, "anotherInstanceRuns", "create:KVNotify.CNotify", call, "release"};
}

void TestStartup::failures()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, expected);
    FakeWindow w;
    w.failures.failing.insert(failing);
    w.controller.onLoad(); // never throws
    QCOMPARE(w.journal, expected);
    // A failed instance query must not be taken for a running instance, so the program must not
    // have been ended.
    QCOMPARE(w.app.ends, 0);
}

// The title and the navigation still happen, since the guard comes after them. Nothing may follow
// "end" in the journal, neither a component nor a notification.
void TestStartup::secondInstanceEndsBeforeNotify()
{
    FakeWindow w;
    w.app.previous = true;
    // The end of the program reaches the test as an exception. It has to pass through onLoad(),
    // although failures of platform calls are swallowed there.
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, w.controller.onLoad());
    const QStringList expected{"title:" + CoreTexts::welcomeTitle, "navigate:" + Community::HomePageUrl,
                               "anotherInstanceRuns", "end"};
    QCOMPARE(w.journal, expected);
}

// Three ways out of the call: it succeeds, the object lacks the method, or the call itself fails.
void TestStartup::componentObjectIsReleasedOnEveryPath_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("failing");
    QTest::newRow("normal") << "Notify" << "";
    QTest::newRow("no Notify method") << "Other" << "";
    QTest::newRow("call fails") << "Notify" << "call";
}

void TestStartup::componentObjectIsReleasedOnEveryPath()
{
    QFETCH(QString, method);
    QFETCH(QString, failing);
    FakeWindow w;
    w.automation.methodName = method;
    // An empty name means that no call is made to fail, as in the first two rows.
    if (!failing.isEmpty())
        w.failures.failing.insert(failing);
    w.controller.onLoad();
    // The two checks complement each other: no object is left alive, and exactly one release was
    // recorded, so the object was really created and not released twice.
    QCOMPARE(w.automation.live, 0);
    QCOMPARE(w.journal.count("release"), 1);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
