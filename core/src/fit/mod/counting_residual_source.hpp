// Test support for the least-squares solver: wraps a plain residual function
// (x -> vector) as a ResidualSource that records every point it is called at.
#pragma once

#include <span>
#include <vector>

#include "fit/mod/residual_source.hpp"

namespace quandorix::fit::testing {

template <class F>
struct CountingSource {
  F f;
  std::vector<std::vector<double>> points;

  FitResult<void> operator()(std::span<const double> x, std::vector<double>& out) {
    points.emplace_back(x.begin(), x.end());
    return f(x, out);
  }
  std::size_t calls() const { return points.size(); }
};

// A source of a function that always succeeds: f(x) -> std::vector<double>.
template <class F>
auto counting(F f) {
  auto fill = [f](std::span<const double> x, std::vector<double>& out) -> FitResult<void> {
    out = f(x);
    return {};
  };
  return CountingSource<decltype(fill)>{fill, {}};
}

}  // namespace quandorix::fit::testing
