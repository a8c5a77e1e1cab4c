#include "pool/worker_pool.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quandorix::py {
namespace {

// Counts how often each index of [0, n) was run, and whether any piece was
// malformed (empty, reversed, or out of range).
class Coverage {
 public:
  explicit Coverage(std::size_t n) : n_(n), runs_(std::make_unique<std::atomic<std::uint8_t>[]>(n)) {}

  void record(std::size_t begin, std::size_t end) {
    if (!(begin < end && end <= n_)) bad_piece_.store(true);
    for (std::size_t i = begin; i < end && i < n_; ++i) runs_[i].fetch_add(1, std::memory_order_relaxed);
  }

  // Empty when every index ran exactly once; else the first offender.
  std::string fault() const {
    if (bad_piece_.load()) return "malformed piece";
    for (std::size_t i = 0; i < n_; ++i) {
      const unsigned runs = runs_[i].load();
      if (runs != 1) return "index " + std::to_string(i) + " ran " + std::to_string(runs) + " times";
    }
    return {};
  }

 private:
  std::size_t n_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> runs_;
  std::atomic<bool> bad_piece_{false};
};

TEST(WorkerPoolTest, RunsEveryIndexExactlyOnce) {
  for (const std::size_t n : {1u, 2u, 3u, 17u, 1000u, 1000000u}) {
    for (const std::size_t grain : {std::size_t{0}, std::size_t{1}, std::size_t{7}, n}) {
      SCOPED_TRACE("n=" + std::to_string(n) + " grain=" + std::to_string(grain));
      Coverage coverage(n);
      parallel_for(n, [&](std::size_t begin, std::size_t end) { coverage.record(begin, end); }, grain);
      EXPECT_EQ(coverage.fault(), "");
    }
  }
}

TEST(WorkerPoolTest, EmptyRangeRunsNothing) {
  int calls = 0;
  parallel_for(0, [&](std::size_t, std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(WorkerPoolTest, PiecesRespectTheGrainAndTheCallerOnlyWaits) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> ran_on_caller{false};
  std::atomic<std::size_t> largest{0};
  parallel_for(
      100000,
      [&](std::size_t begin, std::size_t end) {
        if (std::this_thread::get_id() == caller) ran_on_caller.store(true);
        std::size_t seen = largest.load();
        while (end - begin > seen && !largest.compare_exchange_weak(seen, end - begin)) {
        }
      },
      64);
  EXPECT_FALSE(ran_on_caller.load());
  EXPECT_LE(largest.load(), 64u);
  EXPECT_GE(worker_count(), 1u);
}

// A sharing caller runs every piece no worker has claimed: with every worker
// held inside another caller's job it does the whole range itself instead of
// waiting for the pool.
TEST(WorkerPoolTest, SharingCallerIsNotStalledByABusyPool) {
  const std::size_t workers = worker_count();
  std::atomic<std::size_t> inside{0};
  std::atomic<bool> release{false};
  std::thread occupier([&] {
    parallel_for(
        workers,
        [&](std::size_t, std::size_t) {
          inside.fetch_add(1);
          while (!release.load()) std::this_thread::yield();
        },
        1);
  });
  while (inside.load() < workers) std::this_thread::yield();

  const auto caller = std::this_thread::get_id();
  std::atomic<bool> ran_elsewhere{false};
  Coverage coverage(10000);
  parallel_for_sharing(10000, [&](std::size_t begin, std::size_t end) {
    if (std::this_thread::get_id() != caller) ran_elsewhere.store(true);
    coverage.record(begin, end);
  });
  release.store(true);
  occupier.join();
  EXPECT_EQ(coverage.fault(), "");
  EXPECT_FALSE(ran_elsewhere.load());

  // With the pool idle the workers take part, and every index still runs once.
  Coverage idle(100000);
  parallel_for_sharing(100000, [&](std::size_t begin, std::size_t end) { idle.record(begin, end); }, 97);
  EXPECT_EQ(idle.fault(), "");
}

TEST(WorkerPoolTest, ManyThreadsSubmitAtOnce) {
  constexpr int kSubmitters = 16;
  constexpr int kRounds = 30;
  std::atomic<int> failures{0};
  std::vector<std::thread> submitters;
  for (int t = 0; t < kSubmitters; ++t) {
    submitters.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        // Sizes differ per thread and round, so jobs of very different
        // lengths share the queue.
        const std::size_t n = 1 + static_cast<std::size_t>((t * 7919 + round * 104729) % 20000);
        std::vector<double> out(n, -1.0);
        parallel_for(n, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<double>(i) * (t + 1);
        });
        for (std::size_t i = 0; i < n; ++i) {
          if (out[i] != static_cast<double>(i) * (t + 1)) {
            failures.fetch_add(1);
            break;
          }
        }
      }
    });
  }
  for (auto& submitter : submitters) submitter.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(WorkerPoolTest, ThrowingPieceIsCarriedBackAndTheOthersStillRun) {
  constexpr std::size_t n = 200;
  Coverage coverage(n);
  try {
    parallel_for(
        n,
        [&](std::size_t begin, std::size_t end) {
          coverage.record(begin, end);
          if (begin == 37 || begin == 150) throw std::runtime_error("piece " + std::to_string(begin));
        },
        1);
    ADD_FAILURE() << "the exception of a piece was lost";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    EXPECT_TRUE(text == "piece 37" || text == "piece 150") << text;
  }
  EXPECT_EQ(coverage.fault(), "");

  // An exception of any type crosses, and the pool keeps working afterwards.
  EXPECT_THROW(parallel_for(10, [](std::size_t, std::size_t) { throw 42; }), int);
  Coverage after(5000);
  parallel_for(5000, [&](std::size_t begin, std::size_t end) { after.record(begin, end); });
  EXPECT_EQ(after.fault(), "");
}

TEST(WorkerPoolTest, CallFromInsideAPieceRunsInline) {
  // With every worker inside an outer piece, an inner call that waited for the
  // pool would never return.
  constexpr std::size_t outer = 64, inner = 1000;
  Coverage coverage(outer * inner);
  parallel_for(
      outer,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t o = begin; o < end; ++o) {
          parallel_for(inner, [&](std::size_t b, std::size_t e) {
            coverage.record(o * inner + b, o * inner + e);
          });
        }
      },
      1);
  EXPECT_EQ(coverage.fault(), "");
}

// Runs body in a forked child and returns its exit status; the child is
// killed by an alarm if it hangs, which a deadlocked pool would do.
template <class Body>
int run_in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
    _exit(body() ? 0 : 1);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

bool pool_works() {
  Coverage coverage(100000);
  parallel_for(100000, [&](std::size_t begin, std::size_t end) { coverage.record(begin, end); });
  return coverage.fault().empty();
}

TEST(WorkerPoolTest, ForkedChildGetsAWorkingPool) {
  ASSERT_TRUE(pool_works());  // the parent's pool exists before the fork
  EXPECT_EQ(run_in_child([] {
              std::vector<std::thread> submitters;
              std::atomic<bool> ok{true};
              for (int t = 0; t < 4; ++t) {
                submitters.emplace_back([&] {
                  if (!pool_works()) ok.store(false);
                });
              }
              for (auto& submitter : submitters) submitter.join();
              return ok.load() && pool_works();
            }),
            0);
  EXPECT_TRUE(pool_works());  // and the parent's pool is untouched
}

TEST(WorkerPoolTest, ForkWhileThePoolIsBusy) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop.load()) {
      if (!pool_works()) ADD_FAILURE() << "parent pool failed during forks";
    }
  });
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(run_in_child([] { return pool_works(); }), 0) << "fork " << i;
  }
  stop.store(true);
  busy.join();
}

TEST(WorkerPoolTest, ChildPoolIsSizedByItsAffinity) {
  ASSERT_TRUE(pool_works());
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Restrict the child to (at most) two of the processors it may use; the
  // fresh pool it makes must have exactly that many workers.
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &narrowed);
      ++kept;
    }
  }
  ASSERT_GE(kept, 1);
  EXPECT_EQ(run_in_child([&] {
              if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) return false;
              return worker_count() == static_cast<std::size_t>(kept) && pool_works();
            }),
            0);
}

}  // namespace
}  // namespace quandorix::py
