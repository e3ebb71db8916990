/*
 * Tests TClickRule, which decides whether a release is a click: it needs an earlier left press, a
 * left release inside the client rectangle and no Cancel in between, and each left release ends
 * the press, so one press yields at most one click.
 */
#include "framework/click_rule.h"

#include <gtest/gtest.h>

namespace {

// Right and bottom edges are exclusive: {100, 15} and {50, 30} fall outside, while {0, 0} is
// inside.
const TRect kClient(0, 0, 100, 30);

struct ClickCase {
  const char* what;
  bool press_left;
  TMouseButton release_button;
  TPoint release_at;
  bool cancel_between;
  bool clicks;
};

TEST(ClickRule, Table) {
  const ClickCase cases[] = {
      {"press inside, release inside", true, mbLeft, {50, 15}, false, true},
      {"release on the top-left pixel", true, mbLeft, {0, 0}, false, true},
      {"release outside to the right", true, mbLeft, {100, 15}, false, false},
      {"release above", true, mbLeft, {50, -1}, false, false},
      {"release below", true, mbLeft, {50, 30}, false, false},
      {"no press before", false, mbLeft, {50, 15}, false, false},
      {"right button released", true, mbRight, {50, 15}, false, false},
      {"capture lost in between", true, mbLeft, {50, 15}, true, false},
  };
  for (const ClickCase& c : cases) {
    TClickRule rule;
    if (c.press_left) rule.ButtonDown(mbLeft);
    // Cancel stands for capture being lost between press and release.
    if (c.cancel_between) rule.Cancel();
    EXPECT_EQ(rule.ButtonUp(c.release_button, c.release_at, kClient), c.clicks) << c.what;
  }
}

TEST(ClickRule, OnePressGivesAtMostOneClick) {
  TClickRule rule;
  rule.ButtonDown(mbLeft);
  EXPECT_TRUE(rule.ButtonUp(mbLeft, {5, 5}, kClient));
  EXPECT_FALSE(rule.ButtonUp(mbLeft, {5, 5}, kClient));
}

TEST(ClickRule, ReleaseOutsideEndsThePress) {
  TClickRule rule;
  rule.ButtonDown(mbLeft);
  EXPECT_FALSE(rule.ButtonUp(mbLeft, {500, 5}, kClient));
  EXPECT_FALSE(rule.Pressed());
  EXPECT_FALSE(rule.ButtonUp(mbLeft, {5, 5}, kClient));
}

TEST(ClickRule, OtherButtonsNeitherPressNorEndALeftPress) {
  TClickRule rule;
  rule.ButtonDown(mbRight);
  EXPECT_FALSE(rule.Pressed());
  rule.ButtonDown(mbLeft);
  // A middle release neither clicks nor ends the left press, so the following left release still
  // clicks.
  EXPECT_FALSE(rule.ButtonUp(mbMiddle, {5, 5}, kClient));
  EXPECT_TRUE(rule.Pressed());
  EXPECT_TRUE(rule.ButtonUp(mbLeft, {5, 5}, kClient));
}

}  // namespace
