// Element-wise evaluation of a model method over float64 arrays of any shape,
// written once for every array method of the model classes.
//
// An element operation maps one input element (a double, or a pair of
// doubles read from two arrays at one index) to std::expected<double,
// Failure>. The result is a new array of the input's shape whose element i is
// the operation at input element i, or the exception of the first failing
// element in logical order.
//
// Small inputs are walked in place on the calling thread, which stops at the
// first failure. Large inputs are copied out of NumPy's memory, and the
// worker pool evaluates every element while the calling thread is detached
// from the interpreter, so other Python threads and the interpreter's
// stop-the-world phases carry on meanwhile. The workers touch no Python
// object; only a failure type that is itself a Python object (an exception
// built on the worker, which attaches for the build) is released again on the
// calling thread, after it has re-attached.
#pragma once

#include <Python.h>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/interpreter_attach.hpp"
#include "binding/py_ref.hpp"
#include "eos/eos_error.hpp"
#include "lib/error_mapping.hpp"
#include "pool/worker_pool.hpp"

namespace quandorix::py {

// Inputs with more elements than these are evaluated on the worker pool (the
// comparison is strict). Waking the pool costs some microseconds, against
// tens of nanoseconds for a closed-form element, so only large arrays repay
// it; a volume solve costs a hundred evaluations of the pressure, so it pays
// off much earlier.
inline constexpr std::size_t kClosedFormParallelThreshold = 65535;
inline constexpr std::size_t kVolumeSolveParallelThreshold = 511;

// ---- element failures --------------------------------------------------------
// What an element operation fails with, and how that becomes the raised
// exception on the calling thread, attached.

template <class Failure>
struct ElementFailure;

// A plain value: workers keep it as it is; only the failure that is raised is
// converted, after re-attaching. One failure per piece of the pool suffices,
// since the pieces are contiguous and evaluated in index order.
template <>
struct ElementFailure<eos::EosError> {
  static constexpr bool keep_every_failure = false;
  static PyObject* raise(eos::EosError&& error) { return raise_eos_error(error); }
  static void discard_detached(eos::EosError& /*error*/) noexcept {}
};

// An exception already built, on whichever thread evaluated the element.
// Every one must be kept until the calling thread is attached again, since a
// detached thread may not release a Python object.
template <>
struct ElementFailure<PyRef> {
  static constexpr bool keep_every_failure = true;
  static PyObject* raise(PyRef&& exception) { return raise_exception(std::move(exception)); }
  // For a worker that has to give up a built exception (it could not record
  // it): it attaches for the release. An interpreter that is finalising
  // refuses the attach, and the reference is left to the ending process.
  static void discard_detached(PyRef& exception) noexcept {
    AttachGuard attached;
    if (attached.attached()) {
      exception = PyRef();
    } else {
      static_cast<void>(exception.release());
    }
  }
};

template <class Failure>
concept ElementFailureKind = requires(Failure failure) {
  { ElementFailure<Failure>::keep_every_failure } -> std::convertible_to<bool>;
  { ElementFailure<Failure>::raise(std::move(failure)) } -> std::same_as<PyObject*>;
  ElementFailure<Failure>::discard_detached(failure);
};

// ---- element operations --------------------------------------------------------

template <class Op, class Element>
using ElementResult = std::invoke_result_t<const Op&, const Element&>;

// Called concurrently from several workers: it reads its model and options
// and changes nothing.
template <class Op, class Element>
concept ElementOperation =
    std::invocable<const Op&, const Element&> &&
    requires { typename ElementResult<Op, Element>::error_type; } &&
    std::same_as<ElementResult<Op, Element>,
                 std::expected<double, typename ElementResult<Op, Element>::error_type>> &&
    ElementFailureKind<typename ElementResult<Op, Element>::error_type>;

template <class Op, class Element>
using FailureOf = typename ElementResult<Op, Element>::error_type;

// The result vector in logical order, or the failure of the first failing
// element.
template <class Failure>
using ArrayOutcome = std::expected<std::vector<double>, Failure>;

// ---- inputs ------------------------------------------------------------------------
// The array arguments of a method and how their elements are read: in place
// (serial path) or copied into an owned vector (parallel path).

template <class Input>
concept ArrayInput = requires(const Input& input, std::vector<typename Input::Element>& copy) {
  { input.size() } -> std::same_as<std::size_t>;
  { input.ndim() } -> std::same_as<int>;
  { input.shape() } -> std::same_as<std::span<const std::ptrdiff_t>>;
  { input.copy(copy) } -> std::same_as<bool>;
};

// One array: the element is a double.
struct SingleArrayInput {
  using Element = double;
  const Float64Array& array;

  std::size_t size() const noexcept { return array.size; }
  int ndim() const noexcept { return array.ndim; }
  std::span<const std::ptrdiff_t> shape() const noexcept { return array.shape(); }
  // visit(double) -> bool; false stops the walk.
  template <class Visit>
  void walk(Visit&& visit) const {
    for_each_element(array, visit);
  }
  [[nodiscard]] bool copy(std::vector<double>& out) const noexcept {
    return copy_to_vector(array, out);
  }
};

// Two arrays of one shape (the caller checks that), read together: the
// element is the pair at one index.
struct PairedArrayInput {
  using Element = Float64Pair;
  const Float64Array& first;
  const Float64Array& second;

  std::size_t size() const noexcept { return first.size; }
  int ndim() const noexcept { return first.ndim; }
  std::span<const std::ptrdiff_t> shape() const noexcept { return first.shape(); }
  template <class Visit>
  void walk(Visit&& visit) const {
    for_each_pair(first, second, [&visit](double a, double b) { return visit(Float64Pair{a, b}); });
  }
  [[nodiscard]] bool copy(std::vector<Float64Pair>& out) const noexcept {
    return copy_pairs_to_vector(first, second, out);
  }
};

static_assert(ArrayInput<SingleArrayInput> && ArrayInput<PairedArrayInput>);

// ---- serial path -------------------------------------------------------------------

// On the calling thread, attached: reads the input in place in logical order
// and stops at the first failing element, evaluating none after it. Throws
// std::bad_alloc if the result vector cannot be had.
template <ArrayInput Input, ElementOperation<typename Input::Element> Op>
[[nodiscard]] ArrayOutcome<FailureOf<Op, typename Input::Element>> evaluate_array_serial(
    const Input& input, const Op& op) {
  using Element = typename Input::Element;
  std::vector<double> values;
  values.reserve(input.size());
  std::optional<FailureOf<Op, Element>> failure;
  input.walk([&](const Element& element) {
    auto result = op(element);
    if (!result) {
      failure.emplace(std::move(result.error()));
      return false;
    }
    values.push_back(*result);
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return values;
}

// ---- parallel path -----------------------------------------------------------------

// The failures of a parallel evaluation, each with its element index. Workers
// add to it concurrently without a lock (a push onto an atomic list, which
// allocates only when an element fails); the calling thread reads it after the
// pool has finished. Destroy it only while attached: it may hold exceptions.
template <class Failure>
class FailureRecords {
 public:
  FailureRecords() = default;
  FailureRecords(const FailureRecords&) = delete;
  FailureRecords& operator=(const FailureRecords&) = delete;
  ~FailureRecords() {
    Record* record = head_.load(std::memory_order_acquire);
    while (record != nullptr) delete std::exchange(record, record->next);
  }

  // Throws std::bad_alloc, after discarding the failure.
  void add(std::size_t index, Failure&& failure) {
    Record* record = nullptr;
    try {
      record = new Record{index, std::move(failure), nullptr};
    } catch (...) {
      ElementFailure<Failure>::discard_detached(failure);
      throw;
    }
    Record* head = head_.load(std::memory_order_relaxed);
    do {
      record->next = head;
    } while (!head_.compare_exchange_weak(head, record, std::memory_order_release,
                                          std::memory_order_relaxed));
  }

  // The failure of the lowest index, moved out; the others stay here until
  // the records are destroyed.
  [[nodiscard]] std::optional<Failure> take_lowest() {
    Record* lowest = nullptr;
    for (Record* record = head_.load(std::memory_order_acquire); record != nullptr;
         record = record->next) {
      if (lowest == nullptr || record->index < lowest->index) lowest = record;
    }
    if (lowest == nullptr) return std::nullopt;
    return std::optional<Failure>(std::move(lowest->failure));
  }

 private:
  struct Record {
    std::size_t index;
    Failure failure;
    Record* next;
  };
  std::atomic<Record*> head_{nullptr};
};

// The slots of a parallel evaluation: slot i is values[i] when element i
// succeeds, or a record of index i in failures. The values vector is the
// result vector itself, so the result array takes it over without a copy.
template <class Failure>
struct ResultSlots {
  std::vector<double> values;
  FailureRecords<Failure> failures;
};

// A parallel evaluation: the owned copy of the input in logical order and the
// operation, which holds (or refers to) the model and the scalar options.
template <class Element, class Op>
struct ParallelJob {
  std::span<const Element> elements;
  const Op& op;
};

// One piece of the index range, on a worker: every element is evaluated, in
// index order, and its result goes into its own slot. Element i is read
// before slot i is written, and by the same worker, so the two may share
// memory.
template <class Element, class Op>
void evaluate_chunk(const ParallelJob<Element, Op>& job, ResultSlots<FailureOf<Op, Element>>& slots,
                    std::size_t begin, std::size_t end) {
  using Failure = FailureOf<Op, Element>;
  bool recorded = false;
  for (std::size_t i = begin; i < end; ++i) {
    auto result = job.op(job.elements[i]);
    if (result) {
      slots.values[i] = *result;
    } else if (ElementFailure<Failure>::keep_every_failure || !recorded) {
      slots.failures.add(i, std::move(result.error()));
      recorded = true;
    }
  }
}

// Runs chunk(context, begin, end) over [0, n) on the worker pool with the
// calling thread detached, and re-attaches before returning, also when the
// pool throws. Call attached.
void run_detached(std::size_t n, ChunkFunction chunk, void* context);

// Takes the owned copy of the input, detaches, lets the pool evaluate every
// element, re-attaches, and returns the result vector or the failure of the
// lowest failing index. The other failures are released here, attached.
// Throws std::bad_alloc, or what the pool throws.
//
// A copy of doubles becomes the result vector, each slot overwriting its own
// element: that saves a second allocation of n doubles and its zero fill,
// which for closed-form elements cost about as much as the evaluation itself.
template <class Element, class Op>
  requires ElementOperation<Op, Element>
[[nodiscard]] ArrayOutcome<FailureOf<Op, Element>> evaluate_array_parallel(
    std::vector<Element>&& elements, const Op& op) {
  // Declared before the detached region, so destroyed after re-attaching.
  ResultSlots<FailureOf<Op, Element>> slots;
  std::span<const Element> inputs;
  if constexpr (std::is_same_v<Element, double>) {
    slots.values = std::move(elements);
    inputs = slots.values;
  } else {
    slots.values.resize(elements.size());
    inputs = elements;
  }
  const ParallelJob<Element, Op> job{inputs, op};
  auto chunk = [&job, &slots](std::size_t begin, std::size_t end) {
    evaluate_chunk(job, slots, begin, end);
  };
  using Chunk = decltype(chunk);
  run_detached(
      inputs.size(),
      [](void* context, std::size_t begin, std::size_t end) {
        (*static_cast<Chunk*>(context))(begin, end);
      },
      &chunk);
  if (auto lowest = slots.failures.take_lowest()) return std::unexpected(std::move(*lowest));
  return std::move(slots.values);
}

// ---- array methods -------------------------------------------------------------

// The body of an array method after its arguments are bound and its own
// checks are made: serial when the input has at most parallel_threshold
// elements or no dimension, parallel otherwise. Returns the new array of the
// input's shape (C order, writeable, over the result vector's memory), or
// nullptr with the first failing element's exception raised.
template <ArrayInput Input, ElementOperation<typename Input::Element> Op>
[[nodiscard]] PyObject* evaluate_elementwise(const Input& input, std::size_t parallel_threshold,
                                             const Op& op) {
  using Element = typename Input::Element;
  using Failure = FailureOf<Op, Element>;
  std::optional<ArrayOutcome<Failure>> outcome;
  try {
    if (input.ndim() == 0 || input.size() <= parallel_threshold) {
      outcome.emplace(evaluate_array_serial(input, op));
    } else {
      std::vector<Element> elements;
      if (!input.copy(elements)) return nullptr;
      outcome.emplace(evaluate_array_parallel(std::move(elements), op));
    }
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  if (!*outcome) return ElementFailure<Failure>::raise(std::move(outcome->error()));
  return vector_to_array(std::move(**outcome), input.shape());
}

}  // namespace quandorix::py
