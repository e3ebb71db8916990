// The decisions of the gs controls that need no window: which state picture and caption
// style a widget uses, how a press and a release turn into a click, the check cycle, radio
// groups, caption placement and the tab caption's shortening. The controls call these, so
// that the host tests check the rules the screen shows.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "framework/types.h"

namespace gs {

enum GsAlphaFormat { gafIgnored = 0, gafDefined = 1, gafPremultiplied = 2 };

// Visual states of appearances and text-effect sets; widgets produce 0 to 3 only.
enum GsVisualState : int32_t { gvsRaised = 0, gvsSunken = 1, gvsHovered = 2, gvsDisabled = 3, gvsFocused = 4, gvsActive = 5 };
constexpr int kVisualStateCount = 6;

enum TCheckBoxState : int32_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// The state a widget paints in.
int VisualStateOf(bool enabled, bool hot, bool pressed);

// The bitmap of a button appearance shown for a visual state, given which of its six bitmaps
// are empty; -1 when nothing can be shown (Raised is empty too).
int ButtonImageIndex(int visual_state, const bool empty[kVisualStateCount]);
// The same rule asking `empty` only about the states it needs, in the order it needs them
// (a picture decoded on first use is then decoded only when the rule reaches it).
int ButtonImageIndex(int visual_state, const std::function<bool(int)>& empty);
// The sub-appearance (0 Unchecked, 1 Checked, 2 Gray) a check-box appearance takes its picture
// from, given whether the Checked and Gray pictures for the state are empty.
int CheckBoxSubAppearance(int check_state, bool checked_empty, bool gray_empty);
// The same for a radio button (0 Unchecked, 1 Checked).
int RadioSubAppearance(int check_state, bool checked_empty);

// The effect of a button text-effect set for a visual state (any other value is Raised).
int ButtonEffectIndex(int visual_state);
// The set (0 Unchecked, 1 Checked, 2 Grayed) of a check-box text-effect set for a check state.
int CheckEffectSet(int check_state);
// The check state whose caption style a check box uses.
int CheckBoxPainterState(bool allow_grayed, int state);

// The next state of a clicked check box.
int NextCheckState(int state, bool allow_grayed);

// Press and release of a widget: what they change and whether they click or repaint.
struct WidgetPointer {
  bool click_on_release = true;
  bool hot = false;
  bool captured = false;
  bool pressed = false;

  // Answers whether the widget repaints.
  bool Press(TMouseButton button);
  struct Release {
    bool click = false;
    bool repaint = false;
  };
  // `repaint_on_release`: buttons and radio buttons repaint when pressed is cleared.
  Release Up(TMouseButton button, bool repaint_on_release);
  // Capture and pressed go with the pointer.
  void Leave() {
    captured = false;
    hot = false;
  }
};

// A radio button among its siblings.
struct RadioEntry {
  int32_t group = 0;
  bool checked = false;
};
// Checks `chosen` and unchecks every other entry of its group; answers how many changed.
int CheckInGroup(RadioEntry* entries, int count, int chosen);

// DrawText flags of a caption (values as the system's DT_ flags).
uint32_t CaptionFormat(TAlignment alignment, TTextLayout layout, bool word_wrap);
// How far a wrapped caption's rectangle moves down so that text of `text_height` sits by its
// layout in a rectangle of `rect_height`.
int CaptionTopShift(TTextLayout layout, bool word_wrap, int rect_height, int text_height);

// A tab caption longer than 14 characters without a space: its first 12 and "...".
std::wstring ShortenTabCaption(const std::wstring& caption);

}  // namespace gs
