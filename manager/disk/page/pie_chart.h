// The memory chart of the disk page: GDI+ pie slices on the skin's grey face, with the skin's
// ring blended over them.
#pragma once

#include <windows.h>

#include "framework/vcl.h"

namespace disk_page {

// GDI+ for the page's charts: started once, before the first chart, and shut down when the
// page goes. A failed start leaves the slices undrawn; the face and ring still show.
class GdiplusSession {
 public:
  GdiplusSession() = default;
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  // True when GDI+ runs (starting it on the first call).
  bool Start();

 private:
  ULONG_PTR token_ = 0;
  bool tried_ = false;
};

// Fills a pie slice of `rect` in `color`: angle 0 is twelve o'clock, slices run clockwise.
// False when GDI+ refused a step; every object it made is released.
bool FillPieSlice(TCanvas* canvas, const TRect& rect, TColor color, double start, double sweep);

constexpr TColor kSystemSliceColor = 0x96273E;   // RGB(62, 39, 150)
constexpr TColor kRamDiskSliceColor = 0x252596;  // RGB(150, 37, 37)

// Draws the chart into `pie`'s picture for the two percentages of all memory (each held at
// 100 at most). `skin_folder` ends with a backslash.
void DrawPie(TImage* pie, GdiplusSession& gdiplus, const std::wstring& skin_folder, uint64_t system_percent,
             uint64_t ramdisk_percent);

}  // namespace disk_page
