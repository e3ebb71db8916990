/*
 * Plain functions that map a few values to a choice, with no window or bitmap. WidgetPointer keeps
 * the four flags of a press. The widgets and controls call these from their paint and pointer
 * paths.
 */
#include "gui/controls/gs_rules.h"

namespace gs {

// Disabled beats everything. Not hot gives Raised even while pressed, so dragging off a pressed
// button shows Raised.
int VisualStateOf(bool enabled, bool hot, bool pressed) {
  if (!enabled) return gvsDisabled;
  if (!hot) return gvsRaised;
  return pressed ? gvsSunken : gvsHovered;
}

// Out-of-range states are treated as Raised. The fallback chain is Sunken, Focused or Active to
// Hovered, Hovered or Disabled to Raised, then -1. Example: Sunken with Sunken and Hovered empty
// and Raised present gives 0.
int ButtonImageIndex(int visual_state, const std::function<bool(int)>& empty) {
  if (visual_state < 0 || visual_state >= kVisualStateCount) visual_state = gvsRaised;
  if (!empty(visual_state)) return visual_state;
  switch (visual_state) {
    case gvsSunken:
    case gvsFocused:
    case gvsActive:
      return ButtonImageIndex(gvsHovered, empty);
    case gvsHovered:
    case gvsDisabled:
      return empty(gvsRaised) ? -1 : gvsRaised;
    default:
      return -1;
  }
}

int ButtonImageIndex(int visual_state, const bool empty[kVisualStateCount]) {
  // The lambda captures the array pointer and is asked only for indices 0 to 5.
  return ButtonImageIndex(visual_state, [empty](int state) { return empty[state]; });
}

// Checked is tried first, then Gray, otherwise Unchecked; for example Grayed with an empty Gray
// picture gives 0.
int CheckBoxSubAppearance(int check_state, bool checked_empty, bool gray_empty) {
  if (check_state == cbChecked && !checked_empty) return 1;
  if (check_state == cbGrayed && !gray_empty) return 2;
  return 0;
}

int RadioSubAppearance(int check_state, bool checked_empty) {
  return check_state == cbChecked && !checked_empty ? 1 : 0;
}

// Sunken through Active keep their index; Raised and out-of-range values give Raised.
int ButtonEffectIndex(int visual_state) {
  return visual_state >= gvsSunken && visual_state <= gvsActive ? visual_state : gvsRaised;
}

int CheckEffectSet(int check_state) {
  return check_state == cbChecked || check_state == cbGrayed ? check_state : cbUnchecked;
}

// Grayed counts only when allowed; with AllowGrayed false, a Grayed state takes the Unchecked
// style.
int CheckBoxPainterState(bool allow_grayed, int state) {
  if (allow_grayed && state == cbGrayed) return cbGrayed;
  return state == cbChecked ? cbChecked : cbUnchecked;
}

// With grayed allowed, the cycle is Unchecked, Grayed, Checked, Unchecked; without it, Unchecked
// and Checked swap. Unknown values stay as they are.
int NextCheckState(int state, bool allow_grayed) {
  switch (state) {
    case cbUnchecked:
      return allow_grayed ? cbGrayed : cbChecked;
    case cbChecked:
      return cbUnchecked;
    case cbGrayed:
      return cbChecked;
    default:
      return state;
  }
}

// Any button captures. A left press sets pressed, and another button while pressed cancels it; the
// answer is true only when pressed flips.
bool WidgetPointer::Press(TMouseButton button) {
  captured = true;
  if (button == mbLeft && !pressed) {
    pressed = true;
    return true;
  }
  if (button != mbLeft && pressed) {
    pressed = false;
    return true;
  }
  return false;
}

// Clicks only on a left release after a press captured it, and only with click_on_release set.
// Every release ends capture and pressed.
WidgetPointer::Release WidgetPointer::Up(TMouseButton button, bool repaint_on_release) {
  Release result;
  if (button == mbLeft && captured) result.click = click_on_release;
  captured = false;
  result.repaint = pressed && repaint_on_release;
  pressed = false;
  return result;
}

// Bad input changes nothing and answers 0. Example: entries {1, checked}, {1}, {2, checked} with
// chosen 1 answer 2 and keep the group-2 entry.
int CheckInGroup(RadioEntry* entries, int count, int chosen) {
  if (entries == nullptr || chosen < 0 || chosen >= count) return 0;
  int changed = 0;
  for (int i = 0; i < count; ++i) {
    const bool want = i == chosen ? true : (entries[i].group == entries[chosen].group ? false : entries[i].checked);
    if (entries[i].checked != want) {
      entries[i].checked = want;
      ++changed;
    }
  }
  return changed;
}

// Example: centered, tlCenter, wrapped gives 0x1 | 0x4 | 0x10 = 0x15. Without wrapping, single
// line and vertical centering are always added.
uint32_t CaptionFormat(TAlignment alignment, TTextLayout layout, bool word_wrap) {
  constexpr uint32_t kLeft = 0x0, kCenter = 0x1, kRight = 0x2, kVCenter = 0x4, kBottom = 0x8, kWordBreak = 0x10,
                     kSingleLine = 0x20;
  uint32_t format = alignment == taLeftJustify ? kLeft : alignment == taRightJustify ? kRight : kCenter;
  if (layout == tlCenter) format |= kVCenter;
  if (layout == tlBottom) format |= kBottom;
  format |= word_wrap ? kWordBreak : (kSingleLine | kVCenter);
  return format;
}

// Example: rect 40, text 16 gives 12 for tlCenter and 24 for tlBottom. Text at least as tall as
// the rectangle is not moved.
int CaptionTopShift(TTextLayout layout, bool word_wrap, int rect_height, int text_height) {
  if (!word_wrap || layout == tlTop || text_height >= rect_height) return 0;
  const int spare = rect_height - text_height;
  return layout == tlCenter ? spare / 2 : spare;
}

// Example: a 15-character caption without a space becomes its first 12 characters and "...". A
// 14-character caption is kept.
std::wstring ShortenTabCaption(const std::wstring& caption) {
  if (caption.size() > 14 && caption.find(L' ') == std::wstring::npos) return caption.substr(0, 12) + L"...";
  return caption;
}

}  // namespace gs
