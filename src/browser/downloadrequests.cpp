// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/downloadrequests.h"

#include <utility>

namespace kv {

DownloadRequests::Answer DownloadRequests::refused(qint64 now)
{
    if (m_quietUntil >= 0 && now < m_quietUntil)
        return {};
    m_quietUntil = now + m_limits.unrequestedPeriodMs;
    return {false, Notice::Refused};
}

DownloadRequests::Answer DownloadRequests::requested(qint64 now, qint64 lastUserInput)
{
    // The engine wants an answer before the question returns; a download that comes back in
    // meanwhile is refused.
    if (m_asking)
        return refused(now);
    bool own = false;
    if (m_queuedUntil >= 0 && now < m_queuedUntil) {
        // Right after a question during which the user acted: what the user clicked then,
        // a few at most.
        if (m_queuedLeft == 0)
            return {false, std::exchange(m_queueFullTold, true) ? Notice::None : Notice::QueueFull};
        --m_queuedLeft;
        own = true;
    } else {
        own = lastUserInput >= 0 && lastUserInput >= now - m_limits.userGestureMs;
    }
    if (own)
        return {true, Notice::None};
    m_unrequested.removeIf([now](qint64 until) { return until <= now; });
    if (m_unrequested.size() >= m_limits.unrequestedLimit)
        return refused(now);
    m_unrequested.append(now + m_limits.unrequestedPeriodMs);
    return {true, Notice::None};
}

void DownloadRequests::questionOpened(qint64 now)
{
    m_asking = true;
    m_openedAt = now;
}

void DownloadRequests::questionClosed(qint64 now, qint64 lastUserInput)
{
    m_asking = false;
    if (lastUserInput >= 0 && lastUserInput >= m_openedAt) {
        // The user clicked or typed in the page while the question was open: the engine
        // hands over what that started only now.
        m_queuedLeft = m_limits.queueLimit;
        m_queueFullTold = false;
        m_queuedUntil = now + m_limits.queuedWithinMs;
    } else if (m_queuedUntil >= 0 && now < m_queuedUntil) {
        // Those still to come could not come while this question was open either.
        m_queuedUntil = now + m_limits.queuedWithinMs;
    }
}

} // namespace kv
