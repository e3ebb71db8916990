// The pure rules of the combo box's drop-down: its height while it grows, and which item
// stays chosen when the list closes.
#pragma once

#include <stdint.h>

namespace gs::combo {

// The growing animation's length in milliseconds.
constexpr uint32_t kDropDownMillis = 125;

// The panel's height `elapsed_ms` after the list began to open: full × t² / 15625, the
// full height from 125 ms on. Computed in 64 bits so that a small height is not lost to an
// integer quotient taken first (full × 2 / 15625 is 0 for any panel under 7813 pixels).
int DropDownHeight(int full_height, uint32_t elapsed_ms);

// The selection of an open list. Hovering moves it; closing without a choice gives back the
// one the list had when it opened, so that nothing later acts on an item never chosen.
class SelectionKeeper {
 public:
  void Opened(int selection) {
    saved_ = selection;
    open_ = true;
  }
  bool IsOpen() const { return open_; }
  int Saved() const { return saved_; }
  // The list closes with the item released on: that one stays.
  int Chosen(int selection) {
    open_ = false;
    return selection;
  }
  // The list closes without a choice (a click outside, the drop button, disabling).
  int Dismissed() {
    open_ = false;
    return saved_;
  }

 private:
  int saved_ = -1;
  bool open_ = false;
};

}  // namespace gs::combo
