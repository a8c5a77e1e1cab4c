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
// first failure. Large inputs are copied out of NumPy's memory while the
// calling thread is still attached (by the pool, the caller taking part, when
// they are large enough to repay it), and the worker pool then evaluates
// every element while the calling thread is detached from the interpreter, so
// other Python threads and the interpreter's stop-the-world phases carry on
// meanwhile. The workers touch no Python object while they evaluate. A
// failure whose exception is built by the thread that evaluated the element
// stays a plain value until its piece is done; the worker then attaches once
// for the piece, builds the piece's exceptions in index order, keeping the
// first (the only one of the piece that can be raised) and releasing each
// later one as soon as it is built, and detaches. An attach costs far more
// than a build (a thread state is made, and the worker waits for the
// interpreter), so that a call whose every element fails costs about what
// raising its failures one by one from Python does. The calling thread
// releases the kept exceptions that are not raised after it has re-attached.
#pragma once

#include <Python.h>

#include <algorithm>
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

// Inputs of at least this many elements are copied out of NumPy's memory by
// the pool. Below it one thread copies faster than the pool can be woken and
// its pieces handed out; above it the copy, which for a closed-form method
// costs about as much as the evaluation (most of it first touches of fresh
// pages), is shared by every worker. Measured on 8 CPUs, BM3 pressure_array
// with the copy on the pool against on the caller: 2^17 elements 0.82 ms
// against 0.68, 2^18 even, 2^19 2.4 against 2.8, 2^22 13.5 against 18.9.
inline constexpr std::size_t kParallelCopyThreshold = std::size_t{1} << 19;

// ---- element failures --------------------------------------------------------
// What an element operation fails with, what a piece of the parallel path
// hands back for its failures, and how the failure of the lowest failing
// element becomes the raised exception on the calling thread, attached.

// A failure whose exception is built by the thread that evaluated the element:
// a plain value, made without the interpreter and dropped by a detached
// worker as freely, which failure_to_python (found by argument-dependent
// lookup) turns into its exception on an attached thread.
template <class Failure>
concept BuiltOnWorker = std::is_trivially_destructible_v<Failure> &&
                        requires(const Failure& failure) {
                          { failure_to_python(failure) } -> std::same_as<PyRef>;
                        };

// The failures of a parallel evaluation, each with its element index: at most
// one per piece of the pool, so their number (and, for built exceptions,
// their memory) is bounded by the pieces, not by the failing elements.
// Workers add to it concurrently without a lock (a push onto an atomic list,
// which allocates only when a piece fails); the calling thread reads it after
// the pool has finished. Destroy it only while attached: it may hold
// exceptions.
template <class Recorded>
class FailureRecords {
 public:
  FailureRecords() = default;
  FailureRecords(const FailureRecords&) = delete;
  FailureRecords& operator=(const FailureRecords&) = delete;
  ~FailureRecords() {
    Record* record = head_.load(std::memory_order_acquire);
    while (record != nullptr) delete std::exchange(record, record->next);
  }

  // Throws std::bad_alloc, before anything is moved out of `failure`.
  void add(std::size_t index, Recorded&& failure) {
    auto* record = new Record{index, std::move(failure), nullptr};
    Record* head = head_.load(std::memory_order_relaxed);
    do {
      record->next = head;
    } while (!head_.compare_exchange_weak(head, record, std::memory_order_release,
                                          std::memory_order_relaxed));
  }

  // The failure of the lowest index, moved out; the others stay here until
  // the records are destroyed.
  [[nodiscard]] std::optional<Recorded> take_lowest() {
    Record* lowest = nullptr;
    for (Record* record = head_.load(std::memory_order_acquire); record != nullptr;
         record = record->next) {
      if (lowest == nullptr || record->index < lowest->index) lowest = record;
    }
    if (lowest == nullptr) return std::nullopt;
    return std::optional<Recorded>(std::move(lowest->failure));
  }

 private:
  struct Record {
    std::size_t index;
    Recorded failure;
    Record* next;
  };
  std::atomic<Record*> head_{nullptr};
};

// What a piece keeps of plain-value failures: the one of its lowest failing
// index, which is the only one of the piece that can be raised.
template <class Failure>
class LowestFailure {
 public:
  void offer(std::size_t index, Failure&& failure) {
    if (failure_ && index_ < index) return;
    failure_.emplace(std::move(failure));
    index_ = index;
  }

  // Throws std::bad_alloc.
  void record_in(FailureRecords<Failure>& records) {
    if (failure_) records.add(index_, std::move(*failure_));
  }

 private:
  std::size_t index_ = 0;
  std::optional<Failure> failure_;
};

// What a piece keeps of failures whose exceptions are built on the worker:
// every one, as a value, until the piece has been evaluated; then they are
// built in index order with one attach for them all, each superseded one
// released as soon as it is built, so that the piece hands back one
// exception, that of its lowest failing index. The values take memory in
// proportion to the piece's failing elements, only while the piece runs.
template <BuiltOnWorker Failure>
class PieceExceptions {
 public:
  // Throws std::bad_alloc; nothing has been built then.
  void offer(std::size_t index, Failure&& failure) {
    failures_.push_back(Entry{index, std::move(failure)});
  }

  // Throws std::bad_alloc, or what a build throws; the exceptions built by
  // then are released before the worker detaches.
  void record_in(FailureRecords<PyRef>& records) {
    if (failures_.empty()) return;
    // Out of index order only from an operation that evaluates runs itself.
    if (!std::ranges::is_sorted(failures_, {}, &Entry::index)) {
      std::ranges::sort(failures_, {}, &Entry::index);
    }
    const AttachGuard attached;
    // An interpreter that is finalising refuses the attach: no exception can
    // be made, and the empty one is raised as an internal fault.
    if (!attached.attached()) {
      records.add(failures_.front().index, PyRef());
      return;
    }
    // Destroyed before the guard, so released attached, also when unwinding.
    PyRef lowest = failure_to_python(failures_.front().failure);
    for (std::size_t i = 1; i < failures_.size(); ++i) {
      // Superseded by the lowest: released as soon as it is built.
      static_cast<void>(failure_to_python(failures_[i].failure));
    }
    records.add(failures_.front().index, std::move(lowest));
  }

 private:
  struct Entry {
    std::size_t index;
    Failure failure;
  };
  std::vector<Entry> failures_;
};

// Per failure type: what a piece keeps (PieceFailures), what it hands back
// (Recorded), the Recorded form of the first failure of the serial path, and
// how a Recorded failure is raised.
template <class Failure>
struct ElementFailure;

// A plain value: only the failure that is raised is converted, on the calling
// thread after re-attaching.
template <>
struct ElementFailure<eos::EosError> {
  using Recorded = eos::EosError;
  using PieceFailures = LowestFailure<eos::EosError>;
  static Recorded record(eos::EosError&& error) { return error; }
  static PyObject* raise(Recorded&& error) { return raise_eos_error(error); }
};

// Built by the thread that evaluated the element: a worker, or on the serial
// path the calling thread.
template <BuiltOnWorker Failure>
struct ElementFailure<Failure> {
  using Recorded = PyRef;
  using PieceFailures = PieceExceptions<Failure>;
  static Recorded record(Failure&& failure) { return failure_to_python(failure); }
  static PyObject* raise(Recorded&& exception) { return raise_exception(std::move(exception)); }
};

template <class Failure>
using RecordedFailure = typename ElementFailure<Failure>::Recorded;

template <class Failure>
concept ElementFailureKind = requires(Failure failure, RecordedFailure<Failure> recorded,
                                      typename ElementFailure<Failure>::PieceFailures piece,
                                      FailureRecords<RecordedFailure<Failure>> records,
                                      std::size_t index) {
  piece.offer(index, std::move(failure));
  piece.record_in(records);
  { ElementFailure<Failure>::record(std::move(failure)) } -> std::same_as<RecordedFailure<Failure>>;
  { ElementFailure<Failure>::raise(std::move(recorded)) } -> std::same_as<PyObject*>;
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

// An operation may make the choices that are the same for every element (the
// model's formula, above all) once per run of elements: op.specialise(body)
// calls body(element_op) once, element_op being an operation that gives
// every element the same result, failure included, as op itself. Operations
// without it are used as they are.
template <class Op, class Body>
decltype(auto) with_element_operation(const Op& op, Body&& body) {
  if constexpr (requires { op.specialise(body); }) {
    return op.specialise(body);
  } else {
    return body(op);
  }
}

// The result vector in logical order, or the failure of the first failing
// element in its recorded form.
template <class Failure>
using ArrayOutcome = std::expected<ResultVector, RecordedFailure<Failure>>;

// ---- inputs ------------------------------------------------------------------------
// The array arguments of a method and how their elements are read: in place
// (serial path) or copied into an owned vector (parallel path).

template <class Input>
concept ArrayInput = requires(const Input& input, std::size_t i, typename Input::Element* out) {
  { input.size() } -> std::same_as<std::size_t>;
  { input.ndim() } -> std::same_as<int>;
  { input.shape() } -> std::same_as<std::span<const std::ptrdiff_t>>;
  input.copy_range(i, i, out);
} && std::is_trivially_copyable_v<typename Input::Element>;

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
  void copy_range(std::size_t begin, std::size_t end, double* out) const noexcept {
    py::copy_range(array, begin, end, out);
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
  void copy_range(std::size_t begin, std::size_t end, Float64Pair* out) const noexcept {
    copy_pair_range(first, second, begin, end, out);
  }
};

static_assert(ArrayInput<SingleArrayInput> && ArrayInput<PairedArrayInput>);

// Copies the input, in logical order, to out[0, size): on the calling thread
// alone for smaller inputs, by the pool with the caller taking part for
// larger ones. Call attached, since it reads NumPy memory; the caller never
// waits for a piece that no worker has started (it runs those itself), so a
// pool busy with other callers' work does not hold it, or the interpreter,
// up. Throws what the pool throws.
template <ArrayInput Input>
void copy_input(const Input& input, typename Input::Element* out) {
  const std::size_t n = input.size();
  if (n < kParallelCopyThreshold) {
    input.copy_range(0, n, out);
    return;
  }
  parallel_for_sharing(n, [&input, out](std::size_t begin, std::size_t end) {
    input.copy_range(begin, end, out + begin);
  });
}

// ---- serial path -------------------------------------------------------------------

// On the calling thread, attached: reads the input in place in logical order
// and stops at the first failing element, evaluating none after it; a failure
// built on the evaluating thread is built here. Throws std::bad_alloc if the
// result vector cannot be had.
template <ArrayInput Input, ElementOperation<typename Input::Element> Op>
[[nodiscard]] ArrayOutcome<FailureOf<Op, typename Input::Element>> evaluate_array_serial(
    const Input& input, const Op& op) {
  using Element = typename Input::Element;
  using Failure = FailureOf<Op, Element>;
  ResultVector values;
  values.reserve(input.size());
  std::optional<Failure> failure;
  with_element_operation(op, [&](const auto& element_op) {
    input.walk([&](const Element& element) {
      auto result = element_op(element);
      if (!result) {
        failure.emplace(std::move(result.error()));
        return false;
      }
      values.push_back(*result);
      return true;
    });
  });
  if (failure) return std::unexpected(ElementFailure<Failure>::record(std::move(*failure)));
  return values;
}

// ---- parallel path -----------------------------------------------------------------

// The slots of a parallel evaluation: slot i is values[i] when element i
// succeeds, or covered by a record of its piece in failures. The values
// vector is the result vector itself, so the result array takes it over
// without a copy.
template <class Failure>
struct ResultSlots {
  ResultVector values;
  FailureRecords<RecordedFailure<Failure>> failures;
};

// An element operation may also evaluate a run of elements itself, in any
// order (several solves interleaved, say): op.evaluate_run(elements, count,
// report) calls report(j, result) exactly once for each j in [0, count),
// result being exactly op(elements[j]).
template <class Op, class Element>
concept RunOperation = requires(const Op& op, const Element* elements, std::size_t count,
                                void (*report)(std::size_t, ElementResult<Op, Element>&&)) {
  op.evaluate_run(elements, count, report);
};

// One piece of the index range, on a worker: every element is evaluated and
// its result goes into its own slot, and then the piece's failures into the
// records. Element i is read before slot i is written, and by the same
// worker, so the two may share memory.
template <class Element, class Op>
void evaluate_chunk(std::span<const Element> elements, const Op& op,
                    ResultSlots<FailureOf<Op, Element>>& slots, std::size_t begin, std::size_t end) {
  using Failure = FailureOf<Op, Element>;
  typename ElementFailure<Failure>::PieceFailures failures;
  with_element_operation(op, [&](const auto& element_op) {
    using ElementOp = std::remove_cvref_t<decltype(element_op)>;
    auto report = [&](std::size_t i, ElementResult<ElementOp, Element>&& result) {
      if (result) {
        slots.values[i] = *result;
      } else {
        failures.offer(i, std::move(result.error()));
      }
    };
    if constexpr (RunOperation<ElementOp, Element>) {
      element_op.evaluate_run(elements.data() + begin, end - begin,
                              [&](std::size_t j, ElementResult<ElementOp, Element>&& result) {
                                report(begin + j, std::move(result));
                              });
    } else {
      for (std::size_t i = begin; i < end; ++i) report(i, element_op(elements[i]));
    }
  });
  failures.record_in(slots.failures);
}

// Runs chunk(context, begin, end) over [0, n) on the worker pool with the
// calling thread detached, and re-attaches before returning, also when the
// pool throws. Call attached.
void run_detached(std::size_t n, ChunkFunction chunk, void* context);

// Copies the input out of NumPy's memory (attached), detaches, lets the pool
// evaluate every element, re-attaches, and returns the result vector or the
// recorded failure of the lowest failing index. The other recorded failures
// are released here, attached. Throws std::bad_alloc, or what the pool
// throws.
//
// The buffers are not zero-filled: every slot is written by the copy or the
// evaluation, and the first touch of each page happens there, spread over
// the threads that do it. A copy of doubles becomes the result vector, each
// slot overwriting its own element, which saves a second buffer of n doubles.
template <ArrayInput Input, ElementOperation<typename Input::Element> Op>
[[nodiscard]] ArrayOutcome<FailureOf<Op, typename Input::Element>> evaluate_array_parallel(
    const Input& input, const Op& op) {
  using Element = typename Input::Element;
  // Declared before the detached region, so destroyed after re-attaching.
  ResultSlots<FailureOf<Op, Element>> slots;
  std::vector<Element, UninitialisedAllocator<Element>> copies;
  slots.values.resize(input.size());
  std::span<const Element> elements;
  if constexpr (std::is_same_v<Element, double>) {
    copy_input(input, slots.values.data());
    elements = slots.values;
  } else {
    copies.resize(input.size());
    copy_input(input, copies.data());
    elements = copies;
  }
  auto chunk = [elements, &op, &slots](std::size_t begin, std::size_t end) {
    evaluate_chunk(elements, op, slots, begin, end);
  };
  using Chunk = decltype(chunk);
  run_detached(
      elements.size(),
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
      outcome.emplace(evaluate_array_parallel(input, op));
    }
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  if (!*outcome) return ElementFailure<Failure>::raise(std::move(outcome->error()));
  return vector_to_array(std::move(**outcome), input.shape());
}

}  // namespace quandorix::py
