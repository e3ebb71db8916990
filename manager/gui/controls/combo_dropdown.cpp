/*
 * Computes the drop-down panel's height during its opening animation, clamped between zero and the
 * full height.
 */
#include "gui/controls/combo_dropdown.h"

namespace gs::combo {

int DropDownHeight(int full_height, uint32_t elapsed_ms) {
  if (full_height <= 0) return 0;
  if (elapsed_ms >= kDropDownMillis) return full_height;
  const int64_t t = elapsed_ms;
  return static_cast<int>(static_cast<int64_t>(full_height) * t * t / 15625);
}

}  // namespace gs::combo
