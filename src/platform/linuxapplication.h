// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"
#include "platform/instancelock.h"

#include <exception>
#include <functional>
#include <optional>

namespace kv {

class LinuxApplication : public ApplicationPort
{
public:
    // profileFolder: the browser profile's folder, which the single-instance guard also locks.
    explicit LinuxApplication(QString profileFolder = {}) : m_lock(std::move(profileFolder)) {}

    QString programFolder() const override;
    // The single-instance guard's answer: the one claimInstanceAhead() got, if it ran.
    bool anotherInstanceRuns() override;
    // Asks the guard now, before the window exists (taking the locks when no other instance
    // holds them), and keeps the answer, or the failure, for the load handler's question.
    // True when this is the only instance.
    bool claimInstanceAhead();
    [[noreturn]] void end() override;
    bool hasEnded() const override { return m_ended; }

    // Runs when the program ends, before control unwinds: hides the window at once.
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

private:
    InstanceLock m_lock;
    std::optional<bool> m_aheadAnswer;
    std::exception_ptr m_aheadFailure;
    bool m_ended = false;
    std::function<void()> m_onEnd;
};

} // namespace kv
