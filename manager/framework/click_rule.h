// The click rule: a control is clicked when the left button, pressed inside it, is released
// inside it. A press that ends outside, or whose capture was taken away, is no click.
#pragma once

#include "framework/types.h"

class TClickRule {
 public:
  void ButtonDown(TMouseButton button) {
    if (button == mbLeft) pressed_ = true;
  }

  // True when this release completes a click; `client` is the control's client rectangle
  // and `at` the release point in the same coordinates.
  bool ButtonUp(TMouseButton button, TPoint at, const TRect& client) {
    if (button != mbLeft || !pressed_) return false;
    pressed_ = false;
    return client.Contains(at);
  }

  void Cancel() { pressed_ = false; }
  bool Pressed() const { return pressed_; }

 private:
  bool pressed_ = false;
};
