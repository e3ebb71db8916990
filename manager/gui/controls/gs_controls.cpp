/*
 * Windowed controls that each host one widget. The control turns window messages into pointer and
 * key calls on its widget. It paints by letting the widget draw its state picture over the input
 * background into a temporary bitmap, which is then drawn to the canvas. GsCustomControl keeps the
 * hover, press and deferred-leave flags that tie the system's mouse tracking to the widget's
 * PointerMove, PointerDown, PointerUp and PointerLeave. GsCustomButton adds caption settings,
 * which it copies into the widget, and autosizing to ContentSize. The button, check box, radio
 * button and panel each install their own widget type in the constructor, before anything paints.
 */
#include "gui/controls/gs_controls.h"

#include <vector>

#include "framework/forms.h"
#include "gui/graphics/image.h"

namespace gs {

GsCustomControl::GsCustomControl(TComponent* owner) : TCustomControl(owner) { SetParentFont(false); }

GsCustomControl::~GsCustomControl() = default;

// The host link lets the widget's Invalidate repaint this window. Any previous widget is destroyed
// by the move.
void GsCustomControl::SetWidget(std::unique_ptr<WdgCustomControl> widget) {
  widget_ = std::move(widget);
  widget_->SetHost(this);
}

// The widget takes the new state first, so the repaint asked for below already shows it.
void GsCustomControl::SetEnabled(bool enabled) {
  if (widget_) widget_->SetEnabled(enabled);
  TCustomControl::SetEnabled(enabled);
  Invalidate();
}

// Repaints only when the pointer changes. The bitmap's pixels are read again at each paint, so
// changing them alone does not repaint here.
void GsCustomControl::SetInputBkgnd(TBitmap* bitmap) {
  if (input_bkgnd_ != bitmap) {
    input_bkgnd_ = bitmap;
    Invalidate();
  }
}

// Keeps Left and Top and takes the widget's size. Widget resize events reach this through
// FitToWidgetHandler, so the window follows the widget.
void GsCustomControl::FitToWidget() {
  if (widget_) SetBounds(Left(), Top(), widget_->Width(), widget_->Height());
}

// TrackMouseEvent is one-shot: after a WM_MOUSELEAVE or WM_MOUSEHOVER the request ends, so each
// path that must keep hearing of the pointer calls this again. Hover is asked for only with
// repeated_ set.
void GsCustomControl::Track() {
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE | (repeated_ ? TME_HOVER : 0);
  track.hwndTrack = Handle();
  track.dwHoverTime = HOVER_DEFAULT;
  TrackMouseEvent(&track);
}

// Only crossing the edge does anything here. Entering starts tracking once and raises
// OnMouseEnter. Moving out while still hot, which can happen while the mouse is captured, clears
// hot_. The widget hears a move only on such a change.
void GsCustomControl::MouseMove(TShiftState shift, int x, int y) {
  bool changed = false;
  if (PtInControl(x, y) && !hot_) {
    Track();
    hot_ = true;
    changed = true;
    on_mouse_enter_(this);
  } else if (!PtInControl(x, y) && hot_) {
    hot_ = false;
    changed = true;
  }
  if (changed && widget_) widget_->PointerMove(shift, x, y);
  TCustomControl::MouseMove(shift, x, y);
}

// Only the left button counts as pressed for the deferred leave; the widget still hears every
// button.
void GsCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) mouse_pressed_ = true;
  if (widget_) widget_->PointerDown(button, shift, x, y);
  TCustomControl::MouseDown(button, shift, x, y);
}

// The widget handles the release before the deferred leave is settled. Its capture is therefore
// still set when WidgetPointer::Up decides on a click, whereas WidgetPointer::Leave would already
// have cleared it.
void GsCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) mouse_pressed_ = false;
  if (widget_) widget_->PointerUp(button, shift, x, y);
  TCustomControl::MouseUp(button, shift, x, y);
  // With the left button up, a leave deferred while it was held is settled now.
  if (!mouse_pressed_) LeaveIfPointerGone();
}

// Clears both flags, passes the leave to the widget, then raises OnMouseLeave.
void GsCustomControl::Leave() {
  leave_pending_ = false;
  hot_ = false;
  if (widget_) widget_->PointerLeave();
  on_mouse_leave_(this);
}

// Acts only on a leave deferred by WM_MOUSELEAVE. If the cursor is over this window again,
// tracking is restarted and the control stays hot; otherwise the leave happens now.
void GsCustomControl::LeaveIfPointerGone() {
  if (!leave_pending_) return;
  leave_pending_ = false;
  POINT cursor;
  if (GetCursorPos(&cursor) && WindowFromPoint(cursor) == Handle()) {
    Track();
  } else {
    Leave();
  }
}

// Cases that return skip the base window procedure entirely; the others fall through to it.
void GsCustomControl::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_CHAR:
      // The system gives a disabled window no presses or keys, but a posted message still
      // arrives: without its press, the release that follows is no click.
      if (!Enabled()) {
        // Result 0 with no base call: the message is dropped as if it had been handled.
        message.Result = 0;
        return;
      }
      break;
    case WM_ERASEBKGND:
      // Nothing is erased. The paint covers every pixel with the composed picture, so an erase
      // would only flash the background first.
      message.Result = 1;
      return;
    case WM_MOUSELEAVE:
      // Wine tells of the leave while the button is still held with the capture; Windows
      // only after the release. Held, the button stays sunken until the release.
      if (mouse_pressed_ && GetCapture() == Handle()) {
        // The widget is not told yet, so its pointer stays hot and VisualStateOf keeps giving
        // Sunken. The leave is settled by LeaveIfPointerGone on the release or on the loss of
        // capture.
        leave_pending_ = true;
      } else {
        Leave();
      }
      break;
    case WM_MOUSEHOVER: {
      WPARAM keys = message.WParam;
      // Wine sends the hover without the button flags; the thread's key state has them.
      if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
        // GetKeyState is negative while the key is down.
        if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
        if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
        if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
      }
      if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && Enabled()) {
        // A held button repeats as a new press, and left wins over right, right over middle. For
        // example, left and right held together give mbLeft. A disabled control gets no repeat.
        const TMouseButton button = (keys & MK_LBUTTON) ? mbLeft : (keys & MK_RBUTTON) ? mbRight : mbMiddle;
        MouseDown(button, KeysToShiftState(keys), message.XPos(), message.YPos());
      }
      // Hover messages repeat only while tracking is started again.
      Track();
      return;
    }
    case WM_CAPTURECHANGED:
      // Losing capture ends the press whatever took the capture, then settles any deferred leave.
      mouse_pressed_ = false;
      LeaveIfPointerGone();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(message);
}

// Entering and leaving focus both repaint before the base handling runs.
void GsCustomControl::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void GsCustomControl::DoExit() {
  Invalidate();
  TCustomControl::DoExit();
}

void GsCustomControl::KeyDown(WORD& key, TShiftState shift) {
  // Space and Return mark a key press until the matching KeyUp. The flag is read only through
  // KeyPressed.
  if ((key == VK_SPACE || key == VK_RETURN) && !key_pressed_) key_pressed_ = true;
  TCustomControl::KeyDown(key, shift);
}

void GsCustomControl::KeyUp(WORD& key, TShiftState shift) {
  if (key == VK_SPACE || key == VK_RETURN) key_pressed_ = false;
  TCustomControl::KeyUp(key, shift);
}

// The bitmap is sized to the control at each call. The background is copied from (Left, Top), the
// control's place in its parent, so input_bkgnd_ is read in parent coordinates. A missing or empty
// background leaves the bitmap as SetSize made it. The widget then paints at its own Left and Top.
void GsCustomControl::ComposeContent(TBitmap& picture) {
  picture.SetSize(Width(), Height());
  if (input_bkgnd_ != nullptr && !input_bkgnd_->Empty()) {
    CopyRectFrom(&picture, TRect(0, 0, Width(), Height()), input_bkgnd_, TPoint(Left(), Top()));
  }
  if (widget_) {
    widget_->Paint(&picture, TRect::FromSize(widget_->Left(), widget_->Top(), widget_->Width(), widget_->Height()));
  }
}

// csOpaque goes with the WM_ERASEBKGND handling. Autosize takes its size from ContentSize through
// CanAutoSize, and margin changes reach the widget through MarginsChanged.
GsCustomButton::GsCustomButton(TComponent* owner)
    : GsCustomControl(owner), margins_(std::make_unique<GsTextMargins>()) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetAutoSize(true);
  margins_->SetOnChange(TNotifyEvent::Of<&GsCustomButton::MarginsChanged>(this));
}

// Detaches the handler before margins_ is destroyed with this object, so a late change event
// cannot reach a half-destroyed button.
GsCustomButton::~GsCustomButton() { margins_->SetOnChange(TNotifyEvent()); }

// Each caption setting is stored here and copied into the widget, which draws the caption. The
// widget may still be absent while the base is being built.
void GsCustomButton::SetWordWrap(bool value) {
  if (word_wrap_ == value) return;
  word_wrap_ = value;
  if (Root()) Root()->SetWordWrap(value);
  Invalidate();
}

void GsCustomButton::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  if (Root()) Root()->SetAlignment(value);
  Invalidate();
}

void GsCustomButton::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  if (Root()) Root()->SetLayout(value);
  Invalidate();
}

// The widget keeps its own margins object, so the whole set is copied on each change.
void GsCustomButton::MarginsChanged(TObject*) {
  if (Root()) Root()->TextMargins()->Assign(margins_.get());
  Invalidate();
}

// Answers false when the size already matches, so the bounds are kept. Example: ContentSize 80 by
// 24 with a request of 75 by 24 sets 80 by 24 and answers true.
bool GsCustomButton::CanAutoSize(int& new_width, int& new_height) {
  // Asked while the base is still being built: no widget, no pictures yet.
  if (Root() == nullptr) return false;
  int width = 0;
  int height = 0;
  ContentSize(width, height);
  if (new_width == width && new_height == height) return false;
  new_width = width;
  new_height = height;
  return true;
}

// The caption is pushed to the widget at every paint, so a changed Caption shows from the next
// paint on.
void GsCustomButton::PaintContent() {
  TBitmap picture;
  if (Root()) Root()->SetText(Caption());
  ComposeContent(picture);
  Canvas()->Draw(0, 0, &picture);
}

// The resize event is bound before SetWidget, so size changes from the appearance fit the window.
// The Raised text effect takes the control's font.
GsButton::GsButton(TComponent* owner) : GsCustomButton(owner) {
  auto widget = std::make_unique<WdgButton>();
  widget->SetOnResize(TNotifyEvent::Of<&GsButton::FitToWidgetHandler>(this));
  SetWidget(std::move(widget));
  TextEffect()->Raised()->SetFont(Font());
}

void GsButton::ContentSize(int& width, int& height) {
  width = Appearance()->Raised()->Width();
  height = Appearance()->Raised()->Height();
}

// The parent form's modal result is set before the base Click raises the click event. Without a
// parent form, only the click happens.
void GsButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  GsCustomButton::Click();
}

void GsButton::FontChanged() {
  if (Root()) TextEffect()->Raised()->SetFont(Font());
  GsCustomButton::FontChanged();
}

// Click on release is off, so the widget's release does not change the state; the state moves
// once, in GsCheckBox::Click.
GsCheckBox::GsCheckBox(TComponent* owner) : GsCustomButton(owner) {
  auto widget = std::make_unique<WdgCheckBox>();
  widget->SetOnResize(TNotifyEvent::Of<&GsCheckBox::FitToWidgetHandler>(this));
  widget->SetClickOnRelease(false);
  SetWidget(std::move(widget));
  TextEffect()->Unchecked()->Raised()->SetFont(Font());
}

void GsCheckBox::ContentSize(int& width, int& height) {
  width = Appearance()->Unchecked()->Raised()->Width();
  height = Appearance()->Unchecked()->Raised()->Height();
}

// The widget advances its check state before the click event, so handlers see the new state.
void GsCheckBox::Click() {
  Wdg()->Click();
  GsCustomButton::Click();
}

// The key is tested after the base handler, which gets it by reference first.
void GsCheckBox::KeyPress(wchar_t& key) {
  GsCustomButton::KeyPress(key);
  if (key == L' ') Click();
}

void GsCheckBox::FontChanged() {
  if (Root()) TextEffect()->Unchecked()->Raised()->SetFont(Font());
  GsCustomButton::FontChanged();
}

GsRadioButton::GsRadioButton(TComponent* owner) : GsCustomButton(owner) {
  auto widget = std::make_unique<WdgRadioButton>();
  widget->SetClickOnRelease(false);
  SetWidget(std::move(widget));
  TextEffect()->Unchecked()->Raised()->SetFont(Font());
}

void GsRadioButton::ContentSize(int& width, int& height) {
  width = Appearance()->Unchecked()->Raised()->Width();
  height = Appearance()->Unchecked()->Raised()->Height();
}

// Builds one RadioEntry per GsRadioButton sibling in control order, with self as this button's
// index, and lets CheckInGroup decide. If this button is not among the parent's controls, self
// stays -1 and nothing changes. Only the other buttons' widgets are set here. Example: A (group 1,
// checked), this (group 1) and C (group 2, checked) give A unchecked and C kept.
void GsRadioButton::UncheckGroup() {
  TWinControl* parent = Parent();
  if (parent == nullptr) return;
  std::vector<GsRadioButton*> buttons;
  std::vector<RadioEntry> entries;
  int self = -1;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    if (auto* radio = dynamic_cast<GsRadioButton*>(parent->Controls(i))) {
      if (radio == this) self = static_cast<int>(buttons.size());
      buttons.push_back(radio);
      entries.push_back(RadioEntry{radio->GroupIndex(), radio->GetChecked()});
    }
  }
  // Zero changes means this button was already the only checked one of its group.
  if (CheckInGroup(entries.data(), static_cast<int>(entries.size()), self) == 0) return;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] != this && !entries[i].checked) buttons[i]->Wdg()->SetChecked(false);
}

void GsRadioButton::SetChecked(bool checked) {
  if (GetChecked() == checked) return;
  Wdg()->SetChecked(checked);
  // Only a change to true touches the group; unchecking leaves the siblings alone.
  if (checked) UncheckGroup();
}

// The widget changes first, then the group is settled, both before the click event.
void GsRadioButton::Click() {
  Wdg()->Click();
  UncheckGroup();
  GsCustomButton::Click();
}

void GsRadioButton::KeyPress(wchar_t& key) {
  GsCustomButton::KeyPress(key);
  if (key == L' ') Click();
}

void GsRadioButton::FontChanged() {
  if (Root()) TextEffect()->Unchecked()->Raised()->SetFont(Font());
  GsCustomButton::FontChanged();
}

// Accepts child controls. The snapshot is kept at 24 bits per pixel.
GsPanel::GsPanel(TComponent* owner) : GsCustomButton(owner), snapshot_(std::make_unique<TBitmap>()) {
  SetControlStyle(ControlStyle() | csAcceptsControls | csOpaque);
  auto widget = std::make_unique<WdgCheckBox>();
  widget->SetOnResize(TNotifyEvent::Of<&GsPanel::FitToWidgetHandler>(this));
  SetWidget(std::move(widget));
  snapshot_->SetPixelFormat(pf24bit);
}

GsPanel::~GsPanel() = default;

void GsPanel::ContentSize(int& width, int& height) {
  width = Appearance()->Unchecked()->Raised()->Width();
  height = Appearance()->Unchecked()->Raised()->Height();
}

// Unlike the base, no caption is pushed to the widget. The picture drawn to the canvas is also
// copied into the snapshot at the window's size.
void GsPanel::PaintContent() {
  TBitmap picture;
  ComposeContent(picture);
  Canvas()->Draw(0, 0, &picture);
  snapshot_->SetPixelFormat(pf24bit);
  snapshot_->SetSize(Width(), Height());
  snapshot_->Canvas()->Draw(0, 0, &picture);
}

}  // namespace gs
