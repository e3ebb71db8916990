// The rules of applying the layered-window wrapper and of Restore, as a table.
#include <gtest/gtest.h>

#include "gui/util/layered_style.h"

namespace gs {
namespace {

constexpr uint32_t kOther = 0x00000100 | 0x00040000;  // unrelated bits (WS_EX_WINDOWEDGE, WS_EX_APPWINDOW)

// One row of the table. The window's current extended style and the settings are the input; the
// settings are colour key, alpha and click-through, in that order, as the row names show. The
// remaining fields are the plan that PlanLayeredStyle must return.
struct Case {
  const char* what;
  uint32_t current;
  LayeredSettings settings;
  uint32_t ex_style;
  bool write_style;
  bool set_attributes;
  uint32_t flags;
  bool redraw;
};

// Worked row: "nothing enabled but click-through" starts from kExLayered with only click-through
// set. The plan drops the layered bit, keeps kExTransparent, writes the style, sets no attributes
// and asks for a redraw, because the window stops being layered.
TEST(LayeredStyle, PlansFollowTheSettings) {
  const Case cases[] = {
      {"colour key on a plain window", kOther, {true, false, false}, kOther | kExLayered, true, true, kLwaColorKey,
       false},
      {"colour key on a layered window: style untouched", kOther | kExLayered, {true, false, false},
       kOther | kExLayered, false, true, kLwaColorKey, false},
      {"alpha only", 0, {false, true, false}, kExLayered, true, true, kLwaAlpha, false},
      {"colour key and alpha", 0, {true, true, false}, kExLayered, true, true, kLwaColorKey | kLwaAlpha, false},
      {"click-through added", kExLayered, {true, false, true}, kExLayered | kExTransparent, true, true, kLwaColorKey,
       false},
      {"click-through taken off", kExLayered | kExTransparent, {true, false, false}, kExLayered, true, true,
       kLwaColorKey, false},
      {"nothing enabled on a layered window: unlayered and redrawn", kOther | kExLayered | kExTransparent,
       {false, false, false}, kOther, true, false, 0, true},
      {"nothing enabled on a plain window: nothing to do", kOther, {false, false, false}, kOther, false, false, 0,
       false},
      {"nothing enabled but click-through: transparent, not layered", kExLayered, {false, false, true},
       kExTransparent, true, false, 0, true},
  };
  // Each field is checked on its own, with the row's description streamed in, so a failure names
  // its case.
  for (const Case& c : cases) {
    const LayeredStylePlan plan = PlanLayeredStyle(c.current, c.settings);
    EXPECT_EQ(plan.ex_style, c.ex_style) << c.what;
    EXPECT_EQ(plan.write_style, c.write_style) << c.what;
    EXPECT_EQ(plan.set_attributes, c.set_attributes) << c.what;
    EXPECT_EQ(plan.flags, c.flags) << c.what;
    EXPECT_EQ(plan.redraw, c.redraw) << c.what;
  }
}

// Restore clears only the two bits and keeps every other one, so kOther survives. A window that
// has neither bit changes nothing, which means no write and no redraw.
TEST(LayeredStyle, RestoreTakesOffLayeredAndClickThroughOnly) {
  const struct {
    uint32_t current;
    uint32_t ex_style;
    bool changed;
  } cases[] = {
      {kOther | kExLayered | kExTransparent, kOther, true},
      {kExLayered, 0, true},
      {kOther, kOther, false},
  };
  for (const auto& c : cases) {
    const LayeredStylePlan plan = PlanRestore(c.current);
    EXPECT_EQ(plan.ex_style, c.ex_style) << std::hex << c.current;
    EXPECT_EQ(plan.write_style, c.changed) << std::hex << c.current;
    EXPECT_EQ(plan.redraw, c.changed) << std::hex << c.current;
    // Restore never sets layered attributes, whatever the starting style.
    EXPECT_FALSE(plan.set_attributes);
  }
}

}  // namespace
}  // namespace gs
