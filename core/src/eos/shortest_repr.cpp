#include "eos/shortest_repr.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace quandorix::eos {

std::string shortest_repr(double x) {
  // Scientific form of the shortest round-trip digits: "-d.ddde-NN". Room for
  // a sign, 17 digits, the point, "e-" and three exponent digits.
  char buffer[32];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  if (!std::isfinite(x)) return std::string(text);

  const bool negative = text.front() == '-';
  const std::size_t e_pos = text.find('e');
  std::string digits;
  for (char c : text.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());

  std::string out;
  if (negative) out.push_back('-');
  const double magnitude = std::fabs(x);
  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    const int count = static_cast<int>(digits.size());
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else {
      const int integer_digits = exponent + 1;
      if (count <= integer_digits) {
        out.append(digits);
        out.append(static_cast<std::size_t>(integer_digits - count), '0');
        out.append(".0");
      } else {
        out.append(digits, 0, static_cast<std::size_t>(integer_digits));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(integer_digits));
      }
    }
  } else {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    char exponent_text[8];
    const std::to_chars_result e_written =
        std::to_chars(exponent_text, exponent_text + sizeof exponent_text, exponent);
    out.append(exponent_text, e_written.ptr);
  }
  return out;
}

}  // namespace quandorix::eos
