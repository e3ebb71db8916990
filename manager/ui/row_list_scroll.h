// Where the rows of a page's list go and how far the list scrolls: both pages show their rows
// on a panel 197 pixels high, 38 pixels apart, and scroll them by whole pixels. Pure, so the
// host tests it; row_list.cpp acts on it.
#pragma once

#include <stdint.h>

#include "ui/row_layout.h"

namespace mv::ui {

constexpr int kListPanelLeft = 25;
constexpr int kListPanelTop = 321;
constexpr int kListPanelWidth = 610;
constexpr int kListPanelHeight = 197;
constexpr int kListScrollBarLeft = 616;

// The height of a list of `rows` rows: where a row after the last would start.
constexpr int ContentHeight(int rows) { return RowTop(rows); }

struct ScrollRange {
  bool needed = false;
  int32_t maximum = 0;
  double pixels_per_step = 0;
};

// The scroll bar's range for content `content_height` pixels high in a panel `panel_height`
// high: only when the content is taller, maximum = (h - H) * 100 / h and each step moves
// (h - H) / maximum pixels; a range of no steps moves nothing instead of dividing by zero.
ScrollRange ComputeScrollRange(int content_height, int panel_height = kListPanelHeight);

struct ScrollShift {
  int shift = 0;      // how far the panel's content moves down (negative: up)
  double offset = 0;  // the new upward shift of the rows
};

// Moving the scroll bar to `position`: the content moves from `offset` to the new upward
// shift position * pixels per step, both truncated toward zero.
ScrollShift ComputeScrollShift(int32_t position, double pixels_per_step, double offset);

}  // namespace mv::ui
