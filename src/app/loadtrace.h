// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <ctime>

namespace kv {

// The line the start-up benchmark reads: the first page has loaded, on the monotonic clock.
inline void printLoadTrace(bool ok)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "kvtrace loaded %s %lld\n", ok ? "ok" : "failed",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

} // namespace kv
