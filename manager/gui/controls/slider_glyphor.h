// The horizontal slider: a track whose lit part follows the thumb (KorSliderBase), and the
// one concrete slider with its skin pictures (GlyphorSlider).
#pragma once

#include "gui/controls/scroll_bar.h"

namespace gs {

class KorSliderBase : public GsCustomScrollBar {
 public:
  // Pieces of a track set: background, lit part's left cap, right cap, middle.
  enum Piece { kBackground = 0, kLeftCap = 1, kRightCap = 2, kMiddle = 3 };

  explicit KorSliderBase(TComponent* owner);
  ~KorSliderBase() override;

  ScrollPartImages* ThumbAppearance() { return thumb_.get(); }
  // Set 0 is drawn while enabled, set 1 while disabled.
  TBitmap* TrackImage(int set, Piece piece) { return track_[set][piece].get(); }

  // Loads the pictures, takes the background's size and places the thumb.
  virtual void Setup();
  virtual void LoadTrackImages() = 0;
  virtual void LoadThumbImages() = 0;

  int PartAt(int x, int y) override;
  int TrackLength() override;
  int TrackStart() override { return 0; }
  int TrackCoordinate(int x, int) override { return x; }
  int DragOffset(int x, int) override { return x - drag_anchor_; }
  void BeginDrag(int x, int) override { drag_anchor_ = x - ThumbOffset(); }

 protected:
  void Paint() override;

 private:
  std::unique_ptr<ScrollPartImages> thumb_;
  std::unique_ptr<TBitmap> track_[2][4];
  int drag_anchor_ = 0;
};

class GlyphorSlider : public KorSliderBase {
 public:
  explicit GlyphorSlider(TComponent* owner) : KorSliderBase(owner) {}
  // Where the pictures come from: the skin folder (with its trailing backslash); by default
  // the executable's.
  void SetSkinFolder(const std::wstring& folder) { skin_folder_ = folder; }
  void LoadTrackImages() override;
  void LoadThumbImages() override;

 private:
  std::wstring Folder() const;
  std::wstring skin_folder_;
};

// A GlyphorSlider on `owner` (also its parent), set up, at (left, top).
GlyphorSlider* CreateSlider(TWinControl* owner, int left, int top);

}  // namespace gs
