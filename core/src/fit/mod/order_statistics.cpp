#include "fit/mod/order_statistics.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace quandorix::fit {

namespace {

// Below this many keys a partial partition is quicker than a counting pass.
constexpr std::size_t kPartitionBelow = 256;
// Digits of up to 11 bits are counted in four interleaved tables, so that
// runs of keys in one bucket do not wait on each other's increments; wider
// digits (of long columns, up to 16 bits) spread the keys enough for one.
constexpr int kInterleavedDigitBits = 11;
constexpr int kMaximumDigitBits = 16;
constexpr std::size_t kTables = 4;

// After selecting position p, every key from p + 1 on is at least keys[p],
// so the next position is selected among those alone. Two neighbouring
// positions p, p + 1 (an interpolation's pair) take one selection and a
// scan of the shorter side: the largest key left of p + 1 is the p-th, the
// smallest right of p the (p + 1)-th.
void select_by_partition(std::span<std::uint64_t> keys, std::span<const std::size_t> positions,
                         std::span<std::uint64_t> values) {
  const auto at = [&keys](std::size_t i) { return keys.begin() + static_cast<std::ptrdiff_t>(i); };
  const std::size_t end = keys.size();
  std::size_t first = 0;
  for (std::size_t n = 0; n < positions.size(); ++n) {
    const std::size_t p = positions[n];
    if (p < first) continue;
    if (n + 1 == positions.size() || positions[n + 1] != p + 1) {
      std::nth_element(at(first), at(p), at(end));
      first = p + 1;
      continue;
    }
    if (p + 1 - first <= end - (p + 1)) {
      std::nth_element(at(first), at(p + 1), at(end));
      std::iter_swap(std::max_element(at(first), at(p + 1)), at(p));
    } else {
      std::nth_element(at(first), at(p), at(end));
      std::iter_swap(std::min_element(at(p + 1), at(end)), at(p + 1));
    }
    first = p + 2;
    ++n;
  }
  for (std::size_t n = 0; n < positions.size(); ++n) values[n] = keys[positions[n]];
}

// The digit width for a column of n keys: about one bucket per eight keys.
int digit_bits(std::size_t n) {
  return std::clamp(static_cast<int>(std::bit_width(n)) - 3, 4, kMaximumDigitBits);
}

// The count tables for columns of up to `capacity` keys: the single table of
// the widest digit, or the interleaved ones of a narrower digit, which a
// bucket of fewer keys in a later round may take.
std::size_t count_table_size(std::size_t capacity) {
  const int bits = digit_bits(capacity);
  return std::max(kTables << std::min(bits, kInterleavedDigitBits), std::size_t{1} << bits);
}

}  // namespace

OrderStatisticSelection::OrderStatisticSelection(std::size_t capacity)
    : spare_(capacity + 1), counts_(count_table_size(capacity)) {}

void OrderStatisticSelection::select(std::span<std::uint64_t> keys,
                                     std::span<const std::size_t> positions,
                                     std::span<std::uint64_t> values) {
  assert(positions.size() <= kMaximumPositions && values.size() == positions.size());
  assert(keys.size() < spare_.size());
  select_by_radix(keys, std::span(spare_.data(), spare_.size()), positions, values);
}

// spare holds at least keys.size() + 1 keys: a gather writes one key past
// the bucket it fills.
void OrderStatisticSelection::select_by_radix(std::span<std::uint64_t> keys,
                                              std::span<std::uint64_t> spare,
                                              std::span<const std::size_t> positions,
                                              std::span<std::uint64_t> values) {
  const std::size_t n = keys.size();
  if (n < kPartitionBelow) return select_by_partition(keys, positions, values);
  std::uint64_t lo = keys[0];
  std::uint64_t hi = keys[0];
  for (const std::uint64_t key : keys) {
    lo = std::min(lo, key);
    hi = std::max(hi, key);
  }
  if (lo == hi) return std::fill(values.begin(), values.end(), lo);

  // The digit: the leading bits of what the keys do not share. lo and hi
  // differ in the digit's top bit, so no bucket holds every key; the keys
  // of a bucket share every bit above the digit's lowest, so each round
  // narrows the differing bits by the digit.
  const int differing = std::bit_width(lo ^ hi);
  const int bits = digit_bits(n);
  const int shift = std::max(differing - bits, 0);
  const std::size_t buckets = std::size_t{1} << bits;
  const std::uint64_t mask = buckets - 1;
  const auto digit = [shift, mask](std::uint64_t key) {
    return static_cast<std::size_t>((key >> shift) & mask);
  };
  std::size_t* const count = counts_.data();
  if (bits <= kInterleavedDigitBits) {
    std::fill_n(count, kTables * buckets, std::size_t{0});
    std::size_t i = 0;
    for (; i + kTables <= n; i += kTables) {
      for (std::size_t t = 0; t < kTables; ++t) ++count[t * buckets + digit(keys[i + t])];
    }
    for (; i < n; ++i) ++count[digit(keys[i])];
    for (std::size_t b = 0; b < buckets; ++b) {
      for (std::size_t t = 1; t < kTables; ++t) count[b] += count[t * buckets + b];
    }
  } else {
    std::fill_n(count, buckets, std::size_t{0});
    for (const std::uint64_t key : keys) ++count[digit(key)];
  }

  // The bucket of each position and the keys before that bucket.
  std::array<std::size_t, kMaximumPositions> bucket{};
  std::array<std::size_t, kMaximumPositions> before{};
  std::size_t b = 0;
  std::size_t below = 0;
  for (std::size_t q = 0; q < positions.size(); ++q) {
    while (below + count[b] <= positions[q]) below += count[b++];
    bucket[q] = b;
    before[q] = below;
  }

  // Each bucket that holds a position, once, gathered into its own stretch
  // of spare: every key is written at the stretch's cursor, which moves on
  // only for a key of the bucket (the one key written past a full stretch
  // lands where the next stretch begins, before that is filled). Then the
  // positions in the bucket count from its first key; keys is free by then
  // and serves as the spare of the bucket's own round (a bucket holds fewer
  // keys than the column).
  std::size_t offset = 0;
  std::size_t q = 0;
  std::array<std::size_t, kMaximumPositions> stretch{};
  std::array<std::size_t, kMaximumPositions> start{};
  std::array<std::size_t, kMaximumPositions> size{};  // kept: the next round reuses the counts
  std::size_t distinct = 0;
  while (q < positions.size()) {
    const std::size_t wanted = bucket[q];
    std::uint64_t* const out = spare.data() + offset;
    std::size_t cursor = 0;
    for (const std::uint64_t key : keys) {
      out[cursor] = key;
      cursor += digit(key) == wanted ? 1 : 0;
    }
    start[distinct] = q;
    size[distinct] = count[wanted];
    stretch[distinct++] = offset;
    offset += count[wanted];
    while (q < positions.size() && bucket[q] == wanted) ++q;
  }
  for (std::size_t t = 0; t < distinct; ++t) {
    const std::size_t from = start[t];
    const std::size_t to = t + 1 < distinct ? start[t + 1] : positions.size();
    std::array<std::size_t, kMaximumPositions> inner{};
    for (std::size_t p = from; p < to; ++p) inner[p - from] = positions[p] - before[p];
    select_by_radix(spare.subspan(stretch[t], size[t]), keys.first(size[t] + 1),
                    std::span<const std::size_t>(inner.data(), to - from),
                    values.subspan(from, to - from));
  }
}

}  // namespace quandorix::fit
