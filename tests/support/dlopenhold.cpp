// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real program (LD_PRELOAD) by the end-to-end tests: holds the loading of
// the browser module, so a test can look at the program at that exact moment, without a race.
// When dlopen() is asked for a file whose name ends in "/kvvelmoria-browser.so", it writes one
// line ("hold PATH") to the file named in KV_DLOPENHOLD_REPORT and waits until something is
// written to the FIFO named in KV_DLOPENHOLD_FIFO, or its writer closes it, before it loads the
// file. The wait is bounded (60 s), so a test that dies never leaves the program stuck. Every
// other dlopen() passes straight through.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char ModuleSuffix[] = "/kvvelmoria-browser.so";
constexpr int HoldMilliseconds = 60 * 1000;

bool isModule(const char *path)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    const size_t suffix = sizeof ModuleSuffix - 1;
    return length >= suffix && std::strcmp(path + length - suffix, ModuleSuffix) == 0;
}

long long nowMilliseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void report(const char *path)
{
    const char *name = std::getenv("KV_DLOPENHOLD_REPORT");
    if (!name)
        return;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[4096];
    const int length = std::snprintf(line, sizeof line, "hold %s\n", path);
    if (length > 0 && size_t(length) < sizeof line)
        [[maybe_unused]] const ssize_t written = ::write(fd, line, size_t(length));
    ::close(fd);
}

// Opened before the report, so the test, once it has read the report, can always open the FIFO
// for writing without waiting. Waits for data or for the writer to close it, at most the bound.
void hold(const char *path)
{
    const int savedErrno = errno;
    const char *fifo = std::getenv("KV_DLOPENHOLD_FIFO");
    const int fd = fifo ? ::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    report(path);
    if (fd >= 0) {
        const long long deadline = nowMilliseconds() + HoldMilliseconds;
        for (;;) {
            const long long left = deadline - nowMilliseconds();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            break; // data, a closed writer, the deadline or an error: let the load go on
        }
        ::close(fd);
    }
    errno = savedErrno;
}

} // namespace

extern "C" void *dlopen(const char *path, int flags)
{
    static const auto real = reinterpret_cast<void *(*)(const char *, int)>(::dlsym(RTLD_NEXT, "dlopen"));
    if (isModule(path))
        hold(path);
    return real(path, flags);
}
