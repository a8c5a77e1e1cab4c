// Uninitialised working memory of the statistics (their copies of the
// inputs included). Buffers of 256 KiB and more are aligned to 2 MiB and
// offered to the kernel for transparent huge pages: memory freed by one
// call is often handed back to the system and fresh to the next, and a
// first touch then faults once per 2 MiB instead of once per 4 KiB, which
// on long columns cost more than the arithmetic.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace quandorix::fit {

template <class T>
  requires std::is_trivially_copyable_v<T>
class WorkingBuffer {
 public:
  explicit WorkingBuffer(std::size_t n) : size_(n) {
    if (n > (static_cast<std::size_t>(-1) - kHugePage) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kAdviceFrom) {
      data_.reset(static_cast<T*>(std::malloc(bytes == 0 ? 1 : bytes)));
    } else {
      const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_.reset(static_cast<T*>(std::aligned_alloc(kHugePage, rounded)));
      // Advice only: without huge pages the buffer is made of small ones.
      if (data_) (void)madvise(data_.get(), rounded, MADV_HUGEPAGE);
    }
    if (!data_) throw std::bad_alloc();
  }

  [[nodiscard]] T* data() noexcept { return data_.get(); }
  [[nodiscard]] const T* data() const noexcept { return data_.get(); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] T& operator[](std::size_t i) noexcept { return data_[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return data_[i]; }

 private:
  static constexpr std::size_t kAdviceFrom = std::size_t{1} << 18;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  struct Free {
    void operator()(T* p) const noexcept { std::free(p); }
  };
  std::size_t size_;
  std::unique_ptr<T[], Free> data_;
};

}  // namespace quandorix::fit
