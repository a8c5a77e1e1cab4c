// Test support for the state solvers: wraps a plain function of one variable
// (a pressure of V, a thermal pressure of T) as a solver closure that records
// every point at which the solver evaluates it.
#pragma once

#include <vector>

#include "eos/eos_error.hpp"

namespace quandorix::eos::testing {

template <class F>
struct Recording {
  F f;
  std::vector<double>* points;
  EosResult<double> operator()(double x) const {
    points->push_back(x);
    return f(x);
  }
};

template <class F>
Recording<F> recording(F f, std::vector<double>& points) {
  return {f, &points};
}

}  // namespace quandorix::eos::testing
