#include "lib/array_evaluation.hpp"

namespace quandorix::py {

namespace {

// The calling thread's interpreter state, saved for a scope and restored on
// leaving it, by return or by unwinding: an exception out of the pool must
// reach the entry point's fault containment attached again.
class DetachGuard {
 public:
  DetachGuard() : saved_(PyEval_SaveThread()) {}
  ~DetachGuard() { PyEval_RestoreThread(saved_); }
  DetachGuard(const DetachGuard&) = delete;
  DetachGuard& operator=(const DetachGuard&) = delete;

 private:
  PyThreadState* saved_;
};

}  // namespace

void run_detached(std::size_t n, ChunkFunction chunk, void* context) {
  // Waiting for the pool (and making it, on first use) may take a while; a
  // thread that waited attached would hold up every stop-the-world phase.
  DetachGuard detached;
  parallel_for(n, [chunk, context](std::size_t begin, std::size_t end) {
    chunk(context, begin, end);
  });
}

}  // namespace quandorix::py
