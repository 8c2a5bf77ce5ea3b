// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kv {

// Work that may block without end (a libdbus call cannot be cancelled) run on a thread of its
// own, waited for until a deadline and abandoned after it: abandoned, it finishes on its own
// later and its result goes nowhere.
namespace BoundedWork {

// Workers still running, abandoned ones included; for tests and diagnostics.
int running();
void started();
void finished();

// The state a bounded worker shares with whoever waits for it.
template<typename Result>
struct State
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
};

// Starts work on a thread of its own; null when no thread could be started. work must not
// throw and must capture nothing it does not own.
template<typename Result, typename Work>
std::shared_ptr<State<Result>> start(Work work)
{
    auto shared = std::make_shared<State<Result>>();
    // The thread owns its copies of shared and work and drops both before the count falls,
    // so a count of 0 means that every connection a worker held is closed.
    auto body = [](std::shared_ptr<State<Result>> state, std::unique_ptr<Work> job) {
        Result result = (*job)();
        job.reset();
        {
            const std::lock_guard lock(state->mutex);
            state->result = std::move(result);
        }
        state->done.notify_all();
        state.reset();
        finished();
    };
    started();
    try {
        std::thread(body, shared, std::make_unique<Work>(std::move(work))).detach();
    } catch (const std::system_error &) {
        finished();
        return nullptr;
    }
    return shared;
}

// The worker's result, once it is there; nothing when the deadline comes first (or there is
// no worker). Taken out: a second wait finds nothing.
template<typename Result>
std::optional<Result> wait(const std::shared_ptr<State<Result>> &shared, const QDeadlineTimer &deadline)
{
    if (!shared)
        return std::nullopt;
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
                          [&shared] { return shared->result.has_value(); });
    return std::exchange(shared->result, std::nullopt);
}

template<typename Result, typename Work>
std::optional<Result> run(Work work, const QDeadlineTimer &deadline)
{
    return wait(start<Result>(std::move(work)), deadline);
}

} // namespace BoundedWork

} // namespace kv
