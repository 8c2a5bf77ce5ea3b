#pragma once

#include <stdexcept>

namespace kv {

// A platform call that failed. The window's handlers skip the failing statement and go on.
class PlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Thrown by IApplication::end() so that nothing after the call runs. Deliberately not a
// std::exception: resumeNext() must never swallow it.
struct ProgramEnded
{
};

} // namespace kv
