/*
 * Computes a layered-window plan from a current extended style: both managed bits are cleared,
 * then set again as the settings ask, and attribute flags are filled only when a colour key or
 * alpha is on.
 */
#include "gui/util/layered_style.h"

namespace gs {

LayeredStylePlan PlanLayeredStyle(uint32_t current_ex_style, const LayeredSettings& settings) {
  LayeredStylePlan plan;
  const bool layered = settings.color_key_enabled || settings.alpha_enabled;
  uint32_t wanted = current_ex_style & ~(kExLayered | kExTransparent);
  if (layered) wanted |= kExLayered;
  if (settings.click_through) wanted |= kExTransparent;
  plan.ex_style = wanted;
  plan.write_style = wanted != current_ex_style;
  if (!layered) {
    // Not layered: redraw exactly when the style word changed, e.g. a window losing its layered
    // bit.
    plan.redraw = plan.write_style;
    return plan;
  }
  plan.set_attributes = true;
  if (settings.color_key_enabled) plan.flags |= kLwaColorKey;
  if (settings.alpha_enabled) plan.flags |= kLwaAlpha;
  return plan;
}

}  // namespace gs
