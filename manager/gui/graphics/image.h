// Skin pictures on the framework: loading a PNG file into a TBitmap through Kromalo.dll, and
// the compositing primitives over TBitmap and TCanvas. The arithmetic lives in compositing.h
// (pixel views); these forms check the pixel formats, flush GDI and pass views of the scan
// lines.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "framework/graphics.h"
#include "gui/graphics/compositing.h"
#include "gui/graphics/image_attr.h"
#include "gui/graphics/skin_folder.h"

struct KromaloImageAttr;

namespace gs {

// The image-attribute library of the process and the attributes it is called with. A library
// that did not load, or lacks an entry point, leaves that entry point null and is never
// called through it.
class CImageConverter {
 public:
  // Loads the library from its full path and reads the attributes from the registry.
  CImageConverter(const std::wstring& library_path, ImageAttrRegistry& registry);
  // Kromalo_Destroy (when the library has it), then frees the library.
  ~CImageConverter();
  CImageConverter(const CImageConverter&) = delete;
  CImageConverter& operator=(const CImageConverter&) = delete;

  // The converter of the process, made on first use: the executable's folder followed by
  // ".\Kromalo.dll", the attributes of the running system's registry.
  static CImageConverter& Instance();

  // Replaces the bitmap's content with the file's picture: a 32-bit premultiplied bitmap,
  // or an empty bitmap when the library, its entry point or the file fails.
  void Load(const std::wstring& path, TBitmap* target) const;

  // Kromalo_Destroy now, while the calling thread is still in COM, so the library can drop
  // what it keeps between loads; the destructor then only frees the library.
  void Destroy();

  HMODULE Module() const { return module_; }
  bool HasLoadFromFile() const { return load_from_file_ != nullptr; }
  bool HasChangeImageAttr() const { return change_image_attr_ != nullptr; }
  bool HasDestroy() const { return destroy_ != nullptr; }
  const ImageAttr& Attr() const { return attr_; }

 private:
  using LoadFromFileFunction = BOOL(WINAPI*)(const wchar_t*, HBITMAP*, const KromaloImageAttr*);
  using ChangeImageAttrFunction = BOOL(WINAPI*)(HBITMAP, const KromaloImageAttr*);
  using DestroyFunction = void(WINAPI*)();

  HMODULE module_ = nullptr;
  ChangeImageAttrFunction change_image_attr_ = nullptr;
  LoadFromFileFunction load_from_file_ = nullptr;
  DestroyFunction destroy_ = nullptr;
  ImageAttr attr_;
};

// The full path of Kromalo.dll for an executable: its folder followed by ".\Kromalo.dll".
std::wstring KromaloPath(const std::wstring& executable_name);

// Loads one skin file (full path) into the bitmap through the process's converter. Reports
// nothing: the bitmap is empty when nothing could be loaded.
void LoadSkinImage(const std::wstring& path, TBitmap* target);

// What LoadSkinImage did so far in this process: files decoded, copies of reused pictures,
// and the time spent in both (for the start-up trace).
struct SkinLoadStatistics {
  uint32_t decoded = 0;
  uint32_t copied = 0;
  double ms = 0.0;
};
SkinLoadStatistics SkinLoadTotals();

// While one exists (on the thread that loads skins; Memvault.exe holds one for its whole
// run), LoadSkinImage decodes each path once and gives every later load of it a copy of that
// picture (an empty one when it failed). A picture of more than 16384 pixels is read again
// at its second load (a file changed in between shows then), and the first later load that
// succeeds is kept and copied from then on. The pictures go with it: later loads read the
// file again.
class SkinPictureReuse {
 public:
  SkinPictureReuse();
  ~SkinPictureReuse();
  SkinPictureReuse(const SkinPictureReuse&) = delete;
  SkinPictureReuse& operator=(const SkinPictureReuse&) = delete;
};

// A view of the bitmap's scan lines (pfDevice and pf32bit as 32-bit, pf24bit as 24-bit),
// after GDI has finished drawing into it. An empty bitmap gives an empty view.
pixels::PixelView ViewOf(TBitmap* bitmap);

// Multiplies every pixel's colours by its alpha; leaves a bitmap of another format alone.
void PremultiplyAlpha(TBitmap* bitmap);

// Opaque copy into the destination rectangle from the source rectangle of its size whose
// top-left corner is source_origin.
void CopyRectFrom(TBitmap* destination, const TRect& destination_rect, TBitmap* source, TPoint source_origin);
void CopyRectFrom(TCanvas* destination, const TRect& destination_rect, TBitmap* source, TPoint source_origin);

// The part of destination_rect inside the destination with source pixels under it; moves
// source_origin with the clipped top-left corner.
TRect ClipLayerRect(TBitmap* destination, const TRect& destination_rect, TBitmap* source, TPoint& source_origin);

// Source-over of a premultiplied 32-bit layer ("layer->PixelFormat == pf32bit" is asserted).
void BlendLayer(TBitmap* destination, const TRect& destination_rect, TBitmap* layer, TPoint source_origin,
                uint8_t opacity);

// The software blend onto a 24-bit destination (a destination of another format is set to
// pf24bit first; "src->PixelFormat == pf32bit" is asserted).
void SoftBlendLayer(TBitmap* destination, const TRect& destination_rect, TBitmap* src, TPoint source_origin,
                    uint8_t opacity);

// The canvas rectangle through a temporary bitmap of its size: 24-bit with SoftBlendLayer
// (kSoft24) or 32-bit with BlendLayer (kAlpha32), then copied back.
void BlendLayerOnCanvas(TCanvas* canvas, const TRect& rect, TBitmap* layer, TPoint source_origin, uint8_t opacity,
                        pixels::CanvasBlend form = pixels::CanvasBlend::kSoft24);

}  // namespace gs
