#include "lib/array_evaluation.hpp"

namespace quandorix::py {

void run_detached(std::size_t n, ChunkFunction chunk, void* context) {
  // Waiting for the pool (and making it, on first use) may take a while; a
  // thread that waited attached would hold up every stop-the-world phase.
  // The caller takes pieces too: it is running already, while a worker may
  // first have to be woken (or, on a busy machine, scheduled).
  DetachGuard detached;
  parallel_for_sharing(n, [chunk, context](std::size_t begin, std::size_t end) {
    chunk(context, begin, end);
  });
}

}  // namespace quandorix::py
