#include "framework/control_order.h"

#include <gtest/gtest.h>

namespace {

// Bottom first: a large panel-like label, two overlapping images, a windowed edit on top.
std::vector<TChildSlot> Children() {
  return {
      {TRect(0, 0, 200, 100), true, true, false},    // 0
      {TRect(10, 10, 60, 60), true, true, false},    // 1
      {TRect(40, 40, 90, 90), true, true, false},    // 2
      {TRect(50, 50, 150, 70), true, true, true},    // 3 windowed
      {TRect(120, 0, 140, 20), false, true, false},  // 4 hidden
      {TRect(160, 0, 180, 20), true, false, false},  // 5 disabled
  };
}

struct HitCase {
  TPoint at;
  int expected;
};

TEST(ControlOrder, MouseGoesToTheTopmostVisibleEnabledWindowlessChild) {
  const HitCase cases[] = {
      {{5, 5}, 0},      // only the bottom one
      {{20, 20}, 1},    // 1 over 0
      {{45, 45}, 2},    // 2 over 1 over 0
      {{59, 59}, 2},    // still inside 1, but 2 is on top
      {{60, 60}, 2},    // right/bottom edges are exclusive: only 2 and 0
      {{89, 89}, 2},
      {{90, 90}, 0},
      {{100, 60}, 0},   // windowed children never take it here
      {{130, 10}, 0},   // hidden child
      {{170, 10}, 0},   // disabled child
      {{250, 10}, -1},  // nothing
  };
  for (const HitCase& c : cases) {
    EXPECT_EQ(WindowlessChildAt(Children(), c.at), c.expected) << c.at.X << "," << c.at.Y;
  }
  EXPECT_EQ(WindowlessChildAt(Children(), {170, 10}, true), 5);
}

TEST(ControlOrder, PaintsWindowlessChildrenBottomFirstClippedToTheUpdate) {
  const auto steps = WindowlessPaintOrder(Children(), TRect(0, 0, 200, 100), TRect(30, 30, 70, 70));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].Index, 0);
  EXPECT_EQ(steps[0].Clip, TRect(30, 30, 70, 70));
  EXPECT_EQ(steps[1].Index, 1);
  EXPECT_EQ(steps[1].Clip, TRect(30, 30, 60, 60));
  EXPECT_EQ(steps[2].Index, 2);
  EXPECT_EQ(steps[2].Clip, TRect(40, 40, 70, 70));
}

TEST(ControlOrder, ChildrenOutsideTheClientAreaOrTheUpdateAreSkipped) {
  std::vector<TChildSlot> children = {
      {TRect(-20, -20, 10, 10), true, true, false},
      {TRect(190, 90, 260, 160), true, true, false},
      {TRect(300, 300, 310, 310), true, true, false},
  };
  const auto steps = WindowlessPaintOrder(children, TRect(0, 0, 200, 100), TRect(0, 0, 200, 100));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].Clip, TRect(0, 0, 10, 10));
  EXPECT_EQ(steps[1].Clip, TRect(190, 90, 200, 100));
  EXPECT_TRUE(WindowlessPaintOrder(children, TRect(0, 0, 200, 100), TRect(50, 50, 60, 60)).empty());
}

}  // namespace
