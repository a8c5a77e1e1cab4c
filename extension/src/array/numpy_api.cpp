// The one translation unit that defines the NumPy API table.
#define QUANDORIX_NUMPY_API_DEFINITION
#include "array/numpy_api.hpp"

#include "binding/py_once.hpp"

namespace quandorix::py {
namespace {

constinit PyOnce numpy_api_once;

}  // namespace

bool ensure_numpy_api() noexcept {
  // _import_array, not the import_array macros: those print the failure to
  // standard error and replace it with a generic ImportError, where the
  // caller should see NumPy's own exception.
  return numpy_api_once.call([] { return _import_array() == 0; });
}

}  // namespace quandorix::py
