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

namespace quandorix::py {
namespace {

// One call. It lives on the caller's stack until `finished`, which is set
// only after the last piece has been counted off; no worker touches the job
// after that. Its pieces are fixed up front: piece k of `pieces` covers
// [k*base + min(k, extra), (k+1)*base + min(k+1, extra)) with base = n/pieces
// and extra = n%pieces, so the pieces differ by at most one index.
struct Job {
  ChunkFunction chunk;
  void* context;
  std::size_t n;
  std::size_t pieces;
  std::size_t claimed = 0;             // pieces handed out; guarded by the pool's mutex
  std::atomic<std::size_t> remaining;  // pieces not yet finished
  std::atomic<bool> faulted{false};    // set by the first piece that threw
  std::exception_ptr fault{};          // written once, by that piece
  bool finished = false;               // guarded by the pool's mutex
  Job* next = nullptr;                 // the queue's link; guarded by the pool's mutex

  std::size_t piece_begin(std::size_t k) const noexcept {
    const std::size_t base = n / pieces;
    const std::size_t extra = n % pieces;
    return k * base + (k < extra ? k : extra);
  }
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

  // Queues the job, wakes one worker per piece (up to all of them) with one
  // call, and waits until every piece has run. A sharing caller claims pieces
  // itself meanwhile, so it waits only for pieces a worker has started.
  void run(Job& job, bool caller_shares) {
    const std::size_t wanted = job.pieces - (caller_shares ? 1 : 0);
    {
      std::lock_guard lock(mutex_);
      if (tail_ == nullptr) {
        head_ = &job;
      } else {
        tail_->next = &job;
      }
      tail_ = &job;
    }
    if (wanted >= size_) {
      work_ready_.notify_all();
    } else {
      for (std::size_t i = 0; i < wanted; ++i) work_ready_.notify_one();
    }
    if (caller_shares) {
      for (;;) {
        std::size_t k;
        {
          std::lock_guard lock(mutex_);
          if (job.claimed == job.pieces) break;
          k = claim(job);
        }
        run_piece(job, k);
      }
    }
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&] { return job.finished; });
  }

 private:
  // Hands out the next piece of the job, which has one left; a job whose last
  // piece is handed out leaves the queue. Call with the mutex held.
  std::size_t claim(Job& job) noexcept {
    const std::size_t k = job.claimed++;
    if (job.claimed == job.pieces) unlink(job);
    return k;
  }

  void unlink(Job& job) noexcept {
    Job* previous = nullptr;
    for (Job* at = head_; at != nullptr; previous = at, at = at->next) {
      if (at != &job) continue;
      (previous == nullptr ? head_ : previous->next) = job.next;
      if (tail_ == &job) tail_ = previous;
      job.next = nullptr;
      return;
    }
  }

  void worker_main() noexcept {
    t_is_worker = true;
    for (;;) {
      Job* job;
      std::size_t k;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return head_ != nullptr; });
        job = head_;
        k = claim(*job);
      }
      run_piece(*job, k);
    }
  }

  void run_piece(Job& job, std::size_t k) noexcept {
    try {
      job.chunk(job.context, job.piece_begin(k), job.piece_begin(k + 1));
    } catch (...) {
      if (!job.faulted.exchange(true, std::memory_order_acq_rel)) {
        job.fault = std::current_exception();
      }
    }
    finish(job);
  }

  // The acquire-release chain on `remaining` makes every piece's writes (its
  // result slots, a fault) visible to the thread that counts off the last
  // piece, and the mutex hands them on to the waiting caller.
  void finish(Job& job) noexcept {
    if (job.remaining.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
      std::lock_guard lock(mutex_);
      job.finished = true;
    }
    // The condition variable is the pool's, not the job's: the caller may
    // return and free the job as soon as the lock above is released.
    job_done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job was queued
  std::condition_variable job_done_;    // some job finished
  Job* head_ = nullptr;                 // the oldest job with unclaimed pieces
  Job* tail_ = nullptr;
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

void run_parallel(std::size_t n, std::size_t grain, ChunkFunction chunk, void* context,
                  bool caller_shares) {
  if (n == 0) return;
  if (t_is_worker) {
    chunk(context, 0, n);
    return;
  }
  Pool& pool = the_pool();
  std::size_t pieces;
  if (grain == 0) {
    pieces = kPiecesPerWorker * pool.size();
  } else {
    pieces = n / grain + (n % grain != 0 ? 1 : 0);
  }
  if (pieces > n) pieces = n;
  Job job{chunk, context, n, pieces, 0, pieces};
  pool.run(job, caller_shares);
  if (job.fault) std::rethrow_exception(job.fault);
}

}  // namespace detail
}  // namespace quandorix::py
