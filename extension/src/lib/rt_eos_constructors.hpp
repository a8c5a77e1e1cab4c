// The table of the RtEos static constructors: Python name and text signature
// of each, and the variant it builds. The parameters of a row are the
// variant's supplied parameters in slot order, named in lower case
// (K0_prime -> k0_prime, Z -> z); the failures keep the model's own names.
#pragma once

#include <array>

#include "binding/signature.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::py {

struct RtEosConstructor {
  eos::RtEosVariant variant;
  Signature signature;
};

namespace detail {
consteval RtEosConstructor rt_eos_constructor(eos::RtEosVariant variant, std::string_view function,
                                              std::initializer_list<Parameter> parameters) {
  return {variant, signature(function, CallKind::Static, parameters)};
}
}  // namespace detail

// The order is that of the class's method table.
inline constexpr std::array<RtEosConstructor, 15> kRtEosConstructors{{
    detail::rt_eos_constructor(eos::RtEosVariant::Baonza, "RtEos.baonza",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::BM2, "RtEos.bm2", {{"v0"}, {"k0"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::BM3, "RtEos.bm3",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::BM4, "RtEos.bm4",
                               {{"v0"}, {"k0"}, {"k0_prime"}, {"k0_double_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::Murnaghan, "RtEos.murnaghan",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::Morse3, "RtEos.morse3",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::ModifiedTait, "RtEos.modified_tait",
                               {{"v0"}, {"k0"}, {"k0_prime"}, {"k0_double_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::NaturalStrain2, "RtEos.natural_strain2",
                               {{"v0"}, {"k0"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::NaturalStrain3, "RtEos.natural_strain3",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::NaturalStrain4, "RtEos.natural_strain4",
                               {{"v0"}, {"k0"}, {"k0_prime"}, {"k0_double_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::RydbergStacey, "RtEos.rydberg_stacey",
                               {{"v0"}, {"k0"}, {"k0_prime"}, {"k_infinity_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::SunMorse3, "RtEos.sun_morse3",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::SunMorse4, "RtEos.sun_morse4",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::Vinet, "RtEos.vinet",
                               {{"v0"}, {"k0"}, {"k0_prime"}}),
    detail::rt_eos_constructor(eos::RtEosVariant::Holzapfel, "RtEos.holzapfel",
                               {{"v0"}, {"k0"}, {"k0_prime"}, {"n"}, {"z"}}),
}};

}  // namespace quandorix::py
