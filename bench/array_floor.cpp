// The compute floor of the closed-form array methods: a plain C++ loop of the
// same inline formula, with the same checks around it, over memory that is
// already faulted in, on one thread and on all (one std::thread per CPU, each
// taking an equal contiguous range, independent of the project's worker
// pool); and the cost of dispatching an empty run on the pool.
// bench/array_throughput.py builds and runs it and sets the array methods
// against these figures.
//
//   array_floor <n> <repetitions>
//
// prints one JSON object: nanoseconds per element (median of the repetitions)
// for each formula on 1 and on T threads, T being the CPUs this process may
// run on, and the median wall time of an empty parallel_for in microseconds.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "eos/birch_murnaghan.hpp"
#include "eos/rt_eos_evaluation.hpp"
#include "eos/vinet.hpp"
#include "pool/worker_pool.hpp"

namespace {

using quandorix::eos::RtEosSlots;
using Clock = std::chrono::steady_clock;

// The element of pressure_array without the model dispatch: the checks of
// evaluate_checked around one formula. A failing element stores NaN (none
// fails on the benchmark's volumes).
template <double (*Formula)(const RtEosSlots&, double)>
void evaluate_range(const RtEosSlots& slots, const double* in, double* out, std::size_t begin,
                    std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const auto value = quandorix::eos::evaluate_checked(
        in[i], [&slots](double v) -> quandorix::eos::EosResult<double> { return Formula(slots, v); });
    out[i] = value ? *value : __builtin_nan("");
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

std::size_t processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

// Nanoseconds per element of the formula over n elements on `threads` plain
// threads, each taking one contiguous share; the median of `repetitions`.
template <double (*Formula)(const RtEosSlots&, double)>
double per_element(const RtEosSlots& slots, const std::vector<double>& in, std::vector<double>& out,
                   std::size_t threads, int repetitions) {
  const std::size_t n = in.size();
  std::vector<double> samples;
  for (int r = 0; r < repetitions + 1; ++r) {
    const auto start = Clock::now();
    if (threads == 1) {
      evaluate_range<Formula>(slots, in.data(), out.data(), 0, n);
    } else {
      // Thread t takes [n*t/T, n*(t+1)/T). Starting and joining the threads
      // is counted: some tens of microseconds in a run of tens of
      // milliseconds.
      std::vector<std::thread> workers;
      workers.reserve(threads);
      for (std::size_t t = 0; t < threads; ++t) {
        const std::size_t begin = n * t / threads;
        const std::size_t end = n * (t + 1) / threads;
        workers.emplace_back([&slots, &in, &out, begin, end] {
          evaluate_range<Formula>(slots, in.data(), out.data(), begin, end);
        });
      }
      for (std::thread& worker : workers) worker.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r > 0) samples.push_back(seconds * 1e9 / static_cast<double>(n));  // the first warms up
  }
  return median(samples);
}

// Wall time of parallel_for over pieces that do nothing, in microseconds: the
// wake-up of the workers and the wait for the last of them.
double empty_dispatch_microseconds(int repetitions) {
  const std::size_t n = 1 << 20;
  std::vector<double> samples;
  for (int r = 0; r < 50 * repetitions + 10; ++r) {
    const auto start = Clock::now();
    quandorix::py::parallel_for(n, [](std::size_t, std::size_t) {});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (r >= 10) samples.push_back(seconds * 1e6);
    // Let the workers fall asleep again, as they do between Python calls.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
  // The benchmark's model: V0 = 10, K0 = 160, K0' = 4; volumes in [6, 10.5].
  const RtEosSlots slots{10.0, 160.0, 4.0, 0.0, 0.0, 0.0, 0.0};
  std::vector<double> in(n);
  for (std::size_t i = 0; i < n; ++i) in[i] = 6.0 + 4.5 * static_cast<double>(i) / static_cast<double>(n - 1);
  std::vector<double> out(n, 0.0);
  const std::size_t all = processors();

  using quandorix::eos::formulas::bm3_pressure;
  using quandorix::eos::formulas::vinet_pressure;
  const double bm3_one = per_element<bm3_pressure>(slots, in, out, 1, repetitions);
  const double bm3_all = per_element<bm3_pressure>(slots, in, out, all, repetitions);
  const double vinet_one = per_element<vinet_pressure>(slots, in, out, 1, repetitions);
  const double vinet_all = per_element<vinet_pressure>(slots, in, out, all, repetitions);
  const double dispatch = empty_dispatch_microseconds(repetitions);
  std::printf(
      "{\"threads\": %zu, \"n\": %zu, \"bm3_pressure_ns\": [%.4f, %.4f], "
      "\"vinet_pressure_ns\": [%.4f, %.4f], \"empty_dispatch_us\": %.3f}\n",
      all, n, bm3_one, bm3_all, vinet_one, vinet_all, dispatch);
  return 0;
}
