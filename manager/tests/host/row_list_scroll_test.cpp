// The rows' list: its height, the scroll range for it and the shift of the rows.
#include <gtest/gtest.h>

#include "ui/row_list_scroll.h"

namespace mv::ui {
namespace {

TEST(ScrollRange, RowsAgainstThePanel) {
  struct Case {
    int rows;
    bool needed;
    int32_t maximum;
  } const cases[] = {
      {0, false, 0}, {4, false, 0},  // 164 fits in 197
      {5, true, 2},                  // 202: (202 - 197) * 100 / 202
      {6, true, 17},                 // 240: (240 - 197) * 100 / 240
      {20, true, 74},                // 772: 575 * 100 / 772
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The expected heights grow by 38 per row from 12 for no rows (164 for four rows, 240 for
    // six), measured against a 197-pixel panel.
    const int height = ContentHeight(c.rows);
    const ScrollRange range = ComputeScrollRange(height);
    EXPECT_EQ(range.needed, c.needed);
    EXPECT_EQ(range.maximum, c.maximum);
    if (c.needed) {
      // Each step is the overflow divided by the number of steps: 43 / 17 pixels for six rows.
      EXPECT_DOUBLE_EQ(range.pixels_per_step, static_cast<double>(height - kListPanelHeight) / c.maximum);
      // The last step shows the last row's bottom exactly at the panel's bottom.
      EXPECT_NEAR(range.maximum * range.pixels_per_step, height - kListPanelHeight, 1e-9);
    }
  }
  EXPECT_EQ(ContentHeight(6), 240);
  EXPECT_EQ(ContentHeight(5), 202);
  EXPECT_EQ(ContentHeight(4), 164);
}

TEST(ScrollRange, EqualHeightNeedsNoScrollAndATinyOverflowNoStep) {
  EXPECT_FALSE(ComputeScrollRange(197).needed);
  const ScrollRange tiny = ComputeScrollRange(198);  // 100 / 198 = 0 steps
  EXPECT_TRUE(tiny.needed);
  EXPECT_EQ(tiny.maximum, 0);
  // With no steps, the pixels per step is 0 rather than the result of a division by zero.
  EXPECT_EQ(tiny.pixels_per_step, 0);
}

TEST(ScrollShift, MovesByTheDifferenceTruncated) {
  const double step = 43.0 / 17;  // six rows
  struct Case {
    int32_t position;
    double offset;
    int shift;
    double new_offset;
  } const cases[] = {
      {0, 0, 0, 0},
      {1, 0, -2, 2},      // 2.53 -> 2
      {2, 2, -3, 5},      // 5.06 -> 5
      {17, 5, -38, 43},   // the end
      {0, 43, 43, 0},     // back to the top
      {3, 43, 36, 7},     // 7.59 -> 7
      {5, 0, -12, 12},    // 12.65 -> 12
      {2, 12, 7, 5},      // back up by 7
      {0, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // The new offset is position × step, truncated, and the shift is the old offset minus the new
    // one, so the rows move up (a negative shift) when scrolling down.
    const ScrollShift s = ComputeScrollShift(c.position, step, c.offset);
    EXPECT_EQ(s.shift, c.shift);
    EXPECT_EQ(s.offset, c.new_offset);
  }
}

TEST(ScrollShift, AWalkDownAndBackLeavesTheRowsWhereTheyStarted) {
  // Nine rows are 354 pixels high, so 157 pixels overflow and there are 157 × 100 / 354 = 44
  // steps.
  const ScrollRange range = ComputeScrollRange(ContentHeight(9));
  double offset = 0;
  int moved = 0;
  for (int32_t p = 0; p <= range.maximum; ++p) {
    const ScrollShift s = ComputeScrollShift(p, range.pixels_per_step, offset);
    moved += s.shift;
    offset = s.offset;
  }
  // Each shift is the old offset minus the new one, so the shifts add up to minus the final offset
  // and the rows sit exactly where that offset puts them.
  EXPECT_EQ(-moved, static_cast<int>(offset));
  for (int32_t p = range.maximum; p >= 0; --p) {
    const ScrollShift s = ComputeScrollShift(p, range.pixels_per_step, offset);
    moved += s.shift;
    offset = s.offset;
  }
  // Returning to position 0 brings the offset back to 0, so the total shift also returns to 0 and
  // no pixel drifts.
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(offset, 0);
}

}  // namespace
}  // namespace mv::ui
