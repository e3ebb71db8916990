/*
 * Implements the skinned state button and the caption label. The constructor loads one picture per
 * state. Enter and leave messages and the mouse handlers set hovered_, pressed_ and pressed_in_
 * through SetLook. State turns those flags and Enabled into one state, and Paint draws the
 * parent's background slice, that state's picture and the caption in the state's colours.
 */
#include "skin_controls.h"

#include "graphics/image.h"

namespace {

// The order follows TSkinButtonState's enumerators, so a state cast to int indexes both this table
// and pictures_.
constexpr const wchar_t* kStateSuffix[4] = {L"_n.png", L"_d.png", L"_o.png", L"_x.png"};

void SetTextFont(TFont* font) {
  font->SetName(L"Arial");
  font->SetHeight(-13);
  font->SetSize(9);
}

}  // namespace

TSkinStateButton::TSkinStateButton(TWinControl* owner, const wchar_t* hint, const wchar_t* caption,
                                   const std::wstring& base, int top, int left, TBitmap* input_background)
    : TGraphicControl(owner), base_(base), input_background_(input_background) {
  SetParent(owner);
  const std::wstring folder = gs::SkinFolder(Application->ExeName());
  for (int state = 0; state < 4; ++state) {
    pictures_[state] = std::make_unique<TBitmap>();
    gs::LoadSkinImage(folder + base + kStateSuffix[state], pictures_[state].get());
  }
  TBitmap* raised = pictures_[static_cast<int>(TSkinButtonState::Raised)].get();
  // The button takes the raised picture's size; the other pictures are drawn at (0, 0) without
  // scaling.
  SetBounds(left, top, raised->Width(), raised->Height());
  SetParentFont(false);
  SetTextFont(Font());
  Font()->SetColor(0xD2D2D2);
  // Opaque only when there is a background, which Paint copies under the picture.
  if (input_background_ != nullptr) SetControlStyle(ControlStyle() | csOpaque);
  if (caption != nullptr) SetCaption(caption);
  if (hint != nullptr) {
    SetHint(hint);
    SetShowHint(true);
  }
  SetVisible(true);
}

TSkinStateButton::~TSkinStateButton() = default;

// Precedence is disabled, then a held press over the button, then hover or a held press dragged
// off it; e.g. pressed_ true with pressed_in_ false shows Hovered.
TSkinButtonState TSkinStateButton::State() const {
  if (!Enabled()) return TSkinButtonState::Disabled;
  if (pressed_in_) return TSkinButtonState::Sunken;
  if (hovered_ || pressed_) return TSkinButtonState::Hovered;
  return TSkinButtonState::Raised;
}

TBitmap* TSkinStateButton::StatePicture(TSkinButtonState state) const {
  TBitmap* own = pictures_[static_cast<int>(state)].get();
  // If the raised picture is empty too, Paint draws no picture.
  return own->Empty() ? pictures_[static_cast<int>(TSkinButtonState::Raised)].get() : own;
}

void TSkinStateButton::SetInputBackground(TBitmap* background) {
  input_background_ = background;
  SetControlStyle(background != nullptr ? ControlStyle() | csOpaque : ControlStyle() & ~csOpaque);
  Invalidate();
}

void TSkinStateButton::SetEnabled(bool enabled) {
  // Cleared so that enabling the button again does not bring back a stale hover or press.
  if (!enabled) {
    hovered_ = false;
    pressed_ = false;
    pressed_in_ = false;
  }
  TGraphicControl::SetEnabled(enabled);
  Invalidate();
}

void TSkinStateButton::SetLook(bool hovered, bool pressed_in) {
  // Repaints only on a change, so mouse moves during a press do not each cause a repaint.
  if (hovered == hovered_ && pressed_in == pressed_in_) return;
  hovered_ = hovered;
  pressed_in_ = pressed_in;
  Invalidate();
}

void TSkinStateButton::WndProc(TMessage& message) {
  switch (message.Msg) {
    case CM_MOUSEENTER:
      // Coming back while the left button is still held shows the sunken look again.
      SetLook(true, pressed_);
      break;
    case CM_MOUSELEAVE:
      // pressed_ stays set: the press is still held, and MouseMove keeps following it.
      SetLook(false, false);
      break;
    default:
      break;
  }
  TGraphicControl::WndProc(message);
}

void TSkinStateButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    pressed_ = true;
    SetLook(true, true);
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSkinStateButton::MouseMove(TShiftState shift, int x, int y) {
  // While the button is held, the sunken look follows whether the pointer is inside the client
  // area.
  if (pressed_) SetLook(hovered_, ClientRect().Contains(TPoint(x, y)));
  TGraphicControl::MouseMove(shift, x, y);
}

void TSkinStateButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_) {
    pressed_ = false;
    // A release outside the button leaves the raised look.
    SetLook(ClientRect().Contains(TPoint(x, y)), false);
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSkinStateButton::Click() {
  // The click may close the form or destroy the button (a list rebuilt by the handler): the
  // pressed look goes first, and nothing of the button is touched afterwards.
  pressed_ = false;
  SetLook(hovered_, false);
  if (modal_result_ != 0) {
    // The result goes to the nearest form among the parents, however deeply the button is nested.
    for (TWinControl* parent = Parent(); parent != nullptr; parent = parent->Parent()) {
      if (auto* form = dynamic_cast<TCustomForm*>(parent)) {
        form->SetModalResult(modal_result_);
        break;
      }
    }
  }
  TGraphicControl::Click();
}

void TSkinStateButton::Paint() {
  TCanvas* canvas = Canvas();
  const TRect area(0, 0, Width(), Height());
  if (input_background_ != nullptr && !input_background_->Empty()) {
    // The background is read at the button's Left/Top, so it must be in the parent's client
    // coordinates.
    gs::CopyRectFrom(canvas, area, input_background_, TPoint(Left(), Top()));
  }
  TBitmap* picture = StatePicture(State());
  if (!picture->Empty()) canvas->Draw(0, 0, picture);
  const std::wstring caption = Caption();
  if (caption.empty()) return;
  canvas->SetFont(Font());
  // Raised keeps the font set in the constructor; Disabled changes only the colour.
  switch (State()) {
    case TSkinButtonState::Hovered:
      canvas->Font()->SetColor(0x4040FF);
      canvas->Font()->SetStyle(fsBold);
      break;
    case TSkinButtonState::Sunken:
      canvas->Font()->SetColor(0xBB);
      canvas->Font()->SetStyle(fsBold);
      break;
    case TSkinButtonState::Disabled:
      canvas->Font()->SetColor(0x353535);
      break;
    case TSkinButtonState::Raised:
      break;
  }
  // A clear brush keeps the picture visible behind the text.
  canvas->Brush()->SetStyle(bsClear);
  TRect text_rect = area;
  canvas->DrawText(caption, text_rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

TLabel* CreateSkinCaptionLabel(TWinControl* parent, int left, int top, const std::wstring& text) {
  auto* label = new TLabel(parent);
  label->SetParent(parent);
  label->SetParentFont(false);
  SetTextFont(label->Font());
  label->Font()->SetColor(0xD2D2D2);
  label->SetCaption(text);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetTransparent(true);
  label->SetVisible(true);
  return label;
}
