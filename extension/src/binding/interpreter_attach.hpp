// Attachment of the current thread to the interpreter for a scope, and its
// converse, detachment of an attached thread for a scope.
#pragma once

#include <Python.h>

namespace quandorix::py {

// Through the GIL-state API: on a thread that is already attached this only
// nests; on a worker thread a thread state is made for the scope and released
// after.
class AttachGuard {
 public:
  AttachGuard() : state_(PyGILState_Ensure()) {}
  ~AttachGuard() { PyGILState_Release(state_); }
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;

 private:
  PyGILState_STATE state_;
};

// The calling thread's interpreter state, saved for a scope and restored on
// leaving it, by return or by unwinding: an exception out of detached work
// must reach the entry point's fault containment attached again.
class DetachGuard {
 public:
  DetachGuard() : saved_(PyEval_SaveThread()) {}
  ~DetachGuard() { PyEval_RestoreThread(saved_); }
  DetachGuard(const DetachGuard&) = delete;
  DetachGuard& operator=(const DetachGuard&) = delete;

 private:
  PyThreadState* saved_;
};

}  // namespace quandorix::py
