// The one translation unit that defines the NumPy API table.
#define QUANDORIX_NUMPY_API_DEFINITION
#include "array/numpy_api.hpp"

#include "binding/internal_fault.hpp"
#include "binding/py_once.hpp"

namespace quandorix::py {
namespace {

constinit PyOnce numpy_api_once;

}  // namespace

bool ensure_numpy_api() noexcept {
  // _import_array, not the import_array macros: those print the failure to
  // standard error and replace it with a generic ImportError, where the
  // fault report should name NumPy's own exception.
  if (numpy_api_once.call([] { return _import_array() == 0; })) return true;
  // Without NumPy no array can be taken or made at all. That is a broken
  // installation, not a mistake of the caller's arguments.
  internal_fault_from_raised("NumPy could not be loaded");
  return false;
}

}  // namespace quandorix::py
