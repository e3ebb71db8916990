// What applying a layered-window wrapper does to a window, as a plan: which extended style
// the window must get, whether it must be written, and the call of SetLayeredWindowAttributes
// that follows. Pure, so that the rules are tested on the host.
#pragma once

#include <stdint.h>

namespace gs {

// The system's values (checked against <windows.h> in the Windows build).
inline constexpr uint32_t kExLayered = 0x00080000;      // WS_EX_LAYERED
inline constexpr uint32_t kExTransparent = 0x00000020;  // WS_EX_TRANSPARENT
inline constexpr uint32_t kLwaColorKey = 0x1;           // LWA_COLORKEY
inline constexpr uint32_t kLwaAlpha = 0x2;              // LWA_ALPHA

struct LayeredSettings {
  bool color_key_enabled = false;
  bool alpha_enabled = false;
  bool click_through = false;
};

struct LayeredStylePlan {
  uint32_t ex_style = 0;       // the window's extended style afterwards
  bool write_style = false;    // the layered or click-through bit has to change
  bool set_attributes = false; // call SetLayeredWindowAttributes with `flags`
  uint32_t flags = 0;          // LWA_COLORKEY and LWA_ALPHA as enabled
  bool redraw = false;         // the window left the layered state: redraw it whole
};

// Applying the wrapper: with neither the colour key nor alpha the window stops being
// layered; otherwise it is layered. Click-through exactly when asked; other bits stay.
LayeredStylePlan PlanLayeredStyle(uint32_t current_ex_style, const LayeredSettings& settings);

// Restore: no layered style and no click-through.
inline LayeredStylePlan PlanRestore(uint32_t current_ex_style) {
  return PlanLayeredStyle(current_ex_style, LayeredSettings{});
}

}  // namespace gs
