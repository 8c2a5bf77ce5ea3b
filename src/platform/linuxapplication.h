#pragma once

#include "iapplication.h"
#include "instancelock.h"

#include <functional>

namespace kv {

class LinuxApplication : public IApplication
{
public:
    LinuxApplication() = default;

    QString path() const override;
    bool prevInstance() override;
    [[noreturn]] void end() override;

    bool hasEnded() const { return m_ended; }
    // Runs when the program ends, before control unwinds: hides the window at once.
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

private:
    InstanceLock m_lock;
    bool m_ended = false;
    std::function<void()> m_onEnd;
};

} // namespace kv
