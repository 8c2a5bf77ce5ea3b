// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platformerror.h"

#include <utility>

namespace kv {

// The controller's handlers run every statement this way: a statement whose platform call
// fails is abandoned and the handler goes on with the next one, silently. Only the platform's
// own failure is skipped: ending the program passes through, and any other exception is a bug
// that must not pass for "skip this statement".
template<typename Statement>
void skipOnFailure(Statement &&statement) noexcept(false)
{
    try {
        std::forward<Statement>(statement)();
    } catch (const PlatformError &) {
    }
}

// The condition of an if-statement the same way: a condition that fails lets the handler
// continue with the first statement of the body, so it counts as true.
template<typename Condition>
bool trueOnFailure(Condition &&condition) noexcept(false)
{
    try {
        return std::forward<Condition>(condition)();
    } catch (const PlatformError &) {
        return true;
    }
}

} // namespace kv
