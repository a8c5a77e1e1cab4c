// The sums over rows of products of column pairs, sum_r d_rj * d_ri, for
// every pair j <= i of k columns: the kernel of a sample covariance. Each
// sum adds its products in ascending row order, exactly as a plain loop
// over r would; different sums run side by side in vector lanes and
// register tiles.
#pragma once

#include <cstddef>
#include <span>

#include "fit/mod/working_buffer.hpp"

namespace quandorix::fit {

// s rows of k columns, packed for the kernel: panel p holds columns
// 4p .. 4p + 3, row after row (4 doubles a row). The columns that pad the
// last panel hold 0; the others are left for the caller to fill.
class ColumnPanels {
 public:
  static constexpr std::size_t kWidth = 4;

  ColumnPanels(std::size_t rows, std::size_t columns)
      : rows_(rows), columns_(columns), panel_count_((columns + kWidth - 1) / kWidth),
        data_(panel_count_ * kWidth * rows) {
    for (std::size_t j = columns; j < panel_count_ * kWidth; ++j) {
      for (std::size_t r = 0; r < rows; ++r) at(r, j) = 0.0;
    }
  }

  [[nodiscard]] std::size_t rows() const noexcept { return rows_; }
  [[nodiscard]] std::size_t columns() const noexcept { return columns_; }
  [[nodiscard]] std::size_t panel_count() const noexcept { return panel_count_; }
  [[nodiscard]] double* panel(std::size_t p) noexcept { return data_.data() + p * kWidth * rows_; }
  [[nodiscard]] const double* panel(std::size_t p) const noexcept {
    return data_.data() + p * kWidth * rows_;
  }
  [[nodiscard]] double& at(std::size_t r, std::size_t j) noexcept {
    return panel(j / kWidth)[r * kWidth + j % kWidth];
  }
  [[nodiscard]] double at(std::size_t r, std::size_t j) const noexcept {
    return panel(j / kWidth)[r * kWidth + j % kWidth];
  }

 private:
  std::size_t rows_;
  std::size_t columns_;
  std::size_t panel_count_;
  WorkingBuffer<double> data_;
};

// sums[i*k + j] = sums[j*k + i] = sum over r ascending of at(r, j) * at(r, i),
// for every j <= i < k; sums holds k*k doubles.
void cross_product_sums(const ColumnPanels& columns, std::span<double> sums);

}  // namespace quandorix::fit
