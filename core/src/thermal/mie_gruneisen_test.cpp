#include "thermal/mie_gruneisen.hpp"

#include <gtest/gtest.h>

#include "thermal/debye_function.hpp"
#include "thermal/model_test_support.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/thermal_eos.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quandorix::thermal {
namespace {

using namespace testing;

using Law = DebyeTemperatureLaw;
using Reference = ThermalPressureReference;

// An MgO-like parameter set over a third-order Birch-Murnaghan isotherm.
MieGruneisenDebye debye(Law law = Law::IntegratedGruneisen,
                        Reference reference = Reference::ReferenceTemperature,
                        std::optional<double> cvmax = std::nullopt, double q = 1.65) {
  return MieGruneisenDebye::create(mgo_isotherm(), 300.0, 773.0, 1.524, q, 2.0, law, reference,
                                   cvmax)
      .value();
}

MieGruneisenEinstein einstein(double q = 1.65) {
  return MieGruneisenEinstein::create(mgo_isotherm(), 300.0, 773.0, 1.524, q, 2.0).value();
}

// Worked with mpmath at 40 digits outside the project from the textbook
// formulas: P = P_BM3(V) + gamma*(E(T) - E(Tr))/V/10000, gamma = gamma0*x^q,
// theta = theta0*exp(-(gamma0/q)*(x^q - 1)), E = 3nRT*D3(theta/T) with D3 by
// mpmath.quad, S = nR*(4*D3(u) - 3*ln(1 - e^-u)), F = E - TS,
// P_vib = gamma*E/V/10000, H = E + V*P_vib*10000, G = F + V*P_vib*10000.
struct State {
  double v, t, p, p_th, e, s, f, h, g, p_vib, gamma, theta;
};
constexpr State kStates[] = {
    {1.0, 2000.0, 33.819317573564099787, 9.9914432210885422144, 83783.71467427722924,
     106.06914979481251198, -128354.58491534779471, 188948.49545681715354,
     -23189.804132807870417, 10.51647807825399243, 1.2551935801770672866, 909.77019103908484159},
    {0.9, 1000.0, 59.263376321519200107, 3.4878452086503698646, 33269.968359623280997,
     66.469012447365726719, -33199.044087742445721, 68366.422229445014226,
     1897.4097820792875075, 3.8996059855357481365, 1.0548989253748461845, 1027.1905469712267669},
    {1.2, 1500.0, -1.0760341526685713419, 8.0364254479995736943, 62603.557845348835697,
     105.04815604508277272, -94968.676222275323378, 168763.03740882342959,
     11190.803341199270511, 8.8466232969562161574, 1.695741954885744059, 696.5872226560580795},
};

// The same states by mpmath: K_T = -V dP/dV, alpha = (dP/dT)_V/K_T and
// Cv = dE/dT by mpmath.diff, Cp = Cv + T*V*alpha^2*K_T*10000, K_S = K_T*Cp/Cv.
struct DerivedState {
  double v, t, k, alpha, cv, cp, ks;
};
constexpr DerivedState kDerived[] = {
    {1.0, 2000.0, 242.27825193748666194, 0.000025579875449494953159, 49.374435995824710894,
     52.545034703362215117, 257.83624459025134681},
    {0.9, 1000.0, 358.49517269805487792, 0.000015481536919729349825, 47.350987913157495404,
     48.124298520058685765, 364.34992107371117636},
    {1.2, 1500.0, 116.09009276168187709, 0.000060075390051492621931, 49.352963759691172031,
     56.894518049580519608, 133.82965023473428631},
};

TEST(MieGruneisenDebye, StatesAgreeWithTextbookFormulas) {
  const MieGruneisenDebye m = debye();
  for (const State& s : kStates) {
    const double v = s.v;
    const double t = s.t;
    EXPECT_LE(relative(total_pressure(m, v, t).value(), s.p), 1e-13) << v;
    testing::expect_energy_quantities(m, s);
  }
  // At V0 and Tr: gamma0, theta0 and no thermal pressure, exactly.
  EXPECT_EQ(m.gruneisen_parameter(1.1248).value(), 1.524);
  EXPECT_EQ(m.characteristic_temperature(1.1248).value(), 773.0);
  EXPECT_EQ(total_pressure(m, 1.1248, 300.0).value(), 0.0);
}

TEST(MieGruneisenDebye, DerivedQuantitiesAgreeWithTextbookFormulas) {
  const MieGruneisenDebye m = debye();
  for (const DerivedState& s : kDerived) {
    const double v = s.v;
    const double t = s.t;
    // Central differences: truncation and rounding of order 1e-10 relative.
    EXPECT_LE(relative(finite_difference_bulk_modulus(m, v, t, 1e-6).value(), s.k), 1e-9) << v;
    EXPECT_LE(relative(finite_difference_thermal_expansivity(m, v, t, 1e-5).value(), s.alpha), 1e-7)
        << v;
    EXPECT_LE(relative(finite_difference_heat_capacity_v(m, v, t).value(), s.cv), 1e-8) << v;
    EXPECT_LE(relative(heat_capacity_p_from_cv(m, v, t).value(), s.cp), 1e-8) << v;
    EXPECT_LE(relative(adiabatic_bulk_modulus_from_cv(m, v, t).value(), s.ks), 1e-8) << v;
    EXPECT_LE(relative(compressibility_from_bulk_modulus(m, v, t).value(), 1.0 / s.k), 1e-9) << v;
  }
  // The inversions return the state the pressure came from.
  const double p = kStates[0].p;
  EXPECT_NEAR(invert_volume(m, p, 2000.0).value(), 1.0, 1e-12);
  EXPECT_NEAR(invert_temperature(m, p, 1.0).value(), 2000.0, 1e-6);
}

// mpmath, as above, at V = 0.95 and T = 1800.
TEST(MieGruneisenModel, OptionsAndEinsteinAgreeWithTextbookFormulas) {
  const double v = 0.95;
  const double t = 1800.0;
  // theta(V)/theta0 on the isentrope through (V0, Tr).
  EXPECT_LE(relative(debye(Law::IntegratedGruneisen, Reference::ReferenceIsentrope)
                         .thermal_pressure(v, t)
                         .value(),
                     8.0821407041328049509),
            1e-13);
  EXPECT_LE(relative(debye(Law::IntegratedGruneisen, Reference::AbsoluteZero)
                         .thermal_pressure(v, t)
                         .value(),
                     8.8607625135932463586),
            1e-13);
  const MieGruneisenDebye variable = debye(Law::VariableExponent);
  EXPECT_LE(relative(variable.thermal_pressure(v, t).value(), 8.4302765440149368759), 1e-13);
  EXPECT_LE(relative(variable.thermal_energy(v, t).value(), 73443.782827550441129), 1e-13);
  EXPECT_LE(relative(variable.characteristic_temperature(v).value(), 939.24398201432792829), 1e-14);
  // Einstein: E = 3nR*theta/(e^u - 1), S = 3nR*(u/(e^u - 1) - ln(1 - e^-u)).
  const MieGruneisenEinstein e = einstein();
  EXPECT_LE(relative(e.thermal_pressure(v, t).value(), 7.9899938201180049113), 1e-13);
  EXPECT_LE(relative(e.thermal_energy(v, t).value(), 67810.843510597232022), 1e-13);
  EXPECT_LE(relative(e.thermal_entropy(v, t).value(), 81.443783149355849747), 1e-13);
  EXPECT_LE(relative(finite_difference_heat_capacity_v(e, v, t).value(), 48.702387113383084617),
            1e-8);
}

TEST(MieGruneisenModel, ThermalPressureReferences) {
  const double tr = 300.0;
  const MieGruneisenDebye at_tr = debye();
  const MieGruneisenDebye absolute = debye(Law::IntegratedGruneisen, Reference::AbsoluteZero);
  const MieGruneisenDebye isentrope = debye(Law::IntegratedGruneisen, Reference::ReferenceIsentrope);
  for (const double v : {0.8, 1.0, 1.1248, 1.3}) {
    EXPECT_EQ(at_tr.thermal_pressure(v, tr).value(), 0.0) << v;
    EXPECT_EQ(at_tr.thermal_pressure_increment(v, 1700.0).value(),
              at_tr.thermal_pressure(v, 1700.0).value());

    // From absolute zero: gamma*E(V, Tr)/V at Tr, while the increment vanishes.
    const double gamma = absolute.gruneisen_parameter(v).value();
    const double e_tr = absolute.thermal_energy(v, tr).value();
    EXPECT_EQ(absolute.thermal_pressure(v, tr).value(), e_tr * gamma / v / 10000.0) << v;
    EXPECT_EQ(absolute.thermal_pressure_increment(v, tr).value(), 0.0) << v;

    EXPECT_EQ(isentrope.thermal_pressure_increment(v, 1700.0).value(),
              isentrope.thermal_pressure(v, 1700.0).value() -
                  isentrope.thermal_pressure(v, tr).value());
  }
  // On the isentrope through (V0, Tr) the thermal pressure at Tr is zero at V0 only.
  EXPECT_NE(isentrope.thermal_pressure(1.0, tr).value(), 0.0);
  EXPECT_FALSE(at_tr.increment_is_thermal_pressure() == isentrope.increment_is_thermal_pressure());
}

TEST(MieGruneisenModel, IsentropeThroughTheReferenceStateVanishesAtV0ForEveryTr) {
  // T_ref = Tr*(theta(V)/theta0): at V0 the ratio is exactly 1. Formed left
  // to right, (Tr*theta0)/theta0 misses Tr in the last bit for some pairs,
  // and P_th(V0, Tr) would then be a small non-zero pressure.
  int inexact_left_to_right = 0;
  int states = 0;
  for (const double theta0 : {773.0, 941.7, 1234.5, 431.3}) {
    for (int k = 0; k < 64; ++k) {
      const double tr = 250.0 + 1.37 * k;
      const MieGruneisenDebye m =
          MieGruneisenDebye::create(mgo_isotherm(), tr, theta0, 1.524, 1.65, 2.0,
                                    Law::IntegratedGruneisen, Reference::ReferenceIsentrope,
                                    std::nullopt)
              .value();
      EXPECT_EQ(m.thermal_pressure(1.1248, tr).value(), 0.0) << theta0 << " " << tr;
      volatile double product = tr * theta0;
      if (product / theta0 != tr) ++inexact_left_to_right;
      ++states;
    }
  }
  EXPECT_GT(inexact_left_to_right, 0) << "of " << states;
}

TEST(MieGruneisenModel, TemperatureLawsAndTheirQZeroBranch) {
  const double v = 0.93;
  const double x = v / 1.1248;
  const MieGruneisenDebye integrated0 = debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature,
                                              std::nullopt, 0.0);
  const MieGruneisenDebye variable0 = debye(Law::VariableExponent, Reference::ReferenceTemperature,
                                            std::nullopt, 0.0);
  // q = 0: theta0*x^(-gamma0) either way.
  EXPECT_EQ(integrated0.characteristic_temperature(v).value(),
            variable0.characteristic_temperature(v).value());
  EXPECT_LE(relative(integrated0.characteristic_temperature(v).value(),
                     773.0 * std::pow(x, -1.524)),
            1e-14);
  // A small q takes the expm1 branch and tends to the logarithmic one.
  const MieGruneisenDebye tiny_q = debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature,
                                         std::nullopt, 1e-9);
  EXPECT_LE(relative(tiny_q.characteristic_temperature(v).value(),
                     integrated0.characteristic_temperature(v).value()),
            1e-9);
  // q != 0: different theta and energy, the same gamma.
  const MieGruneisenDebye integrated = debye();
  const MieGruneisenDebye variable = debye(Law::VariableExponent);
  EXPECT_NE(integrated.characteristic_temperature(v).value(),
            variable.characteristic_temperature(v).value());
  EXPECT_NE(integrated.thermal_energy(v, 900.0).value(), variable.thermal_energy(v, 900.0).value());
  EXPECT_EQ(integrated.gruneisen_parameter(v).value(), variable.gruneisen_parameter(v).value());
  // Debye and Einstein share gamma and theta, not the energy.
  const MieGruneisenEinstein e = einstein();
  EXPECT_EQ(e.gruneisen_parameter(v).value(), integrated.gruneisen_parameter(v).value());
  EXPECT_EQ(e.characteristic_temperature(v).value(),
            integrated.characteristic_temperature(v).value());
  EXPECT_NE(e.thermal_energy(v, 900.0).value(), integrated.thermal_energy(v, 900.0).value());
}

TEST(MieGruneisenDebye, CvmaxScalesTheDebyeEnergy) {
  const double default_cvmax = (3.0 * 2.0) * kGasConstant;
  const MieGruneisenDebye implicit = debye();
  const MieGruneisenDebye explicit_default =
      debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature, default_cvmax);
  EXPECT_EQ(implicit.Cvmax, default_cvmax);
  EXPECT_EQ(implicit, explicit_default);
  const MieGruneisenDebye doubled =
      debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature, 2.0 * default_cvmax);
  for (const double v : {0.9, 1.2}) {
    EXPECT_LE(relative(doubled.thermal_energy(v, 1500.0).value(),
                       2.0 * implicit.thermal_energy(v, 1500.0).value()),
              1e-15);
    EXPECT_LE(relative(doubled.thermal_entropy(v, 1500.0).value(),
                       2.0 * implicit.thermal_entropy(v, 1500.0).value()),
              1e-15);
    EXPECT_LE(relative(doubled.thermal_pressure(v, 1500.0).value(),
                       2.0 * implicit.thermal_pressure(v, 1500.0).value()),
              1e-14);
  }
}

TEST(MieGruneisenDebye, EnergyAtTheEndsOfTheDebyeFunction) {
  const MieGruneisenDebye m = debye();
  const MieGruneisenEinstein e = einstein();
  const double v = 1.0;
  const double theta = m.characteristic_temperature(v).value();
  const double cvmax = m.Cvmax;
  // u = theta/T below 0.001: the series, E = Cvmax*(T - 3*theta/8 + theta^2/(20T) - ...).
  const double hot = 2e6;
  EXPECT_LE(relative(m.thermal_energy(v, hot).value(),
                     cvmax * (hot - 3.0 * theta / 8.0 + theta * theta / (20.0 * hot))),
            1e-14);
  // u above 150: E = Cvmax*T*pi^4/(5u^3).
  const double cold = theta / 200.0;
  const double u = theta / cold;
  EXPECT_EQ(m.thermal_energy(v, cold).value(),
            cold * cvmax * (97.40909103400242 / (5.0 * (u * u * u))));
  // theta/T overflows: the Debye energy fails on its argument, the Einstein
  // energy is 0.
  EXPECT_EQ(m.thermal_energy(v, 1e-307).error(),
            EosError::invalid_state("Debye-function argument", "must be positive and finite"));
  EXPECT_EQ(e.thermal_energy(v, 1e-307).value(), 0.0);
}

TEST(MieGruneisenModel, StateTestsInOrder) {
  const MieGruneisenDebye m = debye();
  const EosError volume = EosError::invalid_state("volume", "must be positive and finite");
  const EosError temperature = EosError::invalid_state("temperature", "must be positive and finite");
  for (const double bad : {0.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(m.thermal_energy(bad, bad).error(), volume);
    EXPECT_EQ(m.thermal_entropy(bad, 300.0).error(), volume);
    EXPECT_EQ(m.thermal_helmholtz_free_energy(1.0, bad).error(), temperature);
    EXPECT_EQ(m.thermal_enthalpy(1.0, bad).error(), temperature);
    EXPECT_EQ(m.thermal_gibbs_free_energy(bad, bad).error(), volume);
    EXPECT_EQ(m.thermal_pressure(1.0, bad).error(), temperature);
    EXPECT_EQ(m.thermal_pressure_increment(bad, 300.0).error(), volume);
    EXPECT_EQ(m.vibrational_pressure(bad, bad).error(), volume);
    EXPECT_EQ(m.gruneisen_parameter(bad).error(), volume);
    EXPECT_EQ(m.characteristic_temperature(bad).error(), volume);
  }
  // The temperature is not used by gamma and theta.
  EXPECT_EQ(m.gruneisen_parameter(1.1248).value(), 1.524);
  // The vibrational pressure computes gamma before it tests T; the energy
  // tests T first.
  const MieGruneisenDebye huge_q = debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature,
                                         std::nullopt, 1e308);
  EXPECT_EQ(huge_q.vibrational_pressure(2.0, -1.0).error(), EosError::non_finite_result());
  EXPECT_EQ(m.vibrational_pressure(2.0, -1.0).error(), temperature);
  EXPECT_EQ(huge_q.thermal_energy(2.0, -1.0).error(), temperature);
  // On the isentrope T_ref is a temperature too.
  const MieGruneisenDebye isentrope = debye(Law::IntegratedGruneisen, Reference::ReferenceIsentrope,
                                            std::nullopt, 1e308);
  EXPECT_FALSE(isentrope.thermal_pressure(2.0, 300.0).has_value());
}

// One isochore kept across temperatures gives what the thermal pressure,
// which gathers the volume work afresh at each call, gives at each of them,
// failures included.
TEST(MieGruneisenModel, IsochoreGivesTheThermalPressureAtEveryTemperature) {
  const MieGruneisenDebye models[] = {
      debye(), debye(Law::VariableExponent, Reference::ReferenceIsentrope),
      debye(Law::IntegratedGruneisen, Reference::AbsoluteZero),
      // theta(V) underflows to 0 at large V: every energy fails on D3's argument.
      debye(Law::IntegratedGruneisen, Reference::ReferenceTemperature, std::nullopt, 30.0)};
  for (const MieGruneisenDebye& m : models) {
    for (const double v : {0.7, 1.1248, 1.6, 3.0}) {
      const auto isochore = m.isochore(v);
      ASSERT_TRUE(isochore.has_value());
      // From the overflow of theta/T (D3 fails at T) up to the series regime.
      for (const double t : {1e-307, 1e-3, 2.0, 299.9, 300.0, 1234.5, 7e5}) {
        const EosResult<double> direct = m.thermal_pressure(v, t);
        const EosResult<double> along = (*isochore)(t);
        ASSERT_EQ(direct.has_value(), along.has_value()) << v << " " << t;
        if (direct) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(*direct), std::bit_cast<std::uint64_t>(*along));
        } else {
          EXPECT_EQ(direct.error(), along.error());
        }
      }
    }
    EXPECT_EQ(m.isochore(-1.0).error(),
              EosError::invalid_state("volume", "must be positive and finite"));
  }
  // The temperature inversion over the kept isochore finds the same double
  // as over the thermal pressure itself.
  const MieGruneisenDebye m = debye(Law::VariableExponent, Reference::ReferenceIsentrope);
  for (const double v : {0.9, 1.2}) {
    const double p = total_pressure(m, v, 1700.0).value();
    const double target = p - m.cold_pressure(v).value();
    const double direct =
        eos::solve_temperature([&](double t) { return m.thermal_pressure(v, t); }, target, 300.0)
            .value();
    EXPECT_EQ(invert_temperature(m, p, v).value(), direct);
  }
}

struct ConstructionCase {
  const char* what;
  double tr, theta0, gamma0, q, n;
  std::optional<double> cvmax;
  std::string_view field;
  std::string_view message;
};

TEST(MieGruneisenModel, ConstructionChecksInOrder) {
  constexpr std::string_view positive = "must be positive and finite";
  constexpr std::string_view finite = "must be finite";
  const ConstructionCase cases[] = {
      {"Tr first", 0.0, -1.0, kNaN, kNaN, 0.0, 0.0, "Tr", positive},
      {"Tr NaN", kNaN, 773.0, 1.5, 1.0, 2.0, std::nullopt, "Tr", positive},
      {"theta0 before n", 300.0, -1.0, 1.5, 1.0, 0.0, 0.0, "theta0", positive},
      {"gamma0", 300.0, 773.0, kInf, kNaN, 0.0, std::nullopt, "gamma0", finite},
      {"q", 300.0, 773.0, 1.5, -kInf, 0.0, std::nullopt, "q", finite},
      {"n before Cvmax", 300.0, 773.0, 1.5, 1.0, 0.0, 0.0, "n", positive},
      {"n infinite", 300.0, 773.0, 1.5, 1.0, kInf, std::nullopt, "n", positive},
      {"Cvmax", 300.0, 773.0, 1.5, 1.0, 2.0, 0.0, "Cvmax", positive},
      {"Cvmax NaN", 300.0, 773.0, 1.5, 1.0, 2.0, kNaN, "Cvmax", positive},
  };
  for (const ConstructionCase& c : cases) {
    const auto built = MieGruneisenDebye::create(mgo_isotherm(), c.tr, c.theta0, c.gamma0, c.q, c.n,
                                                 Law::IntegratedGruneisen,
                                                 Reference::ReferenceTemperature, c.cvmax);
    ASSERT_FALSE(built.has_value()) << c.what;
    EXPECT_EQ(built.error(), EosError::invalid_parameter(c.field, c.message)) << c.what;
    if (c.field == "Cvmax") continue;
    const auto einstein_built =
        MieGruneisenEinstein::create(mgo_isotherm(), c.tr, c.theta0, c.gamma0, c.q, c.n);
    ASSERT_FALSE(einstein_built.has_value()) << c.what;
    EXPECT_EQ(einstein_built.error(), EosError::invalid_parameter(c.field, c.message)) << c.what;
  }
  // Negative gamma0 and q are accepted; the Einstein record holds the fixed options.
  const MieGruneisenEinstein e =
      MieGruneisenEinstein::create(mgo_isotherm(), 300.0, 773.0, -2.0, -5.0, 2.0).value();
  EXPECT_EQ(e.debye_temperature_law, Law::IntegratedGruneisen);
  EXPECT_EQ(e.thermal_pressure_reference, Reference::ReferenceTemperature);
  EXPECT_EQ(e.Cvmax, (3.0 * 2.0) * kGasConstant);
  EXPECT_EQ(e.rt_eos, mgo_isotherm());
}

}  // namespace
}  // namespace quandorix::thermal
