// The windowless widgets that keep a gs control's pointer state and draw its state picture and
// caption. A control owns one root widget; no control here gives a widget a parent or
// children, so neither is built: group exclusion happens among the controls instead.
#pragma once

#include <memory>
#include <string>

#include "gui/controls/gs_appearance.h"
#include "framework/controls.h"

namespace gs {

// Holds a widget's rectangle, visibility, enabled flag, opacity, alpha format, caption, host and
// resize handler. The Paint and Mouse hooks do nothing here; subclasses give them behaviour.
class GsWidget {
 public:
  GsWidget() = default;
  virtual ~GsWidget() = default;
  // Copy is deleted and no move is declared, so a widget can be neither copied nor moved and is
  // kept in place or behind a pointer.
  GsWidget(const GsWidget&) = delete;
  GsWidget& operator=(const GsWidget&) = delete;

  // The rectangle is half-open: with left 10 and width 20, x from 10 to 29 hits and x 30 misses. A
  // width or height of 0 never hits.
  virtual bool HitTest(int x, int y) const {
    return left_ <= x && x < left_ + width_ && top_ <= y && y < top_ + height_;
  }
  virtual void SetLeft(int v);
  virtual void SetTop(int v);
  virtual void SetWidth(int v);
  virtual void SetHeight(int v);
  virtual void SetEnabled(bool enabled);
  virtual void SetVisible(bool visible);
  virtual void SetText(const std::wstring& text);
  // Draws nothing unless a subclass paints its state picture.
  virtual void Paint(TBitmap*, const TRect&) {}
  virtual void MouseMove(TShiftState, int, int) {}
  virtual void MouseDown(TMouseButton, TShiftState, int, int) {}
  virtual void MouseUp(TMouseButton, TShiftState, int, int) {}
  virtual void MouseLeave() {}
  virtual void MouseEnter() {}
  virtual void Click() {}

  // Input from the control (all of it ignored while invisible or disabled).
  void PointerMove(TShiftState shift, int x, int y);
  void PointerDown(TMouseButton button, TShiftState shift, int x, int y);
  void PointerUp(TMouseButton button, TShiftState shift, int x, int y);
  void PointerLeave();

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Visible() const { return visible_; }
  bool Enabled() const { return enabled_; }
  // Hot and Pressed are read from pointer_, which subclasses change directly.
  bool Hot() const { return pointer_.hot; }
  bool Pressed() const { return pointer_.pressed; }
  const std::wstring& Text() const { return text_; }
  uint8_t Opacity() const { return opacity_; }
  void SetOpacity(uint8_t opacity);
  GsAlphaFormat AlphaFormat() const { return alpha_format_; }
  void SetAlphaFormat(GsAlphaFormat format);
  bool ClickOnRelease() const { return pointer_.click_on_release; }
  void SetClickOnRelease(bool value) { pointer_.click_on_release = value; }
  // The host is a plain pointer that the defaulted destructor never deletes.
  TControl* Host() const { return host_; }
  void SetHost(TControl* host) { host_ = host; }
  TNotifyEvent OnResize() const { return on_resize_; }
  void SetOnResize(TNotifyEvent handler) { on_resize_ = handler; }
  void Invalidate();

 protected:
  // Composes a state picture at the widget's corner by its alpha format and opacity.
  void Compose(TBitmap* target, TBitmap* image);
  void SetSize(int width, int height);
  // Whether clearing pressed on a release repaints (not for check boxes).
  virtual bool RepaintsOnRelease() const { return true; }
  // Protected, so subclasses read and clear hot, pressed and click_on_release without going
  // through accessors.
  WidgetPointer pointer_;

 private:
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  // 255 is full opacity.
  uint8_t opacity_ = 255;
  GsAlphaFormat alpha_format_ = gafPremultiplied;
  TControl* host_ = nullptr;
  std::wstring text_;
  TNotifyEvent on_resize_;
};

// Adds caption layout (word wrap, alignment, vertical layout, margins) and remembers which visual
// state was painted last. Subclasses give the text painter for each state and the picture the size
// comes from.
class WdgCustomControl : public GsWidget {
 public:
  WdgCustomControl();
  ~WdgCustomControl() override;
  virtual void DrawCaption(TBitmap* bitmap, int visual_state);
  virtual TTextPainter* CaptionPainter(int visual_state) = 0;

  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  // The margins stay owned by the widget; the pointer is valid only while the widget lives.
  GsTextMargins* TextMargins() const { return margins_.get(); }
  // The state of the last paint.
  int PaintedState() const { return painted_state_; }

 protected:
  // Paints the picture `appearance` gives for `check_state` with the caption.
  void PaintState(TBitmap* target, GsCtrlAppearance* appearance, int check_state);
  // Repaints when the pointer state no longer matches the last paint.
  void RepaintIfStale();
  void LeaveToRaised();
  // The appearance told a change: the Raised picture of the first state sets the size.
  void AppearanceChanged(int index);
  // The picture AppearanceChanged sizes from: the button's own Raised picture, and the Unchecked
  // state's Raised picture for check boxes and radio buttons.
  virtual TBitmap* RaisedImage() = 0;
  // Starts as gvsRaised, before any paint.
  int painted_state_ = gvsRaised;

 private:
  // A margin change only repaints; it does not resize.
  void MarginsChanged(TObject*) { Invalidate(); }
  bool word_wrap_ = false;
  TAlignment alignment_ = taCenter;
  TTextLayout layout_ = tlCenter;
  std::unique_ptr<GsTextMargins> margins_;
};

class WdgButton : public WdgCustomControl {
 public:
  WdgButton();
  ~WdgButton() override;
  void Paint(TBitmap* target, const TRect& rect) override;
  // A move repaints only when the pointer state differs from the state last painted.
  void MouseMove(TShiftState, int, int) override { RepaintIfStale(); }
  void MouseDown(TMouseButton button, TShiftState, int, int) override;
  // Releasing the button does nothing more in this hook.
  void MouseUp(TMouseButton, TShiftState, int, int) override {}
  void MouseLeave() override { LeaveToRaised(); }
  // A button has only one state, so it always asks for painter 0; the check box and radio button
  // pass their check state instead.
  TTextPainter* CaptionPainter(int visual_state) override { return effect_->Painter(0, visual_state); }
  GsButtonAppearance* Appearance() const { return appearance_.get(); }
  GsButtonOuterGlowTextEffect* TextEffect() const { return effect_.get(); }

 protected:
  TBitmap* RaisedImage() override { return appearance_->Raised(); }

 private:
  void Changed(int index) { AppearanceChanged(index); }
  std::unique_ptr<GsButtonAppearance> appearance_;
  std::unique_ptr<GsButtonOuterGlowTextEffect> effect_;
};

class WdgCheckBox : public WdgCustomControl {
 public:
  WdgCheckBox();
  ~WdgCheckBox() override;
  void Paint(TBitmap* target, const TRect& rect) override;
  void MouseMove(TShiftState, int, int) override { RepaintIfStale(); }
  void MouseDown(TMouseButton button, TShiftState, int, int) override;
  void MouseLeave() override { LeaveToRaised(); }
  void Click() override;
  bool RepaintsOnRelease() const override { return false; }
  // The caption style follows both the check state and whether grayed is allowed, so the same
  // state can give a different painter.
  TTextPainter* CaptionPainter(int visual_state) override {
    return effect_->Painter(CheckBoxPainterState(allow_grayed_, state_), visual_state);
  }
  // A grayed box counts as not checked.
  virtual bool GetChecked() const { return state_ == cbChecked; }
  virtual void SetChecked(bool checked);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allow_grayed_; }
  // Only stores the flag: it neither repaints nor changes a state that is already cbGrayed.
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  GsCheckBoxAppearance* Appearance() const { return appearance_.get(); }
  GsCheckBoxOuterGlowTextEffect* TextEffect() const { return effect_.get(); }

 protected:
  TBitmap* RaisedImage() override { return appearance_->Unchecked()->Raised(); }

 private:
  void Changed(int index) { AppearanceChanged(index); }
  std::unique_ptr<GsCheckBoxAppearance> appearance_;
  std::unique_ptr<GsCheckBoxOuterGlowTextEffect> effect_;
  // Starts unchecked.
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
};

class WdgRadioButton : public WdgCustomControl {
 public:
  WdgRadioButton();
  ~WdgRadioButton() override;
  void Paint(TBitmap* target, const TRect& rect) override;
  void MouseMove(TShiftState, int, int) override { RepaintIfStale(); }
  void MouseDown(TMouseButton button, TShiftState, int, int) override;
  void MouseLeave() override { LeaveToRaised(); }
  // A click can only check: clicking a checked radio button calls SetChecked(true) again, and
  // unchecking comes from SetChecked(false).
  void Click() override { SetChecked(true); }
  TTextPainter* CaptionPainter(int visual_state) override {
    // The bool is turned into cbChecked or cbUnchecked so the radio button indexes its painters
    // like a check box; it never asks for grayed.
    return effect_->Painter(checked_ ? cbChecked : cbUnchecked, visual_state);
  }
  virtual bool GetChecked() const { return checked_; }
  virtual void SetChecked(bool checked);
  int GroupIndex() const { return group_index_; }
  // Only stores the index; nothing here compares it with other buttons.
  void SetGroupIndex(int index) { group_index_ = index; }
  GsRadioButtonAppearance* Appearance() const { return appearance_.get(); }
  GsRadioButtonOuterGlowTextEffect* TextEffect() const { return effect_.get(); }

 protected:
  TBitmap* RaisedImage() override { return appearance_->Unchecked()->Raised(); }

 private:
  void Changed(int index) { AppearanceChanged(index); }
  std::unique_ptr<GsRadioButtonAppearance> appearance_;
  std::unique_ptr<GsRadioButtonOuterGlowTextEffect> effect_;
  bool checked_ = false;
  int group_index_ = 0;
};

}  // namespace gs
