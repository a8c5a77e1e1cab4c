// Fault containment: a C++ exception below an entry point comes out as the
// fault exception, with a one-line report on standard error.
#include "binding/entry_point.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "binding/embedded_python.hpp"
#include "binding/py_ref.hpp"

namespace quandorix::py {
namespace {

PyObject* throws_logic_error(PyObject*, void*) { throw std::logic_error("slot 9 of a 7-slot model"); }
int throws_anything(PyObject*) { throw 42; }
PyObject* returns_normally(PyObject* self) { return Py_NewRef(self); }
PyObject* ends_its_thread(PyObject*) { pthread_exit(nullptr); }

TEST(EntryPoint, CppExceptionBecomesTheFaultException) {
  ::testing::internal::CaptureStderr();
  PyObject* result = contained<&throws_logic_error>(Py_None, nullptr);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, nullptr);
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  ASSERT_TRUE(raised);
  testing::set_global("fault", raised.get());
  EXPECT_EQ(testing::eval("type(fault).__module__, type(fault).__qualname__, str(fault)"),
            "('quandorix._vantor', 'InternalFault', 'slot 9 of a 7-slot model')");
  EXPECT_EQ(testing::eval("isinstance(fault, RuntimeError)"), "True");
  EXPECT_EQ(report, "quandorix._vantor: internal fault: slot 9 of a 7-slot model\n");
}

TEST(EntryPoint, StatusEntryPointsFailWithMinusOneAndTheTypeIsMadeOnce) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(contained<&throws_anything>(Py_None), -1);
  ::testing::internal::GetCapturedStderr();
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  ASSERT_TRUE(raised);
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(raised.get())), internal_fault_type());
  EXPECT_EQ(testing::eval("1"), "1");
}

// The interpreter ends a thread at shutdown by a forced unwind: containment
// passes it on (swallowing or stopping it would abort the process), so the
// thread ends, running the destructors of its frames, and nothing is raised.
TEST(EntryPoint, ForcedUnwindPassesThrough) {
  bool unwound = false;
  bool returned = false;
  std::thread thread([&] {
    struct Mark {
      bool& unwound;
      ~Mark() { unwound = true; }
    } mark{unwound};
    static_cast<void>(contained<&ends_its_thread>(Py_None));
    returned = true;
  });
  thread.join();
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(returned);
}

TEST(EntryPoint, NormalResultsPassThrough) {
  PyObject* result = contained<&returns_normally>(Py_True);
  EXPECT_EQ(result, Py_True);
  Py_XDECREF(result);
  EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace
}  // namespace quandorix::py
