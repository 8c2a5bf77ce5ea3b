// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace kv {

// When a page's dialogs count as one after the other, and how long after the user has left a
// page its dialogs are still answered at once. The defaults are the program's; tests make
// them short.
struct ScriptDialogLimits
{
    qint64 repeatWithinMs = 3000;
    qint64 leavingAtMostMs = 10000;
};

// What a page's script dialogs (alert, confirm, prompt, the leave-page question) may do,
// apart from how they are drawn, so that the rules can be tested without a display.
//
// A page cannot keep the user answering: from the second dialog that follows the one before
// within repeatWithinMs, the dialog offers to stop them; once the user has ticked that, the
// page's dialogs are answered at once without being shown (nothing, cancel, no value) until
// the pane shows another page; the leave-page question is then answered with leave, so that
// a stopped page can never keep the pane. Times are in milliseconds of a monotonic clock.
class ScriptDialogPolicy
{
public:
    // What a page's message may fill: lines, characters per line, characters in all.
    static constexpr int MaxLines = 12;
    static constexpr int MaxLineLength = 80;
    static constexpr int MaxLength = 600;

    explicit ScriptDialogPolicy(const ScriptDialogLimits &limits = {})
        : m_limits(limits)
    {
    }
    const ScriptDialogLimits &limits() const { return m_limits; }

    enum class Decision {
        Show,            // a dialog as usual
        ShowWithStopBox, // a dialog with the box that stops them
        AnswerAtOnce,    // no dialog: answered as a cancel (the leave-page question: leave)
    };

    // A page asks for a dialog now.
    Decision decide(qint64 now) const;
    // The dialog asked for has been answered (or closed) now; stopped: the box was ticked.
    void answered(qint64 now, bool stopped);
    // The pane shows another page: its dialogs start afresh.
    void reset();
    bool stopped() const { return m_stopped; }

    // The message as the dialog shows it: at most MaxLines lines, a line longer than
    // MaxLineLength broken into lines of that length, at most MaxLength characters; what is
    // cut off ends in an ellipsis. Never splits a character of two UTF-16 units.
    static QString shownText(const QString &message);
    // Who the dialog names as its sender: the page's host, or a fixed word for a page
    // without one (a local file, data:, about:blank).
    static QString senderName(const QUrl &origin);

private:
    ScriptDialogLimits m_limits;
    qint64 m_lastAnswered = -1; // none yet
    bool m_stopped = false;
};

} // namespace kv
