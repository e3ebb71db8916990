#include "ui/row_list_scroll.h"

namespace mv::ui {

ScrollRange ComputeScrollRange(int content_height, int panel_height) {
  ScrollRange range;
  if (content_height <= panel_height) return range;
  range.needed = true;
  const int overflow = content_height - panel_height;
  range.maximum = static_cast<int32_t>(static_cast<int64_t>(overflow) * 100 / content_height);
  // Below 1 % of overflow there is no step to take; the rows then stay where they are.
  range.pixels_per_step = range.maximum > 0 ? static_cast<double>(overflow) / range.maximum : 0;
  return range;
}

ScrollShift ComputeScrollShift(int32_t position, double pixels_per_step, double offset) {
  const double x = static_cast<double>(static_cast<int64_t>(position * pixels_per_step));
  return ScrollShift{static_cast<int>(offset - x), x};
}

}  // namespace mv::ui
