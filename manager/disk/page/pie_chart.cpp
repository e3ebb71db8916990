/*
 * Draws the disk page's memory pie through the GDI+ flat API, declared here by hand.
 * GdiplusSession starts GDI+ on first use and shuts it down when destroyed. FillPieSlice wraps a
 * canvas in a GDI+ graphics object, fills one anti-aliased slice and releases what it made.
 * DrawPie loads the skin's face and ring, fills the two slices on the face once GDI+ runs, blends
 * the ring over them and hands the face to the image as a 32-bit premultiplied bitmap.
 */
#include "disk/page/pie_chart.h"

#include <memory>

#include "disk/page/disk_page_math.h"
#include "gui/graphics/image.h"

// The GDI+ flat API, declared here so that no C++ GDI+ header is needed.
namespace {
// GdiplusStartup reads this through a pointer, so the field order and types must match the
// library's own startup input.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
using GpStatus = int;
struct GpGraphics;
struct GpBrush;
struct GpSolidFill;
constexpr GpStatus kOk = 0;
constexpr int kSmoothingModeAntiAlias = 4;
constexpr int kPixelOffsetModeHighQuality = 2;
}  // namespace
extern "C" {
GpStatus WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void WINAPI GdiplusShutdown(ULONG_PTR token);
GpStatus WINAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics);
GpStatus WINAPI GdipSetSmoothingMode(GpGraphics* graphics, int mode);
GpStatus WINAPI GdipSetPixelOffsetMode(GpGraphics* graphics, int mode);
GpStatus WINAPI GdipCreateSolidFill(UINT32 argb, GpSolidFill** brush);
GpStatus WINAPI GdipDeleteBrush(GpBrush* brush);
GpStatus WINAPI GdipFillPie(GpGraphics* graphics, GpBrush* brush, float x, float y, float width, float height,
                            float start_angle, float sweep_angle);
}

namespace disk_page {

GdiplusSession::~GdiplusSession() {
  if (token_ != 0) GdiplusShutdown(token_);
}

bool GdiplusSession::Start() {
  // tried_ keeps a failed start from being retried: every later call reports the first outcome.
  if (!tried_) {
    tried_ = true;
    const GdiplusStartupInput input = {1, nullptr, FALSE, FALSE};
    // Resetting the token on failure makes Start return false and keeps the destructor from
    // calling GdiplusShutdown.
    if (GdiplusStartup(&token_, &input, nullptr) != kOk) token_ = 0;
  }
  return token_ != 0;
}

bool FillPieSlice(TCanvas* canvas, const TRect& rect, TColor color, double start, double sweep) {
  GpGraphics* graphics = nullptr;
  if (GdipCreateFromHDC(canvas->Handle(), &graphics) != kOk) return false;
  GdipSetSmoothingMode(graphics, kSmoothingModeAntiAlias);
  GdipSetPixelOffsetMode(graphics, kPixelOffsetModeHighQuality);
  const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(color));
  // The RGB value holds red in the low byte, but GDI+ wants 0xAARRGGBB, so red and blue swap and
  // alpha is opaque: 0x96273E becomes 0xFF3E2796.
  const uint32_t argb = 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  GpSolidFill* brush = nullptr;
  bool filled = false;
  if (GdipCreateSolidFill(argb, &brush) == kOk) {
    // GDI+ measures angles from three o'clock, so start - 90 puts angle 0 at twelve o'clock.
    filled = GdipFillPie(graphics, reinterpret_cast<GpBrush*>(brush), static_cast<float>(rect.Left),
                         static_cast<float>(rect.Top), static_cast<float>(rect.Right - rect.Left),
                         static_cast<float>(rect.Bottom - rect.Top), static_cast<float>(start - 90),
                         static_cast<float>(sweep)) == kOk;
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  }
  // The graphics object is deleted on every path after its creation, including when the brush
  // could not be made.
  GdipDeleteGraphics(graphics);
  return filled;
}

void DrawPie(TImage* pie, GdiplusSession& gdiplus, const std::wstring& skin_folder, uint64_t system_percent,
             uint64_t ramdisk_percent) {
  const PieSweeps sweeps = ComputePieSweeps(system_percent, ramdisk_percent);
  auto face = std::make_unique<TBitmap>();
  auto ring = std::make_unique<TBitmap>();
  face->SetPixelFormat(pf32bit);
  ring->SetPixelFormat(pf32bit);
  gs::LoadSkinImage(skin_folder + L"pie\\20120928\\gray_bg01.png", face.get());
  gs::LoadSkinImage(skin_folder + L"pie\\20120928\\black_cycle01.png", ring.get());
  // A face that failed to load leaves the image's picture as it was.
  if (face->Empty()) return;
  // The slices sit 2 pixels inside each edge of the face.
  const TRect rect(2, 2, face->Width() - 2, face->Height() - 2);
  if (gdiplus.Start()) {
    FillPieSlice(face->Canvas(), rect, kSystemSliceColor, 0, sweeps.first);
    FillPieSlice(face->Canvas(), rect, kRamDiskSliceColor, sweeps.first, sweeps.second);
    // GDI+ wrote through the canvas; the scan lines are read next.
    GdiFlush();
  }
  // The ring is blended only when it loaded as 32-bit; otherwise the face shows without it.
  if (!ring->Empty() && ring->PixelFormat() == pf32bit) {
    gs::BlendLayer(face.get(), TRect(0, 0, ring->Width(), ring->Height()), ring.get(), TPoint(0, 0), 255);
  }
  pie->Picture()->Bitmap()->Assign(face.get());
  pie->Picture()->Bitmap()->SetPixelFormat(pf32bit);
  pie->Picture()->Bitmap()->SetAlphaFormat(afPremultiplied);
  pie->Invalidate();
}

}  // namespace disk_page
