// The argument binder and the converters through functions made here, whose
// signatures (defaults, one or no parameter, every conversion kind) no
// entry point of the module has yet. Each binding message is compared with
// the one the interpreter gives a Python twin of the same signature.
#include "binding/arg_binder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/converters.hpp"
#include "binding/embedded_python.hpp"
#include "binding/entry_point.hpp"
#include "binding/py_ref.hpp"
#include "binding/signature.hpp"

namespace quandorix::py {
namespace {

using testing::eval;
using testing::exec;

// fit_like(a, b, c=1.0, d=None) -> (a, b, c, d) as converted.
struct FitLike {
  static constexpr Signature signature = py::signature(
      "fit_like", CallKind::Function, {{"a"}, {"b"}, {"c", "1.0"}, {"d", "None"}});
};

PyObject* fit_like(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{FitLike::signature};
  double a = 0.0;
  double b = 0.0;
  double c = 1.0;
  std::optional<double> d;
  const Conversion conversions[] = {{convert_float, &a}, {convert_float, &b},
                                    {convert_float, &c}, {convert_optional_float, &d}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  if (d) return Py_BuildValue("(dddd)", a, b, c, *d);
  return Py_BuildValue("(dddO)", a, b, c, Py_None);
}

// one(x)
struct One {
  static constexpr Signature signature = py::signature("one", CallKind::Function, {{"x"}});
};
PyObject* one(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{One::signature};
  double x = 0.0;
  const Conversion conversions[] = {{convert_float, &x}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  return PyFloat_FromDouble(x);
}

// none()
struct None {
  static constexpr Signature signature = py::signature("none", CallKind::Function, {});
};
PyObject* none(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{None::signature};
  if (!binder.bind(args, nargs, kwnames, {})) return nullptr;
  Py_RETURN_NONE;
}

// Twin.m($self, x=2.0): a method whose counts include self.
struct TwinMethod {
  static constexpr Signature signature =
      py::signature("Twin.m", CallKind::Method, {{"x", "2.0"}});
};
PyObject* twin_method(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{TwinMethod::signature};
  double x = 2.0;
  const Conversion conversions[] = {{convert_float, &x}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  return PyFloat_FromDouble(x);
}

// kinds(text, count=None, flag=False, names=()) -> what each converter made.
struct Kinds {
  static constexpr Signature signature = py::signature(
      "kinds", CallKind::Function,
      {{"text"}, {"count", "None"}, {"flag", "False"}, {"names", "()"}});
};
PyObject* kinds(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{Kinds::signature};
  std::string_view text;
  std::optional<std::uint64_t> count;
  bool flag = false;
  std::vector<std::string> names;
  const Conversion conversions[] = {{convert_str, &text},
                                    {convert_optional_count, &count},
                                    {convert_bool, &flag},
                                    {convert_str_sequence, &names}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  PyRef list = PyRef::steal(PyList_New(0));
  for (const std::string& name : names) {
    PyRef item = PyRef::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    PyList_Append(list.get(), item.get());
  }
  PyRef count_object = count ? PyRef::steal(PyLong_FromUnsignedLongLong(*count)) : PyRef::borrow(Py_None);
  return Py_BuildValue("(s#OOO)", text.data(), static_cast<Py_ssize_t>(text.size()), count_object.get(),
                       flag ? Py_True : Py_False, list.get());
}

// A conversion table that does not fit the signature is an internal fault.
PyObject* wrong_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{One::signature};
  if (!binder.bind(args, nargs, kwnames, {})) return nullptr;
  Py_RETURN_NONE;
}

PyMethodDef definitions[] = {
    fastcall_method<&fit_like>("fit_like", 0, docstring<FitLike>()),
    fastcall_method<&one>("one", 0, docstring<One>()),
    fastcall_method<&none>("none", 0, docstring<None>()),
    fastcall_method<&twin_method>("m", 0, docstring<TwinMethod>()),
    fastcall_method<&kinds>("kinds", 0, docstring<Kinds>()),
    fastcall_method<&wrong_table>("wrong_table", 0, nullptr),
};

class ArgBinderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (PyMethodDef& definition : definitions) {
      PyRef function = PyRef::steal(PyCFunction_NewEx(&definition, nullptr, nullptr));
      ASSERT_TRUE(function);
      testing::set_global(definition.ml_name, function.get());
    }
    exec(R"(
def py_fit_like(a, b, c=1.0, d=None): pass
def py_one(x): pass
def py_none(): pass
for twin_function in (py_fit_like, py_one, py_none):
    twin_function.__qualname__ = twin_function.__name__[3:]
class Twin:
    def m(self, x=2.0): pass
twin = Twin()
def message(call):
    try:
        call()
    except TypeError as error:
        return str(error)
    return "<no error>"
def noted(call):
    try:
        call()
    except Exception as error:
        return (type(error).__name__, str(error), getattr(error, "__notes__", None))
    return "<no error>"
)");
  }
};

TEST_F(ArgBinderTest, DocstringsAreTextSignatures) {
  EXPECT_STREQ(docstring<FitLike>(), "fit_like(a, b, c=1.0, d=None)\n--\n\n");
  EXPECT_STREQ(docstring<None>(), "none()\n--\n\n");
  EXPECT_STREQ(docstring<TwinMethod>(), "m($self, x=2.0)\n--\n\n");
  EXPECT_EQ(eval("fit_like.__text_signature__"), "(a, b, c=1.0, d=None)");
  EXPECT_EQ(eval("str(__import__('inspect').signature(kinds))"),
            "(text, count=None, flag=False, names=())");
}

// Each line: the native call and the twin call, as Python expressions.
TEST_F(ArgBinderTest, MessagesMatchTheInterpretersForTheSameSignature) {
  const char* calls[][2] = {
      {"fit_like()", "py_fit_like()"},
      {"fit_like(1)", "py_fit_like(1)"},
      {"fit_like(c=1, d=2)", "py_fit_like(c=1, d=2)"},
      {"fit_like(1, 2, 3, 4, 5)", "py_fit_like(1, 2, 3, 4, 5)"},
      {"fit_like(1, 2, 3, 4, 5, 6)", "py_fit_like(1, 2, 3, 4, 5, 6)"},
      {"fit_like(1, 2, 3, 4, 5, zzzz=1)", "py_fit_like(1, 2, 3, 4, 5, zzzz=1)"},
      {"fit_like(1, 2, 3, 4, 5, c=1)", "py_fit_like(1, 2, 3, 4, 5, c=1)"},
      {"fit_like(1, 2, a=3)", "py_fit_like(1, 2, a=3)"},
      {"fit_like(1, 2, qqqq=3)", "py_fit_like(1, 2, qqqq=3)"},
      {"one()", "py_one()"},
      {"one(1, 2)", "py_one(1, 2)"},
      {"none(1)", "py_none(1)"},
      {"none(1, 2)", "py_none(1, 2)"},
      {"none(zzzz=1)", "py_none(zzzz=1)"},
      {"twin_m(1, 2)", "twin.m(1, 2)"},
      {"twin_m(1, x=2)", "twin.m(1, x=2)"},
  };
  exec("twin_m = lambda *a, **k: m(*a, **k)");
  for (const auto& call : calls) {
    const std::string native = eval(std::string("message(lambda: ") + call[0] + ")");
    std::string twin = eval(std::string("message(lambda: ") + call[1] + ")");
    EXPECT_NE(twin, "<no error>") << call[1];
    EXPECT_EQ(native, twin) << call[0];
  }
}

TEST_F(ArgBinderTest, DefaultsStayWhenNotGivenAndNoneIsNotGivenOnlyWhereOptional) {
  EXPECT_EQ(eval("fit_like(1, 2)"), "(1.0, 2.0, 1.0, None)");
  EXPECT_EQ(eval("fit_like(1, 2, d=None)"), "(1.0, 2.0, 1.0, None)");
  EXPECT_EQ(eval("fit_like(d=4, b=2, a=1)"), "(1.0, 2.0, 1.0, 4.0)");
  EXPECT_EQ(eval("fit_like(**{'a': 1, 'b': 2, ''.join(['c']): 5})"), "(1.0, 2.0, 5.0, None)");
  EXPECT_EQ(eval("noted(lambda: fit_like(1, 2, None))"),
            "('TypeError', 'must be real number, not NoneType', [\"while processing 'c'\"])");
  EXPECT_EQ(eval("m()"), "2.0");
}

TEST_F(ArgBinderTest, KeywordNamesMustBeStrings) {
  // Python call syntax cannot pass a non-str keyword; a C caller can.
  PyObject* function = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "one");
  ASSERT_NE(function, nullptr);
  PyRef value = PyRef::steal(PyFloat_FromDouble(1.0));
  PyRef key = PyRef::steal(PyLong_FromLong(7));
  PyRef names = PyRef::steal(PyTuple_Pack(1, key.get()));
  PyObject* args[] = {value.get()};
  PyRef result = PyRef::steal(PyObject_Vectorcall(function, args, 0, names.get()));
  EXPECT_FALSE(result);
  EXPECT_EQ(testing::take_raised(), "TypeError: one() keywords must be strings");
}

TEST_F(ArgBinderTest, ConverterKinds) {
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"kinds('α')", "('α', None, False, [])"},
      {"kinds(type('S', (str,), {})('sub'), 3, True, ['a', 'b'])", "('sub', 3, True, ['a', 'b'])"},
      {"kinds('t', count=None, flag=False, names=('x',))", "('t', None, False, ['x'])"},
      {"kinds('t', 2**64 - 1)", "('t', 18446744073709551615, False, [])"},
      {"kinds('t', type('I', (), {'__index__': lambda s: 5})())",
       "('t', 5, False, [])"},
      // refusals keep the interpreter's exception type
      {"noted(lambda: kinds(None))",
       "('TypeError', 'must be str, not NoneType', [\"while processing 'text'\"])"},
      {"noted(lambda: kinds(b'bytes'))",
       "('TypeError', 'must be str, not bytes', [\"while processing 'text'\"])"},
      {"noted(lambda: kinds('\\udc80'))[0]", "UnicodeEncodeError"},
      {"noted(lambda: kinds('t', -1))[0::2]", "('OverflowError', [\"while processing 'count'\"])"},
      {"noted(lambda: kinds('t', 2**64))[0::2]", "('OverflowError', [\"while processing 'count'\"])"},
      {"noted(lambda: kinds('t', 2.0))",
       "('TypeError', \"'float' object cannot be interpreted as an integer\", "
       "[\"while processing 'count'\"])"},
      {"noted(lambda: kinds('t', flag=1))",
       "('TypeError', 'must be bool, not int', [\"while processing 'flag'\"])"},
      {"noted(lambda: kinds('t', flag=None))",
       "('TypeError', 'must be bool, not NoneType', [\"while processing 'flag'\"])"},
      {"noted(lambda: kinds('t', names='ab'))",
       "('TypeError', 'must be a sequence of str, not str', [\"while processing 'names'\"])"},
      {"noted(lambda: kinds('t', names=['a', 1]))",
       "('TypeError', 'must be a sequence of str, but item 1 is int', [\"while processing 'names'\"])"},
      {"noted(lambda: kinds('t', names={'a': 1}))",
       "('TypeError', 'must be a sequence of str, not dict', [\"while processing 'names'\"])"},
      {"noted(lambda: kinds('t', names=iter(['a'])))",
       "('TypeError', 'must be a sequence of str, not list_iterator', [\"while processing 'names'\"])"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.call), c.result) << c.call;
}

TEST_F(ArgBinderTest, NumpyBooleanScalarsAreBools) {
  if (eval("__import__('importlib.util').util.find_spec('numpy') is not None") != "True") {
    GTEST_SKIP() << "NumPy is not importable here";
  }
  EXPECT_EQ(eval("kinds('t', flag=__import__('numpy').True_)[2]"), "True");
  EXPECT_EQ(eval("kinds('t', flag=__import__('numpy').bool_(False))[2]"), "False");
  EXPECT_EQ(eval("noted(lambda: kinds('t', flag=__import__('numpy').int64(1)))[0:2]"),
            "('TypeError', 'must be bool, not numpy.int64')");
}

TEST_F(ArgBinderTest, AWrongConversionTableIsAnInternalFault) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(eval("noted(lambda: wrong_table(1.0))[0:2]"),
            "('InternalFault', 'argument binding of one was given the wrong number of conversions')");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quandorix._vantor: internal fault: argument binding of one was given the wrong number "
            "of conversions\n");
}

}  // namespace
}  // namespace quandorix::py
