/*
 * Draws and drives skinned scroll controls. ScrollPartImages holds four state pictures for each
 * arrow or thumb, decodes named files on first request and falls back between states.
 * GsCustomScrollBar keeps Min, Max and Position and maps them to a thumb offset through the scroll
 * geometry. It turns clicks, drags, wheel turns and hover messages into position changes and
 * OnChange calls. KorVerticalScrollBar supplies the vertical geometry, composes its track and
 * thumb bitmaps from three-piece skin pictures whenever autosizing changes its size, and paints
 * the arrows and thumb over the track, with StretchCopy32 and BlendPicture doing the pixel work.
 */
#include "gui/controls/scroll_bar.h"


#include "gui/graphics/image.h"

namespace gs {

ScrollPartImages::ScrollPartImages() {
  // Each state gets its own bitmap up front, so Bitmap and Image never hand out null.
  for (auto& bitmap : bitmaps_) bitmap = std::make_unique<TBitmap>();
}

TBitmap* ScrollPartImages::Bitmap(State state) {
  TBitmap* bitmap = bitmaps_[state].get();
  // A named file is decoded only on the first request for its state; afterwards the bitmap is
  // returned as it is.
  if (!pending_[state].empty()) {
    const std::wstring path = std::move(pending_[state]);
    // A moved-from string is in an unspecified state; clearing it makes sure the file is not
    // loaded a second time.
    pending_[state].clear();
    LoadSkinImage(path, bitmap);
  }
  return bitmap;
}

void ScrollPartImages::LoadOnFirstUse(State state, std::wstring path) {
  // Empties the state's picture now; the named file is decoded by the next Bitmap request for this
  // state.
  bitmaps_[state]->SetHandle(nullptr);
  pending_[state] = std::move(path);
}

TBitmap* ScrollPartImages::Image(State state) {
  TBitmap* image = Bitmap(state);
  // Fallbacks: an empty Sunken tries Hovered, which falls to Raised in turn; an empty Hovered or
  // Disabled goes straight to Raised, which is returned even when it is empty too.
  if (!image->Empty()) return image;
  if (state == kSunken) return Image(kHovered);
  return Bitmap(kRaised);
}

void StretchCopy32(TBitmap* destination, const TRect& rect, TBitmap* source) {
  // Returns without drawing for null or empty inputs, an empty rect or other pixel formats, since
  // rows are read as 32-bit words.
  if (destination == nullptr || source == nullptr || source->Empty() || rect.IsEmpty()) return;
  if (destination->PixelFormat() != pf32bit && destination->PixelFormat() != pfDevice) return;
  if (source->PixelFormat() != pf32bit && source->PixelFormat() != pfDevice) return;
  GdiFlush();  // the section may still hold GDI's pending drawing
  // Only the part of rect inside the destination is written, but the scale comes from the full
  // rect, so a clipped piece shows the matching part of the stretched source.
  const TRect clip = rect.Intersect(TRect(0, 0, destination->Width(), destination->Height()));
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    // Nearest-pixel mapping done in 64 bits: for a rect 10 rows high and a source 5 rows high,
    // rect row 3 reads source row 3 * 5 / 10 = 1.
    const int sy = static_cast<int>(static_cast<int64_t>(y - rect.Top) * source->Height() / rect.Height());
    const uint32_t* from = static_cast<const uint32_t*>(source->ScanLine(sy));
    uint32_t* to = static_cast<uint32_t*>(destination->ScanLine(y));
    for (int x = clip.Left; x < clip.Right; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x - rect.Left) * source->Width() / rect.Width());
      to[x] = from[sx];
    }
  }
}

void BlendPicture(TBitmap* destination, int x, int y, TBitmap* picture) {
  // Only 32-bit pictures are blended, over the picture's whole area with its top-left corner at
  // (x, y).
  if (picture == nullptr || picture->Empty() || picture->PixelFormat() != pf32bit) return;
  SoftBlendLayer(destination, TRect::FromSize(x, y, picture->Width(), picture->Height()), picture, TPoint(0, 0), 255);
}

// ---- GsCustomScrollBar ----

GsCustomScrollBar::GsCustomScrollBar(TComponent* owner) : TCustomControl(owner) {}
GsCustomScrollBar::~GsCustomScrollBar() = default;

// Changing Max or Min only repaints: Position is not limited again here and the thumb offset is
// not recomputed.
void GsCustomScrollBar::SetMax(int32_t value) {
  if (value == max_) return;
  max_ = value;
  Invalidate();
}

void GsCustomScrollBar::SetMin(int32_t value) {
  if (value == min_) return;
  min_ = value;
  Invalidate();
}

void GsCustomScrollBar::SetPosition(int32_t value) {
  // Limited first, so that asking for more than Max while at Max is no change.
  value = scroll::Clamp(value, min_, max_);
  if (value == position_) return;
  position_ = value;
  // The offset comes from the limited value, so a change made from code also moves the thumb;
  // OnChange fires only on a real change.
  thumb_offset_ = scroll::OffsetOfPosition(position_, min_, max_, TrackLength());
  Invalidate();
  on_change_(this);
}

void GsCustomScrollBar::SetInputBkgnd(TBitmap* bitmap) {
  if (bitmap == input_bkgnd_) return;
  input_bkgnd_ = bitmap;
  Invalidate();
}

void GsCustomScrollBar::UpdateThumbOffset() {
  thumb_offset_ = scroll::OffsetOfPosition(position_, min_, max_, TrackLength());
}

void GsCustomScrollBar::StepBy(int32_t delta) {
  // The sum is formed in 64 bits and held to the 32-bit range before SetPosition limits it to Min
  // ... Max, so a large step near the limits cannot wrap around.
  const int64_t target = static_cast<int64_t>(position_) + delta;
  SetPosition(target > INT32_MAX ? INT32_MAX : target < INT32_MIN ? INT32_MIN : static_cast<int32_t>(target));
}

void GsCustomScrollBar::ArmTracking() {
  // TrackMouseEvent needs a window; without a handle tracking_ stays false and the next MouseMove
  // tries again.
  if (!HandleAllocated()) return;
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof(track);
  // Asks for both the leave and the hover message; the hover message drives auto-repeat in
  // WndProc.
  track.dwFlags = TME_LEAVE | TME_HOVER;
  track.hwndTrack = Handle();
  track.dwHoverTime = HOVER_DEFAULT;
  if (TrackMouseEvent(&track)) tracking_ = true;
}

void GsCustomScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Only the left button acts, and only while enabled; every button still reaches the inherited
  // handler.
  if (button == mbLeft && Enabled()) {
    switch (PartAt(x, y)) {
      case scroll::kThumb:
        dragging_ = true;
        // BeginDrag records the pointer's distance from the thumb offset, so later moves keep the
        // grab point under the pointer.
        BeginDrag(x, y);
        break;
      case scroll::kDecrement:
        decrement_pressed_ = true;
        StepBy(-line_size_);
        break;
      case scroll::kIncrement:
        increment_pressed_ = true;
        StepBy(line_size_);
        break;
      default: {
        // A track click maps the pointer, measured from TrackStart, to a position and steps one
        // page toward it: with the position at 20 and the pointer mapping to 60, the step is
        // +PageSize.
        const int32_t target =
            scroll::PositionOfOffset(TrackCoordinate(x, y) - TrackStart(), min_, max_, TrackLength());
        StepBy(scroll::PageStep(target, position_, page_size_));
        break;
      }
    }
    Invalidate();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void GsCustomScrollBar::MouseMove(TShiftState shift, int x, int y) {
  // While dragging, the pointer sets the thumb offset directly, limited to 0 ... TrackLength. The
  // position follows by mapping back, bypassing SetPosition, so the thumb is not snapped until
  // MouseUp.
  if (dragging_) {
    const int length = TrackLength();
    int offset = DragOffset(x, y);
    if (offset > length) offset = length;
    if (offset < 0) offset = 0;
    if (offset != thumb_offset_) {
      thumb_offset_ = offset;
      position_ = scroll::PositionOfOffset(offset, min_, max_, length);
      Invalidate();
      on_change_(this);
    }
  } else {
    // The leave and hover handlers in WndProc clear tracking_, so the first move after either arms
    // tracking again.
    if (!tracking_) {
      ArmTracking();
      Invalidate();  // a slider's thumb shows its hover picture while tracked
    }
    const int part = PartAt(x, y);
    const bool decrement_hot = part == scroll::kDecrement;
    const bool increment_hot = part == scroll::kIncrement;
    // The repaint and the hook fire only when an arrow's hot flag changes, not on every move.
    if (decrement_hot != decrement_hot_ || increment_hot != increment_hot_) {
      decrement_hot_ = decrement_hot;
      increment_hot_ = increment_hot;
      Invalidate();
      on_hot_part_(this);
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void GsCustomScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // On release the thumb snaps to the offset of the position it maps to: with Min 0, Max 10 and a
  // 100-pixel track, a thumb left at 37 gives position 4 and snaps to 40, firing OnChange.
  if (dragging_) {
    dragging_ = false;
    const int length = TrackLength();
    position_ = scroll::PositionOfOffset(thumb_offset_, min_, max_, length);
    const int snapped = scroll::OffsetOfPosition(position_, min_, max_, length);
    if (snapped != thumb_offset_) {
      thumb_offset_ = snapped;
      Invalidate();
      on_change_(this);
    }
  }
  // Both arrow pressed flags clear on any button's release, whether a drag ended or not.
  decrement_pressed_ = false;
  increment_pressed_ = false;
  Invalidate();
  TCustomControl::MouseUp(button, shift, x, y);
}

bool GsCustomScrollBar::DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) {
  // Integer division drops partial notches: a delta of 60 makes no step and 240 makes two; a
  // positive delta (wheel turned up) moves toward Min.
  const int notches = wheel_delta / WHEEL_DELTA;
  if (notches != 0) StepBy(-static_cast<int32_t>(static_cast<int64_t>(notches) * line_size_));
  TCustomControl::DoMouseWheel(shift, wheel_delta, mouse_pos);
  // Always reports the wheel as handled.
  return true;
}

void GsCustomScrollBar::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_MOUSEHOVER: {
      // A button still held where the pointer rests repeats the press: auto-repeat at the
      // system's hover interval.
      tracking_ = false;
      WPARAM keys = message.WParam;
      // Wine reports no buttons in the hover message's key flags; a button held on this
      // control holds its capture, and the thread's key state still knows which one.
      if (!(keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && HandleAllocated() && GetCapture() == Handle()) {
        if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
        if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
        if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
      }
      const TShiftState shift = KeysToShiftState(keys);
      // Only one button is replayed, left first; only the left one steps an arrow or a page or
      // restarts a thumb drag, while the others just reach the inherited handler.
      if (keys & MK_LBUTTON) {
        MouseDown(mbLeft, shift, message.XPos(), message.YPos());
      } else if (keys & MK_RBUTTON) {
        MouseDown(mbRight, shift, message.XPos(), message.YPos());
      } else if (keys & MK_MBUTTON) {
        MouseDown(mbMiddle, shift, message.XPos(), message.YPos());
      }
      // Hover tracking is requested again so the press repeats after the next hover interval while
      // the pointer stays put.
      ArmTracking();
      message.Result = 0;
      return;
    }
    // Leaving clears both hot flags so the arrows paint in their idle state.
    case WM_MOUSELEAVE:
      tracking_ = false;
      decrement_hot_ = false;
      increment_hot_ = false;
      Invalidate();
      on_leave_(this);
      message.Result = 0;
      return;
    case WM_ERASEBKGND:
      // Reports the background as erased; Paint covers the whole client area with its own bitmap.
      message.Result = 1;
      return;
    default:
      TCustomControl::WndProc(message);
  }
}

void GsCustomScrollBar::SetEnabled(bool enabled) {
  // Repaints so Paint picks the Disabled or idle pictures for the new state.
  TCustomControl::SetEnabled(enabled);
  Invalidate();
}

// ---- KorVerticalScrollBar ----

KorVerticalScrollBar::KorVerticalScrollBar(TComponent* owner)
    : GsCustomScrollBar(owner), thumb_(std::make_unique<TBitmap>()), track_(std::make_unique<TBitmap>()) {
  for (auto& piece : track_pieces_) piece = std::make_unique<TBitmap>();
  for (auto& piece : thumb_pieces_) piece = std::make_unique<TBitmap>();
  // Set to 32-bit from the start, the format StretchCopy32 and BlendPicture accept.
  thumb_->SetPixelFormat(pf32bit);
  track_->SetPixelFormat(pf32bit);
  // csOpaque because Paint draws every pixel; autosize lets CanAutoSize fix the width and compose
  // the track for each new height.
  SetControlStyle(ControlStyle() | csOpaque);
  SetAutoSize(true);
}

KorVerticalScrollBar::~KorVerticalScrollBar() = default;

void KorVerticalScrollBar::LoadImages(const std::wstring& skin_folder) {
  const std::wstring folder = skin_folder + L"Scroll4-verticle\\";
  static const wchar_t* const kTrack[3] = {L"Scroll4_bar_n-01.png", L"Scroll4_bar_n-02.png", L"Scroll4_bar_n-03.png"};
  static const wchar_t* const kThumb[3] = {L"Scroll4_dynamic-01.png", L"Scroll4_dynamic-02.png",
                                           L"Scroll4_dynamic-03.png"};
  for (int i = 0; i < 3; ++i) {
    LoadSkinImage(folder + kTrack[i], track_pieces_[i].get());
    LoadSkinImage(folder + kThumb[i], thumb_pieces_[i].get());
  }
  // The arrows' raised pictures give their heights now; the other states wait for a hover,
  // a press or a disabled bar.
  static const wchar_t* const kStates[4] = {L"n", L"d", L"o", L"x"};
  LoadSkinImage(folder + L"Scroll4_up_n.png", decrement_.Raised());
  LoadSkinImage(folder + L"Scroll4_down_n.png", increment_.Raised());
  // kStates follows the State values; the loop covers Sunken, Hovered and Disabled, since Raised
  // was loaded just above.
  for (int i = ScrollPartImages::kSunken; i <= ScrollPartImages::kDisabled; ++i) {
    const auto state = static_cast<ScrollPartImages::State>(i);
    decrement_.LoadOnFirstUse(state, folder + L"Scroll4_up_" + kStates[i] + L".png");
    increment_.LoadOnFirstUse(state, folder + L"Scroll4_down_" + kStates[i] + L".png");
  }
}

scroll::VerticalMetrics KorVerticalScrollBar::Metrics() const {
  scroll::VerticalMetrics m;
  m.track_height = track_->Height();
  // Raised() is not const, because a Bitmap request may decode a pending file.
  m.up_height = const_cast<ScrollPartImages&>(decrement_).Raised()->Height();
  m.down_height = const_cast<ScrollPartImages&>(increment_).Raised()->Height();
  m.thumb_top = thumb_pieces_[0]->Height();
  m.thumb_middle = thumb_pieces_[1]->Height();
  return m;
}

// The thumb's current height shortens the travel, so TrackLength changes whenever ComposeThumb
// changes the thumb.
int KorVerticalScrollBar::TrackLength() { return scroll::VerticalTrackLength(Metrics(), thumb_->Height()); }
int KorVerticalScrollBar::TrackStart() { return scroll::VerticalTrackStart(Metrics(), thumb_->Height()); }
int KorVerticalScrollBar::PartAt(int, int y) {
  return scroll::VerticalPartAt(Metrics(), thumb_->Height(), ThumbOffset(), y);
}

void KorVerticalScrollBar::ComposeThumb() {
  // The height shrinks as the range grows. A height of 0, or a top piece without width, leaves the
  // thumb a fresh empty bitmap, which Paint skips and PartAt never reports as kThumb.
  const int height = scroll::VerticalThumbHeight(Metrics(), Min(), Max());
  TBitmap* top = thumb_pieces_[0].get();
  TBitmap* middle = thumb_pieces_[1].get();
  TBitmap* bottom = thumb_pieces_[2].get();
  thumb_ = std::make_unique<TBitmap>();
  thumb_->SetPixelFormat(pf32bit);
  if (height > 0 && top->Width() > 0) {
    thumb_->SetSize(top->Width(), height);
    // The top and bottom pieces keep their heights and the middle stretches between them: for
    // height 151 and 5-pixel end pieces, over rows 5 to 145.
    StretchCopy32(thumb_.get(), TRect::FromSize(0, 0, top->Width(), top->Height()), top);
    StretchCopy32(thumb_.get(), TRect(0, top->Height(), top->Width(), height - bottom->Height()), middle);
    StretchCopy32(thumb_.get(), TRect::FromSize(0, height - bottom->Height(), top->Width(), bottom->Height()), bottom);
  }
  // The travel depends on the new thumb height, so the offset is recomputed after composing.
  UpdateThumbOffset();
  Invalidate();
}

void KorVerticalScrollBar::ComposeTrack(int height) {
  TBitmap* top = track_pieces_[0].get();
  TBitmap* middle = track_pieces_[1].get();
  TBitmap* bottom = track_pieces_[2].get();
  const int up_height = decrement_.Raised()->Height();
  const int down_height = increment_.Raised()->Height();
  // A new bitmap is zero-filled: black, and transparent where no piece lands.
  track_ = std::make_unique<TBitmap>();
  track_->SetPixelFormat(pf32bit);
  track_->SetSize(top->Width(), height);
  // The bottom piece ends where the down arrow starts. Height 200, 16-pixel arrows and a 5-pixel
  // bottom piece put it at rows 179 to 183, with the middle stretched from 16 plus the top height
  // to 179.
  const int bottom_y = height - down_height - bottom->Height();
  StretchCopy32(track_.get(), TRect::FromSize(0, up_height, top->Width(), top->Height()), top);
  StretchCopy32(track_.get(), TRect(0, up_height + top->Height(), top->Width(), bottom_y), middle);
  StretchCopy32(track_.get(), TRect::FromSize(0, bottom_y, top->Width(), bottom->Height()), bottom);
  // The thumb's height depends on the track height, so the thumb is recomposed each time.
  ComposeThumb();
}

bool KorVerticalScrollBar::CanAutoSize(int& new_width, int& new_height) {
  // The width always follows the track piece and the height is at least both arrows. Composition
  // runs only when the size really changes, and returning true lets the new size apply.
  new_width = track_pieces_[0]->Width();
  const int least = decrement_.Raised()->Height() + increment_.Raised()->Height();
  if (new_height < least) new_height = least;
  if (track_->Height() != new_height || track_->Width() != new_width) ComposeTrack(new_height);
  return true;
}

void KorVerticalScrollBar::Paint() {
  const int width = Width();
  const int height = Height();
  if (width <= 0 || height <= 0) return;
  TBitmap work;
  work.Assign(track_.get());
  if (work.Empty()) work.SetSize(width, height);
  // With a given background, the control's rectangle of it is copied from the control's Left and
  // Top and the track is blended onto it, so transparent parts of the track show that background.
  if (work.PixelFormat() == pf32bit && InputBkgnd() != nullptr) {
    TBitmap under(width, height, pf24bit);
    CopyRectFrom(&under, TRect(0, 0, width, height), InputBkgnd(), TPoint(Left(), Top()));
    BlendPicture(&under, 0, 0, track_.get());
    work.Assign(&under);
  }
  const bool enabled = Enabled();
  // A hot arrow that is pressed is sunken; a pressed arrow the pointer has left paints like an
  // idle one.
  auto state_of = [enabled](bool hot, bool pressed) {
    if (hot && pressed) return ScrollPartImages::kSunken;
    if (hot) return ScrollPartImages::kHovered;
    return enabled ? ScrollPartImages::kRaised : ScrollPartImages::kDisabled;
  };
  // SoftBlendLayer works on a 24-bit destination; the first blend converts the copy.
  if (work.PixelFormat() != pf24bit) work.SetPixelFormat(pf24bit);
  BlendPicture(&work, 0, 0, decrement_.Image(state_of(DecrementHot(), DecrementPressed())));
  TBitmap* down = increment_.Image(state_of(IncrementHot(), IncrementPressed()));
  // The down arrow sits at the bottom of the composed track, whose height autosizing keeps equal
  // to the control's.
  BlendPicture(&work, 0, track_->Height() - down->Height(), down);
  // The thumb's y uses the same up_height + 2 + offset as VerticalPartAt, so hit tests and drawing
  // agree.
  if (!thumb_->Empty()) BlendPicture(&work, 0, decrement_.Raised()->Height() + 2 + ThumbOffset(), thumb_.get());
  Canvas()->Draw(0, 0, &work);
}

KorVerticalScrollBar* CreateVerticalScrollBar(TWinControl* owner, int left, int top, int height) {
  auto* bar = new KorVerticalScrollBar(owner);
  // Pictures are loaded before SetBounds so autosizing sees the arrow heights and the track piece
  // width; CanAutoSize replaces the width passed here.
  bar->LoadImages(SkinFolder(Application->ExeName()));
  bar->SetParent(owner);
  bar->SetBounds(left, top, bar->Width(), height);
  return bar;
}

}  // namespace gs
