#include "eos/eos_error.hpp"

namespace quandorix::eos {

std::string EosError::display_text() const {
  switch (kind) {
    case EosErrorKind::InvalidParameter:
      return std::string("invalid parameter ").append(field).append(": ").append(message);
    case EosErrorKind::InvalidState:
      return std::string("invalid state variable ").append(field).append(": ").append(message);
    case EosErrorKind::OutsideInvertibleRange:
      return "state is outside the model's invertible range";
    case EosErrorKind::BracketingFailed:
      return "failed to bracket a root";
    case EosErrorKind::ConvergenceFailed:
      return "numerical solver failed to converge";
    case EosErrorKind::NonFiniteResult:
      return "model returned a non-finite result";
  }
  return {};
}

std::string_view EosError::code() const {
  switch (kind) {
    case EosErrorKind::InvalidParameter: return "eos.invalid_parameter";
    case EosErrorKind::InvalidState: return "eos.invalid_state";
    case EosErrorKind::OutsideInvertibleRange: return "eos.outside_invertible_range";
    case EosErrorKind::BracketingFailed: return "eos.bracketing_failed";
    case EosErrorKind::ConvergenceFailed: return "eos.convergence_failed";
    case EosErrorKind::NonFiniteResult: return "eos.non_finite_result";
  }
  return {};
}

}  // namespace quandorix::eos
