/*
 * Builds and runs the disk page: a letter combo, a size slider with an edit box, the dynamic check
 * box and create button, one list row per disk the driver reports, and a memory pie with its
 * legend. Every system call goes through system_, which is either an owned Win32DiskPageSystem or
 * one passed in. A successful create, format or delete leaves the page disabled and arms a refresh
 * timer, and that timer's tick refills the letters and rows and enables the page again. While a
 * page handler is still on the stack (HandlerScope counts them), the refill is handed to a
 * one-millisecond timer instead. The size limit comes from the memory status and the sum of
 * existing disks; it gates creation and caps the slider.
 */
#include "disk/page/ui_disk.h"

#include <stdint.h>

#include <initializer_list>

#include "gui/controls/combo_box.h"
#include "gui/controls/gs_controls.h"
#include "gui/controls/ready_made.h"
#include "gui/controls/scroll_bar.h"
#include "gui/controls/slider_glyphor.h"
#include "control/records.h"
#include "disk/system_temp.h"
#include "gui/graphics/image.h"
#include "gui/graphics/skin_folder.h"
#include "junction/junction_manager.h"
#include "shell/lang_text.h"
#include "shell/text_marker.h"
#include "ui/ui_message_box.h"

namespace {

constexpr TColor kSizeTextColor = 0xDCFF3B;  // RGB(59, 255, 220)
constexpr TColor kGreyTextColor = 0x9F9F9F;  // RGB(159, 159, 159)
// Left offset of every row inside the list panel, passed to each TRowData.
constexpr int kRowLeft = 3;
// Delays before the driver's disk list is read again after an operation; the longer create delay
// is also used after a format.
constexpr UINT kCreateRefreshMs = 2900;
constexpr UINT kDeleteRefreshMs = 700;
// The refill held back during a handler runs as soon as the handler has returned.
constexpr UINT kDeferredRefreshMs = 1;

// A free letter's index is stored as the combo item's object pointer itself, with no object
// allocated; LetterIndex casts it back, and OnCreateClick adds it to 'A', so index 3 becomes 'D'.
TObject* LetterData(int index) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(index)); }
int LetterIndex(TObject* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

}  // namespace

// Marks a page handler as running: a refill asked for meanwhile waits until the outermost
// handler has returned, so no row is destroyed under its own button's handler.
class TUiDisk::HandlerScope {
 public:
  // Nested handlers only raise the counter. The destructor acts only when the outermost scope
  // ends, and even then it just arms the deferred timer, because the destructor still runs inside
  // the handler.
  explicit HandlerScope(TUiDisk& page) : page_(page) { ++page_.handler_depth_; }
  ~HandlerScope() {
    if (--page_.handler_depth_ == 0) page_.RefreshIfPending();
  }
  // A copy would lower handler_depth_ twice and could start a refill while a handler is still
  // running.
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  TUiDisk& page_;
};

// own_system_ is declared before system_, so it is constructed first and the reference is bound
// before BuildControls uses it.
TUiDisk::TUiDisk(TForm* main_form, TBitmap* background, JunctionManager& junctions)
    : main_form_(main_form),
      junctions_(junctions),
      own_system_(std::make_unique<Win32DiskPageSystem>()),
      system_(*own_system_) {
  BuildControls(background);
}

// own_system_ stays empty here; the caller's object must outlive the page.
TUiDisk::TUiDisk(TForm* main_form, TBitmap* background, JunctionManager& junctions, DiskPageSystem& system)
    : main_form_(main_form), junctions_(junctions), system_(system) {
  BuildControls(background);
}

TUiDisk::~TUiDisk() {
  // The timers call back into the page, so they go with it.
  deferred_refresh_timer_.reset();
  create_refresh_timer_.reset();
  delete_refresh_timer_.reset();
  rows_.clear();
  // The combo deletes its parts, which the main form owns, so it goes while the form exists.
  letter_box_.reset();
}

// The timers are made before any control whose handlers may arm them. NameControls needs every
// control to exist. The two fills run last because they touch the slider, size box, rows list,
// legend and pie.
void TUiDisk::BuildControls(TBitmap* background) {
  skin_folder_ = gs::SkinFolder(Application->ExeName());
  // Both refresh timers start disabled and share OnRefreshTimer; only their intervals differ.
  for (std::unique_ptr<TTimer>* timer : {&create_refresh_timer_, &delete_refresh_timer_}) {
    *timer = std::make_unique<TTimer>(nullptr);
    (*timer)->SetEnabled(false);
    (*timer)->SetOnTimer(TNotifyEvent::Of<&TUiDisk::OnRefreshTimer>(this));
  }
  create_refresh_timer_->SetInterval(kCreateRefreshMs);
  delete_refresh_timer_->SetInterval(kDeleteRefreshMs);
  deferred_refresh_timer_ = std::make_unique<TTimer>(nullptr);
  deferred_refresh_timer_->SetEnabled(false);
  deferred_refresh_timer_->SetInterval(kDeferredRefreshMs);
  deferred_refresh_timer_->SetOnTimer(TNotifyEvent::Of<&TUiDisk::OnDeferredRefresh>(this));

  letter_box_ = gs::CreateRegularComboBox(main_form_, 31, 142);
  letter_box_->SetParent(main_form_);
  letter_box_->SetInputBkgnd(background);
  letter_box_->SetVisible(true);

  disk_page::MemoryFigures memory;
  // If the memory status cannot be read, zeroed figures decide the first slider maximum.
  if (!system_.MemoryStatus(memory)) memory = disk_page::MemoryFigures{};
  size_slider_ = gs::CreateSlider(main_form_, 149, 153);
  size_slider_->SetInputBkgnd(background);
  // This first maximum comes from memory alone; FillDiskList then replaces it through
  // ApplySizeLimit once the existing disks are summed.
  size_slider_->SetMax(disk_page::InitialSliderMaximum(memory));
  size_slider_->SetMin(disk_page::kMinSizeMb);
  size_slider_->SetPosition(disk_page::kMinSizeMb);
  size_slider_->SetLineSize(disk_page::kSizeStepMb);
  size_slider_->SetVisible(true);

  size_box_frame_ = new TImage(main_form_);
  size_box_frame_->SetParent(main_form_);
  size_box_frame_->SetLeft(248);
  size_box_frame_->SetTop(121);
  size_box_frame_->SetAutoSize(true);
  TBitmap* frame = size_box_frame_->Picture()->Bitmap();
  gs::LoadSkinImage(skin_folder_ + L"text_box_01.png", frame);

  size_box_ = new TEdit(main_form_);
  // Border and alignment are styles of the window: set before it exists, it is made once.
  size_box_->SetBorderStyle(bsNone);
  size_box_->SetAlignment(taCenter);
  size_box_->SetParent(main_form_);
  size_box_->SetBounds(251, 123, 91, 12);
  // The box blends into its frame; without the picture it stays black.
  size_box_->SetColor(!frame->Empty() && frame->Width() > 5 && frame->Height() > 5 ? frame->Canvas()->Pixels(5, 5)
                                                                                    : clBlack);
  size_box_->Font()->SetColor(kSizeTextColor);
  // The text is set before the change handlers below are attached, so this start value runs none
  // of them.
  size_box_->SetText(std::to_wstring(size_slider_->Position()));
  size_slider_->SetOnChange(TNotifyEvent::Of<&TUiDisk::OnSizeSliderChange>(this));
  size_box_->SetOnChange(TNotifyEvent::Of<&TUiDisk::OnSizeEditChange>(this));
  size_box_->SetOnExit(TNotifyEvent::Of<&TUiDisk::OnSizeEditExit>(this));
  size_box_->SetOnKeyPress(TKeyPressEvent::Of<&TUiDisk::OnSizeEditKeyPress>(this));
  size_box_->SetOnMouseWheel(TMouseWheelEvent::Of<&TUiDisk::OnSizeEditMouseWheel>(this));

  const std::wstring add = LangText("Add");
  create_button_ = new gs::StateButton(main_form_, add.c_str(), add.c_str(), L"button\\button", 249, 503, background);
  create_button_->SetOnClick(TNotifyEvent::Of<&TUiDisk::OnCreateClick>(this));

  dynamic_title_ = gs::CreateCaptionLabel(main_form_, 57, 185, LangText("DYNAMIC_TITLE"));
  dynamic_title_->SetOnClick(TNotifyEvent::Of<&TUiDisk::OnDynamicTitleClick>(this));
  dynamic_check_box_ = new gs::CheckButton(main_form_, L"", L"", L"check_box\\check", 184, 31, background);
  // Checked by default; its state is the dynamic flag passed to CreateRamDisk.
  dynamic_check_box_->SetChecked(true);
  dynamic_description_ = gs::CreateCaptionLabel(main_form_, 57, 209, LangText("DYNAMIC_DESC"));
  dynamic_description_->SetAutoSize(false);
  dynamic_description_->SetWidth(560);
  dynamic_description_->SetHeight(48);
  dynamic_description_->SetWordWrap(true);
  dynamic_description_->Font()->SetSize(8);
  dynamic_description_->Font()->SetColor(kGreyTextColor);

  disk_caption_ = gs::CreateCaptionLabel(main_form_, 31, 121, LangText("Disk"));
  size_caption_ = gs::CreateCaptionLabel(main_form_, 149, 121, LangText("Size"));
  mb_caption_ = gs::CreateCaptionLabel(main_form_, 355, 121, LangText("MB"));

  // The row list owns its panel and scroll bar; the page keeps only raw pointers to them.
  list_ = std::make_unique<mv::ui::TRowList>(main_form_, background);
  list_panel_ = list_->Panel();
  scroll_bar_ = list_->ScrollBar();

  headers_[0] = CreateHeader(25, 100, "Disk");
  headers_[1] = CreateHeader(127, 356, "Size");
  headers_[2] = CreateHeader(453, 90, "Format");
  headers_[3] = CreateHeader(544, 90, "Delete");

  pie_ = new TImage(main_form_);
  pie_->SetParent(main_form_);
  pie_->SetLeft(398);
  pie_->SetTop(121);
  pie_->SetAutoSize(true);
  gs::LoadSkinImage(skin_folder_ + L"pie\\20120920\\gray_bg01.png", pie_->Picture()->Bitmap());
  // The pie background and the swatches are drawn with premultiplied alpha.
  pie_->Picture()->Bitmap()->SetAlphaFormat(afPremultiplied);
  const wchar_t* swatch_names[3] = {L"pie\\purple.png", L"pie\\red.png", L"pie\\gray.png"};
  for (int i = 0; i < 3; ++i) {
    swatches_[i] = new TImage(main_form_);
    swatches_[i]->SetParent(main_form_);
    swatches_[i]->SetLeft(463);
    swatches_[i]->SetTop(125 + 19 * i);
    swatches_[i]->SetAutoSize(true);
    gs::LoadSkinImage(skin_folder_ + swatch_names[i], swatches_[i]->Picture()->Bitmap());
    swatches_[i]->Picture()->Bitmap()->SetAlphaFormat(afPremultiplied);
  }
  // The labels are placed in a second loop, after each swatch has auto-sized to its image: a
  // swatch 12 pixels wide puts its label at 463 + 12 + 3 = 478.
  for (int i = 0; i < 3; ++i) {
    legend_labels_[i] =
        gs::CreateCaptionLabel(main_form_, swatches_[i]->Left() + swatches_[i]->Width() + 3, 124 + 19 * i, L"");
    legend_labels_[i]->Font()->SetSize(7);
    legend_labels_[i]->Font()->SetColor(kGreyTextColor);
  }

  NameControls();
  FillDriveLetters();
  FillDiskList();
}

// Names for the control dump that tests read.
void TUiDisk::NameControls() {
  letter_box_->EditImage()->SetName(L"cbLetterEdit");
  letter_box_->TextLabel()->SetName(L"cbLetterText");
  letter_box_->DropButton()->SetName(L"cbLetterButton");
  size_slider_->SetName(L"sldSize");
  size_box_frame_->SetName(L"imgSizeFrame");
  size_box_->SetName(L"edtSize");
  create_button_->SetName(L"btnCreate");
  dynamic_title_->SetName(L"lblDynamicTitle");
  dynamic_check_box_->SetName(L"chkDynamic");
  dynamic_description_->SetName(L"lblDynamicDesc");
  disk_caption_->SetName(L"lblDisk");
  size_caption_->SetName(L"lblSize");
  mb_caption_->SetName(L"lblMB");
  list_panel_->SetName(L"pnlList");
  headers_[0]->SetName(L"lblHeaderDisk");
  headers_[1]->SetName(L"lblHeaderSize");
  headers_[2]->SetName(L"lblHeaderFormat");
  headers_[3]->SetName(L"lblHeaderDelete");
  scroll_bar_->SetName(L"sbList");
  pie_->SetName(L"imgPie");
  swatches_[0]->SetName(L"imgSwatchSystem");
  swatches_[1]->SetName(L"imgSwatchRamDisk");
  swatches_[2]->SetName(L"imgSwatchFree");
  legend_labels_[0]->SetName(L"lblLegendSystem");
  legend_labels_[1]->SetName(L"lblLegendRamDisk");
  legend_labels_[2]->SetName(L"lblLegendFree");
}

// All headers share one top, a fixed width, centred text and the small grey font; the key goes
// through LangText.
TLabel* TUiDisk::CreateHeader(int left, int width, const std::string& key) {
  TLabel* header = gs::CreateCaptionLabel(main_form_, left, 303, LangText(key));
  header->SetAutoSize(false);
  header->SetWidth(width);
  header->SetAlignment(taCenter);
  header->Font()->SetSize(7);
  header->Font()->SetColor(kGreyTextColor);
  return header;
}

// The letter combo and the row list are switched through their own calls; every other page control
// is switched in the single loop.
void TUiDisk::SetVisible(bool visible) {
  visible_ = visible;
  letter_box_->SetVisible(visible);
  for (TControl* control : std::initializer_list<TControl*>{
           size_slider_, size_box_frame_, size_box_, create_button_, dynamic_title_, dynamic_check_box_,
           dynamic_description_, disk_caption_, size_caption_, mb_caption_, headers_[0], headers_[1],
           headers_[2], headers_[3], pie_, swatches_[0], swatches_[1], swatches_[2], legend_labels_[0],
           legend_labels_[1], legend_labels_[2]}) {
    control->SetVisible(visible);
  }
  list_->SetVisible(visible);
}

// Rebuilds the combo from the letters that FreeDriveLetters finds neither recorded nor in use as
// logical drives. It selects MiddleItem of the count and allows creation only when at least one
// letter is free. The text is cleared first so that an empty list shows no leftover letter.
void TUiDisk::FillDriveLetters() {
  letter_box_->Items()->Clear();
  letter_box_->SetText(L"");
  for (const disk_page::FreeLetter& free :
       disk_page::FreeDriveLetters(system_.ReadRecordedDriveLetters(), system_.LogicalDrives())) {
    letter_box_->Items()->AddObject(std::wstring(1, free.letter), LetterData(free.index));
  }
  const int count = letter_box_->Items()->Count();
  if (count > 0) letter_box_->SetItemIndex(disk_page::MiddleItem(count));
  SetCreateEnabled(count > 0);
}

// allowed is combined with a non-empty letter list and no running operation, so no caller can turn
// creation on without a letter or during an operation.
void TUiDisk::SetCreateEnabled(bool allowed) {
  // Nothing can be created while an operation runs, whoever asks.
  const bool enabled = letter_box_->Items()->Count() > 0 && allowed && !operation_running_;
  size_slider_->SetEnabled(enabled);
  size_box_->SetEnabled(enabled);
  letter_box_->SetEnabled(enabled);
  disk_caption_->SetEnabled(enabled);
  size_caption_->SetEnabled(enabled);
  mb_caption_->SetEnabled(enabled);
  create_button_->SetEnabled(enabled);
}

// Destroys every row and repaints the panel before rebuilding. A device whose query fails adds
// neither a row nor any size to the totals. The content height follows the number of rows that
// were actually added.
void TUiDisk::FillDiskList() {
  rows_.clear();
  list_panel_->Repaint();

  disk_page::DiskTotals totals;
  for (uint32_t n : control::DeviceNumbers(system_.QueryDeviceList())) {
    const disk_page::DiskTotals row = AddDiskRow(n);
    totals.sizes += row.sizes;
    totals.allocated += row.allocated;
  }
  list_->SetContentHeight(mv::ui::ContentHeight(static_cast<int>(rows_.size())));
  // The rows' sums are the limit's: the driver is not asked for every disk a second time.
  ApplySizeLimit(totals, true);
  // The planned size is 0 here, so the chart shows only existing disks.
  UpdateMemoryChart(totals.allocated, 0, totals.sizes);
}

// The new row's top comes from its index, read before push_back, so the first row gets RowTop(0).
// RowOperation later reads the device number back from the delete button's Tag. A failed query
// returns zero totals and adds no row.
disk_page::DiskTotals TUiDisk::AddDiskRow(uint32_t device_number) {
  DiskRecord record;
  if (!system_.QueryDevice(device_number, record)) return {};
  const int index = static_cast<int>(rows_.size());
  auto row = std::make_unique<TRowData>(list_panel_, disk_page::DriveText(record.drive_letter),
                                        disk_page::SizeText(record.disk_size), static_cast<int32_t>(device_number),
                                        kRowLeft, mv::ui::RowTop(index), record.flags,
                                        list_panel_->Snapshot());
  row->SetOnDelete(TRowEvent::Of<&TUiDisk::OnRowDelete>(this));
  row->SetOnFormat(TRowEvent::Of<&TUiDisk::OnRowFormat>(this));
  // A row made while an operation runs starts disabled like the others.
  if (operation_running_) {
    row->DeleteButton()->SetEnabled(false);
    // The format button may be absent, so it is checked for null.
    if (row->FormatButton() != nullptr) row->FormatButton()->SetEnabled(false);
  }
  rows_.push_back(std::move(row));
  return disk_page::DiskTotals{static_cast<uint64_t>(record.disk_size), record.allocated_size};
}

// Asks the driver again for every disk but builds no rows; devices whose query fails are skipped.
disk_page::DiskTotals TUiDisk::SumDisks() {
  disk_page::DiskTotals totals;
  for (uint32_t n : control::DeviceNumbers(system_.QueryDeviceList())) {
    DiskRecord record;
    if (!system_.QueryDevice(n, record)) continue;
    totals.sizes += static_cast<uint64_t>(record.disk_size);
    totals.allocated += record.allocated_size;
  }
  return totals;
}

void TUiDisk::UpdateSizeLimit(bool warn) { ApplySizeLimit(SumDisks(), warn); }

// The slider maximum changes only while the slider is enabled, so a disabled slider keeps its last
// maximum. The warning needs both warn and an existing message-box form.
void TUiDisk::ApplySizeLimit(const disk_page::DiskTotals& totals, bool warn) {
  disk_page::MemoryFigures memory;
  // Without the memory status nothing is known to fit: creation stays off, unannounced.
  if (!system_.MemoryStatus(memory)) {
    // A limit of 0 also makes CheckedSizeMb in OnCreateClick measure any typed size against zero.
    limit_ = 0;
    SetCreateEnabled(false);
    return;
  }
  limit_ = disk_page::ComputeSizeLimit(memory, totals).limit;
  SetCreateEnabled(limit_ >= disk_page::kMinSizeMb);
  if (size_slider_->Enabled()) {
    size_slider_->SetMax(disk_page::ClampToSlider(limit_));
    // A position above the new maximum comes down to it (and the size box with it).
    size_slider_->SetPosition(size_slider_->Position());
  }
  if (limit_ < disk_page::kMinSizeMb && warn && frmUiMessageBox != nullptr) {
    InfoBox(LangText("Warning"), LangText("NO_MEMORY"));
  }
}

// If the memory status fails, the chart and legend keep their last figures. planned is in bytes.
// The totals are built as {sizes, allocated}, which is the reverse of this method's parameter
// order.
void TUiDisk::UpdateMemoryChart(uint64_t allocated, uint64_t planned, uint64_t sizes) {
  if (legend_labels_[2] == nullptr) return;
  disk_page::MemoryFigures memory;
  if (!system_.MemoryStatus(memory)) return;
  const disk_page::MemoryChart chart =
      disk_page::ComputeMemoryChart(memory, disk_page::DiskTotals{sizes, allocated}, planned);
  legend_labels_[0]->SetCaption(disk_page::LegendText(LangText("System"), chart.system_mb));
  legend_labels_[1]->SetCaption(disk_page::LegendText(LangText("RAMDisk"), chart.ramdisk_mb));
  legend_labels_[2]->SetCaption(disk_page::LegendText(LangText("Free"), chart.free_mb));
  disk_page::DrawPie(pie_, gdiplus_, skin_folder_, chart.system_percent, chart.ramdisk_percent);
}

// The disks are summed from the driver again on every call, which happens on each accepted edit of
// the size box.
void TUiDisk::PreviewPlannedSize(int32_t megabytes) {
  const disk_page::DiskTotals totals = SumDisks();
  UpdateMemoryChart(totals.allocated, disk_page::SizeInBytes(megabytes), totals.sizes);
}

void TUiDisk::SetSizeText(const std::wstring& text) {
  // Rewriting the text the user is typing would put the caret back to the start.
  if (size_box_->Text() == text) return;
  size_box_->SetText(text);
  if (size_box_->HandleAllocated()) {
    // EM_SETSEL with start and end both at the text length puts the caret after the last
    // character; it is sent only once the edit's window exists.
    SendMessageW(size_box_->Handle(), EM_SETSEL, static_cast<WPARAM>(text.size()), static_cast<LPARAM>(text.size()));
  }
}

void TUiDisk::OnSizeSliderChange(TObject*) { SetSizeText(std::to_wstring(size_slider_->Position())); }

// An empty box is left alone. A value below kMinSizeMb is also left as typed, so a number entered
// digit by digit is not replaced halfway. Only a value from the minimum up to the maximum moves
// the slider and the chart preview.
void TUiDisk::OnSizeEditChange(TObject*) {
  const disk_page::ParsedSize size = disk_page::ParseSizeText(size_box_->Text());
  if (size.kind == disk_page::ParsedSize::kEmpty) return;
  // A pasted text that is no number is refused: the box shows the slider's size again.
  if (size.kind == disk_page::ParsedSize::kInvalid) {
    SetSizeText(std::to_wstring(size_slider_->Position()));
    return;
  }
  if (size.value < static_cast<uint64_t>(disk_page::kMinSizeMb)) return;
  // More than may be created (or than 64 bits hold) comes down to the limit.
  if (size.value > static_cast<uint64_t>(size_slider_->Max()) && size_slider_->Max() >= disk_page::kMinSizeMb) {
    SetSizeText(std::to_wstring(size_slider_->Max()));
    return;
  }
  // ParseSizeText gives 64 bits, so 3000000000 becomes INT32_MAX instead of wrapping negative in
  // the cast.
  size_slider_->SetPosition(static_cast<int32_t>(size.value > INT32_MAX ? INT32_MAX : size.value));
  PreviewPlannedSize(size_slider_->Position());
}

void TUiDisk::OnSizeEditExit(TObject*) {
  // On leaving the box, empty becomes "1" and is then parsed like any other text. Anything that is
  // not a number shows the slider's position again.
  if (size_box_->Text().empty()) SetSizeText(L"1");
  const disk_page::ParsedSize size = disk_page::ParseSizeText(size_box_->Text());
  if (size.kind != disk_page::ParsedSize::kNumber) {
    SetSizeText(std::to_wstring(size_slider_->Position()));
    return;
  }
  size_slider_->SetPosition(static_cast<int32_t>(size.value > INT32_MAX ? INT32_MAX : size.value));
}

void TUiDisk::OnSizeEditKeyPress(TObject*, wchar_t& key) {
  // Setting key to 0 drops the keystroke before it reaches the edit.
  if (!disk_page::SizeKeyPasses(key)) key = 0;
}

void TUiDisk::OnSizeEditMouseWheel(TObject*, TShiftState, int wheel_delta, TPoint, bool& handled) {
  size_slider_->SetPosition(disk_page::WheelPosition(size_slider_->Position(), wheel_delta));
  // Marking the wheel handled keeps the same wheel turn from also going to other controls.
  handled = true;
}

void TUiDisk::OnDynamicTitleClick(TObject*) { dynamic_check_box_->SetChecked(!dynamic_check_box_->GetChecked()); }

// The page is disabled before anything else so that a second click cannot start another create. If
// the letter or size is invalid, the box shows the slider's position and the page is enabled
// again.
void TUiDisk::OnCreateClick(TObject*) {
  if (operation_running_) return;
  HandlerScope scope(*this);
  SetPageEnabled(false);
  const int item = letter_box_->ItemIndex();
  // The size is checked against the limit here too: the box may hold anything a paste left.
  const std::optional<int32_t> size = disk_page::CheckedSizeMb(size_box_->Text(), limit_);
  if (item < 0 || !size) {
    SetSizeText(std::to_wstring(size_slider_->Position()));
    SetPageEnabled(true);
    return;
  }
  // The stored index counts from 'A': index 2 gives 'C'.
  const wchar_t letter = static_cast<wchar_t>(L'A' + LetterIndex(letter_box_->Items()->Objects(item)));
  // The box shows exactly the size that was checked and will be created.
  SetSizeText(std::to_wstring(*size));
  // A drive (a USB stick, a network drive) may have taken the letter since the list was filled.
  if (!disk_page::LetterStillFree(letter, system_.ReadRecordedDriveLetters(), system_.LogicalDrives())) {
    InfoBox(LangText("Warning"), ReplaceMarker(LangText("LETTER_TAKEN"), std::wstring(1, letter) + L":"));
    // The list is refilled so that the taken letter disappears from the choices.
    FillDriveLetters();
    SetPageEnabled(true);
    return;
  }
  if (system_.CreateRamDisk(main_form_->Handle(), letter, disk_page::SizeInBytes(*size),
                            dynamic_check_box_->GetChecked())) {
    // On success the page stays disabled until the refresh timer's refill enables it. If that
    // timer ticks before this handler returns, OnRefreshTimer only marks the refill as pending.
    create_refresh_timer_->SetEnabled(true);
    size_slider_->SetPosition(size_slider_->Min());
    InfoBox(LangText("Warning"), LangText("RAMDISK_CREATE_OK"));
  } else {
    InfoBox(LangText("Warning"), LangText("RAMDISK_CREATE_FAIL"));
    // After a failure the page is enabled again at once, since no refresh timer was armed.
    SetPageEnabled(true);
  }
}

// Both row events share one path; the size label is not used.
void TUiDisk::OnRowFormat(TLabel* drive, TLabel*, gs::StateButton* button) { RowOperation(true, drive, button); }
void TUiDisk::OnRowDelete(TLabel* drive, TLabel*, gs::StateButton* button) { RowOperation(false, drive, button); }

void TUiDisk::RowOperation(bool format, TLabel* drive_label, gs::StateButton* delete_button) {
  if (operation_running_) return;
  HandlerScope scope(*this);
  // Read before anything can take the row away.
  const std::wstring drive = drive_label->Caption();
  // The device number was stored in the delete button's Tag when the row was built in AddDiskRow.
  const uint32_t device_number = static_cast<uint32_t>(delete_button->Tag());
  // If TEMP or TMP points onto this drive, the question gets an extra line, and after a successful
  // operation both are reset.
  const bool temp_on_disk =
      disk_page::OnDrive(system_.ReadSystemTemp(), drive) || disk_page::OnDrive(system_.ReadSystemTmp(), drive);
  const std::wstring extra = temp_on_disk ? L"\n" + LangText("SYSVAR_CHANGE") : std::wstring();
  SetPageEnabled(false);
  const std::wstring question =
      ReplaceMarker(LangText(format ? "FORMAT_DISK" : "REMOVE_DISK"), drive) + extra;
  // Only a yes goes on: a box that could not be shown (0) is no answer.
  if (ConfirmBox(LangText("Warning"), question) != 1) {
    SetPageEnabled(true);
    return;
  }

  // A disk without a letter holds no moved folders.
  if (!drive.empty()) {
    std::vector<std::wstring> moved;
    junctions_.TakeUpLoadedLines();
    junctions_.GetJunctionsOnDrive(drive[0], moved);
    // The remaining junctions are counted after removal; JunctionsReleased weighs that count
    // together with the removal status, and any failure stops the operation before the disk is
    // touched.
    const JunctionStatus status = JunctionStatusOf(junctions_.RemoveJunctions(moved));
    std::vector<std::wstring> left;
    junctions_.GetJunctionsOnDrive(drive[0], left);
    // A folder still on the disk would be lost with it.
    if (!disk_page::JunctionsReleased(status, left.size())) {
      SetPageEnabled(true);
      ShowMessage(L"Remove Fail.. " + std::to_wstring(left.size()) + L" moved folder(s) on " + drive +
                  L" could not be released (" + std::to_wstring(JunctionStatusCode(status)) + L").");
      return;
    }
  }

  system_.Sleep(100);
  const bool done = format ? system_.FormatDisk(device_number)
                           : system_.RemoveDisk(main_form_->Handle(), device_number,
                                                drive.empty() ? nullptr : drive.c_str());
  // The error is read right after the failed call, before anything else can change it.
  const DWORD error = done ? 0 : GetLastError();
  system_.Sleep(100);
  if (!done) {
    SetPageEnabled(true);
    ShowMessage(L"Remove Fail.." + std::to_wstring(error));
    return;
  }
  (format ? *create_refresh_timer_ : *delete_refresh_timer_).SetEnabled(true);
  if (extra.empty()) return;
  // TEMP and TMP are checked one by one, since either one alone may point at the drive.
  if (disk_page::OnDrive(system_.ReadSystemTemp(), drive)) system_.WriteSystemTemp(kSystemTempResetValue);
  if (disk_page::OnDrive(system_.ReadSystemTmp(), drive)) system_.WriteSystemTmp(kSystemTempResetValue);
  // A question: only Yes restarts the machine.
  if (ConfirmBox(LangText("Apply Settings"), LangText("CONFIRM_REBOOT")) == 1) system_.RestartSystem();
}

// operation_running_ is set first, so SetCreateEnabled and AddDiskRow see the new state. Enabling
// the page recomputes the limit without a warning, so creation comes back only if the limit allows
// it. Rows without controls are skipped.
void TUiDisk::SetPageEnabled(bool enabled) {
  operation_running_ = !enabled;
  if (enabled) {
    UpdateSizeLimit(false);
  } else {
    SetCreateEnabled(false);
  }
  create_button_->Repaint();
  // The format buttons too: a second operation must not start while one runs.
  for (const auto& row : rows_) {
    if (!row->HasControls()) continue;
    row->DeleteButton()->SetEnabled(enabled);
    row->DeleteButton()->Repaint();
    if (row->FormatButton() != nullptr) {
      row->FormatButton()->SetEnabled(enabled);
      row->FormatButton()->Repaint();
    }
  }
}

void TUiDisk::OnRefreshTimer(TObject*) {
  // Both timers stop whichever one fired, so a single refill serves them both.
  create_refresh_timer_->SetEnabled(false);
  delete_refresh_timer_->SetEnabled(false);
  // A handler is still running: the refill waits, and the outermost HandlerScope arms the deferred
  // timer when that handler ends.
  if (handler_depth_ > 0) {
    refresh_pending_ = true;
    return;
  }
  Refresh();
}

void TUiDisk::RefreshIfPending() {
  if (refresh_pending_) deferred_refresh_timer_->SetEnabled(true);
}

void TUiDisk::OnDeferredRefresh(TObject*) {
  deferred_refresh_timer_->SetEnabled(false);
  // If a new handler began in the meantime, refresh_pending_ stays set, and that handler's scope
  // will arm this timer again.
  if (handler_depth_ > 0) return;
  Refresh();
}

// The page is enabled before the fills, so the recreated rows start with enabled buttons and
// FillDriveLetters is not blocked by operation_running_. FillDiskList then applies the limit again
// from the fresh sums.
void TUiDisk::Refresh() {
  refresh_pending_ = false;
  SetPageEnabled(true);
  FillDriveLetters();
  FillDiskList();
}
