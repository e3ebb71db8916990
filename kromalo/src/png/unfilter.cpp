/*
 * Undoes the PNG row filters in place, one row after another from the top. Each row's predictor
 * reads bytes to its left that this pass has already restored, and the row above, which was
 * restored on the previous pass. This is why rows must be processed top-down and bytes left to
 * right. The pointer above points back into the same buffer, at the previous row's restored bytes.
 * Rows sit at a stride of row_bytes + 1, each after its filter-type byte.
 */
#include "png/unfilter.h"

namespace kromalo::png {
namespace {

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Predicts from whichever of left, above and above_left lies nearest to left + above − above_left,
// with ties going to left, then above. For example, left 10, above 20, above_left 15 give an
// estimate of 15 and distances 5, 5, 0, so above_left wins.
uint8_t PaethPredictor(int left, int above, int above_left) {
  const int estimate = left + above - above_left;
  const int to_left = estimate > left ? estimate - left : left - estimate;
  const int to_above = estimate > above ? estimate - above : above - estimate;
  const int to_above_left = estimate > above_left ? estimate - above_left : above_left - estimate;
  if (to_left <= to_above && to_left <= to_above_left) return static_cast<uint8_t>(left);
  if (to_above <= to_above_left) return static_cast<uint8_t>(above);
  return static_cast<uint8_t>(above_left);
}

}  // namespace

bool Unfilter(uint8_t* rows, size_t row_bytes, uint32_t height, size_t pixel_bytes) {
  const uint8_t* above = nullptr;  // the unfiltered row above, none for the first
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(y) * (row_bytes + 1);
    const uint8_t filter = row[0];
    uint8_t* bytes = row + 1;
    // Bytes left of the row's start and above the first row count as zero.
    switch (filter) {
      case kNone:
        break;
      case kSub:
        // The first pixel_bytes bytes have a zero left neighbour and stay as they are. Going
        // forward means bytes[i − pixel_bytes] is already restored, and the uint8_t cast wraps the
        // sum mod 256.
        for (size_t i = pixel_bytes; i < row_bytes; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + bytes[i - pixel_bytes]);
        break;
      case kUp:
        // On the first row the row above counts as zero, so Up leaves the bytes unchanged.
        if (above == nullptr) break;
        for (size_t i = 0; i < row_bytes; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + above[i]);
        break;
      case kAverage:
        for (size_t i = 0; i < row_bytes; ++i) {
          const int left = i >= pixel_bytes ? bytes[i - pixel_bytes] : 0;
          const int up = above != nullptr ? above[i] : 0;
          // The sum is taken in int so that 255 + 255 halves to 255 instead of wrapping first.
          bytes[i] = static_cast<uint8_t>(bytes[i] + ((left + up) >> 1));
        }
        break;
      case kPaeth:
        for (size_t i = 0; i < row_bytes; ++i) {
          const int left = i >= pixel_bytes ? bytes[i - pixel_bytes] : 0;
          const int up = above != nullptr ? above[i] : 0;
          const int up_left = above != nullptr && i >= pixel_bytes ? above[i - pixel_bytes] : 0;
          bytes[i] = static_cast<uint8_t>(bytes[i] + PaethPredictor(left, up, up_left));
        }
        break;
      default:
        return false;
    }
    // The restored row becomes the reference for the next row's Up, Average and Paeth filters.
    above = bytes;
  }
  return true;
}

}  // namespace kromalo::png
