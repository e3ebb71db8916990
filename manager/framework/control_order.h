// Z-order of windowless controls. A parent keeps its children in one list, bottom first;
// windowless children are painted in that order after the parent's own Paint, each clipped
// to its bounds and the update area, and a mouse message goes to the topmost visible and
// enabled windowless child under the pointer. Windowed children are left to the system.
#pragma once

#include <vector>

#include "framework/types.h"

struct TChildSlot {
  TRect Bounds;  // in the parent's client coordinates
  bool Visible = true;
  bool Enabled = true;
  bool Windowed = false;
};

// Index of the topmost visible, enabled, windowless child containing the point; -1 if none.
// With allow_disabled a disabled child counts too.
int WindowlessChildAt(const std::vector<TChildSlot>& children, TPoint point, bool allow_disabled = false);

struct TPaintStep {
  int Index;   // into the children
  TRect Clip;  // what of the child may be painted, in parent coordinates
};

// The windowless children to paint for an update of `update` within a client area of
// `client`, bottom first.
std::vector<TPaintStep> WindowlessPaintOrder(const std::vector<TChildSlot>& children, const TRect& client,
                                             const TRect& update);
