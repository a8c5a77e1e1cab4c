// The array machinery with a failure whose exception is built on whichever
// thread evaluates the element (the thermal methods' kind), and with pair
// inputs. Runs in the embedded interpreter against the stand-in errors
// module.
#include "lib/array_evaluation.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "binding/embedded_python.hpp"

namespace quandorix::py {
namespace {

using testing::eval;
using testing::exec;

// ValidationError of the stand-in module, counting its live instances.
constexpr const char* kSetUp = R"(
import numpy as np

class Counted(errors.ValidationError):
    live = 0
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        Counted.live += 1
    def __del__(self):
        Counted.live -= 1

errors.ValidationError = Counted
# 4000 pairs of shape (40, 100), the second array in column-major order; the
# first 3000 in logical order fail.
first = np.arange(4000.0).reshape(40, 100)
second = np.asfortranarray(np.where(first < 3000.0, -1.0, 0.5))
)";

// The elements the current thread has evaluated through CountingEvaluations,
// and every (thread, that count) at which a thread built an exception.
thread_local std::size_t t_evaluated = 0;
std::mutex g_build_moments_mutex;
std::set<std::pair<std::thread::id, std::size_t>> g_build_moments;

// The failure of a pair, whose exception names the pair's first element.
struct NegativePair {
  double first;
};

PyRef failure_to_python(const NegativePair& failure) {
  {
    const std::lock_guard lock(g_build_moments_mutex);
    g_build_moments.emplace(std::this_thread::get_id(), t_evaluated);
  }
  return validation_error("pair " + std::to_string(static_cast<long>(failure.first)));
}

// Fails for a negative second element.
struct FailOnNegative {
  std::expected<double, NegativePair> operator()(const Float64Pair& pair) const {
    if (pair.second < 0.0) return std::unexpected(NegativePair{pair.first});
    return pair.first * pair.second;
  }
};

class ExceptionFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (eval("__import__('importlib.util').util.find_spec('numpy') is not None") != "True") {
      GTEST_SKIP() << "NumPy is not importable here";
    }
    testing::reset_errors_module();
    exec(kSetUp);
    ASSERT_TRUE(convert("first", first_));
    ASSERT_TRUE(convert("second", second_));
  }

  bool convert(const char* name, Float64Array& out) {
    PyRef object = PyRef::steal(PyObject_GetAttrString(PyImport_AddModule("__main__"), name));
    return object && take_float64_array(object.get(), out) == 1;
  }

  // The raised exception, taken over (it is no longer set).
  static PyRef take_raised() { return PyRef::steal(PyErr_GetRaisedException()); }

  static std::string message_of(const PyRef& exception) {
    testing::set_global("raised", exception.get());
    const std::string message = eval("str(raised)");
    exec("del raised");
    return message;
  }

  Float64Array first_;
  Float64Array second_;
};

TEST_F(ExceptionFailureTest, ParallelBuildsEveryFailureRaisesTheFirstAndReleasesTheRest) {
  PyObject* result = evaluate_elementwise(PairedArrayInput{first_, second_}, 2047, FailOnNegative{});
  ASSERT_EQ(result, nullptr);
  PyRef raised = take_raised();
  EXPECT_EQ(eval("len(errors.calls), Counted.live"), "(3000, 1)");
  EXPECT_EQ(message_of(raised), "pair 0");
  raised = PyRef();
  EXPECT_EQ(eval("Counted.live"), "0");
}

// However many elements fail, a piece keeps only its first built exception
// and gives up each later one as soon as it is built, so the exceptions alive
// at once are bounded by the pieces (plus the one each worker is building),
// not by the 3000 failing pairs.
TEST_F(ExceptionFailureTest, LiveExceptionsAreBoundedByThePieces) {
  exec(R"(
class Peaked(Counted):
    peak = 0
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        Peaked.peak = max(Peaked.peak, Counted.live)

errors.ValidationError = Peaked
)");
  PyObject* result = evaluate_elementwise(PairedArrayInput{first_, second_}, 2047, FailOnNegative{});
  ASSERT_EQ(result, nullptr);
  PyRef raised = take_raised();
  EXPECT_EQ(message_of(raised), "pair 0");
  EXPECT_EQ(eval("len(errors.calls), Counted.live"), "(3000, 1)");
  const std::size_t workers = worker_count();
  const std::size_t bound = kPiecesPerWorker * workers + workers;
  ASSERT_LT(bound, 3000u) << "too many workers for 3000 failures to show the bound";
  EXPECT_LE(std::stoul(eval("Peaked.peak")), bound);
  raised = PyRef();
  EXPECT_EQ(eval("Counted.live"), "0");
}

// A worker evaluates its whole piece before it builds the piece's exceptions,
// and builds them together, with one attach: its count of evaluated elements
// is the same at every build of a piece, so the builds fall into at most one
// moment per piece, not one per failing element.
TEST_F(ExceptionFailureTest, AWorkerBuildsAPiecesExceptionsTogetherAfterThePiece) {
  struct CountingEvaluations {
    std::expected<double, NegativePair> operator()(const Float64Pair& pair) const {
      ++t_evaluated;
      return FailOnNegative{}(pair);
    }
  };
  g_build_moments.clear();
  PyObject* result =
      evaluate_elementwise(PairedArrayInput{first_, second_}, 2047, CountingEvaluations{});
  ASSERT_EQ(result, nullptr);
  EXPECT_EQ(message_of(take_raised()), "pair 0");
  EXPECT_EQ(eval("len(errors.calls), Counted.live"), "(3000, 0)");
  const std::size_t pieces = kPiecesPerWorker * worker_count();
  ASSERT_LT(pieces, 3000u) << "too many workers for 3000 failures to show the grouping";
  EXPECT_LE(g_build_moments.size(), pieces);
  for (const auto& [thread, evaluated] : g_build_moments) {
    EXPECT_NE(thread, std::this_thread::get_id()) << "the calling thread built an exception";
  }
}

TEST_F(ExceptionFailureTest, SerialStopsAtTheFirstFailure) {
  PyObject* result = evaluate_elementwise(PairedArrayInput{first_, second_}, 4000, FailOnNegative{});
  ASSERT_EQ(result, nullptr);
  PyRef raised = take_raised();
  EXPECT_EQ(eval("len(errors.calls), Counted.live"), "(1, 1)");
  EXPECT_EQ(message_of(raised), "pair 0");
  raised = PyRef();
  EXPECT_EQ(eval("Counted.live"), "0");
}

TEST_F(ExceptionFailureTest, PairsAreReadTogetherInLogicalOrder) {
  exec("second = np.asfortranarray(np.full((40, 100), 0.5)); second[-1, -1] = 2.0");
  ASSERT_TRUE(convert("second", second_));
  for (const std::size_t threshold : {4000, 2047}) {
    PyRef result = PyRef::steal(
        evaluate_elementwise(PairedArrayInput{first_, second_}, threshold, FailOnNegative{}));
    ASSERT_TRUE(result) << testing::take_raised();
    testing::set_global("result", result.get());
    EXPECT_EQ(eval("result.shape, bool(result.flags.c_contiguous)"), "((40, 100), True)");
    EXPECT_EQ(eval("bool((result == first * second).all())"), "True");
  }
}

// A C++ exception out of the pool unwinds through the detached region: the
// calling thread is attached again, and the exceptions the workers built are
// released, before it reaches the entry point's fault containment.
TEST_F(ExceptionFailureTest, UnwindingReattachesAndReleasesBuiltFailures) {
  struct ThrowAtTheEnd {
    std::expected<double, NegativePair> operator()(const Float64Pair& pair) const {
      if (pair.first == 3999.0) throw std::runtime_error("broken invariant");
      return FailOnNegative{}(pair);
    }
  };
  PyThreadState* before = PyThreadState_Get();
  EXPECT_THROW(
      (void)evaluate_elementwise(PairedArrayInput{first_, second_}, 2047, ThrowAtTheEnd{}),
      std::runtime_error);
  EXPECT_EQ(PyThreadState_GetUnchecked(), before);
  EXPECT_EQ(eval("len(errors.calls), Counted.live"), "(3000, 0)");
}

TEST_F(ExceptionFailureTest, OutOfMemoryOnAWorkerIsMemoryError) {
  struct NoMemory {
    std::expected<double, NegativePair> operator()(const Float64Pair& pair) const {
      if (pair.first == 3500.0) throw std::bad_alloc();
      return pair.first;
    }
  };
  EXPECT_EQ(evaluate_elementwise(PairedArrayInput{first_, second_}, 2047, NoMemory{}), nullptr);
  EXPECT_EQ(testing::take_raised(), "MemoryError: ");
}

}  // namespace
}  // namespace quandorix::py
