// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linuxapplication.h"

#include "core/platformerror.h"

#include <QCoreApplication>

namespace kv {

QString LinuxApplication::programFolder() const
{
    // The folder of the real executable (Qt resolves /proc/self/exe), so a start through a
    // symlink such as /usr/bin/kvvelmoria still finds the files installed beside it.
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        throw PlatformError("program folder unknown");
    return dir;
}

bool LinuxApplication::anotherInstanceRuns()
{
    if (m_aheadFailure)
        std::rethrow_exception(m_aheadFailure);
    if (m_aheadAnswer)
        return *m_aheadAnswer;
    return m_lock.anotherInstanceRuns();
}

bool LinuxApplication::claimInstanceAhead()
{
    try {
        m_aheadAnswer = m_lock.anotherInstanceRuns();
    } catch (...) {
        m_aheadFailure = std::current_exception();
        return false;
    }
    return !*m_aheadAnswer;
}

void LinuxApplication::end()
{
    // The event loop is told to stop and nothing of the caller runs any more; main() then tears
    // the browser engine down properly so that none of its helper processes outlive us.
    if (!m_ended) {
        m_ended = true;
        if (m_onEnd)
            m_onEnd();
        QCoreApplication::exit(0);
    }
    throw ProgramEnded();
}

} // namespace kv
