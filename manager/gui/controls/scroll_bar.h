// The skinned scroll-bar control: range, position, thumb offset, clicks, thumb dragging and
// auto-repeat (GsCustomScrollBar), and the vertical bar of the lists (KorVerticalScrollBar),
// whose arrows, track and thumb are composed from skin pictures.
#pragma once

#include <memory>
#include <string>

#include "gui/controls/scroll_geometry.h"
#include "framework/vcl.h"

namespace gs {

// The four state pictures of an arrow or a thumb, with the fallbacks of the button
// appearances: an empty Sunken takes Hovered, an empty Hovered or Disabled takes Raised.
// (The button family's appearance class is built beside this one; the scroll bars only need
// these four states, so they keep their own.)
class ScrollPartImages {
 public:
  enum State { kRaised = 0, kSunken = 1, kHovered = 2, kDisabled = 3 };
  ScrollPartImages();
  TBitmap* Raised() { return Bitmap(kRaised); }
  TBitmap* Sunken() { return Bitmap(kSunken); }
  TBitmap* Hovered() { return Bitmap(kHovered); }
  TBitmap* Disabled() { return Bitmap(kDisabled); }
  // The picture of a state after the fallbacks; may be empty.
  TBitmap* Image(State state);
  // Names the skin file (full path) of a state's picture, decoded when first asked for.
  void LoadOnFirstUse(State state, std::wstring path);

 private:
  TBitmap* Bitmap(State state);
  std::unique_ptr<TBitmap> bitmaps_[4];
  std::wstring pending_[4];  // files not decoded yet
};

// Copies `source` stretched into `rect` of `destination` (nearest pixel, alpha included),
// cut at the destination's edges. Both must be 32-bit.
void StretchCopy32(TBitmap* destination, const TRect& rect, TBitmap* source);
// SoftBlendLayer of a whole picture at (x, y), skipping an empty or non-32-bit one.
void BlendPicture(TBitmap* destination, int x, int y, TBitmap* picture);

class GsCustomScrollBar : public TCustomControl {
 public:
  explicit GsCustomScrollBar(TComponent* owner);
  ~GsCustomScrollBar() override;

  int32_t Max() const { return max_; }
  void SetMax(int32_t value);
  int32_t Min() const { return min_; }
  void SetMin(int32_t value);
  int32_t Position() const { return position_; }
  // Limits the value to Min ... Max; when that changes the position, moves the thumb,
  // repaints and fires OnChange.
  void SetPosition(int32_t value);
  int32_t LineSize() const { return line_size_; }
  void SetLineSize(int32_t value) { line_size_ = value; }
  int32_t PageSize() const { return page_size_; }
  void SetPageSize(int32_t value) { page_size_ = value; }
  int ThumbOffset() const { return thumb_offset_; }
  TBitmap* InputBkgnd() const { return input_bkgnd_; }
  void SetInputBkgnd(TBitmap* bitmap);
  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }
  // Internal hooks: the part under the pointer changed, the pointer left.
  TNotifyEvent OnHotPartChange() const { return on_hot_part_; }
  void SetOnHotPartChange(TNotifyEvent handler) { on_hot_part_ = handler; }
  TNotifyEvent OnLeave() const { return on_leave_; }
  void SetOnLeave(TNotifyEvent handler) { on_leave_ = handler; }

  bool Tracking() const { return tracking_; }
  bool Dragging() const { return dragging_; }
  bool DecrementPressed() const { return decrement_pressed_; }
  bool IncrementPressed() const { return increment_pressed_; }
  bool DecrementHot() const { return decrement_hot_; }
  bool IncrementHot() const { return increment_hot_; }

  void WndProc(TMessage& message) override;
  void SetEnabled(bool enabled) override;

  virtual int PartAt(int x, int y) = 0;
  virtual int TrackLength() = 0;
  virtual int TrackStart() = 0;
  virtual int TrackCoordinate(int x, int y) = 0;
  virtual int DragOffset(int x, int y) = 0;
  virtual void BeginDrag(int x, int y) = 0;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // Each notch of the wheel moves the position by LineSize (toward Max when turned down).
  bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) override;
  // The thumb offset of the current position, after the track changed.
  void UpdateThumbOffset();
  void SetThumbOffsetValue(int offset) { thumb_offset_ = offset; }
  void ArmTracking();

 private:
  void StepBy(int32_t delta);

  int32_t max_ = 10;
  int32_t min_ = 0;
  int32_t position_ = 10;
  int32_t line_size_ = 1;
  int32_t page_size_ = 1;
  int thumb_offset_ = 0;
  TNotifyEvent on_change_;
  TNotifyEvent on_hot_part_;
  TNotifyEvent on_leave_;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decrement_pressed_ = false;
  bool increment_pressed_ = false;
  bool decrement_hot_ = false;
  bool increment_hot_ = false;
  TBitmap* input_bkgnd_ = nullptr;
};

class KorVerticalScrollBar : public GsCustomScrollBar {
 public:
  explicit KorVerticalScrollBar(TComponent* owner);
  ~KorVerticalScrollBar() override;

  ScrollPartImages* DecrementAppearance() { return &decrement_; }
  ScrollPartImages* IncrementAppearance() { return &increment_; }
  // Pieces (top, middle, bottom) of the track and of the thumb, loaded by the creator.
  TBitmap* TrackPiece(int i) { return track_pieces_[i].get(); }
  TBitmap* ThumbPiece(int i) { return thumb_pieces_[i].get(); }
  TBitmap* Track() { return track_.get(); }
  TBitmap* Thumb() { return thumb_.get(); }
  // Composes the thumb for the current range and track height (after a range change).
  void ComposeThumb();
  // Loads every picture from the skin folder's "Scroll4-verticle\".
  void LoadImages(const std::wstring& skin_folder);

  int PartAt(int x, int y) override;
  int TrackLength() override;
  int TrackStart() override;
  int TrackCoordinate(int, int y) override { return y; }
  int DragOffset(int, int y) override { return y - drag_anchor_; }
  void BeginDrag(int, int y) override { drag_anchor_ = y - ThumbOffset(); }
  bool CanAutoSize(int& new_width, int& new_height) override;

 protected:
  void Paint() override;

 private:
  scroll::VerticalMetrics Metrics() const;
  void ComposeTrack(int height);

  ScrollPartImages decrement_;
  ScrollPartImages increment_;
  std::unique_ptr<TBitmap> thumb_;
  std::unique_ptr<TBitmap> track_;
  std::unique_ptr<TBitmap> track_pieces_[3];
  std::unique_ptr<TBitmap> thumb_pieces_[3];
  int drag_anchor_ = 0;
};

// A KorVerticalScrollBar on `owner` (also its parent) with its pictures, at (left, top),
// `height` high (which composes the track).
KorVerticalScrollBar* CreateVerticalScrollBar(TWinControl* owner, int left, int top, int height);

}  // namespace gs
