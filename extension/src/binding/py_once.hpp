// One-time initialisation that is safe without the GIL. A thread that finds
// the initialisation running waits on a PyMutex, which detaches it from the
// interpreter while it waits, so a waiting thread never holds up a
// stop-the-world phase or the thread doing the initialisation.
#pragma once

#include <Python.h>

#include <atomic>

namespace quandorix::py {

class PyOnce {
 public:
  // Runs init once, on the first call that gets here. init returns true on
  // success; on failure it returns false with a Python exception set, and a
  // later call tries again. Returns whether the initialisation is done.
  template <class Init>
  bool call(Init&& init) {
    if (done_.load(std::memory_order_acquire)) return true;
    PyMutex_Lock(&mutex_);
    bool ok = done_.load(std::memory_order_relaxed);
    if (!ok) {
      ok = init();
      if (ok) done_.store(true, std::memory_order_release);
    }
    PyMutex_Unlock(&mutex_);
    return ok;
  }

 private:
  std::atomic<bool> done_{false};
  PyMutex mutex_{};
};

}  // namespace quandorix::py
