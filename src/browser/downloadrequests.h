// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>

namespace kv {

// How many downloads a page may start, and when. The defaults are the program's; tests make
// the times short.
struct DownloadLimits
{
    // Downloads a page may start on its own within unrequestedPeriodMs; one notice of refusals
    // in that time.
    int unrequestedLimit = 3;
    qint64 unrequestedPeriodMs = 60000;
    // Downloads that may come, as the user's own, after a question during which the user
    // acted, and how long after it they may come.
    int queueLimit = 3;
    qint64 queuedWithinMs = 10000;
    // How soon after the user's click or key a download counts as the user's own.
    qint64 userGestureMs = 2000;
};

// Which downloads a page may ask the user about, so that it cannot bury the user in save
// questions: at most one question at a time; of the downloads it starts on its own (without
// the user's click or key just before) a few in a while, the rest refused with one notice.
// While a question is open the engine stands still, so what the user clicks meanwhile comes
// only once it has closed: a few downloads right after a question during which the user
// acted are the user's own, whatever the limit on the page's own.
//
// No engine here: the download manager asks and carries out the answer. Times are in
// milliseconds of one monotonic clock; the user's last input is negative for never.
class DownloadRequests
{
public:
    enum class Notice { None, Refused, QueueFull };
    struct Answer
    {
        bool ask = false;             // ask the user; otherwise refuse the download
        Notice notice = Notice::None; // what to tell the user about a refusal, if anything
    };

    explicit DownloadRequests(const DownloadLimits &limits = {})
        : m_limits(limits)
    {
    }
    const DownloadLimits &limits() const { return m_limits; }

    // A download has come.
    Answer requested(qint64 now, qint64 lastUserInput);
    // The save question (or the one whether to replace a file) is open, and has closed.
    void questionOpened(qint64 now);
    void questionClosed(qint64 now, qint64 lastUserInput);

private:
    Answer refused(qint64 now);

    DownloadLimits m_limits;
    bool m_asking = false;
    qint64 m_openedAt = 0;
    int m_queuedLeft = 0;        // downloads still taken as the user's after a question
    qint64 m_queuedUntil = -1;   // until when they may come; negative: no such time
    bool m_queueFullTold = false; // the notice of too many has been shown for this lot
    QList<qint64> m_unrequested; // when the recent unrequested downloads run out
    qint64 m_quietUntil = -1;    // one notice of refusals per period
};

} // namespace kv
