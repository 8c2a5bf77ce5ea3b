// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace kv {

// A platform call that failed: the one failure the controller skips (failurepolicy.h).
class PlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Thrown by ApplicationPort::end() so that nothing after the call runs. Deliberately not a
// std::exception: nothing may mistake it for a failure.
struct ProgramEnded
{
};

} // namespace kv
