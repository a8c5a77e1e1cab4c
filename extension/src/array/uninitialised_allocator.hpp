// An allocator for the large buffers of the array paths: elements are left
// uninitialised (resize writes nothing, so the pages are first touched by
// whoever fills them), and buffers of 4 MiB and more are aligned to 2 MiB and
// offered to the kernel for transparent huge pages, which makes their first
// touch one fault per 2 MiB instead of one per 4 KiB.
//
// Pure C++: only for trivially copyable elements, which are valid without
// construction.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quandorix::py {

// Buffers from this size on are aligned to kHugePageBytes and advised as huge.
inline constexpr std::size_t kHugePageAdviceBytes = std::size_t{4} << 20;
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Throws std::bad_alloc. The size given to release_buffer must be the one
// given to acquire_buffer.
[[nodiscard]] void* acquire_buffer(std::size_t bytes);
void release_buffer(void* buffer, std::size_t bytes) noexcept;

template <class T>
  requires std::is_trivially_copyable_v<T>
struct UninitialisedAllocator {
  using value_type = T;

  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>& /*other*/) noexcept {}

  [[nodiscard]] T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(acquire_buffer(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { release_buffer(p, n * sizeof(T)); }

  // Default-initialisation, which for these types writes nothing.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }

  template <class U>
  friend bool operator==(const UninitialisedAllocator&, const UninitialisedAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace quandorix::py
