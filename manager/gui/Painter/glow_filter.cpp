/*
 * Computes an outer glow by dilation. Each output cell is the largest coverage × kernel weight
 * within the kernel's reach, divided by the divisor. OuterGlowFilterFactory builds square kernels
 * whose weights are 256 × intensity inside a disc of radius × inner fraction and fall off as a
 * Gaussian beyond it. It keeps only the last kernel, until the radius, inner fraction or intensity
 * changes. ApplyFilter runs a filter over every cell into a new matrix of the same size.
 */
#include "gui/Painter/glow_filter.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace gs {

NeighborWeightedFilter::NeighborWeightedFilter(int half_height, int half_width, std::vector<int32_t> kernel,
                                               int32_t divisor)
    : half_height_(half_height), half_width_(half_width), kernel_(std::move(kernel)), divisor_(divisor) {}

int32_t NeighborWeightedFilter::Apply(const Matrix& matrix, int row_offset, int column_offset, int rows, int columns,
                                      int row, int column) const {
  // The window is clipped to the block, so near an edge only overlapping kernel cells count; for
  // example, row 0 with half height 2 scans rows 0 to 2.
  const int first_row = std::max(row - half_height_, row_offset);
  const int last_row = std::min(row + half_height_, row_offset + rows - 1);
  const int first_column = std::max(column - half_width_, column_offset);
  const int last_column = std::min(column + half_width_, column_offset + columns - 1);
  // Starting at zero means negative products never win.
  int64_t largest = 0;
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = first_column; c <= last_column; ++c) {
      const int64_t value =
          static_cast<int64_t>(matrix.At(r, c)) * Weight(r - row + half_height_, c - column + half_width_);
      largest = std::max(largest, value);
    }
  }
  // Integer division truncates: with divisor 256 and centre weight 256, a coverage of 200 yields
  // 200.
  return static_cast<int32_t>(largest / divisor_);
}

std::unique_ptr<NeighborWeightedFilter> OuterGlowFilterFactory::BuildKernel(int radius) const {
  const int size = 2 * radius + 1;
  const double intensity = intensity_;
  // This is the weight of the cells inside the inner disc, and of the single cell when radius is
  // 0; intensity 0.5 gives 128.
  const int32_t full = static_cast<int32_t>(256.0 * intensity);
  std::vector<int32_t> kernel(static_cast<size_t>(size) * size, full);
  if (radius > 0) {
    const double inner = radius * static_cast<double>(inner_fraction_);
    // For example, radius 4 with inner fraction 0.5 gives inner 2 and width 3.
    const double width = radius - inner + 1.0;
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        const double distance = sqrt(static_cast<double>((i - radius) * (i - radius) + (j - radius) * (j - radius)));
        if (distance <= inner) continue;
        // In that example a cell at distance 3 gets exp(-1/6) ≈ 0.85, so its weight is 216 at
        // intensity 1.
        const double falloff = std::min(exp(-(distance - inner) * (distance - inner) / (2.0 * width)), 1.0);
        kernel[static_cast<size_t>(i) * size + j] = static_cast<int32_t>(256.0 * falloff * intensity);
      }
    }
  }
  return std::make_unique<NeighborWeightedFilter>(radius, radius, std::move(kernel), 256);
}

Filter* OuterGlowFilterFactory::GetFilter(int rows, int columns) {
  // rows is taken as the radius, not as a block size.
  if (rows != columns || rows < 0) return nullptr;
  // Only one kernel is kept, so alternating between two radii rebuilds it every time.
  if (!cached_ || cached_radius_ != rows) {
    cached_ = BuildKernel(rows);
    cached_radius_ = rows;
  }
  return cached_.get();
}

void OuterGlowFilterFactory::ReleaseFilter(Filter* filter) {
  // The kept filter stays owned by the factory.
  if (filter != cached_.get()) delete filter;
}

void OuterGlowFilterFactory::SetInnerFraction(float fraction) {
  if (fraction == inner_fraction_) return;
  inner_fraction_ = fraction;
  // Dropping the kernel makes the next GetFilter rebuild it even at the same radius.
  cached_.reset();
}

void OuterGlowFilterFactory::SetIntensity(float intensity) {
  if (intensity == intensity_) return;
  intensity_ = intensity;
  cached_.reset();
}

Matrix ApplyFilter(const Matrix& matrix, const Filter& filter) {
  Matrix result(matrix.Rows(), matrix.Columns());
  for (int row = 0; row < matrix.Rows(); ++row) {
    for (int column = 0; column < matrix.Columns(); ++column) {
      // The block is the whole matrix, so only the matrix edges clip the kernel.
      result.At(row, column) = filter.Apply(matrix, 0, 0, matrix.Rows(), matrix.Columns(), row, column);
    }
  }
  return result;
}

}  // namespace gs
