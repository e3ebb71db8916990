/*
 * Builds a skinned combo box from separate controls on the caller's parent. These are an image for
 * the edit field, a label for the chosen text, a ComboDropButton, and a panel holding the
 * drop-down picture and an owner-drawn list box. Create stores the skin folder, builds the edit,
 * button and drop-down in that order, then hooks the list's window procedure; each later part
 * sizes itself from the earlier ones. Opening takes mouse capture on the list so an outside click
 * closes it. Hovering moves the selection, and keeper_ lets Close restore the earlier index when
 * nothing was chosen.
 */
#include "gui/controls/combo_box.h"

#include "gui/graphics/image.h"

namespace gs {

namespace {

bool FileExists(const std::wstring& path) {
  // True only when the path exists and is not a directory; a missing path gives
  // INVALID_FILE_ATTRIBUTES.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Covers only the client-area mouse messages, from WM_MOUSEFIRST through WM_MOUSELAST.
bool IsMouseMessage(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

}  // namespace

// ---- ComboDropButton ----

ComboDropButton::ComboDropButton(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csOpaque);
  // AutoSize takes the button's size from the raised image, through CanAutoSize.
  SetAutoSize(true);
}

void ComboDropButton::SetInputBkgnd(TBitmap* bitmap) {
  if (bitmap == input_bkgnd_) return;
  input_bkgnd_ = bitmap;
  Invalidate();
}

bool ComboDropButton::CanAutoSize(int& new_width, int& new_height) {
  new_width = appearance_.Raised()->Width();
  new_height = appearance_.Raised()->Height();
  return true;
}

void ComboDropButton::SetEnabled(bool enabled) {
  TCustomControl::SetEnabled(enabled);
  // A disabled button drops both its hover and pressed looks.
  if (!enabled) hot_ = pressed_ = false;
  Invalidate();
}

void ComboDropButton::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_MOUSELEAVE:
      // This leave notification, requested in MouseMove, clears the hover so the next move arms
      // tracking again.
      hot_ = false;
      Invalidate();
      break;
    case WM_CAPTURECHANGED:
      // Losing mouse capture ends the pressed look even when no MouseUp arrives.
      pressed_ = false;
      Invalidate();
      break;
    case WM_ERASEBKGND:
      // Paint covers the whole client area, so erasing is reported done without clearing anything.
      message.Result = 1;
      return;
    default:
      break;
  }
  TCustomControl::WndProc(message);
}

void ComboDropButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    pressed_ = true;
    Invalidate();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void ComboDropButton::MouseMove(TShiftState shift, int x, int y) {
  // Tracking is armed once per hover: hot_ stays set until WM_MOUSELEAVE clears it.
  if (!hot_) {
    hot_ = true;
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = Handle();
    TrackMouseEvent(&track);
    Invalidate();
  }
  TCustomControl::MouseMove(shift, x, y);
}

void ComboDropButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  pressed_ = false;
  Invalidate();
  TCustomControl::MouseUp(button, shift, x, y);
}

void ComboDropButton::Paint() {
  const int width = Width();
  const int height = Height();
  if (width <= 0 || height <= 0) return;
  TBitmap work(width, height, pf24bit);
  // The background comes from input_bkgnd_ at the button's Left and Top, so that bitmap is read in
  // the parent's coordinates. Without it, the parent's colour is used.
  if (input_bkgnd_ != nullptr) {
    CopyRectFrom(&work, TRect(0, 0, width, height), input_bkgnd_, TPoint(Left(), Top()));
  } else {
    work.Canvas()->Brush()->SetColor(Parent() != nullptr ? Parent()->Color() : Color());
    work.Canvas()->FillRect(TRect(0, 0, width, height));
  }
  // Disabled wins over every other state. Sunken shows only while pressed and still hovered, so
  // pressing and then moving off shows raised.
  ScrollPartImages::State state = ScrollPartImages::kRaised;
  if (!Enabled()) {
    state = ScrollPartImages::kDisabled;
  } else if (pressed_ && hot_) {
    state = ScrollPartImages::kSunken;
  } else if (hot_) {
    state = ScrollPartImages::kHovered;
  }
  BlendPicture(&work, 0, 0, appearance_.Image(state));
  Canvas()->Draw(0, 0, &work);
}

// ---- OcComboBoxBase ----

OcComboBoxBase::OcComboBoxBase() = default;

// The list's window procedure is put back only while it is still ListWindowProc, so a replacement
// installed later is not overwritten.
OcComboBoxBase::~OcComboBoxBase() {
  // The owner-draw object first: it gives the list box its handlers back while it exists.
  if (list_box_ != nullptr && list_box_->WindowProc() == TWndMethod::Of<&OcComboBoxBase::ListWindowProc>(this))
    list_box_->SetWindowProc(previous_list_proc_);
  owner_draw_.reset();
  // The label font's original change handler goes back before the label is released.
  if (text_label_ != nullptr) text_label_->Font()->SetOnChange(previous_label_font_change_);
  // The panel owns its picture and the list box.
  panel_.reset();
  text_label_.reset();
  drop_button_.reset();
  edit_image_.reset();
}

void OcComboBoxBase::Create(TComponent* owner, const std::wstring& folder) {
  folder_ = folder;
  // A backslash is appended when the folder is empty or lacks one, so skin file names join
  // directly.
  if (folder_.empty() || folder_.back() != L'\\') folder_.push_back(L'\\');
  CreateEdit(owner);
  CreateDropButton(owner);
  CreateDropDown(owner);
  // The previous procedure is saved before the replacement, so ListWindowProc can pass messages on
  // to it.
  previous_list_proc_ = list_box_->WindowProc();
  list_box_->SetWindowProc(TWndMethod::Of<&OcComboBoxBase::ListWindowProc>(this));
  list_box_->SetOnMouseMove(TMouseMoveEvent::Of<&OcComboBoxBase::ListMouseMove>(this));
}

void OcComboBoxBase::MakeEdit(TComponent* owner, const wchar_t* enabled_name, const wchar_t* disabled_name) {
  enabled_picture_ = std::make_unique<TBitmap>();
  enabled_picture_->SetPixelFormat(pf32bit);
  enabled_picture_->SetAlphaFormat(afDefined);
  // A missing enabled image leaves this picture empty, and SetEnabled then keeps whatever picture
  // is shown.
  if (FileExists(folder_ + enabled_name)) LoadSkinImage(folder_ + enabled_name, enabled_picture_.get());
  disabled_picture_ = std::make_unique<TBitmap>();
  disabled_picture_->SetPixelFormat(pf32bit);
  disabled_picture_->SetAlphaFormat(afDefined);
  // Decoded when the combo is first disabled: many never are.
  disabled_name_ = disabled_name;

  edit_image_ = std::make_unique<TImage>(owner);
  edit_image_->SetVisible(false);
  edit_image_->SetBounds(0, 0, edit_image_->Width(), edit_image_->Height());
  edit_image_->SetAutoSize(true);
  edit_image_->Picture()->SetBitmap(enabled_picture_.get());

  text_label_ = std::make_unique<TLabel>(owner);
  TFont* font = text_label_->Font();
  font->SetName(L"Arial");
  font->SetHeight(-12);
  font->SetColor(0xDCFF3B);
  text_label_->SetShowAccelChar(false);
  text_label_->SetVisible(false);
  // The old handler is kept so LabelFontChanged can call it before copying the font to the list.
  previous_label_font_change_ = font->OnChange();
  font->SetOnChange(TNotifyEvent::Of<&OcComboBoxBase::LabelFontChanged>(this));
  text_label_->SetAutoSize(true);
  // With caption "A" and AutoSize on, Height gives one line's height. Example: edit image 30 high,
  // text 14 high: the label is 16 high at top (30 − 16) / 2 = 7.
  text_label_->SetCaption(L"A");
  const int text_height = text_label_->Height();
  text_label_->SetCaption(L"");
  text_label_->SetAutoSize(false);
  text_label_->SetLayout(tlCenter);
  text_label_->SetBounds(8, (edit_image_->Height() - (text_height + 2)) / 2, 272, text_height + 2);
  text_label_->SetTransparent(true);
}

void OcComboBoxBase::MakeDropButton(TComponent* owner) {
  drop_button_ = std::make_unique<ComboDropButton>(owner);
  drop_button_->SetVisible(false);
  ScrollPartImages* appearance = drop_button_->Appearance();
  LoadSkinImage(folder_ + L"button_n.png", appearance->Raised());
  // Only the raised image is decoded now; the other three states load on first use.
  appearance->LoadOnFirstUse(ScrollPartImages::kSunken, folder_ + L"button_d.png");
  appearance->LoadOnFirstUse(ScrollPartImages::kHovered, folder_ + L"button_o.png");
  appearance->LoadOnFirstUse(ScrollPartImages::kDisabled, folder_ + L"button_un.png");
  drop_button_->SetOnMouseDown(TMouseEvent::Of<&OcComboBoxBase::DropButtonMouseDown>(this));
  // AutoSize takes the Raised picture's size now that it is loaded.
  drop_button_->SetBounds(edit_image_->Width(), 0, 0, 0);
}

void OcComboBoxBase::MakeDropDown(TComponent* owner, const wchar_t* down_name, const wchar_t* middle_name) {
  panel_ = std::make_unique<TPanel>(owner);
  panel_->SetVisible(false);
  panel_->SetBorderStyle(bsNone);
  panel_->SetBevelOuter(bvNone);
  // The panel sits under the edit image and spans it plus the button, so the edit and button must
  // already exist.
  panel_->SetBounds(edit_image_->Left(), edit_image_->Top() + edit_image_->Height(),
                    edit_image_->Width() + drop_button_->Width(), 100);
  panel_->SetControlStyle(panel_->ControlStyle() | csOpaque);

  // The image and the list are owned by the panel, so releasing panel_ frees them both.
  drop_down_image_ = new TImage(panel_.get());
  drop_down_image_->SetParent(panel_.get());
  drop_down_image_->SetBounds(0, 0, panel_->Width(), panel_->Height());
  // The list's picture is composed when the list first drops down.
  down_name_ = down_name;
  middle_name_ = middle_name;

  list_box_ = new TListBox(panel_.get());
  list_box_->SetParent(panel_.get());
  list_box_->SetVisible(true);
  list_box_->SetBorderStyle(bsNone);
  list_box_->SetColor(0x020202);
  // The list is inset 4 across and 2 down, 8 narrower and 4 shorter than the panel; InsideList
  // uses the same margins.
  list_box_->SetBounds(4, 2, panel_->Width() - 8, panel_->Height() - 4);
  list_box_->BringToFront();
  list_box_->SetStyle(lbOwnerDrawVariable);
  list_box_->SetOnMouseUp(TMouseEvent::Of<&OcComboBoxBase::ListMouseUp>(this));
  list_box_->SetOnMouseDown(TMouseEvent::Of<&OcComboBoxBase::ListMouseDown>(this));

  owner_draw_ = std::make_unique<KorComboBoxOwnerDraw>();
  owner_draw_->SetHighlightColor(0x060675);
  owner_draw_->SetMargins(TRect(2, 0, 0, 0));
  // The list takes the label's font, and LabelFontChanged keeps it in step afterwards.
  list_box_->SetFont(text_label_->Font());
  owner_draw_->SetListBox(list_box_);
}

void OcComboBoxBase::ComposeDropDownPicture() {
  if (drop_down_composed_) return;
  // The flag is set before loading, so the picture is composed at most once.
  drop_down_composed_ = true;
  const int width = drop_down_image_->Width();
  const int height = drop_down_image_->Height();
  TBitmap down;
  TBitmap middle;
  LoadSkinImage(folder_ + down_name_, &down);
  LoadSkinImage(folder_ + middle_name_, &middle);
  TBitmap picture(width, height, pf32bit);
  picture.SetAlphaFormat(afPremultiplied);
  // The down image fills a bottom band of its own height, and the middle image stretches over the
  // rest. With height 100 and a 12-pixel band, these are rows 88–100 and 0–88.
  const int band = down.Height();
  StretchCopy32(&picture, TRect(0, height - band, width, height), &down);
  StretchCopy32(&picture, TRect(0, 0, width, height - band), &middle);
  drop_down_image_->Picture()->SetBitmap(&picture);
}

void OcComboBoxBase::LabelFontChanged(TObject* sender) {
  previous_label_font_change_(sender);
  if (list_box_ != nullptr) list_box_->SetFont(text_label_->Font());
}

void OcComboBoxBase::SetParent(TWinControl* parent) {
  // All four parts share this parent; DropDown does nothing while the panel has none.
  edit_image_->SetParent(parent);
  drop_button_->SetParent(parent);
  text_label_->SetParent(parent);
  panel_->SetParent(parent);
}

void OcComboBoxBase::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Hiding closes an open list; showing never opens it, since the panel is hidden in both cases.
  if (!visible) Close(false);
  edit_image_->SetVisible(visible);
  drop_button_->SetVisible(visible);
  text_label_->SetVisible(visible);
  panel_->SetVisible(false);
}

void OcComboBoxBase::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  drop_button_->SetEnabled(enabled);
  panel_->SetEnabled(enabled);
  edit_image_->SetEnabled(enabled);
  // Every change of state closes any open list without a choice.
  Close(false);
  if (enabled) {
    if (!enabled_picture_->Empty()) edit_image_->Picture()->SetBitmap(enabled_picture_.get());
    text_label_->Font()->SetColor(clWhite);
  } else {
    // The disabled image is decoded on the first disable and its name cleared, so later disables
    // reuse it. An empty result keeps the current picture.
    if (!disabled_name_.empty()) {
      LoadSkinImage(folder_ + disabled_name_, disabled_picture_.get());
      disabled_name_.clear();
    }
    if (!disabled_picture_->Empty()) edit_image_->Picture()->SetBitmap(disabled_picture_.get());
    text_label_->Font()->SetColor(0x808080);
  }
}

void OcComboBoxBase::SetLeft(int left) {
  // Each part moves by the difference from the last left_, so the parts keep their layout relative
  // to one another. SetTop works the same way.
  const int dx = left - left_;
  for (TControl* part : {static_cast<TControl*>(edit_image_.get()), static_cast<TControl*>(drop_button_.get()),
                         static_cast<TControl*>(text_label_.get()), static_cast<TControl*>(panel_.get())})
    part->SetLeft(part->Left() + dx);
  left_ = left;
}

void OcComboBoxBase::SetTop(int top) {
  const int dy = top - top_;
  for (TControl* part : {static_cast<TControl*>(edit_image_.get()), static_cast<TControl*>(drop_button_.get()),
                         static_cast<TControl*>(text_label_.get()), static_cast<TControl*>(panel_.get())})
    part->SetTop(part->Top() + dy);
  top_ = top;
}

int OcComboBoxBase::ItemIndex() const { return list_box_->ItemIndex(); }

void OcComboBoxBase::SetItemIndex(int index) {
  // Setting the current index again neither updates the label nor fires on_change_.
  if (index == list_box_->ItemIndex()) return;
  list_box_->SetItemIndex(index);
  ShowChoice(index);
  on_change_(list_box_);
}

void OcComboBoxBase::ShowChoice(int index) {
  // An index beyond the list shows nothing, like -1.
  text_label_->SetCaption(index >= 0 && index < list_box_->Count() ? list_box_->Items()->Strings(index) : L"");
  // Brought to front so the label stays above the edit image.
  text_label_->BringToFront();
}

TStrings* OcComboBoxBase::Items() { return list_box_->Items(); }
std::wstring OcComboBoxBase::Text() const { return text_label_->Caption(); }
void OcComboBoxBase::SetText(const std::wstring& text) { text_label_->SetCaption(text); }
void OcComboBoxBase::SetInputBkgnd(TBitmap* bitmap) { drop_button_->SetInputBkgnd(bitmap); }
bool OcComboBoxBase::DroppedDown() const { return panel_->Visible(); }

void OcComboBoxBase::DropDown() {
  if (panel_->Parent() == nullptr) return;  // nowhere to show it
  ComposeDropDownPicture();
  // keeper_ records the index at opening, which a close without a choice restores.
  keeper_.Opened(list_box_->ItemIndex());
  // The capture catches the first click outside even before the pointer entered the list.
  SetCapture(list_box_->Handle());
  capture_held_ = true;
  leave_tracking_ = false;
  list_box_->Show();
  panel_->BringToFront();
  if (animate_) {
    // When GrowPanel reports the combo destroyed, no member may be touched, so on_drop_down_ is
    // skipped. A list closed during growth still fires it.
    if (!GrowPanel()) return;  // the combo is gone
  } else {
    panel_->Show();
  }
  on_drop_down_(list_box_);
}

bool OcComboBoxBase::GrowPanel() {
  const int full = panel_->Height();
  // The panel grows from 0 to full height over combo::kDropDownMillis while this loop pumps
  // messages itself.
  const DWORD start = GetTickCount();
  panel_->SetHeight(0);
  panel_->Show();
  // A message dispatched below may destroy the form, and the combo with it.
  TComponentPin pin(panel_.get());
  for (;;) {
    // Unsigned subtraction keeps elapsed correct across a GetTickCount wrap.
    const uint32_t elapsed = GetTickCount() - start;
    if (elapsed >= combo::kDropDownMillis) break;
    panel_->SetHeight(combo::DropDownHeight(full, elapsed));
    panel_->Update();
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // With no message waiting, this waits up to 5 ms or until input arrives, then sets the next
      // height.
      MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // Not ours to take: the application's loop must still see it and end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (IsMouseMessage(msg.message)) continue;  // clicks during the growth are dropped
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!pin.Alive()) return false;
    if (!panel_->Visible()) return true;  // something dispatched closed the list
  }
  // Reached on time-out or WM_QUIT, so the panel ends at its full height.
  panel_->SetHeight(full);
  return true;
}

void OcComboBoxBase::CloseUp() { Close(false); }

void OcComboBoxBase::Close(bool chosen) {
  // Capture is released only if the list holds it, so another window's capture is left alone.
  if (list_box_->HandleAllocated() && GetCapture() == list_box_->Handle()) ReleaseCapture();
  capture_held_ = false;
  panel_->Hide();
  list_box_->Hide();
  // Close also runs when nothing was open, as from SetVisible or SetEnabled; keeper_ then has
  // nothing to record or restore.
  if (!keeper_.IsOpen()) return;
  if (chosen) {
    keeper_.Chosen(list_box_->ItemIndex());
    return;
  }
  // Hovering moved the selection; a list closed without a choice puts the old one back.
  const int saved = keeper_.Dismissed();
  if (list_box_->ItemIndex() != saved) list_box_->SetItemIndex(saved);
}

void OcComboBoxBase::ArmLeave(DWORD flags) {
  if (!list_box_->HandleAllocated()) return;
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof(track);
  track.dwFlags = flags;
  track.hwndTrack = list_box_->Handle();
  TrackMouseEvent(&track);
}

bool OcComboBoxBase::PointerOverList() const {
  POINT pos;
  // True only when the window directly under the cursor is the list itself.
  if (!GetCursorPos(&pos)) return false;
  return list_box_->HandleAllocated() && WindowFromPoint(pos) == list_box_->Handle();
}

bool OcComboBoxBase::InsideList(int x, int y) const {
  // x and y are list-client coordinates, and the limits are the list's size from MakeDropDown. For
  // a panel 300 wide, x must be below 292.
  return x >= 0 && y >= 0 && x < panel_->Width() - 8 && y < panel_->Height() - 4;
}

void OcComboBoxBase::ListWindowProc(TMessage& message) {
  switch (message.Msg) {
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      if (panel_->Visible()) {
        // A first leave with the pointer still on the list only crossed between client area and
        // frame. It arms tracking for the other part and sets leave_tracking_. The next leave, or
        // any leave with the pointer elsewhere, takes capture instead.
        if (leave_tracking_ || !PointerOverList()) {
          // Left both the client area and the frame: the capture catches the outside click.
          // (Wine posts no non-client leave when the pointer is already outside the
          // window, so a pointer that is nowhere on the list counts as both.)
          SetCapture(list_box_->Handle());
          capture_held_ = true;
        } else {
          leave_tracking_ = true;
          ArmLeave(message.Msg == WM_MOUSELEAVE ? (TME_LEAVE | TME_NONCLIENT) : TME_LEAVE);
        }
        message.Result = 0;
      }
      break;
    case WM_NCMOUSEMOVE:
      // Moving over the frame arms the non-client leave and starts the two-step leave sequence
      // afresh.
      ArmLeave(TME_LEAVE | TME_NONCLIENT);
      leave_tracking_ = false;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // While capture is held, clicks anywhere reach the list in its own coordinates, so a point
      // outside InsideList lies outside the list.
      if (panel_->Visible() && !InsideList(message.XPos(), message.YPos())) {
        // Not passed on: the system list would move its selection to the item nearest the
        // click before the list closes.
        Close(false);
        message.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  previous_list_proc_(message);
}

void OcComboBoxBase::ListMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  // Applies the same outside test to presses that reach the mouse-down event.
  if (!InsideList(x, y)) Close(false);
}

void OcComboBoxBase::ListMouseMove(TObject*, TShiftState, int x, int y) {
  if (!InsideList(x, y)) return;
  // Back inside the list, capture is dropped so the list gets ordinary input, and leave tracking
  // is armed again.
  if (capture_held_) {
    if (GetCapture() == list_box_->Handle()) ReleaseCapture();
    capture_held_ = false;
  }
  ArmLeave(TME_LEAVE);
  leave_tracking_ = false;
  const int item = list_box_->ItemAtPos(TPoint(x, y), true);
  // An ItemAtPos of -1, where no item is under the pointer, changes nothing.
  if (item < 0) return;
  if (item != list_box_->ItemIndex()) list_box_->SetItemIndex(item);
  const int top = list_box_->TopIndex();
  // Hovering the top visible row scrolls up by one, so moving upward reveals earlier items.
  if (item == top && top > 0) list_box_->SetTopIndex(top - 1);
}

void OcComboBoxBase::ListMouseUp(TObject*, TMouseButton, TShiftState, int x, int y) {
  if (!InsideList(x, y)) return;  // the release of the click that opened the list
  const int index = list_box_->ItemIndex();
  // Index -1 means nothing is selected; the list then closes without a choice and the old
  // selection returns.
  if (index != -1) {
    ShowChoice(index);
    on_change_(list_box_);
  }
  Close(index != -1);
}

void OcComboBoxBase::DropButtonMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft) return;
  if (panel_->Visible()) {
    Close(false);
  } else {
    DropDown();
  }
}

namespace {
std::unique_ptr<OcComboBoxBase> Place(std::unique_ptr<OcComboBoxBase> combo, TComponent* owner, int left, int top) {
  // Create must run before positioning, because SetLeft and SetTop move the parts it makes.
  combo->Create(owner, SkinFolder(Application->ExeName()) + L"combo_box\\");
  combo->SetLeft(left);
  combo->SetTop(top);
  return combo;
}
}  // namespace

// The two factories differ only in the concrete combo they place.
std::unique_ptr<OcComboBoxBase> CreateRegularComboBox(TComponent* owner, int left, int top) {
  return Place(std::make_unique<KorComboBoxRegular>(), owner, left, top);
}

std::unique_ptr<OcComboBoxBase> CreateSmallComboBox(TComponent* owner, int left, int top) {
  return Place(std::make_unique<KorComboBoxSmall>(), owner, left, top);
}

}  // namespace gs
