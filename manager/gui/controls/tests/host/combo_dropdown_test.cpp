// Tables of the drop-down's growth and of the selection that survives a dismissed list.
#include <gtest/gtest.h>

#include "gui/controls/combo_dropdown.h"

namespace gs::combo {
namespace {

TEST(DropDown, HeightOverTime) {
  struct Case {
    int full;
    uint32_t t;
    int height;
  } const cases[] = {
      {100, 0, 0},     {100, 10, 0},     // 100 × 100 / 15625 = 0.64
      {100, 13, 1},    {100, 50, 16},    // 250000 / 15625
      {100, 100, 64},  {100, 124, 98},   {100, 125, 100}, {100, 400, 100},
      {60, 62, 14},    // a small panel still grows (the early quotient would give 0 forever)
      {7000, 60, 1612},
      {0, 60, 0},      {-5, 60, 0},
      {100, 0xFFFFFFFFu, 100},  // a tick count that wrapped around
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "H " << c.full << " t " << c.t);
    EXPECT_EQ(DropDownHeight(c.full, c.t), c.height);
  }
  // Growing never shrinks and never passes the full height.
  int last = 0;
  for (uint32_t t = 0; t <= 130; ++t) {
    const int h = DropDownHeight(100, t);
    EXPECT_GE(h, last);
    EXPECT_LE(h, 100);
    last = h;
  }
}

TEST(DropDown, SelectionKeeper) {
  SelectionKeeper keeper;
  keeper.Opened(2);
  EXPECT_TRUE(keeper.IsOpen());
  EXPECT_EQ(keeper.Dismissed(), 2);  // hovered to 5, clicked outside: 2 comes back
  EXPECT_FALSE(keeper.IsOpen());
  keeper.Opened(2);
  EXPECT_EQ(keeper.Chosen(5), 5);
  keeper.Opened(-1);
  EXPECT_EQ(keeper.Dismissed(), -1);
}

}  // namespace
}  // namespace gs::combo
