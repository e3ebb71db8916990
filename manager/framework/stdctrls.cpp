/*
 * Implements the string lists and three standard controls. TStrings builds lookup, assignment and
 * batched updates on a few primitives; TStringList keeps them in a vector, and TListBoxStrings
 * also mirrors them into a list-box window. TLabel measures and draws its caption itself. TEdit
 * and TListBox wrap the system EDIT and LISTBOX classes: while no window exists their state lives
 * in fields, and it is pushed into the window once the window is made. Notifications come back as
 * CN_ messages through WndProc.
 */
#include "framework/stdctrls.h"

// ---- TStrings

void TStrings::SetStrings(int index, const std::wstring& text) {
  // Replacing is a delete followed by an insert, so a subclass only needs those two primitives;
  // the old entry's object stays with the new text.
  TObject* object = Objects(index);
  Delete(index);
  InsertObject(index, text, object);
}

int TStrings::AddObject(const std::wstring& text, TObject* object) {
  // Appending is an insert at Count(), the one index past the end that InsertObject accepts.
  const int index = Count();
  InsertObject(index, text, object);
  return index;
}

int TStrings::IndexOf(const std::wstring& text) const {
  // A linear scan that answers the first exact, case-sensitive match, or -1.
  for (int i = 0; i < Count(); ++i) {
    if (Strings(i) == text) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i) {
    if (Objects(i) == object) return i;
  }
  return -1;
}

void TStrings::Assign(const TStrings* source) {
  // Assigning a list to itself returns early, because Clear would empty the source before it is
  // read. A null source only clears.
  if (source == this) return;
  BeginUpdate();
  Clear();
  if (source != nullptr) {
    for (int i = 0; i < source->Count(); ++i) AddObject(source->Strings(i), source->Objects(i));
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Brackets nest, and only the outermost pair calls SetUpdateState: two BeginUpdate calls need
  // two EndUpdate calls. An EndUpdate with no open bracket does nothing.
  if (update_count_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TStrings::IndexError(int index) {
  throw EStringListError(L"List index out of bounds (" + std::to_wstring(index) + L")");
}

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

std::wstring TStringList::Strings(int index) const {
  Check(index);
  return items_[index].first;
}

void TStringList::SetStrings(int index, const std::wstring& text) {
  Check(index);
  items_[index].first = text;
}

TObject* TStringList::Objects(int index) const {
  Check(index);
  return items_[index].second;
}

void TStringList::SetObjects(int index, TObject* object) {
  Check(index);
  items_[index].second = object;
}

void TStringList::InsertObject(int index, const std::wstring& text, TObject* object) {
  // Insert allows index == Count() to append; any other index outside 0..Count()-1 throws
  // EStringListError.
  if (index < 0 || index > Count()) IndexError(index);
  items_.insert(items_.begin() + index, {text, object});
}

void TStringList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

UINT TLabel::DrawFormat() const {
  // The table is indexed by alignment_, so it follows TAlignment's order. Without the accelerator
  // rule, DT_NOPREFIX draws '&' literally.
  static const UINT alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  UINT format = DT_EXPANDTABS | alignments[alignment_];
  if (word_wrap_) format |= DT_WORDBREAK;
  if (!show_accel_char_) format |= DT_NOPREFIX;
  return format;
}

void TLabel::Changed() {
  // Changes that can alter the text's extent re-measure before repainting; alignment and layout
  // changes only repaint.
  AdjustSize();
  Invalidate();
}

void TLabel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
  if (layout == layout_) return;
  layout_ = layout;
  Invalidate();
}

void TLabel::SetWordWrap(bool word_wrap) {
  if (word_wrap == word_wrap_) return;
  word_wrap_ = word_wrap;
  Changed();
}

void TLabel::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  SetControlStyle(transparent ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
  InvalidateArea(true);
}

void TLabel::SetShowAccelChar(bool show) {
  if (show == show_accel_char_) return;
  show_accel_char_ = show;
  Changed();
}

bool TLabel::CanAutoSize(int& new_width, int& new_height) {
  std::wstring text = Caption();
  // An empty caption keeps the height of a line.
  if (text.empty()) text = L" ";
  TFont* font = Font();
  // A wrap width of 0 lets DT_CALCRECT widen the rectangle to fit one unwrapped line. With word
  // wrap, the current width bounds the lines and only the height grows.
  const int wrap_width = word_wrap_ ? Width() : 0;
  const UINT format = DrawFormat() | DT_CALCRECT;
  // The last measurement is cached together with every input that affects it, so repeated
  // auto-size passes skip the device-context work.
  if (measured_.valid && measured_.text == text && measured_.font_name == font->Name() &&
      measured_.font_height == font->Height() && measured_.font_style == font->Style() &&
      measured_.wrap_width == wrap_width && measured_.format == format) {
    new_width = measured_.width;
    new_height = measured_.height;
    return true;
  }
  HDC dc = GetDC(nullptr);
  // Without a screen context no size is answered, and the cache stays as it was.
  if (dc == nullptr) return false;
  HGDIOBJ old_font = SelectObject(dc, font->Handle());
  RECT r = {0, 0, wrap_width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);
  new_width = r.right - r.left;
  new_height = r.bottom - r.top;
  measured_ = Measured{true, text, font->Name(), font->Height(), font->Style(), wrap_width, format, new_width,
                       new_height};
  return true;
}

void TLabel::Paint() {
  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  if (!transparent_) {
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
  }
  canvas->Brush()->SetStyle(bsClear);
  const std::wstring text = Caption();
  TRect r = client;
  const UINT format = DrawFormat();
  // For any layout other than top, the caption is measured first. Example: a 40-pixel client
  // holding 16-pixel text leaves 24 spare, so the top moves down 12 for tlCenter or 24 otherwise.
  if (layout_ != tlTop) {
    TRect needed = client;
    canvas->DrawText(text, needed, format | DT_CALCRECT);
    const int spare = client.Height() - needed.Height();
    r.Top += layout_ == tlCenter ? spare / 2 : spare;
  }
  if (!Enabled()) canvas->Font()->SetColor(clGrayText);
  canvas->DrawText(text, r, format);
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"EDIT");
  static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  // Alignment maps through a table in TAlignment order. ES_AUTOHSCROLL lets typing run past the
  // visible width.
  params.Style |= WS_TABSTOP | ES_AUTOHSCROLL | alignments[alignment_];
  if (read_only_) params.Style |= ES_READONLY;
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Runs once the window exists. It applies the stored length limit and starts the change filter
// from the window's text, so later EN_CHANGE notifications compare against that text.
void TEdit::CreateWindowHandleDone() {
  if (max_length_ > 0) SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  change_filter_.Reset(GetText());
}

std::wstring TEdit::GetText() const {
  // Handle() is non-const, hence the cast in this const getter.
  TEdit* self = const_cast<TEdit*>(this);
  if (!self->HandleAllocated()) return StoredText();
  HWND handle = self->Handle();
  const int length = GetWindowTextLengthW(handle);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The buffer has room for the terminating zero and is then cut to the count actually copied.
  const int copied = GetWindowTextW(handle, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied));
  return text;
}

void TEdit::SetTextValue(const std::wstring& text) {
  if (HandleAllocated()) {
    // The edit reports EN_CHANGE, which decides about OnChange.
    SetWindowTextW(Handle(), text.c_str());
    return;
  }
  // Without a window no EN_CHANGE arrives, so the filter is asked directly.
  StoreText(text);
  TextMayHaveChanged();
}

void TEdit::TextMayHaveChanged() {
  // OnChange fires only when the text differs from what the filter last saw, so setting the same
  // text stays quiet.
  if (change_filter_.Changed(GetText())) Change();
}

void TEdit::Change() { on_change_(this); }

void TEdit::SetReadOnly(bool read_only) {
  if (read_only == read_only_) return;
  read_only_ = read_only;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
}

void TEdit::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  // Border and alignment are creation styles, so the window is rebuilt; read-only and the length
  // limit are set by message instead.
  RecreateWnd();
}

void TEdit::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  RecreateWnd();
}

void TEdit::SetMaxLength(int length) {
  max_length_ = length;
  // A zero or negative length sends 0, which the system edit takes as its default maximum.
  if (HandleAllocated()) SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(length > 0 ? length : 0), 0);
}

void TEdit::SelectAll() {
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, 0, -1);
}

void TEdit::WndProc(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND:
      // Every command notification is consumed here; only EN_CHANGE acts.
      if (HIWORD(message.WParam) == EN_CHANGE) TextMayHaveChanged();
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
      // The colours come from the control's own brush, recoloured on each request, so a colour
      // change takes effect without recreating the window; ColorToRGB resolves system colours at
      // this moment.
      HDC dc = reinterpret_cast<HDC>(message.WParam);
      SetTextColor(dc, ColorToRGB(Font()->Color()));
      SetBkColor(dc, ColorToRGB(Color()));
      Brush()->SetColor(Color());
      message.Result = reinterpret_cast<LRESULT>(Brush()->Handle());
      return;
    }
    default:
      break;
  }
  TWinControl::WndProc(message);
}

// ---- TListBoxStrings

void TListBoxStrings::InsertObject(int index, const std::wstring& text, TObject* object) {
  // The stored list changes first and then the window at the same index, so both stay in step.
  // Without a window only the list changes, and CreateWindowHandleDone loads it later.
  items_.InsertObject(index, text, object);
  if (list_box_->HandleAllocated()) {
    SendMessageW(list_box_->Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void TListBoxStrings::SetStrings(int index, const std::wstring& text) {
  // Delete and insert drop the window's selection on that row, so the selection is read first and
  // restored.
  const int selected = list_box_->ItemIndex();
  TObject* object = items_.Objects(index);
  Delete(index);
  InsertObject(index, text, object);
  if (selected == index) list_box_->SetItemIndex(index);
}

void TListBoxStrings::Delete(int index) {
  items_.Delete(index);
  if (list_box_->HandleAllocated()) SendMessageW(list_box_->Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void TListBoxStrings::Clear() {
  items_.Clear();
  // The list box's fields are reset so a later window starts with no selection and at the top.
  list_box_->item_index_ = -1;
  list_box_->top_index_ = 0;
  if (list_box_->HandleAllocated()) SendMessageW(list_box_->Handle(), LB_RESETCONTENT, 0, 0);
}

void TListBoxStrings::SetUpdateState(bool updating) {
  if (!list_box_->HandleAllocated()) return;
  // Redraw stays off during the update bracket. Turning it back on invalidates the whole list,
  // since the changes made meanwhile were not drawn.
  SendMessageW(list_box_->Handle(), WM_SETREDRAW, updating ? FALSE : TRUE, 0);
  if (!updating) InvalidateRect(list_box_->Handle(), nullptr, TRUE);
}

// ---- TListBox

TListBox::TListBox(TComponent* owner)
    : TWinControl(owner), items_(new TListBoxStrings(this)), canvas_(new TCanvas) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
  // The list box clicks on a selection change, not by the click rule.
  SetControlStyle(ControlStyle() & ~csClickEvents);
}

TListBox::~TListBox() {
  // The window goes first: it still draws items while it is destroyed.
  DestroyHandle();
}

void TListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"LISTBOX");
  // LBS_HASSTRINGS keeps the strings in the window even when owner-drawn, and LBS_NOINTEGRALHEIGHT
  // lets the height be any pixel count.
  params.Style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
  if (style_ == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) params.Style |= LBS_OWNERDRAWVARIABLE;
  if (border_style_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::CreateWindowHandleDone() {
  HWND handle = Handle();
  if (style_ == lbStandard) SendMessageW(handle, LB_SETITEMHEIGHT, 0, item_height_);
  // The new window starts empty, so the whole list is loaded, then the selection and scroll
  // position kept in fields are restored.
  for (int i = 0; i < items_->Count(); ++i) {
    const std::wstring text = items_->Strings(i);
    SendMessageW(handle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
  SendMessageW(handle, LB_SETTOPINDEX, static_cast<WPARAM>(top_index_), 0);
}

void TListBox::DestroyWnd() {
  // Before the window goes, its selection and top row are saved; the getters answer these while
  // there is no window, and the next window gets them back.
  item_index_ = ItemIndex();
  top_index_ = TopIndex();
}

int TListBox::ItemIndex() const {
  TListBox* self = const_cast<TListBox*>(this);
  if (!self->HandleAllocated()) return item_index_;
  const LRESULT index = SendMessageW(self->Handle(), LB_GETCURSEL, 0, 0);
  // LB_ERR means no selection and is answered as -1.
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void TListBox::SetItemIndex(int index) {
  item_index_ = index;
  if (HandleAllocated()) SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TListBox::TopIndex() const {
  TListBox* self = const_cast<TListBox*>(this);
  if (!self->HandleAllocated()) return top_index_;
  return static_cast<int>(SendMessageW(self->Handle(), LB_GETTOPINDEX, 0, 0));
}

void TListBox::SetTopIndex(int index) {
  top_index_ = index;
  if (HandleAllocated()) SendMessageW(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

void TListBox::SetItemHeight(int height) {
  // Zero and negative heights are ignored. A variable-height list takes heights from MeasureItem,
  // so for it only the field changes.
  if (height <= 0 || height == item_height_) return;
  item_height_ = height;
  if (HandleAllocated() && style_ != lbOwnerDrawVariable) {
    SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, height);
    Invalidate();
  }
}

void TListBox::SetStyle(TListBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  RecreateWnd();
}

void TListBox::SetBorderStyle(TBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  RecreateWnd();
}

TRect TListBox::ItemRect(int index) const {
  TListBox* self = const_cast<TListBox*>(this);
  RECT r = {0, 0, 0, 0};
  if (!self->HandleAllocated() ||
      SendMessageW(self->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) ==
          LB_ERR) {
    return TRect();
  }
  return TRect(r.left, r.top, r.right, r.bottom);
}

// Walks the rows from the top index and stops at the first row below the client area. A point on
// no item answers -1, or Count() when existing is false.
int TListBox::ItemAtPos(TPoint pos, bool existing) const {
  const int count = Count();
  const TRect client = ClientRect();
  if (client.Contains(pos)) {
    for (int i = TopIndex(); i < count; ++i) {
      const TRect r = ItemRect(i);
      if (r.Top >= client.Bottom) break;
      if (r.Contains(pos)) return i;
    }
  }
  return existing ? -1 : count;
}

void TListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  if (on_draw_item_.Assigned()) {
    on_draw_item_(this, index, rect, state);
    return;
  }
  // Without a handler, the item gets the prepared brush and its text 2 pixels in from the left.
  canvas_->FillRect(rect);
  canvas_->TextOut(rect.Left + 2, rect.Top, items_->Strings(index));
}

void TListBox::MeasureItem(int index, int& height) { on_measure_item_(this, index, height); }

// Converts the system's draw request: the state bits become TOwnerDrawState flags, and the canvas
// is bound to the request's device context for this call only.
void TListBox::DrawItemMessage(TMessage& message) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam);
  TOwnerDrawState state = 0;
  if (item->itemState & ODS_SELECTED) state |= odSelected;
  if (item->itemState & ODS_GRAYED) state |= odGrayed;
  if (item->itemState & ODS_DISABLED) state |= odDisabled;
  if (item->itemState & ODS_CHECKED) state |= odChecked;
  if (item->itemState & ODS_FOCUS) state |= odFocused;
  if (item->itemState & ODS_DEFAULT) state |= odDefault;
  const TRect rect(item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
  // If a handler destroys the list box, the guard records it. The Unbind destructor then skips the
  // canvas, which went with the control, and the early return below skips the focus drawing.
  TAliveGuard guard(Alive());
  canvas_->SetHandle(item->hDC);
  struct Unbind {
    TCanvas* canvas;
    TAliveGuard* guard;
    ~Unbind() {
      if (guard->Alive()) canvas->SetHandle(nullptr);
    }
  } unbind{canvas_.get(), &guard};
  // Each item starts from the control's font and colour; a selected row switches to the system
  // highlight colours before DrawItem, so a handler gets a canvas already set up.
  canvas_->SetFont(Font());
  canvas_->Brush()->SetStyle(bsSolid);
  canvas_->Brush()->SetColor(Color());
  const int index = static_cast<int>(item->itemID);
  // An itemID of -1, sent when the list is empty, or an index past the stored items only fills the
  // rectangle.
  if (item->itemID != static_cast<UINT>(-1) && index < Count()) {
    if (state & odSelected) {
      canvas_->Brush()->SetColor(clHighlight);
      canvas_->Font()->SetColor(clHighlightText);
    }
    DrawItem(index, rect, state);
    if (!guard.Alive()) return;
  } else {
    canvas_->FillRect(rect);
  }
  if (state & odFocused) DrawFocusRect(item->hDC, &item->rcItem);
  // A result of 1 tells the system the item was handled.
  message.Result = 1;
}

void TListBox::MeasureItemMessage(TMessage& message) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
  int height = item_height_;
  // Only a variable-height list asks MeasureItem for each item; a fixed owner-draw list takes
  // item_height_. Heights below 1 become 1.
  if (style_ == lbOwnerDrawVariable) MeasureItem(static_cast<int>(item->itemID), height);
  item->itemHeight = static_cast<UINT>(height > 0 ? height : 1);
  message.Result = 1;
}

void TListBox::WndProc(TMessage& message) {
  switch (message.Msg) {
    case CN_COMMAND:
      // LBN_SELCHANGE is this list box's click, which replaces the click rule cleared in the
      // constructor.
      if (HIWORD(message.WParam) == LBN_SELCHANGE) Click();
      return;
    case CN_DRAWITEM:
      DrawItemMessage(message);
      return;
    case CN_MEASUREITEM:
      MeasureItemMessage(message);
      return;
    case CN_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(message.WParam);
      SetTextColor(dc, ColorToRGB(Font()->Color()));
      SetBkColor(dc, ColorToRGB(Color()));
      Brush()->SetColor(Color());
      message.Result = reinterpret_cast<LRESULT>(Brush()->Handle());
      return;
    }
    default:
      break;
  }
  TWinControl::WndProc(message);
}
