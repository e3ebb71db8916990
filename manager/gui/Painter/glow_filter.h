// The glow kernel of the text painters: a neighbour-weighted maximum over the coverage of
// the glyphs, with weights that fall off as a Gaussian outside an inner disc.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace gs {

// A coverage or glow matrix: one 32-bit integer per pixel of the rectangle it describes.
class Matrix {
 public:
  Matrix() = default;
  Matrix(int rows, int columns) : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows) * columns) {}

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int32_t& At(int row, int column) { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  int32_t At(int row, int column) const { return cells_[static_cast<size_t>(row) * columns_ + column]; }

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<int32_t> cells_;
};

class Filter {
 public:
  virtual ~Filter() = default;
  // The filtered value at (row, column) of matrix, looking only at the cells of the block
  // of rows × columns whose top-left cell is (row_offset, column_offset).
  virtual int32_t Apply(const Matrix& matrix, int row_offset, int column_offset, int rows, int columns, int row,
                        int column) const = 0;
};

class NeighborWeightedFilter : public Filter {
 public:
  // kernel holds (2 × half_height + 1) rows of (2 × half_width + 1) weights.
  NeighborWeightedFilter(int half_height, int half_width, std::vector<int32_t> kernel, int32_t divisor);

  // The largest coverage × weight over the kernel's cells that lie inside the block,
  // divided by the divisor.
  int32_t Apply(const Matrix& matrix, int row_offset, int column_offset, int rows, int columns, int row,
                int column) const override;

  int HalfHeight() const { return half_height_; }
  int HalfWidth() const { return half_width_; }
  int32_t Divisor() const { return divisor_; }
  int32_t Weight(int i, int j) const { return kernel_[static_cast<size_t>(i) * (2 * half_width_ + 1) + j]; }

 private:
  int half_height_;
  int half_width_;
  std::vector<int32_t> kernel_;
  int32_t divisor_;
};

class FilterFactory {
 public:
  virtual ~FilterFactory() = default;
  virtual Filter* GetFilter(int rows, int columns) = 0;
  virtual void ReleaseFilter(Filter* filter) = 0;
};

// Builds the kernel of a radius and keeps the last one while its parameters hold.
class OuterGlowFilterFactory : public FilterFactory {
 public:
  // A square kernel of radius rows (= columns); null when they differ, which the painters
  // never ask for.
  Filter* GetFilter(int rows, int columns) override;
  // Deletes a filter that is not the kept one.
  void ReleaseFilter(Filter* filter) override;

  float InnerFraction() const { return inner_fraction_; }
  float Intensity() const { return intensity_; }
  // A new value drops the kept kernel at once.
  void SetInnerFraction(float fraction);
  void SetIntensity(float intensity);

  // The kernel of a radius for the current parameters, built afresh.
  std::unique_ptr<NeighborWeightedFilter> BuildKernel(int radius) const;

 private:
  float inner_fraction_ = 0.0f;
  float intensity_ = 1.0f;
  std::unique_ptr<NeighborWeightedFilter> cached_;
  int cached_radius_ = -1;
};

// The filter applied at every cell of the whole matrix.
Matrix ApplyFilter(const Matrix& matrix, const Filter& filter);

}  // namespace gs
