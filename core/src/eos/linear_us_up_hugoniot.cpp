/*
 * Implements the linear Us-up Hugoniot. create checks the five parameters in a fixed order.
 * Volume-based methods turn the volume into eta through compression and reject states at or beyond
 * eta = 1/s. Particle-velocity methods go through shock_velocity_of, and volume_of_pressure
 * inverts the pressure curve. evaluate maps a quantity name through match_quantity to one of
 * these, so an unknown name fails before the value is looked at. Every numeric result passes
 * finite_result or an explicit positive-finite check, so an overflow comes back as an error and
 * not as an infinite value.
 */
#include "eos/linear_us_up_hugoniot.hpp"

#include <cmath>

#include "eos/shortest_repr.hpp"

namespace quandorix::eos {
namespace {

// Shared by every volume-based method for volumes above v0, which would give a negative
// compression.
constexpr std::string_view kBeyondReferenceVolume = "must not exceed V0 on a compression Hugoniot";

// The linear law stops at eta = 1/s, where 1 - s*eta vanishes and Us, up and
// P_H diverge. The quantities carrying that denominator test it as written;
// density and the energy change test the same bound from the other side.
// Without contraction into a fused multiply-add the two tests agree.
enum class CompressionLimit { DenominatorPositive, BelowInverseSlope };

// Checks a volume and returns the compression eta = 1 - V/v0.
EosResult<double> compression(const LinearUsUpHugoniot& h, double volume,
                              CompressionLimit limit) {
  // The checks run in a fixed order: positive and finite, then at most v0, then the limit. So +inf
  // or NaN reports "must be positive and finite", never the V0 message.
  if (!is_positive_finite(volume)) {
    return std::unexpected(EosError::invalid_state("volume", kMustBePositiveAndFinite));
  }
  if (volume > h.v0) return std::unexpected(EosError::invalid_state("volume", kBeyondReferenceVolume));
  // Example: with v0 = 1 and volume = 0.75, eta = 0.25.
  const double eta = 1.0 - volume / h.v0;
  // Example: with s = 2 the limit is eta = 0.5, that is volume = 0.5 v0. Both forms reject it
  // exactly, since 1 - 2*0.5 = 0 and 2*0.5 = 1.
  const bool beyond = limit == CompressionLimit::DenominatorPositive ? 1.0 - h.s * eta <= 0.0
                                                                     : h.s * eta >= 1.0;
  if (beyond) return std::unexpected(EosError::outside_invertible_range());
  return eta;
}

// The caller must have passed the DenominatorPositive check. At eta = 0 this returns exactly p0.
// Near the limit it can overflow, which the callers' finite_result turns into an error.
double hugoniot_pressure(const LinearUsUpHugoniot& h, double eta) {
  return eta * (h.rho0 * h.c0 * h.c0) / ((1.0 - h.s * eta) * (1.0 - h.s * eta)) + h.p0;
}

// Checks a particle velocity and returns Us = s*up + c0.
EosResult<double> shock_velocity_of(const LinearUsUpHugoniot& h, double particle_velocity) {
  // A non-finite input is reported as invalid_parameter, and a negative one as invalid_state. -0.0
  // passes the sign test and gives Us = c0.
  if (!is_finite(particle_velocity)) {
    return std::unexpected(EosError::invalid_parameter("particle_velocity", kMustBeFinite));
  }
  if (particle_velocity < 0.0) {
    return std::unexpected(EosError::invalid_state("particle_velocity", kMustBeNonNegative));
  }
  // An overflowing s*up + c0, for example up = 1e308 with s = 2, becomes non_finite_result.
  return finite_result(h.s * particle_velocity + h.c0);
}

// The compression branch of P_H(V) = P: b*(1 - s*eta)^2 = eta with
// b = (P - p0)/(rho0*c0^2). Its smaller root is taken in the form with the
// square root in the denominator, which stays accurate as b goes to zero.
EosResult<double> volume_of_pressure(const LinearUsUpHugoniot& h, double pressure) {
  if (!is_finite(pressure)) {
    return std::unexpected(EosError::invalid_parameter("pressure", kMustBeFinite));
  }
  // Below p0, b would be negative and the compression branch has no point.
  if (pressure < h.p0) return std::unexpected(EosError::outside_invertible_range());
  // If P - p0 overflows, for example P = 1e308 with p0 = -1e308, b is infinite. eta then becomes
  // inf/inf = NaN, and the volume check below rejects it.
  const double b = (pressure - h.p0) / (h.rho0 * h.c0 * h.c0);
  // The quadratic b*s^2*eta^2 - (2sb + 1)*eta + b = 0 has smaller root ((2sb + 1) - sqrt(1 +
  // 4sb))/(2s^2 b), here multiplied through by the conjugate. Example: with s = 2, rho0 = c0 = 1,
  // p0 = 0 and P = 1, b = 1 and eta = 2/(3 + 5) = 0.25, so volume = 0.75 v0.
  const double eta =
      b == 0.0 ? 0.0 : 2.0 * b / (std::sqrt(4.0 * h.s * b + 1.0) + (2.0 * h.s * b + 1.0));
  const double volume = (1.0 - eta) * h.v0;
  // As b grows, eta approaches 1/s from below, so this catches rounding that reaches the limit. It
  // also catches the NaN from an overflowing b.
  if (!is_positive_finite(volume) || eta * h.s >= 1.0) {
    return std::unexpected(EosError::outside_invertible_range());
  }
  return volume;
}

// The quantity names evaluate accepts; every other name maps to Unknown.
enum class Quantity {
  Volume,
  Density,
  Pressure,
  ShockVelocity,
  TangentModulus,
  ParticleVelocity,
  SpecificInternalEnergyChange,
  VolumeFromParticleVelocity,
  PressureFromParticleVelocity,
  ShockVelocityFromParticleVelocity,
  Unknown,
};

// Exact, case-sensitive match: the length selects at most two candidates,
// then one byte comparison decides.
Quantity match_quantity(std::string_view name) {
  // Example: "pressure " has length 9 and falls to default. "volume\0" has length 7, so it reaches
  // the density case and fails that comparison. Length 31 is the only length shared by two names.
  switch (name.size()) {
    case 6: return name == "volume" ? Quantity::Volume : Quantity::Unknown;
    case 7: return name == "density" ? Quantity::Density : Quantity::Unknown;
    case 8: return name == "pressure" ? Quantity::Pressure : Quantity::Unknown;
    case 14: return name == "shock_velocity" ? Quantity::ShockVelocity : Quantity::Unknown;
    case 15: return name == "tangent_modulus" ? Quantity::TangentModulus : Quantity::Unknown;
    case 17: return name == "particle_velocity" ? Quantity::ParticleVelocity : Quantity::Unknown;
    case 29:
      return name == "volume_from_particle_velocity" ? Quantity::VolumeFromParticleVelocity
                                                     : Quantity::Unknown;
    case 31:
      if (name == "specific_internal_energy_change") return Quantity::SpecificInternalEnergyChange;
      if (name == "pressure_from_particle_velocity") return Quantity::PressureFromParticleVelocity;
      return Quantity::Unknown;
    case 37:
      return name == "shock_velocity_from_particle_velocity"
                 ? Quantity::ShockVelocityFromParticleVelocity
                 : Quantity::Unknown;
    default: return Quantity::Unknown;
  }
}

}  // namespace

// Parameters are checked in argument order, so the first bad one is the one reported. rho0 is not
// tied to 1/v0, and p0 may be zero or negative.
EosResult<LinearUsUpHugoniot> LinearUsUpHugoniot::create(double v0, double rho0, double c0,
                                                         double s, double p0) {
  if (!is_positive_finite(v0)) {
    return std::unexpected(EosError::invalid_parameter("V0", kMustBePositiveAndFinite));
  }
  if (!is_positive_finite(rho0)) {
    return std::unexpected(EosError::invalid_parameter("rho0", kMustBePositiveAndFinite));
  }
  if (!is_positive_finite(c0)) {
    return std::unexpected(EosError::invalid_parameter("c0", kMustBePositiveAndFinite));
  }
  if (!is_positive_finite(s)) {
    return std::unexpected(EosError::invalid_parameter("s", kMustBePositiveAndFinite));
  }
  if (!is_finite(p0)) return std::unexpected(EosError::invalid_parameter("P0", kMustBeFinite));
  return LinearUsUpHugoniot{v0, rho0, c0, s, p0};
}

EosResult<double> LinearUsUpHugoniot::pressure(double volume) const {
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::DenominatorPositive);
  // Returning the failed eta passes the compression error through unchanged, because both are
  // EosResult<double>.
  if (!eta) return eta;
  return finite_result(hugoniot_pressure(*this, *eta));
}

EosResult<double> LinearUsUpHugoniot::density(double volume) const {
  // Density does not divide by 1 - s*eta, so it tests the same bound in the s*eta >= 1 form.
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::BelowInverseSlope);
  if (!eta) return eta;
  // Example: with v0 = rho0 = 1 and V = 0.75, rho = 4/3. At V = v0 the result is rho0 only up to
  // the rounding of the product and quotient.
  return finite_result(v0 * rho0 / volume);
}

EosResult<double> LinearUsUpHugoniot::shock_velocity(double volume) const {
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::DenominatorPositive);
  if (!eta) return eta;
  // At eta = 0 this gives exactly c0. It grows without bound as s*eta approaches 1.
  return finite_result(c0 / (1.0 - s * *eta));
}

EosResult<double> LinearUsUpHugoniot::particle_velocity(double volume) const {
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::DenominatorPositive);
  if (!eta) return eta;
  return finite_result(*eta * c0 / (1.0 - s * *eta));
}

EosResult<double> LinearUsUpHugoniot::tangent_modulus(double volume) const {
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::DenominatorPositive);
  if (!eta) return eta;
  const double denominator = 1.0 - s * *eta;
  // At V = v0, eta = 0, so this gives exactly rho0*c0^2, the reference bulk sound modulus.
  return finite_result((1.0 - *eta) * rho0 * c0 * c0 * (s * *eta + 1.0) /
                       (denominator * denominator * denominator));
}

EosResult<double> LinearUsUpHugoniot::specific_internal_energy_change(double volume) const {
  const EosResult<double> eta = compression(*this, volume, CompressionLimit::BelowInverseSlope);
  if (!eta) return eta;
  const double rho = v0 * rho0 / volume;
  // With s < 1, a very small positive volume passes the compression check, so rho can overflow
  // here.
  if (!is_finite(rho)) return std::unexpected(EosError::non_finite_result());
  const double p_h = hugoniot_pressure(*this, *eta);
  // P_H is checked before it is combined, so its overflow is reported as the same
  // non_finite_result.
  if (!is_finite(p_h)) return std::unexpected(EosError::non_finite_result());
  // Example: with the unit material, s = 2, p0 = 0 and V = 0.75, this gives (1 - 0.75)*(0 + 1)/2 =
  // 0.125.
  return finite_result((1.0 / rho0 - 1.0 / rho) * ((p0 + p_h) * 0.5));
}

EosResult<double> LinearUsUpHugoniot::volume_from_particle_velocity(
    double particle_velocity) const {
  const EosResult<double> us = shock_velocity_of(*this, particle_velocity);
  if (!us) return us;
  // Beyond the compression the linear law reaches, V leaves (0, inf).
  const double volume = (1.0 - particle_velocity / *us) * v0;
  if (!is_positive_finite(volume)) return std::unexpected(EosError::outside_invertible_range());
  return volume;
}

EosResult<double> LinearUsUpHugoniot::pressure_from_particle_velocity(
    double particle_velocity) const {
  const EosResult<double> us = shock_velocity_of(*this, particle_velocity);
  if (!us) return us;
  // At up = 0 of either sign this gives p0. A large up can overflow the product even when Us is
  // finite.
  return finite_result(particle_velocity * (*us * rho0) + p0);
}

EosResult<double> LinearUsUpHugoniot::evaluate(std::string_view quantity, double value) const {
  // The name is resolved first, so an unknown name together with a NaN value still reports the
  // unknown-quantity error.
  switch (match_quantity(quantity)) {
    // "volume" is the only name whose input is a pressure.
    case Quantity::Volume: return volume_of_pressure(*this, value);
    case Quantity::Density: return density(value);
    case Quantity::Pressure: return pressure(value);
    case Quantity::ShockVelocity: return shock_velocity(value);
    case Quantity::TangentModulus: return tangent_modulus(value);
    case Quantity::ParticleVelocity: return particle_velocity(value);
    case Quantity::SpecificInternalEnergyChange: return specific_internal_energy_change(value);
    case Quantity::VolumeFromParticleVelocity: return volume_from_particle_velocity(value);
    case Quantity::PressureFromParticleVelocity: return pressure_from_particle_velocity(value);
    // Us comes straight from up here, with no volume involved.
    case Quantity::ShockVelocityFromParticleVelocity: return shock_velocity_of(*this, value);
    case Quantity::Unknown: break;
  }
  return std::unexpected(EosError::invalid_state("quantity", "unknown shock Hugoniot quantity"));
}

// Each field is formatted by shortest_repr in declaration order; the header shows an example of
// the output.
std::string LinearUsUpHugoniot::structure_text() const {
  std::string text = "LinearUsUpHugoniot { v0: ";
  text.append(shortest_repr(v0));
  text.append(", rho0: ").append(shortest_repr(rho0));
  text.append(", c0: ").append(shortest_repr(c0));
  text.append(", s: ").append(shortest_repr(s));
  text.append(", p0: ").append(shortest_repr(p0));
  text.append(" }");
  return text;
}

}  // namespace quandorix::eos
