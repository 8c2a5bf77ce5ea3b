// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QThread>

namespace kv {

// Asks check again every intervalMs until it holds or the deadline has passed, for what
// another process does with no event to wait for: whether check held.
template<typename Check>
bool waitUntil(const QDeadlineTimer &deadline, Check check, unsigned long intervalMs = 20)
{
    while (!check()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(intervalMs);
    }
    return true;
}

} // namespace kv
