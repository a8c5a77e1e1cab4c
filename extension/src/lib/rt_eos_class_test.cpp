// The RtEos class from C++: its constructor table against the core's
// variant table, instance creation, and the model-object conversion, which
// has no Python caller yet.
#include "lib/rt_eos_class.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "binding/embedded_python.hpp"
#include "binding/py_ref.hpp"
#include "lib/rt_eos_constructors.hpp"

namespace quandorix::py {
namespace {

using eos::RtEos;
using eos::RtEosVariant;

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

TEST(RtEosConstructors, ParametersAreTheVariantsSuppliedParametersInLowerCase) {
  std::array<int, eos::kRtEosVariantCount> seen{};
  for (const RtEosConstructor& row : kRtEosConstructors) {
    const eos::RtEosVariantInfo& info = eos::variant_info(row.variant);
    ++seen[static_cast<std::size_t>(row.variant)];
    ASSERT_EQ(row.signature.count, info.parameters.size()) << info.name;
    EXPECT_EQ(row.signature.required, row.signature.count) << info.name;
    for (std::size_t i = 0; i < row.signature.count; ++i) {
      EXPECT_EQ(row.signature.parameters[i].name, lower(info.parameters[i])) << info.name;
    }
    // "RtEos.natural_strain3" for "NaturalStrain3", "RtEos.bm2" for "BM2".
    std::string snake;
    for (std::size_t i = 0; i < info.name.size(); ++i) {
      const char c = info.name[i];
      if (std::isupper(static_cast<unsigned char>(c)) && i > 0 &&
          std::islower(static_cast<unsigned char>(info.name[i - 1]))) {
        snake += '_';
      }
      snake += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(row.signature.function, "RtEos." + snake) << info.name;
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

TEST(RtEosClass, CreatedInstancesHoldTheirValue) {
  const auto model = RtEos::build(RtEosVariant::Vinet, std::array{2.0, 160.0, 4.5});
  ASSERT_TRUE(model);
  PyRef object = PyRef::steal(rt_eos_class.create(*model));
  ASSERT_TRUE(object);
  EXPECT_TRUE(rt_eos_class.check(object.get()));
  EXPECT_EQ(rt_eos_class.value(object.get()), *model);
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(object.get())),
            reinterpret_cast<PyObject*>(rt_eos_type()));
  testing::set_global("model", object.get());
  EXPECT_EQ(testing::eval("repr(model), model.reference_volume"), "(\"RtEos(model_name='Vinet')\", 2.0)");
}

TEST(RtEosClass, ModelObjectConversion) {
  const auto model = RtEos::build(RtEosVariant::BM2, std::array{1.0, 100.0});
  ASSERT_TRUE(model);
  PyRef object = PyRef::steal(rt_eos_class.create(*model));
  PyObject* converted = nullptr;
  EXPECT_EQ(as_rt_eos(object.get(), &converted), 1);
  EXPECT_EQ(converted, object.get());

  PyRef number = PyRef::steal(PyFloat_FromDouble(1.0));
  EXPECT_EQ(as_rt_eos(number.get(), &converted), 0);
  EXPECT_EQ(testing::take_raised(), "TypeError: must be quandorix._vantor.RtEos, not float");
}

}  // namespace
}  // namespace quandorix::py
