#include "array/strided_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quandorix::py {
namespace {

// A hand-built strided array inside a byte buffer. Every element holds a value
// derived from its byte offset, so that the expected logical sequence follows
// from the layout alone and zero strides (several indices, one element) need
// no special case.
struct Layout {
  std::string name;
  std::vector<std::ptrdiff_t> shape;
  std::vector<std::ptrdiff_t> strides;
  std::ptrdiff_t base;  // byte offset of index (0, ..., 0); odd for unaligned
};

double value_at_offset(std::ptrdiff_t offset) { return 0.5 + static_cast<double>(offset); }

class Buffer {
 public:
  explicit Buffer(const Layout& layout) : layout_(layout), bytes_(1024) {
    for (std::size_t flat = 0; flat < count(); ++flat) {
      const std::ptrdiff_t offset = offset_of(flat);
      const double value = value_at_offset(offset);
      std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
  }

  StridedView view() const { return {bytes_.data() + layout_.base, layout_.shape, layout_.strides}; }

  // The reference order: flat index i -> multi-index by division, last index
  // fastest; independent of the recursive walk under test.
  std::vector<double> expected() const {
    std::vector<double> values;
    for (std::size_t flat = 0; flat < count(); ++flat) values.push_back(value_at_offset(offset_of(flat)));
    return values;
  }

 private:
  std::size_t count() const {
    std::size_t n = 1;
    for (const auto extent : layout_.shape) n *= static_cast<std::size_t>(extent);
    return n;
  }

  std::ptrdiff_t offset_of(std::size_t flat) const {
    std::ptrdiff_t offset = layout_.base;
    for (std::size_t d = layout_.shape.size(); d-- > 0;) {
      const auto extent = static_cast<std::size_t>(layout_.shape[d]);
      offset += static_cast<std::ptrdiff_t>(flat % extent) * layout_.strides[d];
      flat /= extent;
    }
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset + 8, 1024);
    return offset;
  }

  Layout layout_;
  std::vector<std::byte> bytes_;
};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> cases = {
      {"contiguous_1d", {5}, {8}, 0},
      {"c_order_2x3", {2, 3}, {24, 8}, 0},
      {"transposed_2x3", {2, 3}, {8, 16}, 0},
      {"reversed_1d", {4}, {-8}, 24},
      {"reversed_both_3x2", {3, 2}, {-16, -8}, 40},
      {"every_other_column", {2, 3}, {48, 16}, 8},
      {"broadcast_rows_3x4", {3, 4}, {0, 8}, 0},
      {"broadcast_scalar_2x2", {2, 2}, {0, 0}, 16},
      {"unaligned_1d", {4}, {9}, 1},
      {"mixed_3d_unaligned", {2, 3, 4}, {200, -56, 13}, 113},
      {"single_element_odd_stride", {1}, {-1000}, 3},
      {"zero_dimensional", {}, {}, 5},
  };
  return cases;
}

TEST(StridedViewTest, WalksEveryLayoutInLogicalOrder) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const Buffer buffer(layout);
    const std::vector<double> expected = buffer.expected();

    std::vector<double> walked;
    EXPECT_TRUE(for_each_element(buffer.view(), [&](double x) { walked.push_back(x); }));
    EXPECT_EQ(walked, expected);

    std::vector<double> copied(expected.size(), -1.0);
    copy_elements(buffer.view(), copied.data());
    EXPECT_EQ(copied, expected);

    EXPECT_EQ(element_count(buffer.view().shape), expected.size());
  }
}

// Every sub-range [begin, end) of every layout reads the same elements as the
// whole walk at those positions: the ranges the pool's pieces copy.
TEST(StridedViewTest, RangesReadTheirSliceOfTheLogicalOrder) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const Buffer buffer(layout);
    const std::vector<double> expected = buffer.expected();
    const std::size_t n = expected.size();
    for (std::size_t begin = 0; begin <= n; ++begin) {
      for (std::size_t end = begin; end <= n; ++end) {
        std::vector<double> copied(end - begin, -1.0);
        copy_elements(buffer.view(), begin, end, copied.data());
        ASSERT_TRUE(std::equal(copied.begin(), copied.end(), expected.begin() + begin))
            << "[" << begin << ", " << end << ")";
        std::vector<double> firsts, seconds;
        for_each_pair_in(buffer.view(), buffer.view(), begin, end, [&](double a, double b) {
          firsts.push_back(a);
          seconds.push_back(b);
        });
        ASSERT_EQ(firsts, copied);
        ASSERT_EQ(seconds, copied);
      }
    }
  }
}

TEST(StridedViewTest, ContiguityAllowsAnyStrideOnExtentsOfOne) {
  const std::vector<std::ptrdiff_t> shape = {3, 1, 4}, c = {32, 7, 8}, f = {8, 24, 24};
  EXPECT_TRUE(is_c_contiguous({nullptr, shape, c}));
  EXPECT_FALSE(is_c_contiguous({nullptr, shape, f}));
  const std::vector<std::ptrdiff_t> row = {4}, reversed = {-8}, broadcast = {0};
  EXPECT_FALSE(is_c_contiguous({nullptr, row, reversed}));
  EXPECT_FALSE(is_c_contiguous({nullptr, row, broadcast}));
}

TEST(StridedViewTest, ElementCount) {
  const std::vector<std::pair<std::vector<std::ptrdiff_t>, std::size_t>> cases = {
      {{}, 1}, {{7}, 7}, {{1, 1}, 1}, {{2, 3, 4}, 24}, {{0}, 0}, {{4, 0}, 0}, {{0, 5}, 0}, {{2, 0, 3}, 0},
  };
  for (const auto& [shape, count] : cases) EXPECT_EQ(element_count(shape), count);
}

TEST(StridedViewTest, EmptyShapesVisitNothingWhateverTheData) {
  const std::vector<std::vector<std::ptrdiff_t>> shapes = {{0}, {4, 0}, {0, 4}, {2, 0, 3}};
  for (const auto& shape : shapes) {
    const std::vector<std::ptrdiff_t> strides(shape.size(), 8);
    // An empty array may carry any data pointer, null included.
    const StridedView view{nullptr, shape, strides};
    int visits = 0;
    EXPECT_TRUE(for_each_element(view, [&](double) { ++visits; }));
    EXPECT_TRUE(for_each_pair(view, view, [&](double, double) { ++visits; }));
    EXPECT_EQ(visits, 0);
  }
}

TEST(StridedViewTest, VisitorReturningFalseStopsTheWalk) {
  const Buffer buffer({"c_order_3x4", {3, 4}, {32, 8}, 0});
  const std::vector<double> expected = buffer.expected();
  for (std::size_t stop_at : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{11}}) {
    std::vector<double> seen;
    const bool completed = for_each_element(buffer.view(), [&](double x) {
      seen.push_back(x);
      return seen.size() - 1 != stop_at;
    });
    EXPECT_FALSE(completed);
    ASSERT_EQ(seen.size(), stop_at + 1);
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin()));
  }
}

TEST(StridedViewTest, PairsTwoLayoutsOfOneShapeIndexByIndex) {
  // The same logical (2, 3) array, once row-major and once column-major, in
  // separate buffers; the pair walk must match index to index, not memory
  // position to memory position.
  std::vector<std::byte> c_bytes(48), f_bytes(48);
  for (std::ptrdiff_t i = 0; i < 2; ++i) {
    for (std::ptrdiff_t j = 0; j < 3; ++j) {
      const double c_value = 10.0 * static_cast<double>(i) + static_cast<double>(j);
      const double f_value = -c_value;
      std::memcpy(c_bytes.data() + 24 * i + 8 * j, &c_value, 8);
      std::memcpy(f_bytes.data() + 8 * i + 16 * j, &f_value, 8);
    }
  }
  const std::vector<std::ptrdiff_t> shape = {2, 3};
  const std::vector<std::ptrdiff_t> c_strides = {24, 8}, f_strides = {8, 16};
  const StridedView c_view{c_bytes.data(), shape, c_strides};
  const StridedView f_view{f_bytes.data(), shape, f_strides};

  std::vector<std::pair<double, double>> pairs;
  EXPECT_TRUE(for_each_pair(c_view, f_view, [&](double a, double b) { pairs.emplace_back(a, b); }));
  const std::vector<std::pair<double, double>> expected = {{0, -0.0}, {1, -1}, {2, -2},
                                                           {10, -10}, {11, -11}, {12, -12}};
  EXPECT_EQ(pairs, expected);

  int visits = 0;
  EXPECT_FALSE(for_each_pair(c_view, f_view, [&](double, double) { return ++visits < 2; }));
  EXPECT_EQ(visits, 2);
}

TEST(StridedViewTest, ZeroDimensionalPairIsOneVisit) {
  const double a = 1.25, b = -3.5;
  std::byte a_bytes[9], b_bytes[8];
  std::memcpy(a_bytes + 1, &a, 8);  // unaligned on purpose
  std::memcpy(b_bytes, &b, 8);
  const StridedView va{a_bytes + 1, {}, {}}, vb{b_bytes, {}, {}};
  std::vector<std::pair<double, double>> pairs;
  EXPECT_TRUE(for_each_pair(va, vb, [&](double x, double y) { pairs.emplace_back(x, y); }));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0], std::make_pair(a, b));
}

TEST(StridedViewTest, ShapeComparison) {
  using Shape = std::vector<std::ptrdiff_t>;
  EXPECT_TRUE(same_shape(Shape{2, 3}, Shape{2, 3}));
  EXPECT_TRUE(same_shape(Shape{}, Shape{}));
  EXPECT_FALSE(same_shape(Shape{2, 3}, Shape{3, 2}));
  EXPECT_FALSE(same_shape(Shape{3}, Shape{1, 3}));
  EXPECT_FALSE(same_shape(Shape{3}, Shape{}));
  EXPECT_FALSE(same_shape(Shape{0}, Shape{4, 0}));
}

}  // namespace
}  // namespace quandorix::py
