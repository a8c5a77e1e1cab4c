#include "array/uninitialised_allocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quandorix::py {
namespace {

TEST(UninitialisedAllocatorTest, LargeBuffersAreHugePageAlignedAndAllSizesUsable) {
  for (const std::size_t bytes : {std::size_t{8}, kHugePageAdviceBytes - 8, kHugePageAdviceBytes,
                                  kHugePageAdviceBytes + 8, 3 * kHugePageAdviceBytes + 4096}) {
    SCOPED_TRACE(bytes);
    auto* buffer = static_cast<unsigned char*>(acquire_buffer(bytes));
    ASSERT_NE(buffer, nullptr);
    if (bytes >= kHugePageAdviceBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % kHugePageBytes, 0u);
    }
    buffer[0] = 1;  // both ends belong to the buffer
    buffer[bytes - 1] = 2;
    release_buffer(buffer, bytes);
  }
}

TEST(UninitialisedAllocatorTest, VectorsKeepTheirValuesAcrossGrowth) {
  // Default-constructed elements are left as they are; values put in stay.
  std::vector<double, UninitialisedAllocator<double>> values;
  values.resize(3);
  values[0] = 1.5;
  values[1] = -2.0;
  values[2] = 0.25;
  values.resize(kHugePageAdviceBytes / sizeof(double) + 1);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[2], 0.25);
  values.push_back(7.0);
  EXPECT_EQ(values.back(), 7.0);
  EXPECT_EQ(values.size(), kHugePageAdviceBytes / sizeof(double) + 2);
}

}  // namespace
}  // namespace quandorix::py
