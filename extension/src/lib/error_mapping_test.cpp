// The exception mapping, driven from C++ against the stand-in errors module:
// the FitFailure mapping has no Python caller yet, and the worker-thread use
// of build_python_error cannot be reached from Python at all.
#include "lib/error_mapping.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "binding/embedded_python.hpp"
#include "binding/internal_fault.hpp"
#include "binding/interpreter_attach.hpp"

namespace quandorix::py {
namespace {

using eos::EosError;
using fit::FitFailure;
using testing::eval;
using testing::exec;

class ErrorMappingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_errors_module(); }

  // The one recorded call as Python shows it; the exception is set as `last`.
  std::string only_call(PyRef exception) {
    EXPECT_TRUE(exception);
    testing::set_global("last", exception.get());
    EXPECT_EQ(eval("len(errors.calls)"), "1");
    EXPECT_EQ(eval("type(last) is getattr(errors, errors.calls[0][0])"), "True");
    return eval("errors.calls[0]");
  }
};

TEST_F(ErrorMappingTest, FitFailureKinds) {
  struct Case {
    FitFailure failure;
    const char* call;
  };
  const Case cases[] = {
      {FitFailure::invalid_input("initial must be finite"),
       "('FitValidationError', ('initial must be finite',), "
       "{'code': 'fit.invalid_input', 'operation': 'fit'})"},
      {FitFailure::evaluation_failed("residual evaluation returned an invalid vector"),
       "('FitError', ('residual evaluation returned an invalid vector',), "
       "{'code': 'fit.evaluation_failed', 'operation': 'fit'})"},
      {FitFailure::from_eos(EosError::invalid_parameter("K0", "must be positive and finite")),
       "('FitEosValidationError', ('invalid parameter K0: must be positive and finite',), "
       "{'code': 'eos.invalid_parameter', 'operation': 'fit', 'field': 'K0'})"},
      {FitFailure::from_eos(EosError::invalid_state("volume", "must be positive and finite")),
       "('FitEosValidationError', ('invalid state variable volume: must be positive and finite',), "
       "{'code': 'eos.invalid_state', 'operation': 'fit', 'field': 'volume'})"},
      // Inside a fit the kind keeps its own text.
      {FitFailure::from_eos(EosError::outside_invertible_range()),
       "('FitEosValidationError', (\"state is outside the model's invertible range\",), "
       "{'code': 'eos.outside_invertible_range', 'operation': 'fit'})"},
      {FitFailure::from_eos(EosError::bracketing_failed()),
       "('FitEosValidationError', ('failed to bracket a root',), "
       "{'code': 'eos.bracketing_failed', 'operation': 'fit'})"},
      {FitFailure::from_eos(EosError::convergence_failed()),
       "('FitEosNumericalError', ('numerical solver failed to converge',), "
       "{'code': 'eos.convergence_failed', 'operation': 'fit'})"},
      {FitFailure::from_eos(EosError::non_finite_result()),
       "('FitEosNumericalError', ('model returned a non-finite result',), "
       "{'code': 'eos.non_finite_result', 'operation': 'fit'})"},
      {FitFailure::singular_system(),
       "('FitNumericalError', ('linear system is singular',), "
       "{'code': 'fit.singular_system', 'operation': 'fit'})"},
  };
  for (const Case& c : cases) {
    testing::reset_errors_module();
    EXPECT_EQ(only_call(fit_failure_to_python(c.failure)), c.call);
  }
}

TEST_F(ErrorMappingTest, EosErrorOutsideAFit) {
  EXPECT_EQ(only_call(eos_error_to_python(EosError::outside_invertible_range())),
            "('EosValidationError', ('pressure is outside the invertible expansion range',), "
            "{'code': 'eos.outside_invertible_range', 'operation': 'eos'})");
  testing::reset_errors_module();
  EXPECT_EQ(only_call(eos_error_to_python(EosError::invalid_state("f_dac", "must lie in [0, 1)"))),
            "('EosValidationError', ('invalid state variable f_dac: must lie in [0, 1)',), "
            "{'code': 'eos.invalid_state', 'operation': 'eos', 'field': 'f_dac'})");
}

TEST_F(ErrorMappingTest, ShorthandsCarryNoOperationOrField) {
  EXPECT_EQ(only_call(validation_error("native array inputs must have matching broadcasted shapes")),
            "('ValidationError', ('native array inputs must have matching broadcasted shapes',), "
            "{'code': 'validation.invalid_input'})");
  testing::reset_errors_module();
  EXPECT_EQ(only_call(unsupported_operation_error("quantity 'x' is unavailable for this thermal model")),
            "('UnsupportedOperationError', (\"quantity 'x' is unavailable for this thermal model\",), "
            "{'code': 'operation.unsupported'})");
  testing::reset_errors_module();
  EXPECT_EQ(only_call(build_python_error("ConfigurationError", "not allowed", "configuration.invalid",
                                         std::nullopt, std::nullopt)),
            "('ConfigurationError', ('not allowed',), {'code': 'configuration.invalid'})");
}

TEST_F(ErrorMappingTest, FallbackWhenTheModuleIsMissing) {
  exec("del sys.modules['quandorix.errors']");
  PyRef exception = fit_failure_to_python(FitFailure::singular_system());
  testing::set_global("last", exception.get());
  EXPECT_EQ(eval("type(last) is RuntimeError"), "True");
  EXPECT_EQ(eval("last"),
            "linear system is singular (could not construct quandorix.errors.FitNumericalError: "
            "ModuleNotFoundError: No module named 'quandorix.errors')");
  EXPECT_EQ(eval("(last.__cause__, last.__context__)"), "(None, None)");
}

TEST_F(ErrorMappingTest, FallbackWhenTheClassRefusesTheKeywords) {
  exec(R"(
class OnlyCode(Exception):
    def __init__(self, message, code=None):
        super().__init__(message)
errors.FitEosValidationError = OnlyCode
try:
    OnlyCode("m", code="c", operation="fit", field="V0")
except TypeError as refusal:
    expected = str(refusal)
)");
  PyRef exception = fit_failure_to_python(FitFailure::from_eos(EosError::invalid_parameter("V0", "must be positive and finite")));
  testing::set_global("last", exception.get());
  EXPECT_EQ(eval("type(last).__name__"), "RuntimeError");
  EXPECT_EQ(eval("str(last) == 'invalid parameter V0: must be positive and finite (could not "
                 "construct quandorix.errors.FitEosValidationError: TypeError: ' + expected + ')'"),
            "True");
}

TEST_F(ErrorMappingTest, RaisingANonExceptionGivesTheRaiseStatementsTypeError) {
  exec("errors.FitError = lambda *args, **kwargs: 'not an exception'");
  PyRef result = fit_failure_to_python(FitFailure::evaluation_failed("boom"));
  ASSERT_TRUE(result);
  EXPECT_TRUE(PyUnicode_Check(result.get()));
  EXPECT_EQ(raise_exception(std::move(result)), nullptr);
  EXPECT_EQ(testing::take_raised(), "TypeError: exceptions must derive from BaseException");
}

TEST_F(ErrorMappingTest, RaisedExceptionIsTheInstanceTheClassMade) {
  EXPECT_EQ(raise_fit_failure(FitFailure::invalid_input("x")), nullptr);
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  testing::set_global("last", raised.get());
  EXPECT_EQ(eval("type(last).__name__, str(last), errors.calls[0][2]['code']"),
            "('FitValidationError', 'x', 'fit.invalid_input')");
}

// A worker thread that is not attached builds its exception by attaching for
// the call; the calling thread, attached again, takes the result over.
TEST_F(ErrorMappingTest, BuildsOnAThreadThatIsNotAttached) {
  PyObject* built[2] = {nullptr, nullptr};
  PyThreadState* saved = PyEval_SaveThread();
  std::thread first([&] { built[0] = eos_error_to_python(EosError::bracketing_failed()).release(); });
  std::thread second([&] { built[1] = fit_failure_to_python(FitFailure::singular_system()).release(); });
  first.join();
  second.join();
  PyEval_RestoreThread(saved);
  PyRef a = PyRef::steal(built[0]);
  PyRef b = PyRef::steal(built[1]);
  testing::set_global("a", a.get());
  testing::set_global("b", b.get());
  EXPECT_EQ(eval("type(a).__name__, str(a), type(b).__name__, str(b)"),
            "('EosValidationError', 'failed to bracket a root', 'FitNumericalError', "
            "'linear system is singular')");
  EXPECT_EQ(eval("len(errors.calls)"), "2");
}

// Called from a __del__ while the interpreter finalises, on the finalising
// thread: a worker that is not attached must not attach (CPython would end
// or block it) and returns an empty exception, which raising turns into the
// internal fault; on the finalising thread itself the built exception is the
// internal fault. Ends the process with the outcome as its status.
PyObject* build_while_finalising(PyObject*, PyObject*) {
  std::atomic<int> worker_outcome{0};  // 0 running, 1 empty, 2 an object
  {
    DetachGuard detached;
    std::thread([&worker_outcome] {
      PyRef built = validation_error("on a worker");
      worker_outcome = built ? 2 : 1;
      if (built) static_cast<void>(built.release());  // not attached: never released here
    }).detach();
    for (int i = 0; i < 1000 && worker_outcome == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (worker_outcome != 1) {
    std::fprintf(stderr, "worker outcome %d\n", worker_outcome.load());
    std::_Exit(1);
  }
  PyObject* fault_type = internal_fault_type();
  raise_exception(PyRef());
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  PyRef built = validation_error("on the finalising thread");
  const bool worker_fault = raised && reinterpret_cast<PyObject*>(Py_TYPE(raised.get())) == fault_type;
  const bool own_fault = built && reinterpret_cast<PyObject*>(Py_TYPE(built.get())) == fault_type;
  std::fprintf(stderr, "worker fault %d, own fault %d\n", worker_fault, own_fault);
  std::_Exit(worker_fault && own_fault ? 0 : 1);
}

TEST(ErrorMappingDeathTest, WhileFinalisingWorkersDoNotAttachAndTheResultIsTheInternalFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static PyMethodDef probe_def{"probe", build_while_finalising, METH_NOARGS, nullptr};
  EXPECT_EXIT(
      {
        PyRef probe = PyRef::steal(PyCFunction_New(&probe_def, nullptr));
        testing::set_global("probe", probe.get());
        exec("class Probe:\n"
             "    def __del__(self, probe=probe):\n"
             "        probe()\n"
             "held_until_exit = Probe()\n");
        Py_FinalizeEx();
        std::_Exit(3);  // the __del__ did not run
      },
      ::testing::ExitedWithCode(0), "worker fault 1, own fault 1");
}

}  // namespace
}  // namespace quandorix::py
