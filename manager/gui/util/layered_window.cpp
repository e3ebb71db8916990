/*
 * Puts the plan from layered_style onto a real window: reads the extended style, writes it back
 * only when the plan changed it, redraws on leaving the layered state, and calls
 * SetLayeredWindowAttributes through a pointer looked up in user32 at construction.
 */
#include "gui/util/layered_window.h"

#include "framework/exceptions.h"
#include "gui/util/layered_style.h"

namespace gs {
namespace {

// Ties the host-tested constants to the system's values, so the plan's bits and flags are the real
// ones.
static_assert(kExLayered == WS_EX_LAYERED && kExTransparent == WS_EX_TRANSPARENT && kLwaColorKey == LWA_COLORKEY &&
              kLwaAlpha == LWA_ALPHA);

// Writes the planned style and redraws when the plan says so.
void WriteStyle(HWND window, const LayeredStylePlan& plan) {
  if (plan.write_style) SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(plan.ex_style));
  if (plan.redraw) RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

uint32_t ExStyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongPtrW(window, GWL_EXSTYLE)); }

}  // namespace

LayeredWindowMaker::LayeredWindowMaker() {
  // If the module or the export is not found the pointer stays null and IsEnabled returns false.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 != nullptr) {
    set_layered_window_attributes_ = reinterpret_cast<SetLayeredWindowAttributesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
  }
}

LayeredWindowMaker::~LayeredWindowMaker() = default;

void LayeredWindowMaker::Apply(HWND window) const {
  // Apply calls the pointer unguarded, hence the assertion; Restore needs no pointer and works
  // either way.
  MV_ASSERT(IsEnabled());
  const LayeredStylePlan plan = PlanLayeredStyle(
      ExStyleOf(window), LayeredSettings{color_key_enabled_, alpha_enabled_, click_through_});
  WriteStyle(window, plan);
  if (plan.set_attributes) {
    set_layered_window_attributes_(window, static_cast<COLORREF>(color_key_), alpha_, plan.flags);
  }
}

void LayeredWindowMaker::Restore(HWND window) const { WriteStyle(window, PlanRestore(ExStyleOf(window))); }

}  // namespace gs
