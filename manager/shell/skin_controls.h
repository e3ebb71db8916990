// The skinned push button and caption label that the message box and the list rows are
// built from, on the framework alone: a windowless button with the four state pictures of a
// skin base ("_n" raised, "_d" pressed, "_o" hovered, "_x" disabled), drawn over the area of
// its parent's background that lies under it, and a transparent label in the text font.
#pragma once

#include <memory>
#include <string>

#include "framework/vcl.h"

enum class TSkinButtonState { Raised, Sunken, Hovered, Disabled };

class TSkinStateButton : public TGraphicControl {
 public:
  // Parent := owner; pictures from SkinFolder + base + "_n.png" and so on; size of the raised
  // picture. A null hint or caption leaves it unset. `input_background` (may be null) is the
  // parent's picture, read at the button's position on every paint; the caller keeps it.
  TSkinStateButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption, const std::wstring& base,
                   int top, int left, TBitmap* input_background);
  ~TSkinStateButton() override;

  const std::wstring& Base() const { return base_; }
  // The state the button shows now.
  TSkinButtonState State() const;
  // The picture drawn in a state: its own, or the raised one when its own is missing.
  TBitmap* StatePicture(TSkinButtonState state) const;
  // A non-zero result is given to the form when the button is clicked, before OnClick.
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  TBitmap* InputBackground() const { return input_background_; }
  void SetInputBackground(TBitmap* background);

  void SetEnabled(bool enabled) override;
  void WndProc(TMessage& message) override;

 protected:
  void Paint() override;
  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void SetLook(bool hovered, bool pressed);

  std::wstring base_;
  std::unique_ptr<TBitmap> pictures_[4];
  TBitmap* input_background_ = nullptr;
  bool hovered_ = false;
  bool pressed_ = false;     // left button held after a press on the button
  bool pressed_in_ = false;  // ... and the pointer is over it
  int modal_result_ = 0;
};

// A visible transparent label owned by and placed on `parent`: text font (Arial, 9 pt),
// colour 0xD2D2D2, automatic size as the framework gives it.
TLabel* CreateSkinCaptionLabel(TWinControl* parent, int left, int top, const std::wstring& text);
