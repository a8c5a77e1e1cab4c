#include "fit/eos/eos_fit.hpp"

#include <cstdint>
#include <utility>

#include "fit/mod/jacobian_covariance.hpp"

namespace quandorix::fit {
namespace {

template <class Model>
eos::EosResult<std::vector<double>> pressures(const Model& model, std::span<const double> volumes,
                                              std::span<const double> temperatures) {
  std::vector<double> out(volumes.size());
  if (auto p = write_model_pressures(model, volumes, temperatures, out); !p) {
    return std::unexpected(p.error());
  }
  return out;
}

// Counts at or above 2^32 do not enter the statistics as numbers.
inline constexpr std::uint64_t kStatisticsCountLimit = std::uint64_t{1} << 32;

}  // namespace

eos::EosResult<std::vector<double>> rt_eos_pressures(const eos::RtEos& model,
                                                     std::span<const double> volumes) {
  return pressures(model, volumes, {});
}

eos::EosResult<std::vector<double>> thermal_eos_pressures(const thermal::ThermalEos& model,
                                                          std::span<const double> volumes,
                                                          std::span<const double> temperatures) {
  return pressures(model, volumes, temperatures);
}

FitResult<FitStatistics> eos_fit_statistics(LeastSquaresSolution solution,
                                            std::vector<double> predicted) {
  FitResult<std::vector<double>> covariance = parameter_covariance_from_jacobian(solution.jac);
  if (!covariance) return std::unexpected(covariance.error());
  if (solution.residual_count >= kStatisticsCountLimit) {
    return std::unexpected(FitFailure::invalid_input("residual count exceeds the statistics limit"));
  }
  if (solution.x.size() >= kStatisticsCountLimit) {
    return std::unexpected(FitFailure::invalid_input("variable count exceeds the statistics limit"));
  }
  return FitStatistics{std::move(*covariance), std::move(predicted), std::move(solution)};
}

}  // namespace quandorix::fit
