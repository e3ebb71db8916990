// The message box's layouts and answers, and where a list row puts its controls.
#include <gtest/gtest.h>

#include <string>

#include "ui/row_layout.h"
#include "ui/message_box_layout.h"

namespace {

using mv::ui::MessageBoxKind;

// Expected layout of one message-box variant: where the text starts and how wide it is, whether
// the icon shows, the first button's left edge and caption key, and whether a second button shows.
struct BoxCase {
  MessageBoxKind kind;
  bool warning;
  int text_left, text_width;
  bool icon;
  int first_left;
  const char* first_key;
  bool second;
};

// A warning shows the icon, moves the text right from 24 to 71 and narrows it from 404 to 347. A
// confirm box puts Yes at 167 with a second button, while an info box has only OK, at 308.
TEST(MessageBoxLayout, EachKindAndTitle) {
  const BoxCase cases[] = {
      {MessageBoxKind::kConfirm, false, 24, 404, false, 167, "Yes", true},
      {MessageBoxKind::kConfirm, true, 71, 347, true, 167, "Yes", true},
      {MessageBoxKind::kInfo, false, 24, 404, false, 308, "OK", false},
      {MessageBoxKind::kInfo, true, 71, 347, true, 308, "OK", false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "confirm " << (c.kind == MessageBoxKind::kConfirm) << " warning " << c.warning);
    const mv::ui::MessageBoxLayout got = mv::ui::LayoutMessageBox(c.kind, c.warning);
    EXPECT_EQ(got.text_left, c.text_left);
    EXPECT_EQ(got.text_width, c.text_width);
    EXPECT_EQ(got.icon_visible, c.icon);
    EXPECT_EQ(got.first_button_left, c.first_left);
    EXPECT_EQ(std::string(got.first_caption_key), c.first_key);
    EXPECT_EQ(got.second_button_visible, c.second);
  }
}

// ConfirmAnswer turns a modal result of 1 into answer 1 and any other result, zero and negative
// ones included, into 2.
TEST(MessageBoxAnswer, OnlyTheYesButtonIsAYes) {
  struct {
    int modal_result;
    int answer;
  } const cases[] = {
      {1, 1},   // Yes
      {2, 2},   // No, or the window closed
      {0, 2},   // a loop that ended without a result
      {3, 2},   // any other result
      {-1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modal_result);
    EXPECT_EQ(mv::ui::ConfirmAnswer(c.modal_result), c.answer);
  }
  // What callers test: a busy box (0) and a no are never a yes.
  EXPECT_TRUE(mv::ui::IsYes(mv::ui::kAnswerYes));
  EXPECT_FALSE(mv::ui::IsYes(mv::ui::kAnswerNo));
  EXPECT_FALSE(mv::ui::IsYes(mv::ui::kAnswerBusy));
}

// RowTop is 12 + 38 × row: row 10 gives 12 + 380 = 392.
TEST(RowLayout, RowsAre38PixelsApart) {
  const int tops[][2] = {{0, 12}, {1, 50}, {2, 88}, {10, 392}};
  for (const auto& t : tops) EXPECT_EQ(mv::ui::RowTop(t[0]), t[1]) << "row " << t[0];
}

struct RowCase {
  const char* name;
  int left, top;
  uint32_t flags;
  int delete_left;
  bool icon, dynamic_icon, format;
};

// The labels, icon, format button and separator keep the same places relative to the row's left
// and top whatever the flags are. Flag 0x1 or the dynamic flag moves Delete from 501 to 547 and
// shows the icon, and only the dynamic flag adds the dynamic icon and the Format button.
TEST(RowLayout, ControlsByFlags) {
  const RowCase cases[] = {
      {"junction row", 3, 12, 0, 3 + 501, false, false, false},
      {"memory disk", 3, 50, 0x1, 3 + 547, true, false, false},
      {"dynamic disk", 3, 88, RAMDISK_OPTION_DYNAMIC, 3 + 547, true, true, true},
      {"dynamic disk with other flags", 20, 100, RAMDISK_OPTION_DYNAMIC | 0x4, 20 + 547, true, true, true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const mv::ui::RowLayout got = mv::ui::LayoutRow(c.left, c.top, c.flags);
    EXPECT_EQ(got.first_label.left, c.left);
    EXPECT_EQ(got.first_label.top, c.top);
    EXPECT_EQ(got.first_label_width, 100);
    EXPECT_EQ(got.second_label.left, c.left + 110);
    EXPECT_EQ(got.second_label.top, c.top);
    EXPECT_EQ(got.second_label_width, 292);
    EXPECT_EQ(got.delete_button.left, c.delete_left);
    EXPECT_EQ(got.delete_button.top, c.top - 8);
    EXPECT_EQ(got.has_icon, c.icon);
    EXPECT_EQ(got.dynamic_icon, c.dynamic_icon);
    EXPECT_EQ(got.icon.left, c.left + 10);
    EXPECT_EQ(got.icon.top, c.top - 7);
    EXPECT_EQ(got.has_format_button, c.format);
    EXPECT_EQ(got.format_button.left, c.left + 454);
    EXPECT_EQ(got.format_button.top, c.top - 8);
    EXPECT_EQ(got.separator.left, c.left - 3);
    EXPECT_EQ(got.separator.top, c.top + 25);
  }
}

// Both rows start at left 3, so the difference 547 − 501 = 46 shows that only the flags move the
// button.
TEST(RowLayout, JunctionDeleteButtonSits46PixelsLeftOfADisksOne) {
  EXPECT_EQ(mv::ui::LayoutRow(3, 12, RAMDISK_OPTION_DYNAMIC).delete_button.left -
                mv::ui::LayoutRow(3, 12, 0).delete_button.left,
            46);
}

}  // namespace
