#include "thermal/thermal_reference_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "thermal/model_test_support.hpp"
#include "thermal/thermal_derived.hpp"

namespace quandorix::thermal {
namespace {

using namespace testing;
using Expansion = ThermalExpansionLaw;
using Volume = ReferenceVolumeLaw;
using Kind = BulkModulusLaw::Kind;

ThermalReferenceStateEOS model(Volume volume, Expansion expansion, double alpha1, double dk_dt,
                               const eos::RtEos& isotherm = mgo_isotherm()) {
  return ThermalReferenceStateEOS::create(isotherm, 300.0, 3e-5, dk_dt, alpha1, expansion, volume)
      .value();
}

// mpmath at 40 digits, outside the project: the BM3 isotherm rebuilt with
// V0(T) = phi*V0, K0(T), K0' + kp*(T - Tr)*ln(T/Tr); P = P_T(V), P_th = P_T(V) -
// P_BM3(V), K_T = -V dP_T/dV and alpha = (dP/dT)_V/K_T by mpmath.diff.
// alpha0 = 3e-5, Tr = 300 throughout.
struct State {
  double v, t, p, p_th, k, alpha;
};
struct Case {
  const char* name;
  ThermalReferenceStateEOS model;
  State states[3];
};

ThermalReferenceStateEOS cubic_with_shift() {
  return model(Volume::IntegratedExpansivity, Expansion::LinearReferenceTemperature, 1e-8, 0.0)
      .with_bulk_modulus_law({Kind::ReciprocalCubic, 1e-7, 1e-11, 1e-15}, 1e-4)
      .value();
}

const Case kCases[] = {
    {"phi = exp(alpha0*dT + alpha1/2*(T^2 - Tr^2)), alpha1 1e-8, dK_dT -0.02",
     model(Volume::IntegratedExpansivity, Expansion::LinearTemperature, 1e-8, -0.02),
     {{1.0, 1200.0, 29.120634007435420662, 5.2927596549598630899, 250.64253616722393488,
       0.000025659082063240744308},
      {1.1, 600.0, 5.372716388972153445, 1.6385671867784693712, 175.30422577075307453,
       0.000032024908289342454219},
      {1.05, 250.0, 12.383008173100579882, -0.26445087409042501337, 209.06451149324823285,
       0.000025151295237154365106}}},
    {"phi = 1 + alpha0*dT, dK_dT -0.015",
     model(Volume::LinearTemperature, Expansion::Constant, 0.0, -0.015),
     {{1.0, 1200.0, 28.227170560494580166, 4.3992962080190225939, 252.13574790056754962,
       0.000017764232161107200025},
      {1.1, 600.0, 5.1795524455251496649, 1.4454032433314655911, 176.05885772498988267,
       0.00002689816585463178649},
      {1.05, 250.0, 12.392277776338658372, -0.25518127085234652336, 208.84734285117214632,
       0.000024515101570164849567}}},
    {"Berman phi = 1 + alpha0*dT + alpha1/2*dT^2, alpha1 1e-8, dK_dT -0.02",
     model(Volume::Berman, Expansion::LinearTemperature, 1e-8, -0.02),
     {{1.0, 1200.0, 28.329970755171943573, 4.5020964026963860006, 247.84131984635988076,
       0.000021748599098157462522},
      {1.1, 600.0, 5.2074663259312701595, 1.4733171237375860857, 174.6642572793741568,
       0.000028824123898810030757},
      {1.05, 250.0, 12.414145041389550568, -0.23331400580145432697, 209.18158619062970913,
       0.000022180886924835737242}}},
    {"phi = exp(alpha0*dT + alpha1/2*dT^2), 1/K0(T) = 1/K0 + 1e-7*dT + 1e-11*(T^2 - Tr^2) + "
     "1e-15*(T^3 - Tr^3), kp 1e-4",
     cubic_with_shift(),
     {{1.0, 1200.0, 31.824354119578861255, 7.9964797671033036825, 279.90402663351851117,
       0.000038582448396459646434},
      {1.1, 600.0, 5.3915445146582236606, 1.6573953124645395868, 180.65798342936930087,
       0.000032519309993317684638},
      {1.05, 250.0, 12.348209220590693755, -0.29924982660031113968, 208.07342471028356128,
       0.000028420975661400499388}}},
};

TEST(ThermalReferenceStateEOS, StatesAgreeWithTheRebuiltIsotherm) {
  for (const Case& c : kCases) {
    const ThermalReferenceStateEOS& m = c.model;
    for (const State& s : c.states) {
      const double v = s.v;
      const double t = s.t;
      SCOPED_TRACE(c.name);
      testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
      EXPECT_LE(relative(m.thermal_pressure(v, t).value(), s.p_th), 1e-12) << v;
      // The rebuilt isotherm's own bulk modulus, not a difference.
      EXPECT_LE(relative(m.bulk_modulus(v, t).value(), s.k), 1e-13) << v;
      EXPECT_EQ(isothermal_bulk_modulus(m, v, t).value(), m.bulk_modulus(v, t).value());
      EXPECT_EQ(compressibility_from_bulk_modulus(m, v, t).value(), 1.0 / m.bulk_modulus(v, t).value());
    }
  }
}

TEST(ThermalReferenceStateEOS, AtTrTheIsothermComesBackUnchanged) {
  for (const Case& c : kCases) {
    const eos::RtEos at_tr = c.model.isotherm_at(300.0).value();
    EXPECT_EQ(at_tr.slots[0], 1.1248) << c.name;
    EXPECT_EQ(at_tr.slots[2], 3.99) << c.name;
    if (c.model.bulk_modulus_law.kind == Kind::LinearTemperature) {
      EXPECT_EQ(at_tr, mgo_isotherm()) << c.name;
      for (double v : {0.8, 1.1248, 1.4}) EXPECT_EQ(c.model.thermal_pressure(v, 300.0).value(), 0.0);
    } else {
      EXPECT_EQ(at_tr.slots[1], 1.0 / (1.0 / 160.2)) << c.name;
    }
  }
}

TEST(ThermalReferenceStateEOS, RebuildsThatLeaveTheDomainFailOnTemperature) {
  const EosError volume =
      EosError::invalid_state("temperature", "produces a non-positive reference volume");
  const EosError modulus =
      EosError::invalid_state("temperature", "produces a non-positive bulk modulus");
  // 1 + alpha0*dT = 0 at T = 200 and K0(T) = 160.2 + 2*dT <= 0 below 219.9:
  // where both fail, the volume is reported.
  const ThermalReferenceStateEOS linear =
      ThermalReferenceStateEOS::create(mgo_isotherm(), 300.0, 0.01, 2.0, 0.0, Expansion::Constant,
                                       Volume::LinearTemperature)
          .value();
  EXPECT_EQ(linear.isotherm_at(200.0).error(), volume);
  EXPECT_EQ(linear.isotherm_at(100.0).error(), volume);
  EXPECT_EQ(linear.isotherm_at(210.0).error(), modulus);
  EXPECT_TRUE(linear.isotherm_at(230.0));
  // A negative dK_dT far above Tr.
  const ThermalReferenceStateEOS softening =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, -0.5);
  EXPECT_EQ(softening.thermal_pressure(1.0, 700.0).error(), modulus);
  EXPECT_EQ(softening.bulk_modulus(1.0, 700.0).error(), modulus);
  // The bulk modulus tests T (through the rebuild) before V; the thermal
  // pressure V first.
  EXPECT_EQ(softening.bulk_modulus(-1.0, kNaN).error(),
            EosError::invalid_state("temperature", "must be positive and finite"));
  EXPECT_EQ(softening.thermal_pressure(-1.0, kNaN).error(),
            EosError::invalid_state("volume", "must be positive and finite"));
}

// The temperature search steps down and up together and ends at the first
// failing step. With dK_dT = -0.5, K0(T) <= 0 from T = 620.4: the up walker
// reaches 732.4 at its fourth step, so a root the down walker brackets by its
// second step (near 200) is found, one it brackets only at its fourth
// (between 153.6 and 122.88) is lost to the up walker's failure.
TEST(ThermalReferenceStateEOS, TemperatureSearchEndsAtTheUpWalkersFailure) {
  const ThermalReferenceStateEOS m =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, -0.5);
  const double v = 1.0;
  const double at_200 = total_pressure(m, v, 200.0).value();
  EXPECT_LE(relative(invert_temperature(m, at_200, v).value(), 200.0), 1e-8);
  const double at_130 = total_pressure(m, v, 130.0).value();
  EXPECT_EQ(invert_temperature(m, at_130, v).error(),
            EosError::invalid_state("temperature", "produces a non-positive bulk modulus"));
}

TEST(ThermalReferenceStateEOS, KPrimeShiftHasTheSignOfItsCoefficient) {
  const double baonza[] = {1.1248, 160.2, 4.0};
  const eos::RtEos isotherm = eos::RtEos::build(eos::RtEosVariant::Baonza, baonza).value();
  // The probe shift of -1 gives K0' = 3 and passes; at T = 400,
  // (T - Tr)*ln(T/Tr) = 28.8 takes K0' below zero.
  const ThermalReferenceStateEOS m =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, -0.02, isotherm)
          .with_bulk_modulus_law({}, -1.0)
          .value();
  EXPECT_EQ(m.rt_eos, isotherm);  // the probe's shift is not kept
  EXPECT_LE(relative(m.isotherm_at(310.0).value().slots[2], 4.0 - 10.0 * std::log(310.0 / 300.0)),
            1e-15);
  EXPECT_EQ(m.thermal_pressure(1.0, 400.0).error(),
            EosError::invalid_parameter("K0_prime", "must be positive and finite"));
}

TEST(ThermalReferenceStateEOS, ConstructionChecksComeInOrder) {
  const auto create = [](double tr, double alpha0, double dk_dt, double alpha1, Expansion e,
                         Volume v) {
    return ThermalReferenceStateEOS::create(mgo_isotherm(), tr, alpha0, dk_dt, alpha1, e, v);
  };
  const auto field = [](const EosResult<ThermalReferenceStateEOS>& r) {
    return std::pair(r.error().field, r.error().message);
  };
  using P = std::pair<std::string_view, std::string_view>;
  const Expansion c = Expansion::Constant;
  const Expansion lt = Expansion::LinearTemperature;
  const Expansion lrt = Expansion::LinearReferenceTemperature;
  EXPECT_EQ(field(create(0.0, kNaN, kNaN, kNaN, lrt, Volume::Berman)),
            P("Tr", "must be positive and finite"));
  EXPECT_EQ(field(create(300.0, kInf, kNaN, kNaN, lrt, Volume::Berman)), P("alpha0", "must be finite"));
  EXPECT_EQ(field(create(300.0, 3e-5, kNaN, kNaN, lrt, Volume::Berman)), P("dK_dT", "must be finite"));
  EXPECT_EQ(field(create(300.0, 3e-5, 0.0, -kInf, c, Volume::Berman)), P("alpha1", "must be finite"));
  EXPECT_EQ(field(create(300.0, 3e-5, 0.0, 1e-9, c, Volume::Berman)),
            P("alpha1", "must be zero for constant thermal expansion"));
  EXPECT_EQ(field(create(300.0, 3e-5, 0.0, 1e-9, lt, Volume::LinearTemperature)),
            P("reference_volume_law",
              "linear temperature volume requires constant expansivity configuration"));
  EXPECT_EQ(field(create(300.0, 3e-5, 0.0, 1e-9, lrt, Volume::Berman)),
            P("reference_volume_law",
              "Berman volume requires linear-temperature expansivity configuration"));
  // The accepted combinations; -0.0 compares equal to zero.
  EXPECT_TRUE(create(300.0, 3e-5, 0.0, -0.0, c, Volume::LinearTemperature));
  EXPECT_TRUE(create(300.0, 3e-5, 0.0, 1e-9, lt, Volume::Berman));
  for (Expansion e : {c, lt, lrt}) {
    EXPECT_TRUE(create(300.0, 3e-5, 0.0, e == c ? 0.0 : 1e-9, e, Volume::IntegratedExpansivity));
  }
  const ThermalReferenceStateEOS m = create(300.0, 3e-5, -0.02, 1e-9, lt, Volume::Berman).value();
  EXPECT_EQ(m.bulk_modulus_law, BulkModulusLaw{});
  EXPECT_EQ(m.kprime_log_coefficient, 0.0);
}

TEST(ThermalReferenceStateEOS, BulkModulusLawChecksComeInOrder) {
  const ThermalReferenceStateEOS linear_k =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, -0.02);
  const ThermalReferenceStateEOS constant_k =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, 0.0);
  const auto error = [](const ThermalReferenceStateEOS& m, BulkModulusLaw law, double kp) {
    return m.with_bulk_modulus_law(law, kp).error();
  };
  EXPECT_EQ(error(linear_k, {Kind::ReciprocalCubic, 0.0, kNaN, 0.0}, kNaN),
            EosError::invalid_parameter("compressibility coefficient", "must be finite"));
  EXPECT_EQ(error(linear_k, {Kind::ReciprocalCubic, 0.0, 0.0, 0.0}, kNaN),
            EosError::invalid_parameter("dK_dT", "must be zero with cubic compressibility"));
  const ThermalReferenceStateEOS tiny =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, 1e-300);
  EXPECT_EQ(error(tiny, {Kind::ReciprocalCubic, 0.0, 0.0, 0.0}, 0.0),
            EosError::invalid_parameter("dK_dT", "must be zero with cubic compressibility"));
  EXPECT_EQ(error(constant_k, {Kind::ReciprocalCubic, 1e-7, 0.0, 0.0}, kInf),
            EosError::invalid_parameter("kprime_log_coefficient", "must be finite"));
  // An isotherm without a K0' takes no shift but a zero one.
  const double bm2[] = {1.1248, 160.2};
  const ThermalReferenceStateEOS plain =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, 0.0,
            eos::RtEos::build(eos::RtEosVariant::BM2, bm2).value());
  EXPECT_EQ(error(plain, {}, 0.1),
            EosError::invalid_parameter("kprime_log_coefficient",
                                        "reference EOS does not support a pressure-derivative shift"));
  EXPECT_TRUE(plain.with_bulk_modulus_law({}, 0.0));
  // The cubic law keeps its betas; the linear law holds none.
  const ThermalReferenceStateEOS cubic =
      constant_k.with_bulk_modulus_law({Kind::ReciprocalCubic, 1e-7, 2e-11, 3e-15}, 1e-4).value();
  EXPECT_EQ(cubic.bulk_modulus_law, (BulkModulusLaw{Kind::ReciprocalCubic, 1e-7, 2e-11, 3e-15}));
  EXPECT_EQ(cubic.kprime_log_coefficient, 1e-4);
  EXPECT_EQ(cubic.dK_dT, 0.0);
}

// The temperature inversion evaluates the isochore: it is the thermal pressure
// bit for bit, failures of the rebuild included.
TEST(ThermalReferenceStateEOS, IsochoreIsTheThermalPressure) {
  for (const Case& c : kCases) {
    testing::expect_isochore_is_thermal_pressure(
        c.model, {0.0, kNaN, 0.6, 1.0, 1.1248, 1.5}, {1.0, 250.0, 300.0, 1234.5, 3000.0, 0.0, kNaN});
  }
  const ThermalReferenceStateEOS softening =
      model(Volume::IntegratedExpansivity, Expansion::Constant, 0.0, -0.5);
  testing::expect_isochore_is_thermal_pressure(softening, {1.0}, {100.0, 620.0, 700.0});
}

}  // namespace
}  // namespace quandorix::thermal
