// The solver makes its buffers once per solve: the number of heap
// allocations of a solve does not grow with its evaluations and attempts.
// Counted through a replacement of the global operator new, which serves the
// whole test program and only counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "fit/mod/least_squares_solver.hpp"

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

// GCC pairs the replaced operator new with the free() inside the replaced
// delete as if they were unrelated allocators; here both sides are malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Every form that the program's deletes can pair with is replaced too: a
// nothrow new left to the runtime (std::stable_sort's temporary buffer uses
// it) would otherwise be freed here by memory it did not allocate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quandorix::fit {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills its buffer in place: resize() does not allocate once the buffer has
// reached m.
struct InPlaceRosenbrock {
  FitResult<void> operator()(std::span<const double> x, std::vector<double>& out) const {
    out.resize(2);
    out[0] = 10.0 * (x[1] - x[0] * x[0]);
    out[1] = 1.0 - x[0];
    return {};
  }
};

// G = 2, P = 40, L = 1: y_p = a + b*exp(-u_p), observed at (v_p, y_p).
struct InPlaceLatent {
  FitResult<void> operator()(std::span<const double> x, std::vector<double>& out) const {
    constexpr std::size_t P = 40;
    out.resize(2 * P);
    for (std::size_t p = 0; p < P; ++p) {
      const double v = 0.05 * static_cast<double>(p);
      const double y = 2.0 + 3.0 * std::exp(-v) + 0.01 * std::sin(9.0 * v);
      out[p] = (x[0] + x[1] * std::exp(-x[2 + p]) - y) / 0.1;
      out[P + p] = (x[2 + p] - v) / 0.05;
    }
    return {};
  }
};

template <class Source>
std::size_t allocations_of_solve(Source source, const std::vector<double>& x0,
                                 const std::optional<StructuredLayout>& layout,
                                 std::uint64_t budget, std::uint64_t& nfev) {
  const std::vector<double> lower(x0.size(), -kInf), upper(x0.size(), kInf);
  SolverOptions options;
  options.max_evaluations = budget;
  const std::size_t before = allocations.load();
  const auto solution = solve_least_squares(source, x0, lower, upper, options, layout);
  const std::size_t count = allocations.load() - before;
  EXPECT_TRUE(solution);
  nfev = solution ? solution->nfev : 0;
  return count;
}

TEST(SolverAllocations, DoNotGrowWithEvaluations) {
  std::uint64_t short_nfev = 0, long_nfev = 0;
  const std::vector<double> x0{-1.2, 1.0};
  const std::size_t few = allocations_of_solve(InPlaceRosenbrock{}, x0, std::nullopt, 3, short_nfev);
  const std::size_t many = allocations_of_solve(InPlaceRosenbrock{}, x0, std::nullopt, 20, long_nfev);
  EXPECT_EQ(short_nfev, 3u);
  EXPECT_EQ(long_nfev, 20u);
  EXPECT_EQ(few, many);

  std::vector<double> latent0{1.0, 1.0};
  for (std::size_t p = 0; p < 40; ++p) latent0.push_back(0.05 * static_cast<double>(p));
  const StructuredLayout layout{2, 40, 1};
  const std::size_t structured_few = allocations_of_solve(InPlaceLatent{}, latent0, layout, 2, short_nfev);
  const std::size_t structured_many = allocations_of_solve(InPlaceLatent{}, latent0, layout, 5, long_nfev);
  EXPECT_EQ(short_nfev, 2u);
  EXPECT_EQ(long_nfev, 5u);
  EXPECT_EQ(structured_few, structured_many);
}

}  // namespace
}  // namespace quandorix::fit
