// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QUrl>

namespace kv {

// How long a page's process may take to answer, and how long it is watched. The defaults are
// the program's; tests make them short.
struct HangWatchLimits
{
    qint64 answerWithinMs = 3000;
    // From one answer to the next probe.
    qint64 probeEveryMs = 500;
    // A navigation whose process keeps answering this long is left alone: nothing hangs.
    qint64 watchAtMostMs = 60000;
    // An ended process that is not reported gone by then is given up on.
    qint64 endWithinMs = 5000;
};

// Decides when the page's render process no longer answers, so that a navigation the user
// asked for can end it and go ahead in a fresh one. A page that is only slow to come over
// the network is not hung: its process still answers. The pane drives this with its clock
// (milliseconds) and carries out each step().
//
// While a navigation the user asked for has not come through, the page is probed: a probe
// unanswered for answerWithinMs means the process hangs. The navigation has come through
// once a new document is shown, or a load that started after the request has ended. Loads are
// told apart by their address: the end of an older load (one the request cut short, of the
// page that hangs) says nothing about the one asked for.
class HangWatch
{
public:
    explicit HangWatch(const HangWatchLimits &limits = {})
        : m_limits(limits)
    {
    }
    const HangWatchLimits &limits() const { return m_limits; }

    enum class Step {
        Wait,
        Probe, // send a probe tagged probeId(); report its answer to probeAnswered()
        EndProcess, // end the render process; report processEnded(), or endFailed()
    };

    // The user asked for a navigation. A request while one is watched does not postpone the
    // end of a process that already fails to answer.
    void navigationAsked(qint64 now);
    void loadStarted(const QUrl &url);
    void loadEnded(const QUrl &url);
    // The page shows a new document.
    void documentChanged();
    void probeAnswered(int probe, qint64 now);

    // What to do at this time; ask again at nextStepAt().
    Step step(qint64 now);
    int probeId() const { return m_probe; }
    // -1 while nothing is watched.
    qint64 nextStepAt() const;
    bool ending() const { return m_state == State::Ending; }

    // The render process has gone. True when it was ended here, on purpose: then it is no
    // crash, and the navigation asked for is to be carried out afresh.
    bool processEnded();
    // The process could not be ended: nothing more is done until the next request.
    void endFailed();

private:
    enum class State { Idle, Watching, Ending };

    void settle();

    HangWatchLimits m_limits;
    State m_state = State::Idle;
    qint64 m_since = 0; // of the watch, or of the end
    int m_probe = 0;
    bool m_probeOut = false;
    qint64 m_probeAt = 0; // when the outstanding probe went out, or the next one goes
    QList<QUrl> m_loadsSinceAsked; // the loads that started since the request
};

} // namespace kv
