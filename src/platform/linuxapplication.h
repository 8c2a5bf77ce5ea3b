// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ports.h"
#include "instancelock.h"

#include <functional>

namespace kv {

class LinuxApplication : public ApplicationPort
{
public:
    // profileFolder: the browser profile's folder, which the single-instance guard also locks.
    explicit LinuxApplication(QString profileFolder = {}) : m_lock(std::move(profileFolder)) {}

    QString programFolder() const override;
    bool anotherInstanceRuns() override;
    [[noreturn]] void end() override;
    bool hasEnded() const override { return m_ended; }

    // Runs when the program ends, before control unwinds: hides the window at once.
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

private:
    InstanceLock m_lock;
    bool m_ended = false;
    std::function<void()> m_onEnd;
};

} // namespace kv
