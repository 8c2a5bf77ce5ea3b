// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <ctime>

namespace kv {

// Start-up trace of benchmark builds (KV_STARTUP_TRACE) and of the benchmark's baselines: one
// event on stderr ("kvtrace NAME NS", monotonic clock), which the start-up benchmark turns into
// phases.
inline void traceMark(const char *name)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "kvtrace %s %lld\n", name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

// The line the start-up benchmark waits for: the first page has loaded.
inline void printLoadTrace(bool ok)
{
    traceMark(ok ? "loaded ok" : "loaded failed");
}

} // namespace kv
