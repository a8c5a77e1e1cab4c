// Attachment of the current thread to the interpreter for a scope, and its
// converse, detachment of an attached thread for a scope.
//
// At shutdown the interpreter does not let a thread other than the one that
// finalises attach again: CPython 3.13 ends such a thread by a forced unwind
// (pthread_exit), 3.14 blocks it for good. An unwind of that kind would run
// the destructors of the frames below while the thread is detached, where
// releasing a Python object races with the finalising thread, and through
// noexcept frames it terminates the process. So every attach here that can
// meet it turns the forced unwind into what 3.14 does: the thread blocks for
// the rest of the process, holding nothing, and the process exits as Python
// exits, with its own status.
#pragma once

#include <Python.h>

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "binding/forced_unwind.hpp"
#include "binding/py_compat.hpp"

namespace quandorix::py {

// Never returns: the thread sleeps until the process ends.
[[noreturn]] inline void block_for_rest_of_process() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

// Calls f, a call of the C API that may attach the thread or run Python
// code (which lets other threads run and then attaches again), and returns
// its result. Should the interpreter end the thread on attaching, the thread
// blocks here, before any destructor of the caller's frames could release a
// Python object while detached. The C API throws no C++ exception.
template <class F>
decltype(auto) calling_python(F&& f) noexcept {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    if (!handling_forced_unwind()) std::terminate();
    block_for_rest_of_process();
  }
}

// Through the GIL-state API: on a thread that is already attached this only
// nests. On a thread that is not (a worker of the pool) a thread state is
// made for the scope and released after; but while the interpreter is
// finalising the attach is refused (attached() is false) and the scope must
// touch no Python object, since the attach would end or block the thread.
// If finalisation begins between that test and the attach, the thread
// blocks for good instead (see above). The thread waiting for its piece then
// waits for good too; it was detached inside a parallel call when
// finalisation began, so it is not the finalising thread, and finalisation
// abandons it as well. Calls inside the scope that can run Python code go
// through calling_python for the same reason.
class AttachGuard {
 public:
  AttachGuard() noexcept : attached_(attach(state_)) {}
  ~AttachGuard() {
    if (attached_) PyGILState_Release(state_);
  }
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;

  [[nodiscard]] bool attached() const noexcept { return attached_; }

 private:
  static bool attach(PyGILState_STATE& state) noexcept {
    if (PyThreadState_GetUnchecked() == nullptr && interpreter_finalizing()) return false;
    state = calling_python([] { return PyGILState_Ensure(); });
    return true;
  }

  PyGILState_STATE state_{};
  bool attached_;
};

// The calling thread's interpreter state, saved for a scope and restored on
// leaving it, by return or by unwinding: an exception out of detached work
// must reach the entry point's fault containment attached again. A thread
// that may not re-attach because the interpreter is finalising blocks in the
// restore (see above), also when it leaves by an exception.
class DetachGuard {
 public:
  DetachGuard() : saved_(PyEval_SaveThread()) {}
  ~DetachGuard() {
    calling_python([this] { PyEval_RestoreThread(saved_); });
  }
  DetachGuard(const DetachGuard&) = delete;
  DetachGuard& operator=(const DetachGuard&) = delete;

 private:
  PyThreadState* saved_;
};

}  // namespace quandorix::py
