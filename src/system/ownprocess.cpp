// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ownprocess.h"

#include <QByteArray>
#include <QList>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv::OwnProcess {

namespace {

// Deeper than any process tree the engine builds; ends the walk should /proc change under it.
constexpr int MostGenerations = 32;

// The fields of /proc/PID/stat after the name, from the state on (field 3); empty when it
// cannot be read.
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info = {};
    char buffer[1024];
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return {};
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses, so go from the
    // last closing one.
    const QByteArray stat(buffer, length);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

// The parent of a process; -1 when it cannot be read.
qint64 parentOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const qint64 parent = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : -1;
    return ok ? parent : -1;
}

} // namespace

bool isDescendant(qint64 pid)
{
    const qint64 self = ::getpid();
    if (pid <= 1 || pid == self)
        return false;
    for (int generation = 0; generation < MostGenerations && pid > 1; ++generation) {
        pid = parentOf(pid);
        if (pid == self)
            return true;
    }
    return false;
}

std::optional<quint64> startOf(qint64 pid)
{
    // Field 22, starttime: the 20th from the state on.
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const quint64 start = fields.size() > 19 ? fields.at(19).toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(start) : std::nullopt;
}

bool kill(qint64 pid)
{
    if (pid <= 1)
        return false;
    // The descriptor holds on to this very process: if it is killed below, it is the one
    // that was checked, not another that has taken over its id in between.
    // Through syscall(): Debian 12's <sys/pidfd.h> does not declare its functions for C++.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (process < 0)
        return false;
    const bool killed = isDescendant(pid) && ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
    ::close(process);
    return killed;
}

} // namespace kv::OwnProcess
