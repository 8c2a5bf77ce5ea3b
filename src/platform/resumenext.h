#pragma once

#include "platformerror.h"

#include <exception>
#include <utility>

namespace kv {

// The window's handlers run every statement in this mode: a statement that fails is abandoned
// and the handler goes on with the next one, silently. Ending the program is not a failure
// and passes through.
template<typename Statement>
void resumeNext(Statement &&statement) noexcept(false)
{
    try {
        std::forward<Statement>(statement)();
    } catch (const ProgramEnded &) {
        throw;
    } catch (const std::exception &) {
    }
}

// The condition of an if-statement in the same mode: a condition that fails lets the handler
// continue with the first statement of the body, so it counts as true.
template<typename Condition>
bool resumeNextCondition(Condition &&condition) noexcept(false)
{
    try {
        return std::forward<Condition>(condition)();
    } catch (const ProgramEnded &) {
        throw;
    } catch (const std::exception &) {
        return true;
    }
}

} // namespace kv
