// The layered-window wrapper: a colour key, a constant alpha and click-through, put on a
// window through SetLayeredWindowAttributes, looked up at run time in user32.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace gs {

class LayeredWindowMaker {
 public:
  LayeredWindowMaker();
  virtual ~LayeredWindowMaker();

  // Whether the system has SetLayeredWindowAttributes.
  bool IsEnabled() const { return set_layered_window_attributes_ != nullptr; }

  // The key as the colour value read from a pixel (red in the lowest byte); -1 is none.
  int32_t ColorKey() const { return color_key_; }
  void SetColorKey(int32_t key) { color_key_ = key; }
  bool ColorKeyEnabled() const { return color_key_enabled_; }
  void SetColorKeyEnabled(bool enabled) { color_key_enabled_ = enabled; }
  bool ClickThrough() const { return click_through_; }
  void SetClickThrough(bool click_through) { click_through_ = click_through; }
  bool AlphaEnabled() const { return alpha_enabled_; }
  void SetAlphaEnabled(bool enabled) { alpha_enabled_ = enabled; }
  uint8_t Alpha() const { return alpha_; }
  void SetAlpha(uint8_t alpha) { alpha_ = alpha; }

  // Puts the settings on the window ("IsEnabled()" is asserted).
  void Apply(HWND window) const;
  // Takes the layered and click-through styles off the window.
  void Restore(HWND window) const;

 private:
  using SetLayeredWindowAttributesFunction = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

  int32_t color_key_ = -1;
  bool color_key_enabled_ = false;
  bool click_through_ = false;
  bool alpha_enabled_ = false;
  uint8_t alpha_ = 255;
  SetLayeredWindowAttributesFunction set_layered_window_attributes_ = nullptr;
};

}  // namespace gs
