// SPDX-License-Identifier: GPL-3.0-or-later
// The fallback to the local error page when the product page fails.
#include "communityaddresses.h"
#include "fakeports.h"

#include <QTest>

using namespace kv;
using namespace kv::fakes;

class TestErrorPage : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheExactProductPage_data();
    void onlyTheExactProductPage();
    void everyFailureAsksAgain();
    void noProgramFolderNoNavigation();
};

void TestErrorPage::onlyTheExactProductPage_data()
{
    QTest::addColumn<QString>("failed");
    QTest::addColumn<QStringList>("expected");
    const QString home = Community::HomePageUrl;
    const QStringList errorPage{"navigate:/opt/kvvelmoria/kverror.mht"};
    QTest::newRow("product page") << home << errorPage;
    QTest::newRow("upper case") << home.toUpper() << QStringList{};
    QTest::newRow("trailing slash") << home + "/" << QStringList{};
    QTest::newRow("query") << home + "?a=1" << QStringList{};
    QTest::newRow("fragment") << home + "#top" << QStringList{};
    QTest::newRow("leading blank") << " " + home << QStringList{};
    QTest::newRow("escaped") << QString(home).replace("softinfo", "soft%69nfo") << QStringList{};
    QTest::newRow("skin index") << Community::SkinIndexUrl << QStringList{};
    QTest::newRow("forum") << Community::ForumUrl << QStringList{};
    QTest::newRow("site") << Community::SiteUrl << QStringList{};
    QTest::newRow("the error page itself: no loop") << "/opt/kvvelmoria/kverror.mht" << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestErrorPage::onlyTheExactProductPage()
{
    QFETCH(QString, failed);
    FakeWindow w;
    w.controller.onNavigationFailed(failed);
    QTEST(w.journal, "expected");
}

void TestErrorPage::everyFailureAsksAgain()
{
    FakeWindow w;
    w.controller.onNavigationFailed(Community::HomePageUrl);
    w.controller.onNavigationFailed(Community::HomePageUrl);
    QCOMPARE(w.pane.navigations.size(), 2);
}

void TestErrorPage::noProgramFolderNoNavigation()
{
    FakeWindow w;
    w.failures.failing.insert("programFolder");
    w.controller.onNavigationFailed(Community::HomePageUrl);
    QVERIFY(w.pane.navigations.isEmpty());
}

QTEST_GUILESS_MAIN(TestErrorPage)
#include "tst_errorpage.moc"
