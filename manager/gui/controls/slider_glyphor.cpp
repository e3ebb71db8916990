/*
 * Implements the skinned horizontal slider on top of GsCustomScrollBar's position and drag
 * handling. KorSliderBase takes its size from the background picture, measures thumb travel from
 * the background and thumb widths, and paints a lit bar that grows with the thumb offset, using
 * picture set 0 while enabled and set 1 while disabled. GlyphorSlider supplies the file names from
 * a slider folder under the skin folder. Setup loads everything, sizes the control and only then
 * places the thumb.
 */
#include "gui/controls/slider_glyphor.h"

#include "gui/graphics/image.h"

namespace gs {

KorSliderBase::KorSliderBase(TComponent* owner)
    : GsCustomScrollBar(owner), thumb_(std::make_unique<ScrollPartImages>()) {
  // Every piece exists from construction, so TrackImage never returns null, even before loading.
  for (auto& set : track_)
    for (auto& piece : set) piece = std::make_unique<TBitmap>();
}

KorSliderBase::~KorSliderBase() = default;

void KorSliderBase::Setup() {
  LoadTrackImages();
  TBitmap* background = track_[0][kBackground].get();
  // The enabled set's background fixes the control's size.
  SetBounds(Left(), Top(), background->Width(), background->Height());
  LoadThumbImages();
  // TrackLength needs both the background and the thumb widths, so the offset is placed only after
  // both loads.
  UpdateThumbOffset();
  Invalidate();
}

int KorSliderBase::TrackLength() {
  // A 200-pixel background and a 20-pixel thumb give 200 - 20 - 3 = 177 pixels of travel.
  return scroll::SliderTrackLength(track_[0][kBackground]->Width(), thumb_->Raised()->Width());
}

int KorSliderBase::PartAt(int x, int) { return scroll::SliderPartAt(thumb_->Raised()->Width(), ThumbOffset(), x); }

void KorSliderBase::Paint() {
  const int width = Width();
  const int height = Height();
  if (width <= 0 || height <= 0) return;
  const int set = Enabled() ? 0 : 1;
  TBitmap* background = track_[set][kBackground].get();
  TBitmap work;
  work.Assign(background);
  // Without a background the work bitmap is a blank 32-bit one of the control's size.
  if (work.Empty()) {
    work.SetPixelFormat(pf32bit);
    work.SetSize(width, height);
  }
  if (work.PixelFormat() == pf32bit && InputBkgnd() != nullptr) {
    TBitmap under(width, height, pf32bit);
    CopyRectFrom(&under, TRect(0, 0, width, height), InputBkgnd(), TPoint(Left(), Top()));
    if (!background->Empty())
      BlendLayer(&under, TRect(0, 0, background->Width(), background->Height()), background, TPoint(0, 0), 255);
    work.Assign(&under);
  }
  work.SetPixelFormat(pf24bit);
  int bar_width = 0;
  TBitmap* left = track_[set][kLeftCap].get();
  TBitmap* right = track_[set][kRightCap].get();
  TBitmap* middle = track_[set][kMiddle].get();
  const scroll::LitBar lit = scroll::SliderLitBar(ThumbOffset(), left->Width(), right->Width());
  // No lit bar is drawn at offset 0, where SliderLitBar gives width 0, or when the left cap has no
  // height.
  if (lit.width > 0 && left->Height() > 0) {
    TBitmap bar(lit.width, left->Height(), pf32bit);
    const int bar_height = left->Height();
    StretchCopy32(&bar, TRect::FromSize(0, 0, left->Width(), left->Height()), left);
    StretchCopy32(&bar, TRect(left->Width(), 0, left->Width() + lit.length, bar_height), middle);
    StretchCopy32(&bar, TRect::FromSize(left->Width() + lit.length, 0, right->Width(), right->Height()), right);
    // The bar is centred vertically on the background.
    BlendPicture(&work, 0, (background->Height() - bar_height) / 2, &bar);
    bar_width = lit.width;
  }
  // The thumb shows its hover picture once a move over the control has armed tracking, until the
  // pointer leaves.
  TBitmap* thumb = thumb_->Image(Tracking() ? ScrollPartImages::kHovered : ScrollPartImages::kRaised);
  // With a lit bar the thumb's left edge goes 5 pixels before the bar's right end; otherwise it
  // sits at 0.
  BlendPicture(&work, bar_width > 0 ? bar_width - 5 : 0, (height - thumb->Height()) / 2, thumb);
  Canvas()->Draw(0, 0, &work);
}

std::wstring GlyphorSlider::Folder() const {
  // An empty skin folder means the executable's skin folder.
  return (skin_folder_.empty() ? SkinFolder(Application->ExeName()) : skin_folder_) + L"slider\\";
}

void GlyphorSlider::LoadTrackImages() {
  static const wchar_t* const kNames[2][4] = {
      {L"slider_bg.png", L"light_left.png", L"light_right.png", L"light_middle.png"},
      {L"slider_bg.png", L"slider_bg_left.png", L"slider_bg_right.png", L"slider_bg_middle.png"}};
  const std::wstring folder = Folder();
  for (int set = 0; set < 2; ++set) {
    for (int piece = 0; piece < 4; ++piece) {
      TBitmap* bitmap = TrackImage(set, static_cast<Piece>(piece));
      LoadSkinImage(folder + kNames[set][piece], bitmap);
      // Loaded pieces become 32-bit, the only format StretchCopy32 and BlendPicture accept.
      if (!bitmap->Empty()) bitmap->SetPixelFormat(pf32bit);
    }
  }
}

void GlyphorSlider::LoadThumbImages() {
  const std::wstring folder = Folder();
  ScrollPartImages* thumb = ThumbAppearance();
  // Raised is decoded now because TrackLength and PartAt read its width. Sunken and Hovered share
  // one file and Disabled reuses the raised file, each decoded on first use.
  LoadSkinImage(folder + L"button_n.png", thumb->Raised());
  thumb->LoadOnFirstUse(ScrollPartImages::kSunken, folder + L"button_o.png");
  thumb->LoadOnFirstUse(ScrollPartImages::kHovered, folder + L"button_o.png");
  thumb->LoadOnFirstUse(ScrollPartImages::kDisabled, folder + L"button_n.png");
}

GlyphorSlider* CreateSlider(TWinControl* owner, int left, int top) {
  auto* slider = new GlyphorSlider(owner);
  slider->SetParent(owner);
  // Setup runs after SetParent; SetBounds then keeps the size Setup took and moves the slider to
  // (left, top).
  slider->Setup();
  slider->SetBounds(left, top, slider->Width(), slider->Height());
  return slider;
}

}  // namespace gs
