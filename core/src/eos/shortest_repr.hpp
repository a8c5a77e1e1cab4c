// The shortest decimal text that reads back to the same double, in the form
// the model reprs use: plain decimal with at least one fractional digit for 0
// and for magnitudes in [1e-4, 1e16) ("1.0", "0.0001", "12345.0"), otherwise
// exponent form without a plus sign or leading zeros ("1e16", "2.5e-5").
// The sign is always kept, also on zero ("-0.0").
#pragma once

#include <string>

namespace quandorix::eos {

std::string shortest_repr(double x);

}  // namespace quandorix::eos
