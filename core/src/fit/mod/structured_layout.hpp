// The optional shape of a problem whose parameters are a few global
// parameters plus per-point latent coordinates.
//
// Parameter vector: the G globals, then L blocks of P values; latent
// coordinate l of point p is parameter G + l*P + p. Residual vector: L+1
// blocks of P values; component c of point p is residual c*P + p, so residual
// i belongs to point i mod P and m = (L+1)*P. The residuals of point p are
// assumed to depend only on the globals and on point p's own L latent
// coordinates (a block-arrow Jacobian); nothing reads any other entry.
#pragma once

#include <cstdint>
#include <optional>

namespace quandorix::fit {

struct StructuredLayout {
  std::uint64_t global_parameter_count = 0;   // G
  std::uint64_t point_count = 0;              // P
  std::uint64_t latent_coordinate_count = 0;  // L

  friend bool operator==(const StructuredLayout&, const StructuredLayout&) = default;
};

// G + L*P, or nothing when it does not fit in 64 bits.
[[nodiscard]] inline std::optional<std::uint64_t> layout_parameter_count(
    const StructuredLayout& layout) {
  std::uint64_t latent = 0;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(layout.latent_coordinate_count, layout.point_count, &latent) ||
      __builtin_add_overflow(layout.global_parameter_count, latent, &total)) {
    return std::nullopt;
  }
  return total;
}

// (L+1)*P, or nothing when it does not fit in 64 bits.
[[nodiscard]] inline std::optional<std::uint64_t> layout_residual_count(
    const StructuredLayout& layout) {
  std::uint64_t components = 0;
  std::uint64_t total = 0;
  if (__builtin_add_overflow(layout.latent_coordinate_count, std::uint64_t{1}, &components) ||
      __builtin_mul_overflow(components, layout.point_count, &total)) {
    return std::nullopt;
  }
  return total;
}

}  // namespace quandorix::fit
