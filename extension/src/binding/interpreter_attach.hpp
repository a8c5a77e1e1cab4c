// Attachment of the current thread to the interpreter for a scope, through
// the GIL-state API: on a thread that is already attached this only nests;
// on a worker thread a thread state is made for the scope and released after.
#pragma once

#include <Python.h>

namespace quandorix::py {

class AttachGuard {
 public:
  AttachGuard() : state_(PyGILState_Ensure()) {}
  ~AttachGuard() { PyGILState_Release(state_); }
  AttachGuard(const AttachGuard&) = delete;
  AttachGuard& operator=(const AttachGuard&) = delete;

 private:
  PyGILState_STATE state_;
};

}  // namespace quandorix::py
