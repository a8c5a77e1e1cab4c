// The one failure value of every model evaluation, parameter check and state
// solver. It owns no memory (its texts are string literals), so it is made
// without allocation, copied freely and returned from worker threads.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace quandorix::eos {

// The order matters: the first four kinds are validation failures, the last
// two numerical ones.
enum class EosErrorKind : std::uint8_t {
  InvalidParameter,
  InvalidState,
  OutsideInvertibleRange,
  BracketingFailed,
  ConvergenceFailed,
  NonFiniteResult,
};

struct EosError {
  EosErrorKind kind;
  // Field and message are set for InvalidParameter and InvalidState only.
  std::string_view field;
  std::string_view message;

  static constexpr EosError invalid_parameter(std::string_view field,
                                              std::string_view message) {
    return {EosErrorKind::InvalidParameter, field, message};
  }
  static constexpr EosError invalid_state(std::string_view field,
                                          std::string_view message) {
    return {EosErrorKind::InvalidState, field, message};
  }
  static constexpr EosError outside_invertible_range() {
    return {EosErrorKind::OutsideInvertibleRange, {}, {}};
  }
  static constexpr EosError bracketing_failed() {
    return {EosErrorKind::BracketingFailed, {}, {}};
  }
  static constexpr EosError convergence_failed() {
    return {EosErrorKind::ConvergenceFailed, {}, {}};
  }
  static constexpr EosError non_finite_result() {
    return {EosErrorKind::NonFiniteResult, {}, {}};
  }

  // Whether the kind carries a field and a message.
  constexpr bool has_field() const {
    return kind == EosErrorKind::InvalidParameter || kind == EosErrorKind::InvalidState;
  }

  // "invalid parameter K0: must be positive and finite", "failed to bracket a root", ...
  std::string display_text() const;

  // "eos.invalid_parameter", ... in kind order.
  std::string_view code() const;

  friend constexpr bool operator==(const EosError&, const EosError&) = default;
};

static_assert(std::is_trivially_copyable_v<EosError>);

template <class T>
using EosResult = std::expected<T, EosError>;

// Message texts shared by many checks.
inline constexpr std::string_view kMustBePositiveAndFinite = "must be positive and finite";
inline constexpr std::string_view kMustBeFinite = "must be finite";
inline constexpr std::string_view kMustBeNonNegative = "must be non-negative";
inline constexpr std::string_view kMustBeSmallerThanOne = "must be smaller than one";

// 0 < x < +inf. Positive subnormals pass; zeros of either sign and NaN fail.
constexpr bool is_positive_finite(double x) {
  return x > 0.0 && x < std::numeric_limits<double>::infinity();
}

// Neither NaN nor an infinity.
constexpr bool is_finite(double x) {
  return x == x && x != std::numeric_limits<double>::infinity() &&
         x != -std::numeric_limits<double>::infinity();
}

// Used only after a finite check: -0 passes, NaN would too.
constexpr bool is_non_negative(double x) { return !(x < 0.0); }

// The non-finite rule: no evaluator hands back NaN or an infinity.
[[nodiscard]] constexpr EosResult<double> finite_result(double x) {
  if (!is_finite(x)) return std::unexpected(EosError::non_finite_result());
  return x;
}

}  // namespace quandorix::eos
