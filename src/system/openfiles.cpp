// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/openfiles.h"

#include "system/uniquefd.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kv::OpenFiles {

namespace {

// How often to look again when no inotify instance can be had.
constexpr int TickMs = 10;

// Whether a descriptor of this process links to target, the path the kernel shows for it.
std::optional<bool> holds(const QByteArray &target)
{
    UniqueFd folder(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return std::nullopt;
    DIR *entries = ::fdopendir(folder.get());
    if (!entries)
        return std::nullopt;
    const int own = folder.release();
    bool found = false;
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.' || ::atoi(entry->d_name) == own)
            continue;
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(own, entry->d_name, link, sizeof link);
        if (length == target.size() && std::equal(link, link + length, target.constData())) {
            found = true;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

QByteArray realPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QByteArray() : QFile::encodeName(canonical);
}

// Reads every event waiting on the inotify descriptor: only that one came matters.
void drain(int fd)
{
    alignas(inotify_event) char buffer[4096];
    while (retryOnEintr([&] { return ::read(fd, buffer, sizeof buffer); }) > 0) {
    }
}

} // namespace

std::optional<bool> isHeld(const QString &path)
{
    const QByteArray target = realPath(path);
    if (target.isEmpty())
        return false;
    return holds(target);
}

bool waitUntilReleased(const QString &path, const QDeadlineTimer &deadline, Wake wake)
{
    const QByteArray target = realPath(path);
    if (target.isEmpty())
        return true;
    // Watched before the first look, so that a close between the look and the wait still wakes it.
    UniqueFd watch;
    if (wake == Wake::Inotify) {
        watch.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).path());
        if (watch.valid()
            && ::inotify_add_watch(watch.get(), folder.constData(),
                                   IN_CLOSE | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
                   < 0)
            watch.reset();
    }
    for (;;) {
        const std::optional<bool> held = holds(target);
        if (!held)
            return false;
        if (!*held)
            return true;
        if (deadline.hasExpired())
            return false;
        const qint64 remaining = deadline.remainingTime();
        if (watch.valid()) {
            pollfd ready{watch.get(), POLLIN, 0};
            const int timeout = remaining < 0 ? -1 : static_cast<int>(std::min<qint64>(remaining, INT_MAX));
            if (retryOnEintr([&] { return ::poll(&ready, 1, timeout); }) > 0)
                drain(watch.get());
        } else {
            const int timeout = static_cast<int>(remaining < 0 ? TickMs : std::min<qint64>(remaining, TickMs));
            retryOnEintr([&] { return ::poll(nullptr, 0, timeout); });
        }
    }
}

} // namespace kv::OpenFiles
