// The skinned buttons, caption labels and image control that the windows are built from:
// each button loads its state pictures from the skin folder by name, takes the window's
// fonts and caption colours and draws over the given input background.
#pragma once

#include <memory>
#include <string>

#include "gui/controls/gs_controls.h"
#include "framework/stdctrls.h"

namespace gs {

// The text font of the skinned windows: "Arial", 9 points.
void SetTextFont(TFont* font);

class StateButton : public GsButton {
 public:
  // `owner` is also the parent; a null hint or caption leaves it unset.
  StateButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption, const std::wstring& base_name,
              int top, int left, TBitmap* input_bkgnd);
  const std::wstring& BaseName() const { return base_name_; }

 private:
  std::wstring skin_folder_;
  std::wstring base_name_;
};

class CheckButton : public GsCheckBox {
 public:
  CheckButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption, const std::wstring& base_name,
              int top, int left, TBitmap* input_bkgnd);
};

class TabButton : public GsRadioButton {
 public:
  // `unused_width` is not used: the checked picture gives the size.
  TabButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption, const std::wstring& unchecked_name,
            const std::wstring& checked_name, int unused_width, int top, int left, TBitmap* input_bkgnd);
};

TLabel* CreateCaptionLabel(TWinControl* parent, int left, int top, const std::wstring& text);

// A picture, stretched, or blended by its own alpha (AlphaChannel) at a constant opacity
// (AlphaBlend with AlphaValue).
class GsImage : public TGraphicControl {
 public:
  explicit GsImage(TComponent* owner);
  ~GsImage() override;
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(const TPicture* picture) { picture_->Assign(picture); }
  bool AlphaChannel() const { return alpha_channel_; }
  void SetAlphaChannel(bool value);
  bool AlphaBlend() const { return alpha_blend_; }
  void SetAlphaBlend(bool value);
  uint8_t AlphaValue() const { return alpha_value_; }
  void SetAlphaValue(uint8_t value);

 protected:
  void Paint() override;
  bool CanAutoSize(int& new_width, int& new_height) override;

 private:
  void PictureChanged(TObject*);
  std::unique_ptr<TPicture> picture_;
  bool alpha_channel_ = false;
  bool alpha_blend_ = false;
  uint8_t alpha_value_ = 255;
};

}  // namespace gs
