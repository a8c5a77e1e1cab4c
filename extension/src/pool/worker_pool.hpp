// The process-wide worker pool: a parallel map over an index range.
//
// One pool serves the whole process. It is made on first use with one worker
// per processor this process may run on (its CPU affinity) and kept for the
// life of the process. A call splits [0, n) up front into pieces of at most a
// grain, wakes as many workers as it has pieces (all at once, not one after
// another), and the workers claim the pieces one by one. With parallel_for
// the calling thread only waits, so a caller that has detached from the
// interpreter holds nothing the workers or other threads need. With
// parallel_for_sharing the caller claims pieces too, and waits only for
// pieces a worker has already started: a caller that may not wait on the
// pool for long (one attached to the interpreter) is never held up by a pool
// busy with other callers' work. Any number of threads may call at once:
// their calls queue first in, first out, and the workers take pieces from
// the oldest call that has pieces left.
//
// Every index of a call is handed to exactly one piece, and every piece runs
// exactly once whatever happens to the others. A piece that throws does not
// escape its worker: the first exception of a call is carried back and
// rethrown on the calling thread after all pieces have finished.
//
// A process forked while the pool exists gets a fresh pool on its next use.
//
// Pure C++: nothing here knows about Python.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace quandorix::py {

// Pieces per worker when the caller leaves the grain to the pool: enough that
// a worker whose elements are slow (a volume solve that needs many bisection
// steps) does not hold up the others for long, few enough that handing them
// out costs little against the elements' own cost.
inline constexpr std::size_t kPiecesPerWorker = 8;

// A piece of work, type-erased without allocation: the context is the
// caller's chunk object, alive for the whole call.
using ChunkFunction = void (*)(void* context, std::size_t begin, std::size_t end);

namespace detail {

// Runs chunk(context, begin, end) over pieces covering [0, n) once each and
// waits. Throws what pool creation throws (std::system_error when no worker
// thread can be started, std::bad_alloc), or rethrows the first exception a
// piece threw.
// With caller_shares, the calling thread claims and runs pieces as well.
void run_parallel(std::size_t n, std::size_t grain, ChunkFunction chunk, void* context,
                  bool caller_shares);

template <class Chunk>
void run_chunk(std::size_t n, std::size_t grain, Chunk& chunk, bool caller_shares) {
  if (n == 0) return;
  detail::run_parallel(
      n, grain,
      [](void* context, std::size_t begin, std::size_t end) {
        (*static_cast<Chunk*>(context))(begin, end);
      },
      const_cast<void*>(static_cast<const void*>(std::addressof(chunk))), caller_shares);
}

}  // namespace detail

// The number of workers, making the pool if it does not exist yet.
//
// Both this and parallel_for may block (while the pool is made, while the
// pieces run): a caller inside the interpreter detaches first. Only
// parallel_for_sharing is meant for an attached caller, for work short enough
// to do attached: it waits at most for the pieces workers have started (and,
// on first use, for the pool to be made).
[[nodiscard]] std::size_t worker_count();

// Evaluates chunk(begin, end) over contiguous pieces that together cover
// [0, n) exactly once, on the pool's workers, and returns when all are done.
// grain is the largest piece; 0 picks one that gives each worker several
// pieces, so that uneven element costs even out. The chunk is called
// concurrently from several workers and must write only to its own indices.
// Called from inside a chunk (a worker), the range runs inline on that worker
// instead, since a worker that waited for the pool could wait for itself.
template <class Chunk>
  requires std::invocable<std::remove_reference_t<Chunk>&, std::size_t, std::size_t>
void parallel_for(std::size_t n, Chunk&& chunk, std::size_t grain = 0) {
  detail::run_chunk(n, grain, chunk, false);
}

// As parallel_for, but the calling thread runs pieces too: every piece no
// worker has claimed by the time the caller gets to it is run by the caller,
// so the call never waits for a worker to become free, only for the pieces
// workers are already running. For work the caller must see done promptly
// whatever else the pool is busy with.
template <class Chunk>
  requires std::invocable<std::remove_reference_t<Chunk>&, std::size_t, std::size_t>
void parallel_for_sharing(std::size_t n, Chunk&& chunk, std::size_t grain = 0) {
  detail::run_chunk(n, grain, chunk, true);
}

}  // namespace quandorix::py
