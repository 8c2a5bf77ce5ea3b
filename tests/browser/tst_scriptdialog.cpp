// SPDX-License-Identifier: GPL-3.0-or-later
// A page's script dialogs and the login question as the user meets them, on the real
// display: Chinese titles and buttons, the page's message as plain text, the box that stops
// a page's dialogs, and a wait that never traps: the window stays usable, and ending the
// program ends the wait.
#include "browser/dialogwait.h"
#include "browser/logindialog.h"
#include "browser/scriptdialog.h"
#include "browser/scriptdialogpolicy.h"
#include "browser/browsertexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kv;
using Kind = ScriptDialog::Kind;

namespace {

// The texts come in the order findChildren walks the object tree, which need not be the order on
// screen. Callers compare the whole list, so an extra, missing or reordered button fails as surely
// as a wrong text.
QStringList buttonTexts(const QDialog *dialog)
{
    QStringList texts;
    for (const QPushButton *button : dialog->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

// Runs the wait for dialog, and meanwhile (once it is on screen) does what the user does.
int answerWhileWaiting(QDialog *dialog, const std::function<void(QDialog *)> &user)
{
    // The timer is set before the wait starts and fires in the event loop that the wait runs. With
    // dialog as its context it is dropped if the dialog goes first.
    QTimer::singleShot(0, dialog, [dialog, user] {
        // If the window is never exposed, the dialog is closed instead of answered, so that the
        // wait below can end rather than hang.
        if (QTest::qWaitForWindowExposed(dialog))
            user(dialog);
        else
            dialog->close();
    });
    // Nothing in this helper shows the dialog, so the exposure awaited above depends on
    // waitForAnswer doing it.
    return waitForAnswer(dialog);
}

} // namespace

// QTest runs the private slots in the order they are declared, after initTestCase. Each dialog
// test builds its own dialog over the one shared window, so no answer or tick carries over from
// one test to the next.
class TestScriptDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void looksAndAnswers_data();
    void looksAndAnswers();
    void pageMessageIsPlainText();
    void stopBox();
    void waitLeavesTheWindowUsable();
    void loginNeedsAUserName();
    void endingTheProgramEndsTheWait();

private:
    // Parent of all the dialogs here. Those on the stack are destroyed at the end of their test
    // and leave the window's child list by themselves.
    QWidget m_window;
};

void TestScriptDialog::initTestCase()
{
    m_window.resize(400, 300);
    m_window.show();
    // A failure in initTestCase makes QTest skip the test functions, so none of them runs over a
    // window that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

// Each row gives a dialog kind and one key, then the title, buttons, result and value expected.
// The values must follow the order of the addColumn calls, and the column names must match those
// fetched in looksAndAnswers().
void TestScriptDialog::looksAndAnswers_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("value");

    // Despite its name this is the expected window title, shared by the alert, confirm and prompt
    // rows. The leave-page rows spell out a title of their own.
    const QString message = BrowserTexts::scriptDialogTitle(QStringLiteral("www.kelvore.example"));
    QTest::newRow("alert, Enter") << Kind::Alert << QByteArray("Return") << message
                                  << QStringList{QStringLiteral("确定")} << int(QDialog::Accepted) << QString();
    QTest::newRow("alert, Esc") << Kind::Alert << QByteArray("Escape") << message
                                << QStringList{QStringLiteral("确定")} << int(QDialog::Rejected) << QString();
    QTest::newRow("confirm, Enter is 确定") << Kind::Confirm << QByteArray("Return") << message
                                           << QStringList{QStringLiteral("确定"), QStringLiteral("取消")}
                                           << int(QDialog::Accepted) << QString();
    QTest::newRow("confirm, Esc is 取消") << Kind::Confirm << QByteArray("Escape") << message
                                         << QStringList{QStringLiteral("确定"), QStringLiteral("取消")}
                                         << int(QDialog::Rejected) << QString();
    // The one row that expects a value: Enter with nothing typed must give back the default text.
    // The other kinds are handed the same default and must still report an empty value.
    QTest::newRow("prompt gives the default value") << Kind::Prompt << QByteArray("Return") << message
                                                    << QStringList{QStringLiteral("确定"), QStringLiteral("取消")}
                                                    << int(QDialog::Accepted) << QStringLiteral("默认值");
    QTest::newRow("leave-page question, Enter is 离开")
        << Kind::Leave << QByteArray("Return") << QStringLiteral("要离开此网页吗？")
        << QStringList{QStringLiteral("离开"), QStringLiteral("留下")} << int(QDialog::Accepted) << QString();
    QTest::newRow("leave-page question, Esc is 留下")
        << Kind::Leave << QByteArray("Escape") << QStringLiteral("要离开此网页吗？")
        << QStringList{QStringLiteral("离开"), QStringLiteral("留下")} << int(QDialog::Rejected) << QString();
}

void TestScriptDialog::looksAndAnswers()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, key);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(int, answer);
    QFETCH(QString, value);

    // All kinds get the same message and default value, so differences between rows come from the
    // kind alone.
    ScriptDialog dialog(kind, QStringLiteral("www.kelvore.example"), QStringLiteral("消息"),
                        QStringLiteral("默认值"), false, &m_window);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(buttonTexts(&dialog), buttons);
    QCOMPARE(dialog.findChild<QCheckBox *>(), nullptr); // the first dialog of a page: no box
    const int result = answerWhileWaiting(&dialog, [key](QDialog *shown) {
        // The key goes to the widget that has the focus, as from a real keyboard, and to the
        // dialog if none has it. Any key name other than "Return" is sent as Escape.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown,
                        key == "Return" ? Qt::Key_Return : Qt::Key_Escape);
    });
    QCOMPARE(result, answer);
    QCOMPARE(dialog.value(), value);
}

// Takes the page's text through the policy's cut and then into the dialog, and checks both that
// the label leaves the markup alone and that the window fits the screen.
void TestScriptDialog::pageMessageIsPlainText()
{
    // What the page shows of such a message, cut as ScriptDialogPolicy cuts it.
    const QString message = QStringLiteral("<h1 style='font-size:900px'>大</h1>") + QString(5000, QLatin1Char('x'));
    const QString shown = ScriptDialogPolicy::shownText(message);
    ScriptDialog dialog(Kind::Alert, QStringLiteral("www.kelvore.example"), shown, QString(), false, &m_window);
    // Found by object name, so renaming the label in the dialog breaks this test.
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("scriptMessage"));
    QVERIFY(label);
    // A QLabel left on its default format would guess rich text from the h1 tag and draw the
    // heading at 900px.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), shown);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The buttons stay on the screen, whatever the page sent.
    const QRect screen = dialog.screen()->availableGeometry();
    // On failure the message gives the size as width x height. Both figures leave out the window
    // frame.
    QVERIFY2(dialog.width() <= screen.width() && dialog.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(dialog.width()).arg(dialog.height())));
}

// The fifth constructor argument is what adds the check box: true here, false in the other script
// dialogs of this file.
void TestScriptDialog::stopBox()
{
    ScriptDialog dialog(Kind::Confirm, QStringLiteral("www.kelvore.example"), QStringLiteral("又一个"), QString(),
                        true, &m_window);
    auto *box = dialog.findChild<QCheckBox *>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("禁止此网页再显示对话框"));
    QVERIFY(!dialog.stopTicked());
    // The box is ticked and the dialog then cancelled with Escape. The tick must count all the
    // same, so stopTicked() is read after a rejected result.
    const int result = answerWhileWaiting(&dialog, [box](QDialog *shown) {
        box->click();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(dialog.stopTicked());
}

// A button of the window behind is clicked while the dialog waits. This works only if the wait
// blocks no other window, so the modality is checked too.
void TestScriptDialog::waitLeavesTheWindowUsable()
{
    ScriptDialog dialog(Kind::Alert, QStringLiteral("www.kelvore.example"), QStringLiteral("提示"), QString(), false,
                        &m_window);
    // A child added to a window that is already visible stays hidden until it is shown itself,
    // hence the show() below.
    QPushButton exitButton(QStringLiteral("退出系统"), &m_window);
    exitButton.show();
    bool clicked = false;
    connect(&exitButton, &QPushButton::clicked, this, [&clicked] { clicked = true; });
    answerWhileWaiting(&dialog, [&](QDialog *shown) {
        QCOMPARE(shown->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(&exitButton, Qt::LeftButton);
        // Closing is only there to end the wait; the answer is not looked at.
        shown->close();
    });
    QVERIFY(clicked);
}

void TestScriptDialog::loginNeedsAUserName()
{
    LoginDialog dialog(QStringLiteral("www.kelvore.example"), false, &m_window);
    QCOMPARE(dialog.windowTitle(), BrowserTexts::loginTitle);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    QCOMPARE(buttonTexts(&dialog), (QStringList{QStringLiteral("登录"), QStringLiteral("取消")}));
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("用户名")));
    QVERIFY(labels.contains(QStringLiteral("密码")));
    // Named by its sender; not over https, it says the password goes unprotected.
    QVERIFY(labels.contains(BrowserTexts::loginText(QStringLiteral("www.kelvore.example")) + QLatin1Char('\n')
                            + BrowserTexts::loginInsecureText));
    // Never shown: its labels are read straight after construction. The match is on a label's
    // whole text, so the sender line must stand alone, without the warning appended.
    const LoginDialog secure(QStringLiteral("www.kelvore.example"), true, &m_window);
    QStringList secureLabels;
    for (const QLabel *label : secure.findChildren<QLabel *>())
        secureLabels << label->text();
    QVERIFY(secureLabels.contains(BrowserTexts::loginText(QStringLiteral("www.kelvore.example"))));
    auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("userName"));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
    QVERIFY(user && password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The first button in tree order, which the list compared above has shown to be 登录.
    QPushButton *login = dialog.findChildren<QPushButton *>().value(0);

    // Enter with nothing typed sends nothing.
    QVERIFY(!login->isEnabled());
    // Enter in the empty name field must leave the dialog open. With name and password typed the
    // button is enabled, and Enter in the password field then accepts. Capturing by reference
    // works because the helper returns only after the wait.
    const int result = answerWhileWaiting(&dialog, [&](QDialog *shown) {
        QTest::keyClick(user, Qt::Key_Return);
        QVERIFY(shown->isVisible());
        QTest::keyClicks(user, QStringLiteral("xiaoming"));
        QTest::keyClicks(password, QStringLiteral("secret"));
        QVERIFY(login->isEnabled());
        QTest::keyClick(password, Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.userName(), QStringLiteral("xiaoming"));
    QCOMPARE(dialog.password(), QStringLiteral("secret"));
}

void TestScriptDialog::endingTheProgramEndsTheWait()
{
    // The program's own loop runs, a dialog waits inside it, and the program ends.
    auto *dialog = new ScriptDialog(Kind::Confirm, QStringLiteral("www.kelvore.example"), QStringLiteral("确认？"),
                                    QString(), false, &m_window);
    // Becomes null if the dialog is deleted during the wait. The check near the end thus shows
    // that the dialog was only hidden and still belongs to the caller.
    const QPointer<QDialog> guard(dialog);
    // Neither Accepted (1) nor Rejected (0), so a wait that never returned cannot pass for an
    // answer.
    int result = -1;
    // Started by a timer so that the wait nests inside exec(): the outer loop runs this lambda,
    // the wait runs its own loop, and the user step in there calls exit(0).
    QTimer::singleShot(0, qApp, [&] {
        result = answerWhileWaiting(dialog, [](QDialog *) { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); }); // bounded, should it hang
    // exec() can return only once the nested wait has unwound, so result is already set when it is
    // compared. An exit code of 1 means the time limit struck.
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(result, int(QDialog::Rejected)); // no answer counts as 取消
    QVERIFY(guard);
    QVERIFY(!guard->isVisible());
    delete guard.data();
}

QTEST_MAIN(TestScriptDialog)
#include "tst_scriptdialog.moc"
