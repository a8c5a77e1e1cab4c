// The forced unwind by which the thread library ends a thread (pthread_exit,
// cancellation): it runs the destructors and handlers of every frame like an
// exception, but cannot be stopped. A handler that ends without rethrowing
// it aborts the process, and so does a noexcept frame it reaches.
#pragma once

#include <exception>

namespace quandorix::py {

// Inside a catch (...) handler: whether what is being handled is not a C++
// exception, that is, a forced unwind (or another language's exception,
// which must pass on just the same). The C++ runtime hands a handler no
// object for it: `catch (abi::__forced_unwind&)` would bind a null
// reference, whereas the current exception is simply empty.
[[nodiscard]] inline bool handling_forced_unwind() noexcept { return !std::current_exception(); }

}  // namespace quandorix::py
