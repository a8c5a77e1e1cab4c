#include "pool/worker_pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quandorix::py {
namespace {

// Pieces per worker when the caller leaves the grain to the pool: enough that
// a worker whose elements are slow (a volume solve that needs many bisection
// steps) does not hold up the others for long, few enough that the queue
// traffic stays small against the elements' own cost.
constexpr std::size_t kPiecesPerWorker = 8;

// One parallel_for call. It lives on the caller's stack until `finished`,
// which is set only after the last piece has been counted off; no worker
// touches the job after that.
struct Job {
  ChunkFunction chunk;
  void* context;
  std::size_t grain;
  std::atomic<std::size_t> remaining;  // indices not yet run
  std::atomic<bool> faulted{false};    // set by the first piece that threw
  std::exception_ptr fault{};          // written once, by that piece
  bool finished = false;               // guarded by the pool's mutex
};

struct Piece {
  Job* job;
  std::size_t begin;
  std::size_t end;
};

// First-in, first-out ring of pieces. It grows by doubling and never shrinks,
// so once it has reached the depth a workload needs, queueing allocates
// nothing.
class PieceQueue {
 public:
  bool empty() const noexcept { return count_ == 0; }

  void push(const Piece& piece) {
    if (count_ == slots_.size()) grow();
    slots_[(head_ + count_) & (slots_.size() - 1)] = piece;
    ++count_;
  }

  Piece pop() noexcept {
    const Piece piece = slots_[head_];
    head_ = (head_ + 1) & (slots_.size() - 1);
    --count_;
    return piece;
  }

 private:
  void grow() {
    std::vector<Piece> bigger(slots_.empty() ? 64 : 2 * slots_.size());
    for (std::size_t i = 0; i < count_; ++i) {
      bigger[i] = slots_[(head_ + i) & (slots_.size() - 1)];
    }
    slots_.swap(bigger);
    head_ = 0;
  }

  std::vector<Piece> slots_;  // size 0 or a power of two
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// Whether the current thread is one of a pool's workers.
thread_local bool t_is_worker = false;

class Pool {
 public:
  // Starts up to `threads` workers; with fewer than asked for if the system
  // refuses some, and throws only if it refuses all. The workers are detached
  // and the pool is never destroyed, so no thread is ever left joinable at
  // process exit and no worker outlives the state it waits on.
  explicit Pool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) {
      try {
        std::thread([this] { worker_main(); }).detach();
        ++size_;
      } catch (const std::system_error&) {
        if (size_ == 0) throw;
        break;
      }
    }
  }

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  std::size_t size() const noexcept { return size_; }

  // Queues the whole range as one piece and waits until every index has run.
  void run(Job& job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push(Piece{&job, 0, job.remaining.load(std::memory_order_relaxed)});
    }
    work_ready_.notify_one();
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&] { return job.finished; });
  }

 private:
  void worker_main() noexcept {
    t_is_worker = true;
    for (;;) {
      Piece piece;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return !queue_.empty(); });
        piece = queue_.pop();
      }
      run_piece(piece);
    }
  }

  // Splits off upper halves for other workers until the piece is within the
  // grain, then runs what is left. If a half cannot be queued (no memory for a
  // bigger queue), this worker simply runs the larger piece itself.
  void run_piece(Piece piece) noexcept {
    Job& job = *piece.job;
    while (piece.end - piece.begin > job.grain) {
      const std::size_t mid = piece.begin + (piece.end - piece.begin) / 2;
      if (!try_push(Piece{&job, mid, piece.end})) break;
      piece.end = mid;
    }
    try {
      job.chunk(job.context, piece.begin, piece.end);
    } catch (...) {
      if (!job.faulted.exchange(true, std::memory_order_acq_rel)) {
        job.fault = std::current_exception();
      }
    }
    finish(job, piece.end - piece.begin);
  }

  bool try_push(const Piece& piece) noexcept {
    try {
      std::lock_guard lock(mutex_);
      queue_.push(piece);
    } catch (...) {
      return false;
    }
    work_ready_.notify_one();
    return true;
  }

  // The acquire-release chain on `remaining` makes every piece's writes (its
  // result slots, a fault) visible to the worker that counts off the last
  // index, and the mutex hands them on to the waiting caller.
  void finish(Job& job, std::size_t count) noexcept {
    if (job.remaining.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    {
      std::lock_guard lock(mutex_);
      job.finished = true;
    }
    // The condition variable is the pool's, not the job's: the caller may
    // return and free the job as soon as the lock above is released.
    job_done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a piece was queued
  std::condition_variable job_done_;    // some job finished
  PieceQueue queue_;
  std::size_t size_ = 0;
};

// The processors this process may run on: its affinity mask, which is what a
// container, taskset or a batch scheduler restricts, rather than every
// processor of the machine.
std::size_t processors_available() noexcept {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const int rc = sched_getaffinity(0, bytes, set);
    const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (rc == 0) return count > 0 ? static_cast<std::size_t>(count) : 1;
    if (error != EINVAL) break;  // EINVAL: the kernel's mask is wider than ours
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// The one pool. The pointer is published once, under the mutex; a forked
// child drops it (see after_fork_in_child) and makes a new pool on next use.
constinit std::atomic<Pool*> g_pool{nullptr};
constinit std::mutex g_pool_mutex;
bool g_fork_handlers_installed = false;  // guarded by g_pool_mutex

// Holding the mutex across fork means the child never inherits it locked by
// a thread that does not exist there, and never sees a half-made pool.
void before_fork() noexcept { g_pool_mutex.lock(); }
void after_fork_in_parent() noexcept { g_pool_mutex.unlock(); }

// Only the forking thread exists in the child. The parent's workers are gone,
// and their queue, mutex and condition variables may be in any state, so the
// child must not touch them: it abandons the old pool (leaking it on purpose)
// and will make a fresh one when next asked.
void after_fork_in_child() noexcept {
  g_pool.store(nullptr, std::memory_order_relaxed);
  g_pool_mutex.unlock();
}

Pool& the_pool() {
  if (Pool* pool = g_pool.load(std::memory_order_acquire)) return *pool;
  std::lock_guard lock(g_pool_mutex);
  Pool* pool = g_pool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    // Before the first pool exists, so that no pool ever lives unprotected
    // across a fork.
    if (!g_fork_handlers_installed) {
      const int rc = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
      if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_atfork");
      g_fork_handlers_installed = true;
    }
    pool = new Pool(processors_available());
    g_pool.store(pool, std::memory_order_release);
  }
  return *pool;
}

}  // namespace

std::size_t worker_count() { return the_pool().size(); }

namespace detail {

void run_parallel(std::size_t n, std::size_t grain, ChunkFunction chunk, void* context) {
  if (n == 0) return;
  if (t_is_worker) {
    chunk(context, 0, n);
    return;
  }
  Pool& pool = the_pool();
  if (grain == 0) {
    const std::size_t pieces = kPiecesPerWorker * pool.size();
    grain = n / pieces > 0 ? n / pieces : 1;
  }
  Job job{chunk, context, grain, n};
  pool.run(job);
  if (job.fault) std::rethrow_exception(job.fault);
}

}  // namespace detail
}  // namespace quandorix::py
