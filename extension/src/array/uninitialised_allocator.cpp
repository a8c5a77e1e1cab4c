#include "array/uninitialised_allocator.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace quandorix::py {

void* acquire_buffer(std::size_t bytes) {
  if (bytes < kHugePageAdviceBytes) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* buffer = std::aligned_alloc(kHugePageBytes, rounded);
  if (buffer == nullptr) throw std::bad_alloc();
  // Advice only: where the kernel has no huge pages to give (or transparent
  // huge pages are off), the buffer is simply made of small pages.
  (void)madvise(buffer, rounded, MADV_HUGEPAGE);
  return buffer;
}

void release_buffer(void* buffer, std::size_t bytes) noexcept {
  if (buffer == nullptr) return;
  if (bytes < kHugePageAdviceBytes) {
    ::operator delete(buffer);
  } else {
    std::free(buffer);
  }
}

}  // namespace quandorix::py
