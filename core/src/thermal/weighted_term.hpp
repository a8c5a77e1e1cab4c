// A term of a thermal model whose coefficient or weight is exactly 0
// contributes exactly 0. At extreme arguments the factor it multiplies can be
// infinite: x^b or ln x once V/V0 leaves the double range, (theta/T)^2, 1/T^3
// or (H/T)^2 where T is near the bottom of the double range, T^2 near its
// top. The product would then be 0*inf or 0/0, a NaN, where the model's
// formula has the value 0.
#pragma once

namespace quandorix::thermal {

// `term` is weight times the rest, formed by the caller in its own order of
// operations, so that every nonzero weight gives the term's double unchanged.
[[nodiscard]] constexpr double weighted_term(double weight, double term) {
  return weight == 0.0 ? 0.0 : term;
}

}  // namespace quandorix::thermal
