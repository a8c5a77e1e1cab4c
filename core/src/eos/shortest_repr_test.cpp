#include "eos/shortest_repr.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace quandorix::eos {
namespace {

TEST(ShortestRepr, PlainAndExponentForms) {
  // Expected texts: CPython's repr of the same double, with its exponent
  // rewritten without "+" and leading zeros.
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {12345.0, "12345.0"},
      {100.0, "100.0"},
      {-123.456, "-123.456"},
      {0.0001, "0.0001"},
      {9.999999999999999e-05, "9.999999999999999e-5"},
      {1e-5, "1e-5"},
      {2.5e-5, "2.5e-5"},
      {-2.5e-5, "-2.5e-5"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1.7976931348623157e308, "-1.7976931348623157e308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {5e-324, "5e-324"},
      {123456789012345680.0, "1.2345678901234568e17"},
  };
  for (const Case& c : cases) {
    const std::string text = shortest_repr(c.value);
    EXPECT_EQ(text, c.text);
    // Reads back to the same double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
  }
}

}  // namespace
}  // namespace quandorix::eos
