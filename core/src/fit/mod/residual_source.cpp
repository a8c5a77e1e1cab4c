#include "fit/mod/residual_source.hpp"

#include <cmath>
#include <string>

namespace quandorix::fit {

FitResult<void> check_residual_vector(std::span<const double> f,
                                      std::optional<std::size_t> expected) {
  bool valid = !f.empty() && (!expected || *expected == f.size());
  for (std::size_t i = 0; valid && i < f.size(); ++i) valid = std::isfinite(f[i]);
  if (valid) return {};
  return std::unexpected(FitFailure::evaluation_failed(std::string(kInvalidResidualVector)));
}

}  // namespace quandorix::fit
