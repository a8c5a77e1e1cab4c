// The cost of one Debye function D3(x) in each of its three regimes: the
// series below x = 0.001, the 32-panel quadrature up to 150 and the
// asymptotic form above. bench/thermal_throughput.py builds and runs it.
//
//   d3_cost <calls> <repetitions> <x>...
//
// prints one JSON object: for each x, nanoseconds per call (median of the
// repetitions) and D3(x) itself.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "thermal/debye_function.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Arguments spread by one part in 10^9 around x, so that no call is folded
// into another; the sum keeps the results alive.
double time_calls(double x, long calls, double& sink) {
  const auto start = Clock::now();
  double sum = 0.0;
  for (long i = 0; i < calls; ++i) {
    const auto d3 = quandorix::thermal::debye_function_d3(x * (1.0 + 1e-9 * static_cast<double>(i & 1023)));
    sum += d3 ? *d3 : 0.0;
  }
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  sink += sum;
  return elapsed.count() / static_cast<double>(calls);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: d3_cost <calls> <repetitions> <x>...\n");
    return 2;
  }
  const long calls = std::atol(argv[1]);
  const int repetitions = std::atoi(argv[2]);
  double sink = 0.0;
  std::printf("{");
  for (int a = 3; a < argc; ++a) {
    const double x = std::atof(argv[a]);
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) times.push_back(time_calls(x, calls, sink));
    std::nth_element(times.begin(), times.begin() + repetitions / 2, times.end());
    const auto value = quandorix::thermal::debye_function_d3(x);
    std::printf("%s\"%s\": {\"ns_per_call\": %.2f, \"d3\": %.17g}", a > 3 ? ", " : "", argv[a],
                times[repetitions / 2], value ? *value : -1.0);
  }
  std::printf("}\n");
  return sink == 12345.678 ? 1 : 0;
}
