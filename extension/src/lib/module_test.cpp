// The module body run on module objects made here, where __all__ can be
// prepared beforehand.
#include <gtest/gtest.h>

#include <string>

#include "binding/embedded_python.hpp"
#include "binding/py_ref.hpp"

PyMODINIT_FUNC PyInit__vantor(void);

namespace quandorix::py {
namespace {

// A new module object from the definition, with `prepare` run on it (as
// `module`) before its body.
std::string run_body(const char* prepare) {
  PyObject* definition = PyInit__vantor();
  if (definition == nullptr) return "<no definition: " + testing::take_raised() + ">";
  testing::exec("import importlib.machinery\nspec = importlib.machinery.ModuleSpec('quandorix._vantor', None)");
  PyObject* spec = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "spec");
  PyRef module = PyRef::steal(
      PyModule_FromDefAndSpec(reinterpret_cast<PyModuleDef*>(definition), spec));
  if (!module) return "<no module: " + testing::take_raised() + ">";
  testing::set_global("module", module.get());
  testing::exec(prepare);
  if (PyModule_ExecDef(module.get(), reinterpret_cast<PyModuleDef*>(definition)) < 0) {
    return testing::take_raised();
  }
  return testing::eval("module.__all__");
}

TEST(ModuleBody, AddsClassesThenFunctionsToAll) {
  EXPECT_EQ(run_body("pass"),
            "['RtEos', 'HugoniotEos', 'ThermalEos', 'LeastSquaresResult', 'LinearPropagation', "
            "'MonteCarloSummary', 'fit_least_squares', 'fit_rt_eos_native', "
            "'fit_thermal_eos_native', 'linear_uncertainty', "
            "'monte_carlo_summary', 'holzapfel_derivative_analytical']");
  EXPECT_EQ(testing::eval("module.__doc__ == '' and module.RtEos.__module__"), "quandorix._vantor");
}

TEST(ModuleBody, AppendsToAnExistingList) {
  EXPECT_EQ(run_body("module.__all__ = ['first']"),
            "['first', 'RtEos', 'HugoniotEos', 'ThermalEos', 'LeastSquaresResult', 'LinearPropagation', "
            "'MonteCarloSummary', 'fit_least_squares', 'fit_rt_eos_native', "
            "'fit_thermal_eos_native', 'linear_uncertainty', "
            "'monte_carlo_summary', 'holzapfel_derivative_analytical']");
}

TEST(ModuleBody, AnAllThatIsNotAListFailsTheBody) {
  EXPECT_EQ(run_body("module.__all__ = ('first',)"), "TypeError: __all__ must be a list, not tuple");
  EXPECT_EQ(testing::eval("hasattr(module, 'RtEos')"), "False");
}

}  // namespace
}  // namespace quandorix::py
