/*
 * Builds the skinned controls from pictures in the skin folder, which is found from the
 * executable's path. Each button constructor parents the control to its owner and loads the Raised
 * pictures at once, while the other states are only registered to load on first use. It then sizes
 * the control to a Raised picture and sets the font and the text effect of each state. GsImage
 * keeps a TPicture whose change event resizes the control under AutoSize and repaints it. It
 * paints the picture copied with its alpha ignored, or blended by its own alpha at a chosen
 * opacity.
 */
#include "gui/controls/ready_made.h"

#include "framework/forms.h"
#include "gui/graphics/image.h"

namespace gs {
namespace {

// Worked out again on each call from the executable's path.
std::wstring Folder() { return SkinFolder(Application->ExeName()); }

void Load(const std::wstring& name, TBitmap* target) { LoadSkinImage(Folder() + name, target); }

// A state shown only on hover, press or when disabled: decoded when first asked for.
void LoadLater(GsButtonAppearance* look, int visual_state, const std::wstring& name) {
  look->LoadOnFirstUse(visual_state, Folder() + name);
}

void SetHintAndCaption(TControl* control, const wchar_t* hint, const wchar_t* caption) {
  if (caption != nullptr) control->SetCaption(caption);
  // A hint also turns ShowHint on; a null caption keeps the control's existing caption.
  if (hint != nullptr) {
    control->SetHint(hint);
    control->SetShowHint(true);
  }
}

// A hovered caption: bold in `color`, a faint halo of radius 0.
void HoverStyle(GsTextRadiationEffect* effect, TColor color, int size) {
  effect->Font()->SetColor(color);
  effect->Font()->SetStyle(fsBold);
  effect->Font()->SetHeight(13);
  // A VCL font's Height and Size are two views of one value, so this later SetSize replaces the
  // height of 13 just set.
  effect->Font()->SetSize(size);
  effect->SetOpacity(160);
  effect->SetRadius(0);
}

}  // namespace

void SetTextFont(TFont* font) {
  // One change for the font's owner, which measures its text again after each.
  TFont text_font;
  text_font.Assign(font);
  text_font.SetName(L"Arial");
  text_font.SetSize(9);
  font->Assign(&text_font);
}

StateButton::StateButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption,
                         const std::wstring& base_name, int top, int left, TBitmap* input_bkgnd)
    : GsButton(owner), skin_folder_(Folder()), base_name_(base_name) {
  SetParent(owner);
  SetLeft(left);
  SetTop(top);
  GsButtonAppearance* look = Appearance();
  // Only the Raised picture is decoded now, because SetBounds below needs its width and height.
  Load(base_name + L"_n.png", look->Raised());
  LoadLater(look, gvsSunken, base_name + L"_d.png");
  LoadLater(look, gvsHovered, base_name + L"_o.png");
  LoadLater(look, gvsDisabled, base_name + L"_x.png");
  SetBounds(Left(), Top(), look->Raised()->Width(), look->Raised()->Height());
  SetTextFont(Font());
  Font()->SetColor(0xD2D2D2);
  SetInputBkgnd(input_bkgnd);
  GsButtonOuterGlowTextEffect* effects = TextEffect();
  // Font()->Size() is read after SetTextFont, so the hovered caption uses the 9-point size.
  HoverStyle(effects->Hovered(), 0x4040FF, Font()->Size());
  effects->Disabled()->Font()->SetColor(0x353535);
  GsTextRadiationEffect* sunken = effects->Sunken();
  sunken->Font()->SetColor(0xBB);
  sunken->Font()->SetStyle(fsBold);
  sunken->SetOffsetX(0);
  sunken->SetOffsetY(0);
  SetHintAndCaption(this, hint, caption);
  SetVisible(true);
}

CheckButton::CheckButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption,
                         const std::wstring& base_name, int top, int left, TBitmap* input_bkgnd)
    : GsCheckBox(owner) {
  SetParent(owner);
  SetLeft(left);
  SetTop(top);
  GsButtonAppearance* checked = Appearance()->Checked();
  // Each check state uses one "_o" picture for both hovered and sunken; the two differ only by
  // suffix, "_c_" for checked.
  Load(base_name + L"_c_n.png", checked->Raised());
  LoadLater(checked, gvsHovered, base_name + L"_c_o.png");
  LoadLater(checked, gvsSunken, base_name + L"_c_o.png");
  LoadLater(checked, gvsDisabled, base_name + L"_c_un.png");
  GsButtonAppearance* unchecked = Appearance()->Unchecked();
  Load(base_name + L"_n.png", unchecked->Raised());
  LoadLater(unchecked, gvsHovered, base_name + L"_o.png");
  LoadLater(unchecked, gvsSunken, base_name + L"_o.png");
  LoadLater(unchecked, gvsDisabled, base_name + L"_un.png");
  // The control is sized from the checked Raised picture alone.
  SetBounds(Left(), Top(), checked->Raised()->Width(), checked->Raised()->Height());
  Font()->SetName(L"Arial");
  Font()->SetHeight(13);
  Font()->SetColor(0x6D6D6D);
  SetInputBkgnd(input_bkgnd);
  // Only the checked text effects are styled here; the unchecked ones keep their defaults.
  GsButtonOuterGlowTextEffect* effects = TextEffect()->Checked();
  HoverStyle(effects->Hovered(), 0x0300E5, Font()->Size());
  // Height 13 stays: the check button's hover style sets no point size.
  effects->Hovered()->Font()->SetHeight(13);
  effects->Disabled()->Font()->SetColor(0x474747);
  GsTextRadiationEffect* sunken = effects->Sunken();
  sunken->Font()->SetColor(0x0300E5);
  sunken->Font()->SetStyle(fsBold);
  sunken->SetOffsetX(0);
  sunken->SetOffsetY(0);
  SetHintAndCaption(this, hint, caption);
  SetVisible(true);
}

TabButton::TabButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption,
                     const std::wstring& unchecked_name, const std::wstring& checked_name, int, int top, int left,
                     TBitmap* input_bkgnd)
    : GsRadioButton(owner) {
  // The shortened caption is kept in a local until SetHintAndCaption below, so its c_str() pointer
  // stays valid for that call.
  const std::wstring text = caption != nullptr ? ShortenTabCaption(caption) : std::wstring();
  SetParent(owner);
  SetLeft(left);
  SetTop(top);
  GsButtonAppearance* checked = Appearance()->Checked();
  // Tab pictures come from the "tab" subfolder, one picture for each check state, with no hover,
  // press or disabled picture loaded.
  Load(L"tab\\" + checked_name + L".png", checked->Raised());
  Load(L"tab\\" + unchecked_name + L".png", Appearance()->Unchecked()->Raised());
  SetBounds(Left(), Top(), checked->Raised()->Width(), checked->Raised()->Height());
  SetTextFont(Font());
  Font()->SetColor(0x6D6D6D);
  SetInputBkgnd(input_bkgnd);
  const int size = Font()->Size();
  GsTextRadiationEffect* plain_sunken = TextEffect()->Unchecked()->Sunken();
  plain_sunken->SetOffsetX(0);
  plain_sunken->SetOffsetY(0);
  GsButtonOuterGlowTextEffect* on = TextEffect()->Checked();
  on->Raised()->Font()->SetColor(0x0300E5);
  on->Raised()->Font()->SetStyle(fsBold);
  on->Raised()->Font()->SetSize(size);
  HoverStyle(on->Hovered(), 0x0300E5, size);
  on->Disabled()->Font()->SetColor(0x474747);
  on->Disabled()->Font()->SetSize(size);
  on->Sunken()->Font()->SetColor(0x0300E5);
  on->Sunken()->SetOffsetX(0);
  on->Sunken()->SetOffsetY(0);
  SetHintAndCaption(this, hint, caption != nullptr ? text.c_str() : nullptr);
  SetVisible(true);
}

// The returned label is created with `parent` as its owner and parent, uses the skinned text font
// and is drawn transparent over the window.
TLabel* CreateCaptionLabel(TWinControl* parent, int left, int top, const std::wstring& text) {
  TLabel* label = new TLabel(parent);
  label->SetParent(parent);
  label->Font()->SetColor(0xD2D2D2);
  SetTextFont(label->Font());
  label->Font()->SetColor(0xD2D2D2);
  label->SetCaption(text);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetTransparent(true);
  label->SetVisible(true);
  return label;
}

GsImage::GsImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  // Any change to the picture, including SetPicture's Assign, goes through PictureChanged.
  picture_->SetOnChange(TNotifyEvent::Of<&GsImage::PictureChanged>(this));
}

// Clears the handler before picture_ is destroyed, so the picture's change event no longer calls
// back into this control.
GsImage::~GsImage() { picture_->SetOnChange(TNotifyEvent()); }

void GsImage::PictureChanged(TObject*) {
  // A picture with zero width or height leaves the bounds as they are, but still repaints.
  if (AutoSize() && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

void GsImage::SetAlphaChannel(bool value) {
  if (alpha_channel_ == value) return;
  alpha_channel_ = value;
  // Reuses the change path so the control repaints with the new mode.
  PictureChanged(nullptr);
}

void GsImage::SetAlphaBlend(bool value) {
  if (alpha_blend_ == value) return;
  alpha_blend_ = value;
  PictureChanged(nullptr);
}

void GsImage::SetAlphaValue(uint8_t value) {
  if (alpha_value_ == value) return;
  alpha_value_ = value;
  // The opacity only shows while blending, so without AlphaBlend no repaint is needed.
  if (alpha_blend_) PictureChanged(nullptr);
}

void GsImage::Paint() {
  // A control with no area or an empty picture paints nothing.
  if (Width() == 0 || Height() == 0 || picture_->Empty()) return;
  TBitmap* bitmap = picture_->Bitmap();
  const TRect rect(0, 0, Width(), Height());
  // For example, with AlphaChannel set but a 24-bit bitmap, the picture is still copied, not
  // blended.
  if (!alpha_channel_ || bitmap->PixelFormat() != pf32bit) {
    // Copied, not blended, whatever the bitmap's own alpha format says.
    TBitmap opaque;
    opaque.Assign(bitmap);
    opaque.SetAlphaFormat(afIgnored);
    Canvas()->StretchDraw(rect, &opaque);
    return;
  }
  // The bitmap is drawn at full opacity 255 unless AlphaBlend gives AlphaValue.
  BlendLayerOnCanvas(Canvas(), rect, bitmap, TPoint(0, 0), alpha_blend_ ? alpha_value_ : 255);
}

bool GsImage::CanAutoSize(int& new_width, int& new_height) {
  if (picture_->Empty()) return false;
  const TAlign align = Align();
  // The aligned sides keep their size: with alTop only the height follows the picture, with alLeft
  // only the width, and with alClient neither does, though the call still reports true.
  if (align == alNone || align == alLeft || align == alRight) new_width = picture_->Width();
  if (align == alNone || align == alTop || align == alBottom) new_height = picture_->Height();
  return true;
}

}  // namespace gs
