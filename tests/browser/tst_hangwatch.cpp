// SPDX-License-Identifier: GPL-3.0-or-later
// When the pane ends a page's render process that no longer answers, on a clock driven here.
// Each row is a story of events told in a few words:
//   ask@T       the user asks for a navigation at T ms
//   start, end  a load starts, ends
//   doc         the page shows a new document
//   answer@T    the newest probe is answered at T; stale@T: the one before it
//   keep@T      every probe is answered at once until T
//   @T=STEP     step(T) says wait, probe or end
//   next=T      nextStepAt() is T (-1: nothing watched)
//   gone=yes|no the process has gone: processEnded() says it was ended here, or not
//   failed      ending the process failed
#include "browser/hangwatch.h"

#include <QTest>

using kv::HangWatch;

class TestHangWatch : public QObject
{
    Q_OBJECT
private slots:
    void story_data();
    void story();
};

void TestHangWatch::story_data()
{
    QTest::addColumn<QString>("story");

    QTest::newRow("nothing is watched before a request") << "@0=wait next=-1 gone=no";
    QTest::newRow("a process that answers is never ended")
        << "ask@0 @0=probe answer@2900 next=3400 @3399=wait @3400=probe answer@6399 @6900=probe next=9900";
    QTest::newRow("a probe unanswered for 3 s ends the process, not before")
        << "ask@0 @0=probe next=3000 @2999=wait @3000=end gone=yes next=-1";
    QTest::newRow("asking again does not put off the end") << "ask@0 @0=probe ask@2000 ask@2999 @2999=wait @3000=end";
    QTest::newRow("an answer to an earlier probe does not count")
        << "ask@0 @0=probe answer@100 @600=probe stale@700 @3599=wait @3600=end";
    QTest::newRow("a new document ends the watch") << "ask@0 @0=probe doc next=-1 @5000=wait gone=no";
    QTest::newRow("a load from before the request ending settles nothing") << "ask@0 @0=probe end @3000=end";
    QTest::newRow("a load started after the request ending settles it") << "ask@0 @0=probe start end next=-1 @3000=wait";
    QTest::newRow("a load started before a newer request settles nothing") << "ask@0 @0=probe start ask@100 end @3000=end";
    QTest::newRow("the end of the load the request cut short settles nothing")
        << "ask@0 @0=probe start:asked end:hung @3000=end";
    QTest::newRow("the end of the load asked for settles it, after others")
        << "ask@0 @0=probe start:asked end:hung end:asked next=-1 @3000=wait";
    QTest::newRow("a crash while watched is no end of ours, and ends the watch")
        << "ask@0 @0=probe gone=no next=-1 ask@10000 @10000=probe";
    QTest::newRow("an ended process is reported as ended here once") << "ask@0 @0=probe @3000=end gone=yes gone=no";
    QTest::newRow("what the held process reports while it is ended changes nothing")
        << "ask@0 @0=probe @3000=end start end doc answer@3100 @3200=wait gone=yes";
    QTest::newRow("a request while the process is ended keeps the end") << "ask@0 @0=probe @3000=end ask@3500 @3600=wait gone=yes";
    QTest::newRow("an end that fails gives up until the next request")
        << "ask@0 @0=probe @3000=end failed next=-1 gone=no ask@4000 @4000=probe";
    QTest::newRow("an end never reported is given up after 5 s")
        << "ask@0 @0=probe @3000=end next=8000 @7999=wait @8000=wait next=-1 gone=no";
    QTest::newRow("a process that keeps answering is watched for 60 s at most")
        << "ask@0 keep@60000 next=60000 @60000=wait next=-1";
}

void TestHangWatch::story()
{
    QFETCH(QString, story);

    HangWatch watch;
    const auto timeOf = [](const QString &word) { return word.section(QLatin1Char('@'), 1, 1).section(QLatin1Char('='), 0, 0).toLongLong(); };
    for (const QString &word : story.split(QLatin1Char(' '))) {
        // start and end are of the load of page a, or of the page named after a colon.
        const QString head = word.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('='), 0, 0);
        const QString what = head.section(QLatin1Char(':'), 0, 0);
        const QUrl page(QStringLiteral("http://www.kelvore.example/") + (head.contains(QLatin1Char(':'))
                                                                             ? head.section(QLatin1Char(':'), 1)
                                                                             : QStringLiteral("a")));
        const QString value = word.section(QLatin1Char('='), 1);
        if (what == QLatin1String("ask")) {
            watch.navigationAsked(timeOf(word));
        } else if (what == QLatin1String("start")) {
            watch.loadStarted(page);
        } else if (what == QLatin1String("end")) {
            watch.loadEnded(page);
        } else if (what == QLatin1String("doc")) {
            watch.documentChanged();
        } else if (what == QLatin1String("answer")) {
            watch.probeAnswered(watch.probeId(), timeOf(word));
        } else if (what == QLatin1String("stale")) {
            watch.probeAnswered(watch.probeId() - 1, timeOf(word));
        } else if (what == QLatin1String("keep")) {
            while (watch.nextStepAt() >= 0 && watch.nextStepAt() < timeOf(word)) {
                const qint64 at = watch.nextStepAt();
                QVERIFY2(watch.step(at) != HangWatch::Step::EndProcess, qPrintable(word));
                watch.probeAnswered(watch.probeId(), at);
            }
        } else if (what.isEmpty()) {
            static const QHash<QString, HangWatch::Step> steps = {{QStringLiteral("wait"), HangWatch::Step::Wait},
                                                                  {QStringLiteral("probe"), HangWatch::Step::Probe},
                                                                  {QStringLiteral("end"), HangWatch::Step::EndProcess}};
            QVERIFY2(steps.contains(value), qPrintable(word));
            QVERIFY2(watch.step(timeOf(word)) == steps.value(value), qPrintable(word));
        } else if (what == QLatin1String("next")) {
            QVERIFY2(watch.nextStepAt() == value.toLongLong(), qPrintable(word + QStringLiteral(" but ") + QString::number(watch.nextStepAt())));
        } else if (what == QLatin1String("gone")) {
            QVERIFY2(watch.processEnded() == (value == QLatin1String("yes")), qPrintable(word));
        } else if (what == QLatin1String("failed")) {
            watch.endFailed();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown word ") + word));
        }
    }
}

QTEST_GUILESS_MAIN(TestHangWatch)
#include "tst_hangwatch.moc"
