// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the real program (LD_PRELOAD) by the end-to-end tests: notes every change
// to the environment made while more than one thread runs, which glibc leaves undefined, with
// the file of the code that asked for it (the program itself, or a library such as Qt's). It
// watches only the program named in KV_ENVWATCH_PROGRAM and writes one line per change to the
// file named in KV_ENVWATCH_LOG. Both are read as the library loads, before any thread runs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

int s_log = -1;

void openLog() __attribute__((constructor));
void openLog()
{
    const char *program = std::getenv("KV_ENVWATCH_PROGRAM");
    const char *log = std::getenv("KV_ENVWATCH_LOG");
    if (program && log && std::strcmp(program_invocation_short_name, program) == 0)
        s_log = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// Threads of this process, from /proc/self/stat (the 20th field).
int threadCount()
{
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    const char *field = std::strrchr(text, ')');
    for (int i = 2; field && i < 20; ++i)
        field = std::strchr(field + 1, ' ');
    return field ? std::atoi(field + 1) : 0;
}

// The file of the code that asked for the change: the first caller outside this watch, the C
// library and Qt Core (whose qputenv and qunsetenv only pass a change on).
const char *askingModule()
{
    void *frames[24];
    const int count = ::backtrace(frames, 24);
    for (int i = 1; i < count; ++i) {
        Dl_info info{};
        if (!::dladdr(frames[i], &info) || !info.dli_fname)
            continue;
        const char *slash = std::strrchr(info.dli_fname, '/');
        const char *module = slash ? slash + 1 : info.dli_fname;
        if (std::strncmp(module, "libkvenvwatch", 13) != 0 && std::strncmp(module, "libc.so", 7) != 0
            && std::strncmp(module, "libQt6Core.so", 13) != 0)
            return module;
    }
    return "?";
}

// One line: the call, the variable, the file of the code that asked for it, the threads.
void note(const char *call, const char *name)
{
    const int savedErrno = errno;
    if (s_log >= 0) {
        const int threads = threadCount();
        if (threads > 1) {
            const char *module = askingModule();
            char line[512];
            const int length = std::snprintf(line, sizeof line, "%s %.*s by %s with %d threads\n", call,
                                             int(std::strcspn(name ? name : "", "=")), name ? name : "", module,
                                             threads);
            if (length > 0)
                [[maybe_unused]] const ssize_t written = ::write(s_log, line, std::min(size_t(length), sizeof line - 1));
        }
    }
    errno = savedErrno;
}

template<typename Function>
Function next(const char *symbol)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

} // namespace

extern "C" {

int setenv(const char *name, const char *value, int overwrite)
{
    note("setenv", name);
    static const auto real = next<int (*)(const char *, const char *, int)>("setenv");
    return real(name, value, overwrite);
}

int unsetenv(const char *name)
{
    note("unsetenv", name);
    static const auto real = next<int (*)(const char *)>("unsetenv");
    return real(name);
}

int putenv(char *text)
{
    note("putenv", text);
    static const auto real = next<int (*)(char *)>("putenv");
    return real(text);
}

int clearenv()
{
    note("clearenv", "");
    static const auto real = next<int (*)()>("clearenv");
    return real();
}

} // extern "C"
