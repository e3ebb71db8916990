#include "gui/graphics/image.h"

#include <map>
#include <memory>

#include "framework/exceptions.h"
#include "framework/forms.h"
#include "kromalo.h"

namespace gs {
namespace {

static_assert(sizeof(KromaloImageAttr) == sizeof(ImageAttr) && offsetof(KromaloImageAttr, gamma) == offsetof(ImageAttr, gamma));

pixels::Rect ToRect(const TRect& r) { return pixels::Rect{r.Left, r.Top, r.Right, r.Bottom}; }
TRect ToTRect(const pixels::Rect& r) { return TRect(r.left, r.top, r.right, r.bottom); }

// The pixel formats a view can show; the assertions quote the expressions they check.
bool Is32Bit(TBitmap* bitmap) { return bitmap->PixelFormat() == pf32bit; }

void AssertLayer32(TBitmap* layer, const char* expression, int line) {
  if (layer == nullptr || !Is32Bit(layer)) AssertionFailed(expression, __FILE__, line);
}

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // The entry points are looked up by their plain names; the cast goes through a generic
  // function pointer, the form GetProcAddress answers with.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

CImageConverter::CImageConverter(const std::wstring& library_path, ImageAttrRegistry& registry) {
  // No "cannot find the library" box from the system: a missing library means empty pictures.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module_ = LoadLibraryExW(library_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(old_mode);
  if (module_ != nullptr) {
    change_image_attr_ = Lookup<ChangeImageAttrFunction>(module_, "ChangeImageAttr");
    load_from_file_ = Lookup<LoadFromFileFunction>(module_, "ChangeImageAttr_LoadFromFile");
    destroy_ = Lookup<DestroyFunction>(module_, "Kromalo_Destroy");
  }
  attr_ = ReadImageAttr(registry);
}

CImageConverter::~CImageConverter() {
  if (module_ == nullptr) return;
  Destroy();
  FreeLibrary(module_);
}

void CImageConverter::Destroy() {
  if (destroy_ == nullptr) return;
  destroy_();
  destroy_ = nullptr;
  // The library keeps nothing after Kromalo_Destroy; any later load makes its own.
}

CImageConverter& CImageConverter::Instance() {
  static CImageConverter converter(KromaloPath(Application->ExeName()), SystemImageAttrRegistry());
  return converter;
}

void CImageConverter::Load(const std::wstring& path, TBitmap* target) const {
  if (target == nullptr) return;
  target->SetHandle(nullptr);
  if (load_from_file_ == nullptr) return;
  HBITMAP handle = nullptr;
  const BOOL loaded =
      load_from_file_(path.c_str(), &handle, reinterpret_cast<const KromaloImageAttr*>(&attr_));
  // A failed call may have left anything in the handle: it is not ours to use or delete.
  if (!loaded || handle == nullptr) return;
  if (GetObjectType(handle) != OBJ_BITMAP) return;
  try {
    target->SetHandle(handle);
  } catch (const Exception&) {
    DeleteObject(handle);
    return;
  }
  // The toolkit draws skin pictures only as 32-bit premultiplied bitmaps.
  if (target->PixelFormat() != pf32bit) {
    target->SetHandle(nullptr);
    return;
  }
  target->SetAlphaFormat(afPremultiplied);
}

std::wstring KromaloPath(const std::wstring& executable_name) {
  const size_t last = executable_name.find_last_of(L'\\');
  const std::wstring folder = last == std::wstring::npos ? std::wstring() : executable_name.substr(0, last + 1);
  return folder + L".\\Kromalo.dll";
}

namespace {
// The pictures of the SkinPictureReuse objects that exist, by path; null while none does. A
// path whose picture is not kept yet maps to null.
std::unique_ptr<std::map<std::wstring, std::unique_ptr<TBitmap>>> reused_pictures;
int reuse_depth = 0;
SkinLoadStatistics load_statistics;

// Control pieces, which many controls share, are kept from their first load. A larger picture
// (a window's background) is mostly loaded once, and copying it costs about what decoding it
// does, so it is kept only once it is loaded a second time.
constexpr int64_t kKeptFromFirstLoadPixels = 16384;

// A copy of the reused picture into the target; false when there is none or it cannot be made.
bool CopyReusedPicture(const std::wstring& path, TBitmap* target) {
  const auto found = reused_pictures->find(path);
  if (found == reused_pictures->end() || found->second == nullptr) return false;
  try {
    if (found->second->Empty()) {
      target->SetHandle(nullptr);
    } else {
      target->Assign(found->second.get());
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void KeepForReuse(const std::wstring& path, TBitmap* loaded) {
  try {
    const auto [slot, first_load] = reused_pictures->try_emplace(path);
    if (first_load && int64_t{loaded->Width()} * loaded->Height() > kKeptFromFirstLoadPixels) return;
    // A kept picture stays for the run; a later load that failed (a file locked for a moment,
    // no room for a copy) must not put an empty one in its place.
    if (!first_load && (slot->second != nullptr || loaded->Empty())) return;
    auto copy = std::make_unique<TBitmap>();
    if (!loaded->Empty()) copy->Assign(loaded);
    slot->second = std::move(copy);
  } catch (const std::exception&) {
    // Without room for the copy the next load reads the file again.
  }
}
}  // namespace

SkinPictureReuse::SkinPictureReuse() {
  if (reuse_depth++ == 0) reused_pictures = std::make_unique<std::map<std::wstring, std::unique_ptr<TBitmap>>>();
}

SkinPictureReuse::~SkinPictureReuse() {
  if (--reuse_depth > 0) return;
  reused_pictures.reset();
}

void LoadSkinImage(const std::wstring& path, TBitmap* target) {
  if (target == nullptr) return;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  if (reused_pictures != nullptr && CopyReusedPicture(path, target)) {
    ++load_statistics.copied;
  } else {
    CImageConverter::Instance().Load(path, target);
    if (reused_pictures != nullptr) KeepForReuse(path, target);
    ++load_statistics.decoded;
  }
  QueryPerformanceCounter(&end);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  load_statistics.ms += static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

SkinLoadStatistics SkinLoadTotals() { return load_statistics; }

pixels::PixelView ViewOf(TBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Empty()) return pixels::PixelView{};
  GdiFlush();
  const pixels::PixelFormat format =
      bitmap->PixelFormat() == pf24bit ? pixels::PixelFormat::kBgr24 : pixels::PixelFormat::kBgra32;
  const int height = bitmap->Height();
  return pixels::ViewFromScanLines(static_cast<uint8_t*>(bitmap->ScanLine(0)),
                                   height > 1 ? static_cast<uint8_t*>(bitmap->ScanLine(1)) : nullptr,
                                   bitmap->Width(), height, format);
}

void PremultiplyAlpha(TBitmap* bitmap) {
  if (bitmap == nullptr || !Is32Bit(bitmap)) return;
  pixels::PremultiplyAlpha(ViewOf(bitmap));
}

void CopyRectFrom(TBitmap* destination, const TRect& destination_rect, TBitmap* source, TPoint source_origin) {
  if (destination == nullptr || source == nullptr) return;
  pixels::CopyRectFrom(ViewOf(destination), ToRect(destination_rect), ViewOf(source),
                       pixels::Point{source_origin.X, source_origin.Y});
}

void CopyRectFrom(TCanvas* destination, const TRect& destination_rect, TBitmap* source, TPoint source_origin) {
  if (destination == nullptr || source == nullptr || source->Empty() || destination_rect.IsEmpty()) return;
  BitBlt(destination->Handle(), destination_rect.Left, destination_rect.Top, destination_rect.Width(),
         destination_rect.Height(), source->Canvas()->Handle(), source_origin.X, source_origin.Y, SRCCOPY);
}

TRect ClipLayerRect(TBitmap* destination, const TRect& destination_rect, TBitmap* source, TPoint& source_origin) {
  pixels::Point origin{source_origin.X, source_origin.Y};
  const pixels::PixelView destination_view = ViewOf(destination);
  const pixels::PixelView source_view = ViewOf(source);
  const pixels::Rect clipped = pixels::ClipLayerRect(destination_view, ToRect(destination_rect), source_view, origin);
  source_origin = TPoint(origin.x, origin.y);
  return ToTRect(clipped);
}

void BlendLayer(TBitmap* destination, const TRect& destination_rect, TBitmap* layer, TPoint source_origin,
                uint8_t opacity) {
  AssertLayer32(layer, "layer->PixelFormat == pf32bit", __LINE__);
  if (destination == nullptr) return;
  pixels::BlendLayer(ViewOf(destination), ToRect(destination_rect), ViewOf(layer),
                     pixels::Point{source_origin.X, source_origin.Y}, opacity);
}

void SoftBlendLayer(TBitmap* destination, const TRect& destination_rect, TBitmap* src, TPoint source_origin,
                    uint8_t opacity) {
  AssertLayer32(src, "src->PixelFormat == pf32bit", __LINE__);
  if (destination == nullptr) return;
  if (destination->PixelFormat() != pf24bit) destination->SetPixelFormat(pf24bit);
  pixels::SoftBlendLayer(ViewOf(destination), ToRect(destination_rect), ViewOf(src),
                         pixels::Point{source_origin.X, source_origin.Y}, opacity);
}

void BlendLayerOnCanvas(TCanvas* canvas, const TRect& rect, TBitmap* layer, TPoint source_origin, uint8_t opacity,
                        pixels::CanvasBlend form) {
  AssertLayer32(layer, "layer->PixelFormat == pf32bit", __LINE__);
  if (canvas == nullptr || rect.IsEmpty()) return;
  const bool soft = form == pixels::CanvasBlend::kSoft24;
  TBitmap temporary(rect.Width(), rect.Height(), soft ? pf24bit : pf32bit);
  BitBlt(temporary.Canvas()->Handle(), 0, 0, rect.Width(), rect.Height(), canvas->Handle(), rect.Left, rect.Top,
         SRCCOPY);
  const TRect whole(0, 0, rect.Width(), rect.Height());
  if (soft) {
    SoftBlendLayer(&temporary, whole, layer, source_origin, opacity);
  } else {
    BlendLayer(&temporary, whole, layer, source_origin, opacity);
  }
  BitBlt(canvas->Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), temporary.Canvas()->Handle(), 0, 0,
         SRCCOPY);
}

}  // namespace gs
