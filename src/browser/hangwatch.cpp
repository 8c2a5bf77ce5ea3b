// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/hangwatch.h"

namespace kv {

void HangWatch::navigationAsked(qint64 now)
{
    m_loadsSinceAsked.clear();
    if (m_state != State::Idle)
        return;
    m_state = State::Watching;
    m_since = now;
    m_probeOut = false;
    m_probeAt = now;
}

void HangWatch::loadStarted(const QUrl &url)
{
    if (m_state == State::Watching)
        m_loadsSinceAsked.append(url);
}

void HangWatch::loadEnded(const QUrl &url)
{
    // The end of a load from before the request says nothing about this one.
    if (m_loadsSinceAsked.contains(url))
        settle();
}

void HangWatch::documentChanged()
{
    settle();
}

void HangWatch::settle()
{
    // Once a process is being ended, what it reported last no longer counts.
    if (m_state == State::Watching)
        m_state = State::Idle;
}

void HangWatch::probeAnswered(int probe, qint64 now)
{
    if (m_state != State::Watching || !m_probeOut || probe != m_probe)
        return;
    m_probeOut = false;
    m_probeAt = now + m_limits.probeEveryMs;
}

HangWatch::Step HangWatch::step(qint64 now)
{
    switch (m_state) {
    case State::Idle:
        return Step::Wait;
    case State::Ending:
        if (now - m_since >= m_limits.endWithinMs)
            m_state = State::Idle;
        return Step::Wait;
    case State::Watching:
        break;
    }
    if (m_probeOut) {
        if (now - m_probeAt < m_limits.answerWithinMs)
            return Step::Wait;
        m_state = State::Ending;
        m_since = now;
        m_probeOut = false;
        return Step::EndProcess;
    }
    if (now - m_since >= m_limits.watchAtMostMs) {
        m_state = State::Idle;
        return Step::Wait;
    }
    if (now < m_probeAt)
        return Step::Wait;
    ++m_probe;
    m_probeOut = true;
    m_probeAt = now;
    return Step::Probe;
}

qint64 HangWatch::nextStepAt() const
{
    switch (m_state) {
    case State::Idle:
        return -1;
    case State::Ending:
        return m_since + m_limits.endWithinMs;
    case State::Watching:
        break;
    }
    if (m_probeOut)
        return m_probeAt + m_limits.answerWithinMs;
    return m_probeAt;
}

bool HangWatch::processEnded()
{
    const bool endedHere = m_state == State::Ending;
    // A process that dies by itself while watched is a crash, and no longer to be watched.
    m_state = State::Idle;
    m_probeOut = false;
    return endedHere;
}

void HangWatch::endFailed()
{
    if (m_state == State::Ending)
        m_state = State::Idle;
}

} // namespace kv
