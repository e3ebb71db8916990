// Images, panels and timers.
#pragma once

#include <memory>

#include "framework/controls.h"

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() { return picture_.get(); }
  void SetPicture(const TPicture* picture) { picture_->Assign(picture); }
  // The picture's canvas; an empty picture first gets a bitmap of the control's size.
  TCanvas* Canvas();
  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);
  bool Center() const { return center_; }
  void SetCenter(bool center);

  // Proposes the picture's size.
  bool CanAutoSize(int& new_width, int& new_height) override;

 protected:
  // A 32-bit picture whose AlphaFormat is not afIgnored is blended by its alpha, others copied.
  void Paint() override;

 private:
  void PictureChanged(TObject*);
  TRect DestRect();

  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* owner);

  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut bevel);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut bevel);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

 private:
  TBevelCut bevel_outer_ = bvRaised;
  TBevelCut bevel_inner_ = bvNone;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
};

// Fires OnTimer every Interval milliseconds while enabled, in whatever message loop runs
// (the application's, a modal form's or a system message box's).
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT interval);
  TNotifyEvent OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent handler);

 protected:
  virtual void Timer();

 private:
  friend LRESULT CALLBACK TimerWindowProc(HWND, UINT, WPARAM, LPARAM);
  void UpdateTimer();

  bool enabled_ = true;
  UINT interval_ = 1000;
  UINT_PTR id_;
  bool running_ = false;
  TNotifyEvent on_timer_;
};
