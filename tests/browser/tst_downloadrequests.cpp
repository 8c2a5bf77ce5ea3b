// SPDX-License-Identifier: GPL-3.0-or-later
// Which downloads a page may ask the user about, with the program's limits (three a minute of
// the page's own, three of the user's after a question, 10 s for them to come, 2 s from the
// user's click), driven by a clock of the test's. No engine.
#include "browser/downloadrequests.h"

#include <QHash>
#include <QTest>

using namespace kv;

class TestDownloadRequests : public QObject
{
    Q_OBJECT
private slots:
    void story_data();
    void story();
};

// A story is a list of words: input@T (the user clicks at T), open@T and close@T (a question
// opens and closes), and req@T=ANSWER (a download comes at T, and is answered so): ask,
// refused (quietly), told (refused with the notice of refusals) or full (refused with the
// notice that too many came after the question).
void TestDownloadRequests::story_data()
{
    QTest::addColumn<QString>("story");

    QTest::newRow("the page's own: three a minute, then refused with one notice")
        << "req@0=ask req@100=ask req@200=ask req@300=told req@400=refused req@59999=refused req@60000=ask";
    QTest::newRow("one notice of refusals a minute")
        << "req@0=ask req@100=ask req@200=ask req@300=told req@60000=ask req@60100=ask req@60200=ask "
           "req@60250=refused req@60300=told";
    QTest::newRow("after the user's click, 2 s of the user's own, not counted")
        << "input@0 req@100=ask req@200=ask req@300=ask req@400=ask req@2000=ask "
           "req@2001=ask req@2002=ask req@2003=ask req@2004=told";
    QTest::newRow("a download while a question is open is refused")
        << "input@0 open@0 req@100=told close@200 open@300 req@400=refused close@500";
    QTest::newRow("the user acted during the question: a few after it as the user's own")
        << "req@0=ask req@1=ask req@2=ask open@10 input@500 close@1000 req@3100=ask req@3200=ask req@3300=ask "
           "req@3400=full req@3500=refused";
    QTest::newRow("the user's lot comes within 10 s of the question")
        << "open@0 input@500 close@1000 req@11000=ask req@11001=ask req@11002=ask req@11003=told";
    QTest::newRow("a question of the lot keeps the time open for the rest")
        << "open@0 input@500 close@1000 req@1100=ask open@1100 close@9000 req@18000=ask req@18100=ask req@18200=full";
    QTest::newRow("no input during the question: the page's own as before")
        << "open@0 close@1000 req@1100=ask req@1200=ask req@1300=ask req@1400=told";
    QTest::newRow("input before the question opened is no input during it")
        << "input@0 open@100 close@1000 req@2500=ask req@2501=ask req@2502=ask req@2503=told";
    QTest::newRow("a new lot after another question with input")
        << "open@0 input@1 close@10 req@20=ask req@30=ask req@40=ask req@50=full "
           "open@60 input@70 close@80 req@90=ask req@95=ask req@99=ask req@100=full";
}

void TestDownloadRequests::story()
{
    QFETCH(QString, story);

    DownloadRequests requests;
    qint64 lastInput = -1;
    static const QHash<QString, std::pair<bool, DownloadRequests::Notice>> answers = {
        {QStringLiteral("ask"), {true, DownloadRequests::Notice::None}},
        {QStringLiteral("refused"), {false, DownloadRequests::Notice::None}},
        {QStringLiteral("told"), {false, DownloadRequests::Notice::Refused}},
        {QStringLiteral("full"), {false, DownloadRequests::Notice::QueueFull}},
    };
    for (const QString &word : story.split(QLatin1Char(' '))) {
        const QString what = word.section(QLatin1Char('@'), 0, 0);
        const qint64 at = word.section(QLatin1Char('@'), 1).section(QLatin1Char('='), 0, 0).toLongLong();
        if (what == QLatin1String("input")) {
            lastInput = at;
        } else if (what == QLatin1String("open")) {
            requests.questionOpened(at);
        } else if (what == QLatin1String("close")) {
            requests.questionClosed(at, lastInput);
        } else if (what == QLatin1String("req")) {
            const QString expected = word.section(QLatin1Char('='), 1);
            QVERIFY2(answers.contains(expected), qPrintable(word));
            const DownloadRequests::Answer answer = requests.requested(at, lastInput);
            QVERIFY2(answer.ask == answers[expected].first && answer.notice == answers[expected].second,
                     qPrintable(word));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown word ") + word));
        }
    }
}

QTEST_GUILESS_MAIN(TestDownloadRequests)

#include "tst_downloadrequests.moc"
