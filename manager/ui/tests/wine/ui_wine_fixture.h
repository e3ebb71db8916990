// The list rows, the message box and the splash on real windows under Wine, with the flat
// test skin beside the program: every state picture is one colour of its own, so a screen
// pixel at a button's centre tells which picture it shows. Input is posted (deterministic
// clicks) or real (xdotool: hover, press and release, a click on the box's No button).

#pragma once

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/gs_rules.h"
#include "ui/row_data.h"
#include "ui/row_layout.h"
#include "gui/graphics/skin_folder.h"
#include "gui/tests/wine/gui_wine_support.h"
#include "memvault_protocol.h"
#include "shell/lang_text.h"
#include "ui/message_box_layout.h"
#include "ui/ramdisk_splash.h"
#include "ui/ui_message_box.h"

namespace ui_wine {

inline TColor PictureCentre(TBitmap* picture) { return BitmapColor(picture, picture->Width() / 2, picture->Height() / 2); }

inline TPoint Centre(const TControl* control) {
  return TPoint(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
}

// A button's centre in its own client area.
inline TPoint LocalCentre(const TControl* control) { return TPoint(control->Width() / 2, control->Height() / 2); }

// The gs visual state of a button's last paint.
inline int Painted(gs::StateButton* button) { return button->Wdg()->PaintedState(); }

// The screen colour at a control's centre.
inline TColor ScreenCentre(TControl* control) {
  const TPoint at = control->Parent()->ClientToScreen(Centre(control));
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3))) return clNone;
  return shot.Pixel(at.X, at.Y);
}

// The screen colour near a captioned button's left edge, clear of its text.
inline TColor ScreenBesideCaption(TControl* control) {
  const TPoint at = control->Parent()->ClientToScreen(TPoint(control->Left() + 4, control->Top() + control->Height() / 2));
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3))) return clNone;
  return shot.Pixel(at.X, at.Y);
}

inline bool MovePointerTo(TControl* control) {
  const TPoint at = control->Parent()->ClientToScreen(Centre(control));
  wchar_t command[96];
  swprintf(command, 96, L"mousemove %d %d sleep 0.3", at.X, at.Y);
  return Xdotool(command);
}

// Runs an action inside the box's modal loop, shortly after it opened.
class WhileShown {
 public:
  explicit WhileShown(std::function<void()> action, UINT delay = 400) : action_(std::move(action)) {
    timer_.SetInterval(delay);
    timer_.SetOnTimer(TNotifyEvent::Of<&WhileShown::Fire>(this));
    timer_.SetEnabled(true);
  }
  bool Fired() const { return fired_; }

 private:
  void Fire(TObject*) {
    timer_.SetEnabled(false);
    fired_ = true;
    action_();
  }
  TTimer timer_{nullptr};
  std::function<void()> action_;
  bool fired_ = false;
};

}  // namespace ui_wine
