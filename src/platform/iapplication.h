#pragma once

#include <QString>

namespace kv {

class IApplication
{
public:
    virtual ~IApplication() = default;
    // The folder of the executable, without a trailing separator.
    virtual QString path() const = 0;
    // True when another instance of the program already runs for this user.
    virtual bool prevInstance() = 0;
    // Ends the program at once: throws ProgramEnded after arranging the exit, so that no
    // statement after the call runs and no further window event is handled.
    [[noreturn]] virtual void end() = 0;
};

} // namespace kv
