#include "thermal/thermal_derived.hpp"

#include <gtest/gtest.h>

#include "thermal/closed_form_thermal_pressures.hpp"
#include "thermal/mie_gruneisen.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quandorix::thermal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const EosError kBadVolume = EosError::invalid_state("volume", "must be positive and finite");
const EosError kBadTemperature = EosError::invalid_state("temperature", "must be positive and finite");

// A model that records every primitive it is asked for: "P" thermal
// pressure, "I" increment, "C" cold pressure, "E" energy, each with (V, T).
struct Call {
  char what;
  double v;
  double t;
};

struct Probe {
  std::vector<Call>* calls;
  bool declares_same_increment = true;

  EosResult<double> thermal_pressure(double v, double t) const {
    calls->push_back({'P', v, t});
    return 0.002 * (t - 300.0) * (v / 2.0);
  }
  EosResult<double> thermal_pressure_increment(double v, double t) const {
    calls->push_back({'I', v, t});
    return 0.002 * (t - 300.0) * (v / 2.0);
  }
  bool increment_is_thermal_pressure() const { return declares_same_increment; }
  EosResult<double> cold_pressure(double v) const {
    calls->push_back({'C', v, kNaN});
    return 100.0 * (2.0 / v - 1.0);
  }
  EosResult<double> thermal_energy(double v, double t) const {
    calls->push_back({'E', v, t});
    return 25.0 * t + 1e-3 * t * t * v;
  }
  double reference_volume() const { return 2.0; }
  double reference_temperature() const { return 300.0; }
};

std::string kinds(const std::vector<Call>& calls) {
  std::string s;
  for (const Call& c : calls) s += c.what;
  return s;
}

TEST(ThermalDerived, FiniteDifferencesMakeFixedEvaluationsInOrder) {
  std::vector<Call> calls;
  const Probe m{&calls};
  ASSERT_TRUE(finite_difference_bulk_modulus(m, 1.5, 800.0, 1e-6).has_value());
  EXPECT_EQ(kinds(calls), "PCPC");
  EXPECT_EQ(calls[0].v, 1.5 + 1.5e-6);
  EXPECT_EQ(calls[2].v, 1.5 - 1.5e-6);

  calls.clear();
  ASSERT_TRUE(finite_difference_thermal_expansivity(m, 1.5, 800.0, 1e-5).has_value());
  EXPECT_EQ(kinds(calls), "PCPCPCPC");
  EXPECT_EQ(calls[0].t, 800.0 + 1e-5 * 800.0);
  EXPECT_EQ(calls[2].t, 800.0 - 1e-5 * 800.0);
  EXPECT_EQ(calls[1].v, 1.5);  // the cold pressure at V for each side

  calls.clear();
  ASSERT_TRUE(finite_difference_heat_capacity_v(m, 1.5, 800.0).has_value());
  EXPECT_EQ(kinds(calls), "EE");

  calls.clear();
  ASSERT_TRUE(heat_capacity_p_from_cv(m, 1.5, 800.0).has_value());
  EXPECT_EQ(kinds(calls), "EE" "PCPCPCPC" "PCPC");  // Cv, alpha, K_T: fourteen

  calls.clear();
  ASSERT_TRUE(adiabatic_bulk_modulus_from_cv(m, 1.5, 800.0).has_value());
  EXPECT_EQ(calls.size(), 20u);  // K_T, Cv, then Cp with its own Cv and K_T
  EXPECT_EQ(kinds(calls).substr(0, 6), "PCPCEE");
}

TEST(ThermalDerived, ExpansivityStepIsCappedAtFortyNineHundredthsOfT) {
  std::vector<Call> calls;
  const Probe m{&calls};
  ASSERT_TRUE(finite_difference_thermal_expansivity(m, 1.5, 1000.0, 0.9).has_value());
  EXPECT_EQ(calls[0].t, 1000.0 + 490.0);
  EXPECT_EQ(calls[2].t, 1000.0 - 490.0);
}

TEST(ThermalDerived, StateTestsComeFirstAndInOrder) {
  std::vector<Call> calls;
  const Probe m{&calls};
  const EosError step = EosError::invalid_state("relative_step", "must be positive and finite");
  for (const double h : {0.0, -1e-6, kNaN, kInf}) {
    EXPECT_EQ(finite_difference_bulk_modulus(m, 1.5, 800.0, h).error(), step);
    EXPECT_EQ(finite_difference_thermal_expansivity(m, 1.5, 800.0, h).error(), step);
    EXPECT_EQ(finite_difference_bulk_modulus(m, 0.0, 800.0, h).error(), kBadVolume);
    EXPECT_EQ(finite_difference_thermal_expansivity(m, 1.5, -1.0, h).error(), kBadTemperature);
  }
  EXPECT_EQ(finite_difference_heat_capacity_v(m, 1.5, 0.0).error(), kBadTemperature);
  // The inversions test their own argument before the solver tests the target.
  EXPECT_EQ(invert_volume(m, kNaN, 0.0).error(), kBadTemperature);
  EXPECT_EQ(invert_temperature(m, kInf, 0.0).error(),
            EosError::invalid_state("pressure", "must be finite"));
  EXPECT_EQ(invert_temperature(m, 1.0, -2.0).error(), kBadVolume);
  EXPECT_TRUE(calls.empty());
}

TEST(ThermalDerived, TemperatureInversionAcceptsTrAtTheIsothermPressure) {
  const MieGruneisenDebye m =
      MieGruneisenDebye::create(eos::RtEos::build(eos::RtEosVariant::BM3,
                                                  std::array{10.0, 160.0, 4.5})
                                    .value(),
                                300.0, 500.0, 1.5, 1.0, 2.0, DebyeTemperatureLaw::IntegratedGruneisen,
                                ThermalPressureReference::ReferenceTemperature, std::nullopt)
          .value();
  for (const double v : {8.0, 10.0, 11.0}) {
    EXPECT_EQ(invert_temperature(m, total_pressure(m, v, 300.0).value(), v).value(), 300.0);
  }
  // The total pressure reports what the thermal pressure tests first.
  EXPECT_EQ(total_pressure(m, 0.0, -1.0).error(), kBadVolume);
}

// A model with its own isochore: the volume work is gathered once per inversion.
struct GatheringProbe : Probe {
  int* gathered;
  struct Isochore {
    const GatheringProbe* model;
    double v;
    EosResult<double> operator()(double t) const { return model->thermal_pressure(v, t); }
  };
  EosResult<Isochore> isochore(double v) const {
    ++*gathered;
    return Isochore{this, v};
  }
};

TEST(ThermalDerived, TemperatureInversionUsesTheModelsOwnIsochore) {
  std::vector<Call> calls;
  int gathered = 0;
  const GatheringProbe m{{&calls}, &gathered};
  static_assert(HasOwnIsochore<GatheringProbe> && !HasOwnIsochore<Probe>);
  const double p = total_pressure(m, 1.5, 1234.0).value();
  calls.clear();
  const EosResult<double> t = invert_temperature(m, p, 1.5);
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(*t, 1234.0, 1e-6);
  EXPECT_EQ(gathered, 1);
  EXPECT_EQ(calls.front().what, 'C');
  EXPECT_GT(calls.size(), 10u);
}

// A model with its own K_T: the expansivity divides by it.
struct StiffProbe : Probe {
  EosResult<double> bulk_modulus(double v, double t) const {
    calls->push_back({'K', v, t});
    return 400.0;
  }
};

TEST(ThermalDerived, OwnBulkModulusReplacesTheCentralDifference) {
  std::vector<Call> calls;
  const StiffProbe m{{&calls}};
  const double alpha = finite_difference_thermal_expansivity(m, 2.0, 500.0, 1e-5).value();
  EXPECT_EQ(kinds(calls), "PCPCK");
  EXPECT_NEAR(alpha, 0.002 / 400.0, 1e-15);
  EXPECT_EQ(compressibility_from_bulk_modulus(m, 2.0, 500.0).value(), 1.0 / 400.0);
}

MieGruneisenDebye mgd(double gamma0) {
  return MieGruneisenDebye::create(
             eos::RtEos::build(eos::RtEosVariant::BM3, std::array{1.1248, 160.2, 3.99}).value(),
             300.0, 773.0, gamma0, 1.65, 2.0, DebyeTemperatureLaw::IntegratedGruneisen,
             ThermalPressureReference::ReferenceTemperature, std::nullopt)
      .value();
}

TEST(ThermalDerived, HeatCapacityAndAdiabaticModulusOrdering) {
  const MieGruneisenDebye m = mgd(1.524);
  for (const double v : {0.9, 1.0, 1.1248, 1.2}) {
    for (const double t : {100.0, 300.0, 1500.0, 3000.0}) {
      const double cv = finite_difference_heat_capacity_v(m, v, t).value();
      const double cp = heat_capacity_p_from_cv(m, v, t).value();
      const double kt = finite_difference_bulk_modulus(m, v, t, 1e-6).value();
      const double ks = adiabatic_bulk_modulus_from_cv(m, v, t).value();
      ASSERT_GT(kt, 0.0);
      EXPECT_GE(cp, cv) << v << " " << t;
      EXPECT_GE(ks, kt) << v << " " << t;
    }
  }
}

TEST(ThermalDerived, WithoutExpansionKsIsKtExactly) {
  // gamma0 = 0: no thermal pressure, alpha exactly 0, so Cp = Cv exactly.
  // K_T*(Cp/Cv) is then K_T; (K_T*Cp)/Cv rounds twice and misses it for some
  // states, which the loop counts to show the states exercise that.
  const MieGruneisenDebye m = mgd(0.0);
  int two_roundings_miss = 0;
  for (int i = 0; i < 40; ++i) {
    const double v = 0.85 + 0.011 * i;
    const double t = 150.0 + 61.0 * i;
    const double cv = finite_difference_heat_capacity_v(m, v, t).value();
    const double cp = heat_capacity_p_from_cv(m, v, t).value();
    const double kt = finite_difference_bulk_modulus(m, v, t, 1e-6).value();
    EXPECT_EQ(finite_difference_thermal_expansivity(m, v, t, 1e-5).value(), 0.0);
    EXPECT_EQ(cp, cv);
    EXPECT_EQ(adiabatic_bulk_modulus_from_cv(m, v, t).value(), kt) << v << " " << t;
    volatile double product = kt * cp;
    if (product / cv != kt) ++two_roundings_miss;
  }
  EXPECT_GT(two_roundings_miss, 0);
}

TEST(ThermalDerived, DacConfinementPressure) {
  std::vector<Call> calls;
  const Probe m{&calls};
  EXPECT_EQ(dac_confinement_pressure(m, 1.5, 800.0, 1.0).error(),
            EosError::invalid_state("f_dac", "must lie in [0, 1)"));
  EXPECT_EQ(dac_confinement_pressure(m, 1.5, 800.0, kNaN).error(),
            EosError::invalid_state("f_dac", "must be finite"));
  EXPECT_EQ(dac_confinement_pressure(m, 1.5, 800.0, -1e-300).error(),
            EosError::invalid_state("f_dac", "must lie in [0, 1)"));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(dac_confinement_pressure(m, 1.5, 800.0, 0.0).value(), 0.0);
  EXPECT_EQ(kinds(calls), "I");  // evaluated even when f_dac = 0
  // ... so its failures still surface.
  const LinearThermalPressure linear =
      LinearThermalPressure::create(
          eos::RtEos::build(eos::RtEosVariant::BM3, std::array{10.0, 160.0, 4.5}).value(), 300.0,
          0.004)
          .value();
  EXPECT_EQ(dac_confinement_pressure(linear, 0.0, 800.0, 0.0).error(), kBadVolume);
  EXPECT_EQ(dac_confinement_pressure(linear, 9.0, 800.0, -0.0).value(), 0.0);
  EXPECT_EQ(dac_confinement_pressure(linear, 9.0, 800.0, 0.5).value(), 0.5 * 0.004 * 500.0);
}

TEST(ThermalDerived, ConfinedVolume) {
  std::vector<Call> calls;
  const Probe reusing{&calls, true};
  // The temperature, then f_dac, before anything is evaluated.
  EXPECT_EQ(volume_with_dac_confinement(reusing, kNaN, 0.0, 2.0).error(), kBadTemperature);
  EXPECT_EQ(volume_with_dac_confinement(reusing, kNaN, 800.0, kNaN).error(),
            EosError::invalid_state("f_dac", "must be finite"));
  EXPECT_EQ(volume_with_dac_confinement(reusing, kNaN, 800.0, 1.0).error(),
            EosError::invalid_state("f_dac", "must lie in [0, 1)"));
  EXPECT_EQ(volume_with_dac_confinement(reusing, kNaN, 800.0, 0.3).error(),
            EosError::invalid_state("pressure", "must be finite"));
  EXPECT_TRUE(calls.empty());

  // The increment is the thermal pressure itself: it is not evaluated again,
  // and the volume is the same double as with both evaluated.
  const double v_reused = volume_with_dac_confinement(reusing, 30.0, 1800.0, 0.3).value();
  EXPECT_EQ(kinds(calls).find('I'), std::string::npos);
  calls.clear();
  const Probe evaluating{&calls, false};
  const double v_evaluated = volume_with_dac_confinement(evaluating, 30.0, 1800.0, 0.3).value();
  EXPECT_NE(kinds(calls).find("PCI"), std::string::npos);
  EXPECT_EQ(v_reused, v_evaluated);
  // Where 30 = P_c(V) + 0.7*P_th(V, T).
  const double p_c = 100.0 * (2.0 / v_reused - 1.0);
  const double p_th = 0.002 * 1500.0 * (v_reused / 2.0);
  EXPECT_NEAR(p_c + 0.7 * p_th, 30.0, 1e-7);

  // Without confinement it is the plain volume inversion; -0 passes.
  const MieGruneisenDebye m = mgd(1.524);
  EXPECT_EQ(volume_with_dac_confinement(m, 25.0, 1500.0, 0.0).value(),
            invert_volume(m, 25.0, 1500.0).value());
  EXPECT_EQ(volume_with_dac_confinement(m, 25.0, 1500.0, -0.0).value(),
            invert_volume(m, 25.0, 1500.0).value());
}

}  // namespace
}  // namespace quandorix::thermal
