// The Python class MonteCarloSummary: per-parameter standard errors and
// confidence-interval ends of a set of Monte Carlo draws (and, on request,
// their sample covariance).
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/heap_class.hpp"

namespace quandorix::py {

struct MonteCarloSummaryRecord {
  std::vector<double> standard_error;             // k values
  std::vector<double> lower;                      // k values
  std::vector<double> upper;                      // k values
  std::optional<std::vector<double>> covariance;  // k x k, row-major, when requested
  std::uint64_t parameter_count = 0;              // k, the columns of the samples
};

extern HeapClass<MonteCarloSummaryRecord> monte_carlo_summary_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* monte_carlo_summary_type();

}  // namespace quandorix::py
