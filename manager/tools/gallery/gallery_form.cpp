/*
 * Builds the controls gallery: FormCreate paints one background bitmap and then places each group
 * of skinned controls in three columns, every control taking that bitmap as its input background.
 * Each control's events update a TEventTally, a fixed-width label in the Events column that shows
 * a title followed by key and value pairs, so clicks, positions and answers can be read off the
 * form. Tally stacks these labels 18 px apart starting at tally_top_, which FormCreate sets before
 * any group is built. The combos, the list's owner-draw helper and the two rows are held by unique
 * pointers and released first in the destructor. SplashClick does nothing while splash_ is null.
 */
#include "tools/gallery/gallery_form.h"

#include <windows.h>

#include "ui/row_layout.h"
#include "gui/graphics/image.h"
#include "memvault_protocol.h"
#include "shell/lang_text.h"
#include "ui/ramdisk_splash.h"
#include "ui/ui_message_box.h"

namespace {

// Columns of the form: buttons and pictures, scrolling and choosing, boxes and events.
constexpr int kColumnA = 20;
constexpr int kColumnB = 410;
constexpr int kColumnC = 740;
constexpr int kHeaderHeight = 44;
constexpr TColor kHeaderColor = 0x1E1A18;
constexpr TColor kSectionColor = 0x35312E;
constexpr TColor kPanelColor = 0x221F1D;
constexpr TColor kTallyColor = 0xB4B4B4;
// A tally starts at kColumnC + 6 = 746, and 244 px wide it ends at 990, the right edge of the
// events section.
constexpr int kTallyWidth = 244;

// name is relative to the skin folder that gs::SkinFolder derives from the program path, for
// example "button\\button_n.png".
std::wstring Skin(const std::wstring& name) { return gs::SkinFolder(Application->ExeName()) + name; }

// The raised picture is always loaded. Each other state is loaded only for a non-empty name, so
// L"" leaves that state's picture untouched.
void LoadButtonPictures(gs::GsButtonAppearance* look, const std::wstring& raised, const std::wstring& sunken,
                        const std::wstring& hovered, const std::wstring& disabled) {
  gs::LoadSkinImage(Skin(raised), look->Raised());
  if (!sunken.empty()) gs::LoadSkinImage(Skin(sunken), look->Sunken());
  if (!hovered.empty()) gs::LoadSkinImage(Skin(hovered), look->Hovered());
  if (!disabled.empty()) gs::LoadSkinImage(Skin(disabled), look->Disabled());
}

// An opaque premultiplied picture: a filled rectangle inside a one-pixel frame.
void MakeFramedPicture(TBitmap* picture, int width, int height, TColor fill, TColor frame) {
  picture->SetPixelFormat(pf32bit);
  picture->SetSize(width, height);
  picture->Canvas()->Brush()->SetColor(frame);
  picture->Canvas()->FillRect(TRect(0, 0, width, height));
  picture->Canvas()->Brush()->SetColor(fill);
  // Filling inset by one pixel on each side leaves the frame colour showing as a one-pixel border.
  picture->Canvas()->FillRect(TRect(1, 1, width - 1, height - 1));
  // GDI leaves alpha 0 behind; the blend needs opaque pixels.
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(picture->ScanLine(y));
    // The fourth byte of each pixel is alpha. With 255 everywhere, the premultiplied colour values
    // equal the stored ones.
    for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
  }
  picture->SetAlphaFormat(afPremultiplied);
}

// "512 MB" shows as "512": a field's value is one word.
std::wstring FirstWord(const std::wstring& text) { return text.substr(0, text.find(L' ')); }

}  // namespace

// AutoSize is off and the size fixed at 244 by 16, so long text stays within the column. Show runs
// at once so the label reads "title:" before any field exists.
TEventTally::TEventTally(TWinControl* parent, const std::wstring& name, const std::wstring& title, int left, int top)
    : label_(gs::CreateCaptionLabel(parent, left, top, L"")), title_(title) {
  label_->SetName(name);
  label_->Font()->SetColor(kTallyColor);
  label_->SetAutoSize(false);
  label_->SetBounds(left, top, kTallyWidth, 16);
  Show();
}

// An existing key keeps its position and only its value changes. A new key is appended at the end.
// The label is refreshed in both cases.
void TEventTally::Set(const std::wstring& key, const std::wstring& value) {
  for (auto& field : fields_) {
    if (field.first == key) {
      field.second = value;
      Show();
      return;
    }
  }
  fields_.emplace_back(key, value);
  Show();
}

// A missing key, or text that is not a number such as "none", gives 0.
int TEventTally::Value(const std::wstring& key) const {
  for (const auto& field : fields_)
    if (field.first == key) return _wtoi(field.second.c_str());
  return 0;
}

// Add on a missing key creates it with the step as its value. For example, clicks "4" with step 1
// becomes "5".
void TEventTally::Add(const std::wstring& key, int step) { Set(key, std::to_wstring(Value(key) + step)); }

void TEventTally::Show() {
  std::wstring text = title_ + L":";
  // For example, title "Slider" with position 40 and changes 3 shows "Slider: position 40, changes
  // 3".
  for (size_t i = 0; i < fields_.size(); ++i) text += (i == 0 ? L" " : L", ") + fields_[i].first + L" " + fields_[i].second;
  label_->SetCaption(text);
}

// The constructor only hooks FormCreate to OnCreate; the controls are built there.
TfrmGallery::TfrmGallery(TComponent* owner) : TForm(owner) {
  SetOnCreate(TNotifyEvent::Of<&TfrmGallery::FormCreate>(this));
}

TfrmGallery::~TfrmGallery() {
  // The combos and rows delete their controls, which the form would otherwise delete twice.
  regular_.reset();
  small_.reset();
  list_draw_.reset();
  disk_row_.reset();
  junction_row_.reset();
}

void TfrmGallery::FormCreate(TObject*) {
  SetName(L"frmGallery");
  SetCaption(L"Memvault controls gallery");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetScaled(false);
  SetColor(kBackground);
  SetClientWidth(kWidth);
  SetClientHeight(kHeight);
  // MakeBackground must run first, because every later group passes background_.get() to its
  // controls.
  MakeBackground();
  // This sits just below the Events title at 198, so tallies land at 222, 240, 258 and so on.
  tally_top_ = 222;
  Title(kColumnC, 198, L"Events");
  MakeButtons();
  MakeChecks();
  MakeScrolling();
  MakeCombos();
  MakeList();
  MakeRows();
  MakeBoxButtons();
}

// The form's picture, which every skinned control takes as its input background.
void TfrmGallery::MakeBackground() {
  // The form owns this bitmap. Controls and the image receive only raw pointers to it.
  background_ = std::make_unique<TBitmap>(kWidth, kHeight, pf32bit);
  TCanvas* canvas = background_->Canvas();
  canvas->Brush()->SetColor(kBackground);
  canvas->FillRect(TRect(0, 0, kWidth, kHeight));
  canvas->Brush()->SetColor(kHeaderColor);
  canvas->FillRect(TRect(0, 0, kWidth, kHeaderHeight));
  canvas->Brush()->SetColor(kSectionColor);
  // The five framed rectangles outline the groups: buttons and checks, pictures, the middle
  // column, the rows, and the events column.
  for (const TRect& section : {TRect(10, 54, 395, 266), TRect(10, 274, 395, 482), TRect(400, 54, 730, 482),
                               TRect(10, 490, 730, 614), TRect(735, 54, 990, 614)}) {
    canvas->FrameRect(section);
  }
  background_image_ = new TImage(this);
  background_image_->SetName(L"imgBackground");
  background_image_->SetParent(this);
  background_image_->SetBounds(0, 0, kWidth, kHeight);
  background_image_->Picture()->SetBitmap(background_.get());

  TLabel* title = gs::CreateCaptionLabel(this, 16, 10, L"Controls gallery");
  title->SetName(L"lblTitle");
  title->Font()->SetSize(15);
  title->Font()->SetStyle(fsBold);
  title->Font()->SetColor(clWhite);
  TLabel* note = gs::CreateCaptionLabel(this, 260, 17, L"every control of the skinned toolkit on one form");
  note->SetName(L"lblNote");
  note->Font()->SetColor(0x8C8C8C);
}

TLabel* TfrmGallery::Title(int left, int top, const std::wstring& text) {
  TLabel* label = gs::CreateCaptionLabel(this, left, top, text);
  label->Font()->SetStyle(fsBold);
  label->Font()->SetColor(0x4AB0F0);
  return label;
}

// Each tally is placed 18 px below the previous one. tallies_ owns them, and the returned pointer
// is kept in a *_tally_ member.
TEventTally* TfrmGallery::Tally(const std::wstring& name, const std::wstring& title) {
  tallies_.push_back(std::make_unique<TEventTally>(this, name, title, kColumnC + 6, tally_top_));
  tally_top_ += 18;
  return tallies_.back().get();
}

void TfrmGallery::MakeButtons() {
  Title(kColumnA, 60, L"Buttons: GsButton, StateButton, a disabled StateButton");
  // This GsButton is set up piece by piece. The StateButtons below take their skin prefix, top
  // (84) and left in the constructor instead.
  auto* gs_button = new gs::GsButton(this);
  gs_button->SetName(L"btnGs");
  gs_button->SetParent(this);
  gs_button->SetLeft(kColumnA);
  gs_button->SetTop(84);
  // The four files fill the raised, sunken, hovered and disabled states, in that order.
  LoadButtonPictures(gs_button->Appearance(), L"button\\button_n.png", L"button\\button_d.png",
                     L"button\\button_o.png", L"button\\button_x.png");
  gs::SetTextFont(gs_button->Font());
  gs_button->Font()->SetColor(0xD2D2D2);
  gs_button->SetInputBkgnd(background_.get());
  gs_button->SetCaption(L"GsButton");
  gs_button->SetOnClick(TNotifyEvent::Of<&TfrmGallery::GsButtonClick>(this));
  gs_button_tally_ = Tally(L"evtGsButton", L"GsButton");
  // Fields are set to 0 up front so the label shows them before any event.
  gs_button_tally_->Set(L"clicks", L"0");

  auto* state = new gs::StateButton(this, L"A StateButton", L"StateButton", L"button\\button", 84, kColumnA + 115,
                                    background_.get());
  state->SetName(L"btnState");
  state->SetOnClick(TNotifyEvent::Of<&TfrmGallery::StateButtonClick>(this));
  state->SetOnMouseEnter(TNotifyEvent::Of<&TfrmGallery::StateButtonEnter>(this));
  state->SetOnMouseLeave(TNotifyEvent::Of<&TfrmGallery::StateButtonLeave>(this));
  state_button_tally_ = Tally(L"evtStateButton", L"StateButton");
  state_button_tally_->Set(L"clicks", L"0");
  state_button_tally_->Set(L"enters", L"0");
  state_button_tally_->Set(L"leaves", L"0");

  auto* disabled = new gs::StateButton(this, nullptr, L"Disabled", L"button\\button", 84, kColumnA + 230,
                                       background_.get());
  disabled->SetName(L"btnDisabled");
  disabled->SetOnClick(TNotifyEvent::Of<&TfrmGallery::DisabledClick>(this));
  disabled->SetEnabled(false);
  disabled_tally_ = Tally(L"evtDisabled", L"Disabled button");
  disabled_tally_->Set(L"clicks", L"0");
}

void TfrmGallery::MakeChecks() {
  Title(kColumnA, 126, L"GsCheckBox, CheckButton, GsRadioButton group, TabButtons");
  // The skin has no grayed tick: the gallery shows the disabled tick for the third state.
  check_box_ = new gs::GsCheckBox(this);
  check_box_->SetName(L"chkGrayed");
  check_box_->SetParent(this);
  check_box_->SetLeft(kColumnA);
  check_box_->SetTop(150);
  // Both the sunken and hovered states use the same picture, check_o.
  LoadButtonPictures(check_box_->Appearance()->Unchecked(), L"check_box\\check_n.png", L"check_box\\check_o.png",
                     L"check_box\\check_o.png", L"check_box\\check_un.png");
  LoadButtonPictures(check_box_->Appearance()->Checked(), L"check_box\\check_c_n.png", L"check_box\\check_c_o.png",
                     L"check_box\\check_c_o.png", L"check_box\\check_c_un.png");
  LoadButtonPictures(check_box_->Appearance()->Gray(), L"check_box\\check_c_un.png", L"", L"", L"");
  check_box_->SetAllowGrayed(true);
  check_box_->SetInputBkgnd(background_.get());
  check_box_->SetOnClick(TNotifyEvent::Of<&TfrmGallery::CheckBoxClick>(this));
  gs::CreateCaptionLabel(this, kColumnA + 28, 153, L"GsCheckBox, AllowGrayed");
  check_box_tally_ = Tally(L"evtCheckBox", L"GsCheckBox");
  check_box_tally_->Set(L"clicks", L"0");
  check_box_tally_->Set(L"state", L"0");

  check_button_ = new gs::CheckButton(this, L"A CheckButton", nullptr, L"check_box\\check", 150, kColumnA + 200,
                                      background_.get());
  check_button_->SetName(L"chkCheck");
  check_button_->SetOnClick(TNotifyEvent::Of<&TfrmGallery::CheckButtonClick>(this));
  gs::CreateCaptionLabel(this, kColumnA + 228, 153, L"CheckButton");
  check_button_tally_ = Tally(L"evtCheckButton", L"CheckButton");
  check_button_tally_->Set(L"clicks", L"0");
  check_button_tally_->Set(L"checked", L"0");

  // Three radio buttons in group 1 (the tabs below are group 0 on the same form).
  const wchar_t* const radios[] = {L"One", L"Two", L"Three"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new gs::GsRadioButton(this);
    // The names become rdoOne, rdoTwo and rdoThree. RadioClick drops the first three characters to
    // show "One", "Two" or "Three".
    radio->SetName(std::wstring(L"rdo") + radios[i]);
    radio->SetParent(this);
    radio->SetGroupIndex(1);
    LoadButtonPictures(radio->Appearance()->Unchecked(), L"check_box\\check_n.png", L"", L"check_box\\check_o.png",
                       L"check_box\\check_un.png");
    LoadButtonPictures(radio->Appearance()->Checked(), L"check_box\\check_c_n.png", L"",
                       L"check_box\\check_c_o.png", L"check_box\\check_c_un.png");
    TBitmap* raised = radio->Appearance()->Unchecked()->Raised();
    // The bounds come from the raised picture's size, so the pictures must be loaded before this
    // line.
    radio->SetBounds(kColumnA + 90 * i, 184, raised->Width(), raised->Height());
    radio->SetInputBkgnd(background_.get());
    radio->SetOnClick(TNotifyEvent::Of<&TfrmGallery::RadioClick>(this));
    gs::CreateCaptionLabel(this, kColumnA + 90 * i + 26, 187, std::wstring(L"Radio ") + radios[i]);
  }
  radio_tally_ = Tally(L"evtRadio", L"Radio");
  radio_tally_->Set(L"clicks", L"0");
  radio_tally_->Set(L"chosen", L"none");

  auto* disk = new gs::TabButton(this, nullptr, L"Disks", L"disk_n", L"disk_o", 178, 218, kColumnA,
                                 background_.get());
  disk->SetName(L"tabDisk");
  // The Disks tab starts checked, matching the tally's first value, "checked Disks".
  disk->SetChecked(true);
  auto* junction = new gs::TabButton(this, nullptr, L"Junctions", L"jun_n", L"jun_o", 178, 218, kColumnA + 185,
                                     background_.get());
  junction->SetName(L"tabJunction");
  // Both tabs share TabClick, which reads the sender's Caption to know which tab was clicked.
  for (gs::TabButton* tab : {disk, junction}) tab->SetOnClick(TNotifyEvent::Of<&TfrmGallery::TabClick>(this));
  tab_tally_ = Tally(L"evtTab", L"Tabs");
  tab_tally_->Set(L"clicks", L"0");
  tab_tally_->Set(L"checked", L"Disks");

  Title(kColumnA, 282, L"Pictures: GsImage, CreateCaptionLabel");
  auto* warning = new gs::GsImage(this);
  warning->SetName(L"imgWarning");
  warning->SetParent(this);
  warning->SetBounds(kColumnA, 306, 10, 10);
  warning->SetAutoSize(true);
  warning->SetAlphaChannel(true);
  gs::LoadSkinImage(Skin(L"warning_icon.png"), warning->Picture()->Bitmap());
  auto* dynamic = new gs::GsImage(this);
  dynamic->SetName(L"imgDynamic");
  dynamic->SetParent(this);
  dynamic->SetBounds(kColumnA + 60, 310, 10, 10);
  dynamic->SetAutoSize(true);
  dynamic->SetAlphaChannel(true);
  gs::LoadSkinImage(Skin(L"disk_icon\\dynamic.png"), dynamic->Picture()->Bitmap());
  gs::CreateCaptionLabel(this, kColumnA + 90, 312, L"a caption label")->SetName(L"lblCaption");
}

void TfrmGallery::MakeScrolling() {
  Title(kColumnB, 60, L"Scroll bar, sliders");
  scroll_bar_ = gs::CreateVerticalScrollBar(this, kColumnB, 84, 190);
  scroll_bar_->SetName(L"sbVertical");
  scroll_bar_->SetInputBkgnd(background_.get());
  scroll_bar_->SetMax(60);
  scroll_bar_->ComposeThumb();
  scroll_bar_->SetPosition(0);
  // A click gives it the focus, and with it the wheel.
  scroll_bar_->SetTabStop(true);
  scroll_bar_->SetOnChange(TNotifyEvent::Of<&TfrmGallery::ScrollChange>(this));
  scroll_tally_ = Tally(L"evtScroll", L"Scroll bar");
  scroll_tally_->Set(L"position", L"0");
  scroll_tally_->Set(L"changes", L"0");

  slider_ = gs::CreateSlider(this, kColumnB + 40, 92);
  slider_->SetName(L"sldEnabled");
  slider_->SetInputBkgnd(background_.get());
  slider_->SetMax(100);
  slider_->SetPosition(0);
  slider_->SetOnChange(TNotifyEvent::Of<&TfrmGallery::SliderChange>(this));
  gs::CreateCaptionLabel(this, kColumnB + 145, 92, L"GlyphorSlider");
  slider_tally_ = Tally(L"evtSlider", L"Slider");
  slider_tally_->Set(L"position", L"0");
  slider_tally_->Set(L"changes", L"0");

  disabled_slider_ = gs::CreateSlider(this, kColumnB + 40, 124);
  disabled_slider_->SetName(L"sldDisabled");
  disabled_slider_->SetInputBkgnd(background_.get());
  disabled_slider_->SetMax(100);
  disabled_slider_->SetPosition(50);
  // The slider is set to 50 before being disabled, and its tally starts at 50 to match.
  disabled_slider_->SetEnabled(false);
  disabled_slider_->SetOnChange(TNotifyEvent::Of<&TfrmGallery::DisabledSliderChange>(this));
  gs::CreateCaptionLabel(this, kColumnB + 145, 124, L"disabled");
  disabled_slider_tally_ = Tally(L"evtSliderOff", L"Disabled slider");
  disabled_slider_tally_->Set(L"position", L"50");
  disabled_slider_tally_->Set(L"changes", L"0");
}

void TfrmGallery::MakeCombos() {
  Title(kColumnB + 40, 160, L"Combo boxes: regular, small");
  // Kind holds a reference to each unique pointer member, so one loop body sets up both combos.
  // The part names come from the prefix, for example cboRegularEdit and cboSmallList.
  struct Kind {
    std::unique_ptr<gs::OcComboBoxBase>& combo;
    const wchar_t* name;
  };
  regular_ = gs::CreateRegularComboBox(this, kColumnB + 40, 184);
  small_ = gs::CreateSmallComboBox(this, kColumnB + 165, 184);
  for (const Kind& kind : {Kind{regular_, L"cboRegular"}, Kind{small_, L"cboSmall"}}) {
    gs::OcComboBoxBase* combo = kind.combo.get();
    combo->SetParent(this);
    combo->SetVisible(true);
    combo->SetInputBkgnd(background_.get());
    combo->EditImage()->SetName(std::wstring(kind.name) + L"Edit");
    combo->TextLabel()->SetName(std::wstring(kind.name) + L"Text");
    combo->DropButton()->SetName(std::wstring(kind.name) + L"Button");
    combo->DropDownPanel()->SetName(std::wstring(kind.name) + L"Panel");
    combo->ListBox()->SetName(std::wstring(kind.name) + L"List");
  }
  for (const wchar_t* letter : {L"E:", L"F:", L"G:", L"R:", L"S:", L"T:"}) regular_->Items()->Add(letter);
  for (const wchar_t* size : {L"16 MB", L"64 MB", L"128 MB", L"256 MB", L"512 MB", L"1024 MB", L"2048 MB",
                              L"4096 MB", L"8192 MB"}) {
    small_->Items()->Add(size);
  }
  // Index 3 selects "R:" and index 4 selects "512 MB". The small tally shows that as "512" through
  // FirstWord.
  regular_->SetItemIndex(3);
  small_->SetItemIndex(4);
  // Handlers are attached after the initial SetItemIndex calls, so any change those calls raise
  // reaches no handler. The change counts start at 0.
  regular_->SetOnChange(gs::TListBoxEvent::Of<&TfrmGallery::RegularChange>(this));
  regular_->SetOnDropDown(gs::TListBoxEvent::Of<&TfrmGallery::RegularDropDown>(this));
  small_->SetOnChange(gs::TListBoxEvent::Of<&TfrmGallery::SmallChange>(this));
  small_->SetOnDropDown(gs::TListBoxEvent::Of<&TfrmGallery::SmallDropDown>(this));
  regular_tally_ = Tally(L"evtRegular", L"Regular");
  regular_tally_->Set(L"text", regular_->Text());
  regular_tally_->Set(L"changes", L"0");
  regular_tally_->Set(L"drop-downs", L"0");
  small_tally_ = Tally(L"evtSmall", L"Small");
  small_tally_->Set(L"text", FirstWord(small_->Text()));
  small_tally_->Set(L"changes", L"0");
  small_tally_->Set(L"drop-downs", L"0");
}

void TfrmGallery::MakeList() {
  Title(kColumnB + 40, 334, L"Owner-drawn list");
  list_ = new TListBox(this);
  list_->SetName(L"lstOwnerDraw");
  list_->SetParent(this);
  list_->SetBounds(kColumnB + 40, 356, 200, 112);
  list_->SetBorderStyle(bsNone);
  list_->SetColor(0x020202);
  list_->SetStyle(lbOwnerDrawVariable);
  list_->Font()->SetName(L"Arial");
  // A negative height sets the character height in pixels, 12 here.
  list_->Font()->SetHeight(-12);
  list_->Font()->SetColor(0xDCFF3B);
  list_draw_ = std::make_unique<gs::KorComboBoxOwnerDraw>();
  list_draw_->SetHighlightColor(0x060675);
  list_draw_->SetMargins(TRect(2, 0, 0, 0));
  // The highlight colour and margins are set on the helper before it is attached to the list.
  list_draw_->SetListBox(list_);
  for (const wchar_t* item : {L"R:   512 MB, dynamic", L"S:   64 MB", L"T:   2048 MB", L"X:   128 MB, dynamic",
                              L"Y:   16 MB"}) {
    list_->Items()->Add(item);
  }
  // Only a left-button release is counted. The item comes from ItemIndex, which is -1 while
  // nothing is selected, hence the tally's starting value.
  list_->SetOnMouseUp(TMouseEvent::Of<&TfrmGallery::ListMouseUp>(this));
  list_tally_ = Tally(L"evtList", L"List");
  list_tally_->Set(L"item", L"-1");
  list_tally_->Set(L"clicks", L"0");
}

void TfrmGallery::MakeRows() {
  Title(kColumnA, 496, L"TRowData rows on a GsPanel: a dynamic disk (with its format button) and a junction");
  rows_panel_ = new gs::GsPanel(this);
  rows_panel_->SetName(L"pnlRows");
  rows_panel_->SetParent(this);
  rows_panel_->SetLeft(kColumnA);
  rows_panel_->SetTop(516);
  rows_panel_->SetInputBkgnd(background_.get());
  TBitmap picture;
  // The picture is 610 by 92, filled with kPanelColor inside a one-pixel kSectionColor frame.
  MakeFramedPicture(&picture, 610, 92, kPanelColor, kSectionColor);
  rows_panel_->Appearance()->Unchecked()->SetRaised(&picture);
  // Both rows take the panel's snapshot after its raised picture has been set. The disk row gets
  // the dynamic option and sits at row 0; the junction row sits at row 1.
  disk_row_ = std::make_unique<TRowData>(rows_panel_, L"R:", L"512 MB", 5, 3, mv::ui::RowTop(0),
                                         RAMDISK_OPTION_DYNAMIC, rows_panel_->Snapshot());
  junction_row_ = std::make_unique<TRowData>(rows_panel_, L"1", L"C:\\Users\\me\\Downloads", 1, 3, mv::ui::RowTop(1),
                                             0, rows_panel_->Snapshot());
  disk_row_->DeleteButton()->SetName(L"btnDiskDelete");
  disk_row_->FormatButton()->SetName(L"btnDiskFormat");
  junction_row_->DeleteButton()->SetName(L"btnJunctionDelete");
  // Both rows share the same handlers, which tell the rows apart only by the Tag of the button
  // pressed.
  for (TRowData* row : {disk_row_.get(), junction_row_.get()}) {
    row->SetOnDelete(TRowEvent::Of<&TfrmGallery::RowDelete>(this));
    row->SetOnFormat(TRowEvent::Of<&TfrmGallery::RowFormat>(this));
  }
  delete_tally_ = Tally(L"evtDelete", L"Row deletes");
  delete_tally_->Set(L"count", L"0");
  delete_tally_->Set(L"tag", L"none");
  format_tally_ = Tally(L"evtFormat", L"Row formats");
  format_tally_->Set(L"count", L"0");
  format_tally_->Set(L"tag", L"none");
}

void TfrmGallery::MakeBoxButtons() {
  Title(kColumnC, 60, L"Message box and splash");
  // The three buttons stand 34 px apart, at tops 84, 118 and 152.
  auto* confirm = new gs::StateButton(this, L"ConfirmBox: Yes or No", L"ConfirmBox", L"button\\button", 84,
                                      kColumnC + 6, background_.get());
  confirm->SetName(L"btnConfirm");
  confirm->SetOnClick(TNotifyEvent::Of<&TfrmGallery::ConfirmClick>(this));
  auto* info = new gs::StateButton(this, L"InfoBox with the warning title", L"InfoBox", L"button\\button", 118,
                                   kColumnC + 6, background_.get());
  info->SetName(L"btnInfo");
  info->SetOnClick(TNotifyEvent::Of<&TfrmGallery::InfoClick>(this));
  auto* splash = new gs::StateButton(this, L"The splash, for three seconds", L"Splash", L"button\\button", 152,
                                     kColumnC + 6, background_.get());
  splash->SetName(L"btnSplash");
  splash->SetOnClick(TNotifyEvent::Of<&TfrmGallery::SplashClick>(this));
  confirm_tally_ = Tally(L"evtConfirm", L"ConfirmBox");
  confirm_tally_->Set(L"answer", L"none");
  confirm_tally_->Set(L"times", L"0");
  info_tally_ = Tally(L"evtInfo", L"InfoBox");
  info_tally_->Set(L"answer", L"none");
  info_tally_->Set(L"times", L"0");
  splash_tally_ = Tally(L"evtSplash", L"Splash");
  splash_tally_->Set(L"result", L"none");
  splash_tally_->Set(L"ms", L"0");
}

void TfrmGallery::CheckBoxClick(TObject*) {
  check_box_tally_->Add(L"clicks");
  // State() is written as a number, so a grayed state shows as a value other than 0 or 1.
  check_box_tally_->Set(L"state", std::to_wstring(check_box_->State()));
}

void TfrmGallery::CheckButtonClick(TObject*) {
  check_button_tally_->Add(L"clicks");
  check_button_tally_->Set(L"checked", check_button_->GetChecked() ? L"1" : L"0");
}

// For example, a sender named rdoTwo shows as "Two".
void TfrmGallery::RadioClick(TObject* sender) {
  radio_tally_->Add(L"clicks");
  const std::wstring name = static_cast<TControl*>(sender)->Name();
  radio_tally_->Set(L"chosen", name.substr(3));
}

void TfrmGallery::TabClick(TObject* sender) {
  tab_tally_->Add(L"clicks");
  tab_tally_->Set(L"checked", static_cast<TControl*>(sender)->Caption());
}

void TfrmGallery::ScrollChange(TObject*) {
  // The position is recorded before the change count goes up; the slider handlers below follow the
  // same order.
  scroll_tally_->Set(L"position", std::to_wstring(scroll_bar_->Position()));
  scroll_tally_->Add(L"changes");
}

void TfrmGallery::SliderChange(TObject*) {
  slider_tally_->Set(L"position", std::to_wstring(slider_->Position()));
  slider_tally_->Add(L"changes");
}

void TfrmGallery::DisabledSliderChange(TObject*) {
  disabled_slider_tally_->Set(L"position", std::to_wstring(disabled_slider_->Position()));
  disabled_slider_tally_->Add(L"changes");
}

void TfrmGallery::RegularChange(TListBox*) {
  regular_tally_->Set(L"text", regular_->Text());
  regular_tally_->Add(L"changes");
}

void TfrmGallery::SmallChange(TListBox*) {
  small_tally_->Set(L"text", FirstWord(small_->Text()));
  small_tally_->Add(L"changes");
}

void TfrmGallery::ListMouseUp(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft) return;
  list_tally_->Set(L"item", std::to_wstring(list_->ItemIndex()));
  list_tally_->Add(L"clicks");
}

void TfrmGallery::RowDelete(TLabel*, TLabel*, gs::StateButton* button) {
  delete_tally_->Add(L"count");
  delete_tally_->Set(L"tag", std::to_wstring(button->Tag()));
}

void TfrmGallery::RowFormat(TLabel*, TLabel*, gs::StateButton* button) {
  format_tally_->Add(L"count");
  format_tally_->Set(L"tag", std::to_wstring(button->Tag()));
}

void TfrmGallery::ConfirmClick(TObject*) {
  const int answer = ConfirmBox(L"Confirm", L"Keep the RAM disk R: and everything on it?");
  confirm_tally_->Set(L"answer", std::to_wstring(answer));
  confirm_tally_->Add(L"times");
}

void TfrmGallery::InfoClick(TObject*) {
  // The title text comes from the language files through LangText.
  const int answer = InfoBox(LangText("Warning"), L"The folder is in use by another program.");
  info_tally_->Set(L"answer", std::to_wstring(answer));
  info_tally_->Add(L"times");
}

// SplashClick returns at once while splash_ is null. Otherwise it measures the time across the
// modal call with GetTickCount64 and records ShowModal's result and the elapsed milliseconds.
void TfrmGallery::SplashClick(TObject*) {
  if (splash_ == nullptr) return;
  const ULONGLONG start = GetTickCount64();
  const int result = splash_->ShowModal();
  splash_tally_->Set(L"result", std::to_wstring(result));
  splash_tally_->Set(L"ms", std::to_wstring(GetTickCount64() - start));
}
