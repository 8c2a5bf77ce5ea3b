// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of a page's script dialogs, without a display: when the box that stops a page's
// dialogs is offered, what stops them and what lets them show again; how a page's message is
// cut to fit the dialog.
#include "browser/scriptdialogpolicy.h"
#include "browser/browsertexts.h"

#include <QTest>

using namespace kv;
using Decision = ScriptDialogPolicy::Decision;

namespace {

// One thing that happens to a page's dialogs: answered at a time (box ticked or not), or
// the pane shows another page.
struct Step
{
    // decide() takes any negative time as a page change, so the times of real answers must be 0 or
    // more.
    qint64 answeredAt = -1; // -1: the pane shows another page
    bool ticked = false;
};

// Unticked by default, so a row names the tick only where it matters.
Step answered(qint64 at, bool ticked = false)
{
    return {at, ticked};
}

// Keeps the default time of -1, which decide() turns into a reset.
const Step navigated{};

// Read from the default limits, so the two boundary rows follow if the limit changes. The rows
// with fixed times, such as an answer at 1000 and the next dialog at 1200, need it to stay above
// 200.
const qint64 Within = ScriptDialogLimits().repeatWithinMs;

} // namespace

// Lets QTest keep a list of steps in a data column. The macro has to stand in the global
// namespace, before the first use of the type as a column.
Q_DECLARE_METATYPE(QList<Step>)

class TestScriptDialogPolicy : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void shownText_data();
    void shownText();
    void senderName_data();
    void senderName();
};

// Each row is a history of steps and the clock value at which the next dialog comes. Times are
// plain numbers handed to the policy, so the test never waits.
void TestScriptDialogPolicy::decide_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<Decision>("expected");

    QTest::newRow("a page's first dialog") << QList<Step>{} << qint64(0) << Decision::Show;
    QTest::newRow("the next one right after the first offers the box")
        << QList<Step>{answered(1000)} << qint64(1200) << Decision::ShowWithStopBox;
    // This row and the next pin down the edge: Within - 1 after the answer still offers the box,
    // exactly Within no longer does.
    QTest::newRow("just inside the short time") << QList<Step>{answered(1000)} << 1000 + Within - 1
                                                << Decision::ShowWithStopBox;
    QTest::newRow("once the short time is over, no box") << QList<Step>{answered(1000)} << 1000 + Within
                                                         << Decision::Show;
    // The policy is told only when a dialog was answered, not when it opened. Here 60100 - 60000
    // is 100, so the box is offered.
    QTest::newRow("the time counts from the last answer, however long the first stayed open")
        << QList<Step>{answered(60000)} << qint64(60100) << Decision::ShowWithStopBox;
    QTest::newRow("ticked: answered at once") << QList<Step>{answered(1000), answered(1300, true)} << qint64(1500)
                                              << Decision::AnswerAtOnce;
    QTest::newRow("ticked stays so, however long the page waits")
        << QList<Step>{answered(1000), answered(1300, true)} << qint64(1000000) << Decision::AnswerAtOnce;
    // The last answer is only 200 old, so a tick or an answer time that survived the reset would
    // show up as another decision.
    QTest::newRow("another page: its first dialog shows without the box")
        << QList<Step>{answered(1000), answered(1300, true), navigated} << qint64(1500) << Decision::Show;
    QTest::newRow("another page: a quick second one offers the box again")
        << QList<Step>{answered(1000), answered(1300, true), navigated, answered(1600)} << qint64(1700)
        << Decision::ShowWithStopBox;
    QTest::newRow("after a navigation the old page's answers count no more")
        << QList<Step>{answered(1000), navigated} << qint64(1100) << Decision::Show;
}

// Replays the row's steps on a fresh policy, then asks for one decision.
void TestScriptDialogPolicy::decide()
{
    QFETCH(QList<Step>, steps);
    QFETCH(qint64, now);
    QFETCH(Decision, expected);
    ScriptDialogPolicy policy;
    for (const Step &step : steps) {
        if (step.answeredAt < 0)
            policy.reset();
        else
            policy.answered(step.answeredAt, step.ticked);
    }
    QCOMPARE(policy.decide(now), expected);
}

// Expected texts are built from the policy's own limits, so most rows keep their meaning when a
// limit changes.
void TestScriptDialogPolicy::shownText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const int lineLength = ScriptDialogPolicy::MaxLineLength;
    const int lines = ScriptDialogPolicy::MaxLines;
    const QString ellipsis(QChar(0x2026));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const auto repeat = [](const QString &text, int times) { return text.repeated(times); };
    // Gives the lines "1", "2" and so on up to count. As they all differ, a dropped or swapped
    // line shows in the comparison.
    const auto numberedLines = [](int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << QString::number(i);
        return list;
    };

    QTest::newRow("a short message as it is") << QStringLiteral("皮肤已保存") << QStringLiteral("皮肤已保存");
    QTest::newRow("markup stays text") << QStringLiteral("<b>粗体</b><img src=x>")
                                       << QStringLiteral("<b>粗体</b><img src=x>");
    QTest::newRow("an empty message") << QString() << QString();
    // \r\n must count as one line break, not two, and a lone \r as one as well.
    QTest::newRow("Windows and old Mac line ends") << QStringLiteral("一\r\n二\r三") << QStringLiteral("一\n二\n三");
    QTest::newRow("all lines that fit") << numberedLines(lines).join('\n') << numberedLines(lines).join('\n');
    // Trailing lines that are empty or hold only a space are dropped before the line limit is
    // applied, so no ellipsis appears.
    QTest::newRow("blank lines at the end are not a cut") << numberedLines(lines).join('\n') + QStringLiteral("\n\n \n")
                                                          << numberedLines(lines).join('\n');
    // The ellipsis goes on the end of the last line kept, not on a line of its own.
    QTest::newRow("one line too many") << numberedLines(lines + 1).join('\n')
                                       << numberedLines(lines).join('\n') + ellipsis;
    QTest::newRow("a line of exactly the length") << repeat("a", lineLength) << repeat("a", lineLength);
    // Twice the length plus 5 gives two full lines and a rest of 5. Breaking a line loses no
    // character and adds no ellipsis.
    QTest::newRow("a long word broken into lines")
        << repeat("a", lineLength * 2 + 5)
        << repeat("a", lineLength) + '\n' + repeat("a", lineLength) + '\n' + repeat("a", 5);
    // One unit is left on the first line but the emoji needs two, so it moves whole to the next
    // line.
    QTest::newRow("a character of two units is never split")
        << repeat("a", lineLength - 1) + emoji + QStringLiteral("b")
        << repeat("a", lineLength - 1) + '\n' + emoji + QStringLiteral("b");
    // Full lines until the characters in all are used up, then the ellipsis in the place of
    // the last one.
    const auto cutAtTotal = [&](const QString &character, int lineChars) {
        // With a total of 10 and lines of 4, the list is 4, 4 and 2 characters; the last one is
        // then swapped for the ellipsis. Line breaks are not counted, the ellipsis is. The
        // character passed in must be a single UTF-16 unit, as chopped(1) removes one unit.
        const int total = ScriptDialogPolicy::MaxLength;
        QStringList list(total / lineChars, repeat(character, lineChars));
        if (total % lineChars)
            list << repeat(character, total % lineChars);
        return list.join('\n').chopped(1) + ellipsis;
    };
    // Full lines must use up the total before they use up the line count, or the huge word below
    // would be cut by the other limit.
    static_assert(ScriptDialogPolicy::MaxLength < ScriptDialogPolicy::MaxLines * ScriptDialogPolicy::MaxLineLength);
    QTest::newRow("a huge word: broken lines up to the total, then the ellipsis") << repeat("w", 100000)
                                                                               << cutAtTotal("w", lineLength);
    // Each line is one short of the limit, so none is broken and the breaks in the result are
    // those of the message. The 50 lines together must exceed the total.
    QTest::newRow("many lines that fit: the total")
        << repeat(repeat("字", lineLength - 1) + '\n', 50) << cutAtTotal("字", lineLength - 1);
}

void TestScriptDialogPolicy::shownText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const QString shown = ScriptDialogPolicy::shownText(message);
    QCOMPARE(shown, expected);

    // Whatever the page sends, the limits hold and no character is split.
    const QStringList lines = shown.split('\n');
    QVERIFY(lines.size() <= ScriptDialogPolicy::MaxLines);
    for (const QString &line : lines)
        QVERIFY2(line.size() <= ScriptDialogPolicy::MaxLineLength, qPrintable(line));
    // A text of n lines holds n - 1 line breaks, which the total does not count. An empty text
    // splits into one empty line and gives 0.
    QVERIFY(shown.size() - (lines.size() - 1) <= ScriptDialogPolicy::MaxLength);
    // Every high surrogate must be followed by a low one and every low one preceded by a high one.
    // The index is tested first, so a half at either end of the text fails without reading past
    // it.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isHighSurrogate())
            QVERIFY(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate());
        else if (shown.at(i).isLowSurrogate())
            QVERIFY(i > 0 && shown.at(i - 1).isHighSurrogate());
    }
}

void TestScriptDialogPolicy::senderName_data()
{
    QTest::addColumn<QUrl>("origin");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a web page: its host") << QUrl("http://www.kelvore.example/softinfo/kvvelmoria.htm")
                                          << QStringLiteral("www.kelvore.example");
    QTest::newRow("the port is no part of the name") << QUrl("http://bbs.kelvore.example:8080/")
                                                     << QStringLiteral("bbs.kelvore.example");
    // This row and the two after it have addresses without a host, so a fixed text takes the place
    // of the name.
    QTest::newRow("a local file") << QUrl("file:///usr/lib/kvvelmoria/kverror.mht") << BrowserTexts::localSender;
    QTest::newRow("a page without an address") << QUrl("about:blank") << BrowserTexts::localSender;
    QTest::newRow("data:") << QUrl("data:text/html,<script>alert(1)</script>") << BrowserTexts::localSender;
}

void TestScriptDialogPolicy::senderName()
{
    QFETCH(QUrl, origin);
    QFETCH(QString, expected);
    QCOMPARE(ScriptDialogPolicy::senderName(origin), expected);
}

// Creates only a QCoreApplication, which is why this test needs no display.
QTEST_GUILESS_MAIN(TestScriptDialogPolicy)
#include "tst_scriptdialogpolicy.moc"
