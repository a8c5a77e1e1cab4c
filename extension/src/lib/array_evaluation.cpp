#include "lib/array_evaluation.hpp"

namespace quandorix::py {

void run_detached(std::size_t n, ChunkFunction chunk, void* context) {
  // Waiting for the pool (and making it, on first use) may take a while; a
  // thread that waited attached would hold up every stop-the-world phase.
  // Detached, the caller only waits: the elements are evaluated by the
  // workers, which are also the only threads that build element exceptions.
  DetachGuard detached;
  parallel_for(n, [chunk, context](std::size_t begin, std::size_t end) {
    chunk(context, begin, end);
  });
}

}  // namespace quandorix::py
