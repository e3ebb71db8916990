/*
 * Pure index and rectangle logic over a snapshot of a parent's children, with no window calls,
 * used by TWinControl for hit testing and painting.
 */
#include "framework/control_order.h"

int WindowlessChildAt(const std::vector<TChildSlot>& children, TPoint point, bool allow_disabled) {
  // The scan runs from the last slot because later slots lie above earlier ones.
  for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
    const TChildSlot& child = children[i];
    if (child.Windowed || !child.Visible) continue;
    if (!child.Enabled && !allow_disabled) continue;
    if (child.Bounds.Contains(point)) return i;
  }
  return -1;
}

std::vector<TPaintStep> WindowlessPaintOrder(const std::vector<TChildSlot>& children, const TRect& client,
                                             const TRect& update) {
  std::vector<TPaintStep> steps;
  const TRect area = client.Intersect(update);
  for (int i = 0; i < static_cast<int>(children.size()); ++i) {
    const TChildSlot& child = children[i];
    if (child.Windowed || !child.Visible) continue;
    // A child is painted only where it overlaps both the client area and the update area.
    const TRect clip = child.Bounds.Intersect(area);
    if (!clip.IsEmpty()) steps.push_back({i, clip});
  }
  return steps;
}
