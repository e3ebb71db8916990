// The gs controls' rules as tables: state pictures and their fallbacks, caption styles, the
// click and check-cycle rules, radio groups, caption placement, tab caption shortening.
#include <gtest/gtest.h>

#include "gui/controls/gs_rules.h"

namespace gs {
namespace {

// Disabled wins over hot and pressed, and Sunken needs both hot and pressed; a press whose pointer
// has left the control shows Raised, as a button held and dragged off does.
TEST(GsRules, VisualStateFromEnabledHotPressed) {
  struct Case { bool enabled, hot, pressed; int state; } cases[] = {
      {false, true, true, gvsDisabled}, {false, false, false, gvsDisabled}, {true, false, true, gvsRaised},
      {true, false, false, gvsRaised},  {true, true, true, gvsSunken},      {true, true, false, gvsHovered}};
  for (const Case& c : cases) EXPECT_EQ(VisualStateOf(c.enabled, c.hot, c.pressed), c.state);
}

// ButtonImageIndex walks a fallback chain from the wanted state to the first picture that is not
// empty: Sunken to Hovered to Raised, Hovered or Disabled to Raised, and Focused or Active to
// Hovered, then Raised. It answers -1 once the chain reaches an empty Raised. For example, flags
// {0,1,1,...} with Sunken skip the empty Sunken and Hovered and land on Raised.
TEST(GsRules, ButtonPictureFallbacks) {
  // Empty flags: Raised, Sunken, Hovered, Disabled, Focused, Active.
  struct Case { bool empty[6]; int state; int shown; } cases[] = {
      {{0, 0, 0, 0, 0, 0}, gvsSunken, gvsSunken},
      {{0, 1, 0, 0, 0, 0}, gvsSunken, gvsHovered},    // pressed without a Sunken picture
      {{0, 1, 1, 0, 0, 0}, gvsSunken, gvsRaised},     // ... nor a Hovered one
      {{1, 1, 1, 0, 0, 0}, gvsSunken, -1},
      {{0, 0, 1, 0, 0, 0}, gvsHovered, gvsRaised},
      {{0, 0, 0, 1, 0, 0}, gvsDisabled, gvsRaised},
      {{1, 0, 0, 1, 0, 0}, gvsDisabled, -1},
      {{0, 0, 0, 0, 1, 1}, gvsFocused, gvsHovered},
      {{0, 0, 1, 0, 1, 1}, gvsActive, gvsRaised},
      {{0, 0, 0, 0, 0, 0}, gvsActive, gvsActive},
      {{0, 0, 0, 0, 0, 0}, 6, gvsRaised},             // out of range counts as Raised
      {{0, 0, 0, 0, 0, 0}, 99, gvsRaised},
      {{1, 0, 0, 0, 0, 0}, gvsRaised, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonImageIndex(c.state, c.empty), c.shown) << "state " << c.state;
}

// A check box falls back to the Unchecked set (0) when the Checked or Gray set it wants is empty.
// A radio has no grayed look, so Grayed and unknown states such as 7 give 0.
TEST(GsRules, CheckAndRadioSubAppearances) {
  struct Case { int check; bool checked_empty, gray_empty; int check_box, radio; } cases[] = {
      {cbUnchecked, false, false, 0, 0}, {cbChecked, false, false, 1, 1}, {cbChecked, true, false, 0, 0},
      {cbGrayed, false, false, 2, 0},    {cbGrayed, false, true, 0, 0},   {7, false, false, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckBoxSubAppearance(c.check, c.checked_empty, c.gray_empty), c.check_box) << c.check;
    EXPECT_EQ(RadioSubAppearance(c.check, c.checked_empty), c.radio) << c.check;
  }
}

TEST(GsRules, CaptionStyleChoice) {
  // Indexes 0 to 5 map to themselves; anything outside, here -1 and 6, falls to 0, as
  // CheckEffectSet does for state 5.
  const int effect[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}};
  for (const auto& e : effect) EXPECT_EQ(ButtonEffectIndex(e[0]), e[1]) << e[0];
  EXPECT_EQ(CheckEffectSet(cbUnchecked), 0);
  EXPECT_EQ(CheckEffectSet(cbChecked), 1);
  EXPECT_EQ(CheckEffectSet(cbGrayed), 2);
  EXPECT_EQ(CheckEffectSet(5), 0);
  // Grayed draws in the Grayed style only when the box allows it.
  struct Case { bool allow; int state; int painter; } cases[] = {
      {true, cbGrayed, cbGrayed}, {false, cbGrayed, cbUnchecked}, {false, cbChecked, cbChecked},
      {true, cbUnchecked, cbUnchecked}};
  for (const Case& c : cases) EXPECT_EQ(CheckBoxPainterState(c.allow, c.state), c.painter);
}

// Each answer is stored back into state, so the loop walks the cycle step by step; the grayed
// cycle comes back to Grayed after one full turn.
TEST(GsRules, CheckCycle) {
  int state = cbUnchecked;
  const int with_grayed[] = {cbGrayed, cbChecked, cbUnchecked, cbGrayed};
  for (int expected : with_grayed) EXPECT_EQ(state = NextCheckState(state, true), expected);
  state = cbUnchecked;
  const int plain[] = {cbChecked, cbUnchecked, cbChecked};
  for (int expected : plain) EXPECT_EQ(state = NextCheckState(state, false), expected);
  // A grayed box set from outside still leaves grayed for checked.
  EXPECT_EQ(NextCheckState(cbGrayed, false), cbChecked);
}

// Each case fills only its first count slots of the four-step array. Its step table gives, after
// each press, leave or release, the expected repaint, click and pressed flags.
TEST(GsRules, PressAndRelease) {
  struct Step { char what; TMouseButton button; bool repaint, click, pressed; };
  // 'd' press, 'u' release, 'l' leave.
  struct Case { const char* name; bool click_on_release; Step steps[4]; int count; } cases[] = {
      {"left click", true, {{'d', mbLeft, true, false, true}, {'u', mbLeft, true, true, false}}, 2},
      {"check boxes click through the control", false,
       {{'d', mbLeft, true, false, true}, {'u', mbLeft, true, false, false}}, 2},
      {"right press during a left press", true,
       {{'d', mbLeft, true, false, true}, {'d', mbRight, true, false, false}, {'u', mbRight, false, false, false},
        {'u', mbLeft, false, false, false}}, 4},
      {"leave drops the capture", true,
       {{'d', mbLeft, true, false, true}, {'l', mbLeft, false, false, true}, {'u', mbLeft, true, false, false}}, 3},
      {"release without a press", true, {{'u', mbLeft, false, false, false}}, 1},
  };
  for (const Case& c : cases) {
    WidgetPointer pointer;
    pointer.click_on_release = c.click_on_release;
    // The pointer starts hovered, so that a release after a left press can count as a click.
    pointer.hot = true;
    for (int i = 0; i < c.count; ++i) {
      const Step& s = c.steps[i];
      if (s.what == 'd') {
        EXPECT_EQ(pointer.Press(s.button), s.repaint) << c.name << " step " << i;
      } else if (s.what == 'u') {
        const WidgetPointer::Release r = pointer.Up(s.button, true);
        EXPECT_EQ(r.repaint, s.repaint) << c.name << " step " << i;
        EXPECT_EQ(r.click, s.click) << c.name << " step " << i;
      } else {
        // Leaving clears hot but keeps the press, so the release that follows repaints without
        // clicking.
        pointer.Leave();
        EXPECT_FALSE(pointer.hot);
      }
      EXPECT_EQ(pointer.pressed, s.pressed) << c.name << " step " << i;
    }
  }
}

// CheckInGroup checks the chosen entry, unchecks the others with the same group index and answers
// how many entries changed. In the first case, entry 0 is unchecked and entry 2 checked, giving 2,
// while entry 3 in group 1 keeps its check.
TEST(GsRules, RadioGroups) {
  struct Case { int groups[4]; bool before[4]; int chosen; bool after[4]; int changed; } cases[] = {
      {{0, 0, 0, 1}, {true, false, false, true}, 2, {false, false, true, true}, 2},
      {{0, 0, 0, 1}, {false, false, true, true}, 2, {false, false, true, true}, 0},
      {{1, 0, 1, 1}, {false, true, true, false}, 3, {false, true, false, true}, 2},
      {{0, 0, 0, 0}, {false, false, false, false}, 0, {true, false, false, false}, 1},
  };
  for (const Case& c : cases) {
    RadioEntry entries[4];
    for (int i = 0; i < 4; ++i) entries[i] = {c.groups[i], c.before[i]};
    EXPECT_EQ(CheckInGroup(entries, 4, c.chosen), c.changed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].checked, c.after[i]) << "entry " << i;
  }
  // An index past the end changes nothing and answers 0.
  RadioEntry one[1] = {{0, false}};
  EXPECT_EQ(CheckInGroup(one, 1, 3), 0);
  EXPECT_FALSE(one[0].checked);
}

// Without wrap, the flags always hold 0x4 and 0x20 whatever the layout. Wrap drops both and adds
// 0x10, and only the bottom layout's 0x8 stays.
TEST(GsRules, CaptionFormatAndPlacement) {
  struct Case { TAlignment a; TTextLayout l; bool wrap; uint32_t format; } cases[] = {
      {taCenter, tlCenter, false, 0x1 | 0x4 | 0x20}, {taLeftJustify, tlTop, false, 0x20 | 0x4},
      {taRightJustify, tlBottom, true, 0x2 | 0x8 | 0x10}, {taCenter, tlTop, true, 0x1 | 0x10}};
  for (const Case& c : cases) EXPECT_EQ(CaptionFormat(c.a, c.l, c.wrap), c.format);
  // Only wrapped text is moved: centred moves by half the free height rounded down, (40-31)/2 = 4,
  // and bottom moves by all of it. Text taller than the rect gets 0.
  struct Shift { TTextLayout l; bool wrap; int rect, text, shift; } shifts[] = {
      {tlCenter, true, 40, 30, 5},  // two lines of 30 in 40 start 5 below the top
      {tlCenter, true, 40, 31, 4}, {tlBottom, true, 40, 30, 10}, {tlTop, true, 40, 30, 0},
      {tlCenter, false, 40, 30, 0}, {tlCenter, true, 40, 50, 0}};
  for (const Shift& s : shifts) EXPECT_EQ(CaptionTopShift(s.l, s.wrap, s.rect, s.text), s.shift);
}

// A 15-letter caption keeps 12 letters plus "...", so its length stays 15. The spaced 17-letter
// caption is kept whole, and the check below holds that shortening never lengthens a caption.
TEST(ReadyMade, TabCaptionShortening) {
  struct Case { const wchar_t* in; const wchar_t* out; } cases[] = {
      {L"ABCDEFGHIJKLMNO", L"ABCDEFGHIJKL..."},  // 15 letters
      {L"ABCDEFGHIJKLMN", L"ABCDEFGHIJKLMN"},    // 14 stay
      {L"ABCDEFG IJKLMNOPQ", L"ABCDEFG IJKLMNOPQ"},
      {L"", L""}};
  for (const Case& c : cases) {
    const std::wstring out = ShortenTabCaption(c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_LE(out.size(), std::wstring(c.in).size());
  }
}

}  // namespace
}  // namespace gs
