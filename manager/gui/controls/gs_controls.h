// The gs controls: windowed controls that draw every pixel from their widget's state picture
// over the input background (the part of a parent's picture that lies under them).
#pragma once

#include <memory>

#include "gui/controls/gs_widget.h"
#include "framework/controls.h"

namespace gs {

// Holds the widget and the pointer state. The message and paint paths check widget_ for null, so a
// control without a widget only forwards to the base.
class GsCustomControl : public TCustomControl {
 public:
  explicit GsCustomControl(TComponent* owner);
  ~GsCustomControl() override;

  void SetEnabled(bool enabled) override;
  void WndProc(TMessage& message) override;

  // A half-open rectangle: x runs from 0 to Width() - 1. MouseMove uses it to decide enter and
  // leave.
  virtual bool PtInControl(int x, int y) const { return 0 <= x && x < Width() && 0 <= y && y < Height(); }
  virtual void FitToWidget();

  // Repeated adds hover tracking, so a held button is pressed again at each hover period.
  bool Repeated() const { return repeated_; }
  void SetRepeated(bool repeated) { repeated_ = repeated; }
  TNotifyEvent OnMouseEnter() const { return on_mouse_enter_; }
  void SetOnMouseEnter(TNotifyEvent handler) { on_mouse_enter_ = handler; }
  TNotifyEvent OnMouseLeave() const { return on_mouse_leave_; }
  void SetOnMouseLeave(TNotifyEvent handler) { on_mouse_leave_ = handler; }
  // Not owned: the caller keeps it alive while the control exists.
  TBitmap* InputBkgnd() const { return input_bkgnd_; }
  void SetInputBkgnd(TBitmap* bitmap);
  GsAlphaFormat AlphaFormat() const { return alpha_format_; }
  void SetAlphaFormat(GsAlphaFormat format) { alpha_format_ = format; }
  // True from entering until the leave is done, including while a leave is deferred.
  bool Hot() const { return hot_; }
  bool KeyPressed() const { return key_pressed_; }
  bool MousePressed() const { return mouse_pressed_; }
  // The widget seen as its base type; Root gives the same object as a WdgCustomControl.
  GsWidget* Widget() const { return widget_.get(); }

 protected:
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  // Takes ownership and sets the host link at once.
  void SetWidget(std::unique_ptr<WdgCustomControl> widget);
  WdgCustomControl* Root() const { return widget_.get(); }
  // The temporary picture: input background, then the widget's state picture.
  void ComposeContent(TBitmap& picture);
  // Bound to widget resize events by the subclasses' constructors.
  void FitToWidgetHandler(TObject*) { FitToWidget(); }

 private:
  void Track();
  void Leave();
  void LeaveIfPointerGone();
  std::unique_ptr<WdgCustomControl> widget_;
  bool repeated_ = false;
  TNotifyEvent on_mouse_enter_;
  TNotifyEvent on_mouse_leave_;
  // Set on entering in MouseMove; cleared by MouseMove on exit or by Leave.
  bool hot_ = false;
  bool key_pressed_ = false;
  // The left button is held on this control; cleared on release and on loss of capture.
  bool mouse_pressed_ = false;
  // A WM_MOUSELEAVE arrived while pressed with the capture; LeaveIfPointerGone settles it.
  bool leave_pending_ = false;
  TBitmap* input_bkgnd_ = nullptr;
  GsAlphaFormat alpha_format_ = gafDefined;
};

// Caption-bearing controls that autosize to ContentSize and paint through PaintContent. The
// caption settings are kept both here and in the widget.
class GsCustomButton : public GsCustomControl {
 public:
  explicit GsCustomButton(TComponent* owner);
  ~GsCustomButton() override;

  // The size autosize takes. In the subclasses shown, it is the size of the Raised picture, from
  // the unchecked set for check boxes, radio buttons and panels.
  virtual void ContentSize(int& width, int& height) = 0;
  virtual TTextPainter* CaptionPainter(int visual_state) = 0;
  bool WordWrap() const { return word_wrap_; }
  virtual void SetWordWrap(bool value);
  TAlignment Alignment() const { return alignment_; }
  virtual void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  virtual void SetLayout(TTextLayout value);
  GsTextMargins* TextMargins() const { return margins_.get(); }

 protected:
  bool CanAutoSize(int& new_width, int& new_height) override;
  // Paint only delegates, so a subclass can replace PaintContent alone.
  void Paint() override { PaintContent(); }
  virtual void PaintContent();

 private:
  void MarginsChanged(TObject*);
  bool word_wrap_ = false;
  TAlignment alignment_ = taCenter;
  TTextLayout layout_ = tlCenter;
  std::unique_ptr<GsTextMargins> margins_;
};

class GsButton : public GsCustomButton {
 public:
  explicit GsButton(TComponent* owner);
  // Given to the parent form on each click; 0 by default.
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  GsButtonAppearance* Appearance() const { return Wdg()->Appearance(); }
  // Setters pass the object to Assign on the widget's own appearance or effect instead of
  // replacing it.
  void SetAppearance(const GsButtonAppearance* a) { Wdg()->Appearance()->Assign(a); }
  GsButtonOuterGlowTextEffect* TextEffect() const { return Wdg()->TextEffect(); }
  void SetTextEffect(GsButtonOuterGlowTextEffect* e) { Wdg()->TextEffect()->Assign(e); }
  void ContentSize(int& width, int& height) override;
  TTextPainter* CaptionPainter(int visual_state) override { return TextEffect()->Painter(0, visual_state); }
  // The static_cast relies on the constructor having installed a WdgButton.
  WdgButton* Wdg() const { return static_cast<WdgButton*>(Root()); }

 protected:
  void Click() override;
  void FontChanged() override;

 private:
  int modal_result_ = 0;
};

class GsCheckBox : public GsCustomButton {
 public:
  explicit GsCheckBox(TComponent* owner);
  virtual bool GetChecked() const { return Wdg()->GetChecked(); }
  virtual void SetChecked(bool checked) { Wdg()->SetChecked(checked); }
  TCheckBoxState State() const { return Wdg()->State(); }
  void SetState(TCheckBoxState state) { Wdg()->SetState(state); }
  bool AllowGrayed() const { return Wdg()->AllowGrayed(); }
  void SetAllowGrayed(bool value) { Wdg()->SetAllowGrayed(value); }
  GsCheckBoxAppearance* Appearance() const { return Wdg()->Appearance(); }
  void SetAppearance(const GsCheckBoxAppearance* a) { Wdg()->Appearance()->Assign(a); }
  GsCheckBoxOuterGlowTextEffect* TextEffect() const { return Wdg()->TextEffect(); }
  void SetTextEffect(GsCheckBoxOuterGlowTextEffect* e) { Wdg()->TextEffect()->Assign(e); }
  void ContentSize(int& width, int& height) override;
  TTextPainter* CaptionPainter(int visual_state) override { return Wdg()->CaptionPainter(visual_state); }
  // Dumps the full check state, so Grayed appears as 2.
  int DumpCheckedState() const override { return State(); }
  WdgCheckBox* Wdg() const { return static_cast<WdgCheckBox*>(Root()); }

 protected:
  void Click() override;
  void KeyPress(wchar_t& key) override;
  void FontChanged() override;
};

class GsRadioButton : public GsCustomButton {
 public:
  explicit GsRadioButton(TComponent* owner);
  virtual bool GetChecked() const { return Wdg()->GetChecked(); }
  // True unchecks the radio buttons of the same group on the same parent.
  virtual void SetChecked(bool checked);
  int GroupIndex() const { return Wdg()->GroupIndex(); }
  void SetGroupIndex(int index) { Wdg()->SetGroupIndex(index); }
  GsRadioButtonAppearance* Appearance() const { return Wdg()->Appearance(); }
  void SetAppearance(const GsRadioButtonAppearance* a) { Wdg()->Appearance()->Assign(a); }
  GsRadioButtonOuterGlowTextEffect* TextEffect() const { return Wdg()->TextEffect(); }
  void SetTextEffect(GsRadioButtonOuterGlowTextEffect* e) { Wdg()->TextEffect()->Assign(e); }
  void ContentSize(int& width, int& height) override;
  TTextPainter* CaptionPainter(int visual_state) override { return Wdg()->CaptionPainter(visual_state); }
  // 1 for checked, 0 otherwise.
  int DumpCheckedState() const override { return GetChecked() ? 1 : 0; }
  WdgRadioButton* Wdg() const { return static_cast<WdgRadioButton*>(Root()); }

 protected:
  void Click() override;
  void KeyPress(wchar_t& key) override;
  void FontChanged() override;

 private:
  void UncheckGroup();
};

// Accepts child controls; keeps a copy of its last painted picture for them.
class GsPanel : public GsCustomButton {
 public:
  explicit GsPanel(TComponent* owner);
  ~GsPanel() override;
  // The panel's pictures come from a check-box widget, and checked selects which set is painted.
  bool GetChecked() const { return Wdg()->GetChecked(); }
  void SetChecked(bool checked) { Wdg()->SetChecked(checked); }
  GsCheckBoxAppearance* Appearance() const { return Wdg()->Appearance(); }
  void SetAppearance(const GsCheckBoxAppearance* a) { Wdg()->Appearance()->Assign(a); }
  // Owned by the panel and refreshed by each paint.
  TBitmap* Snapshot() const { return snapshot_.get(); }
  void ContentSize(int& width, int& height) override;
  TTextPainter* CaptionPainter(int) override { return nullptr; }
  WdgCheckBox* Wdg() const { return static_cast<WdgCheckBox*>(Root()); }

 protected:
  void PaintContent() override;

 private:
  std::unique_ptr<TBitmap> snapshot_;
};

}  // namespace gs
