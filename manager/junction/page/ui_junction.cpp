/*
 * Builds and runs a page of the main form for junction management: a combo of RAM-disk drives, a
 * read-only path box filled from a folder chooser, Browse, Add and Synchronize buttons, and a
 * scrolling list with one row per junction found on the listed drives, each row with a delete
 * button. Drive lists, free space, folder choosing and the user profile come from a
 * JunctionPageSystem, either owned or supplied by the caller, while every change goes through
 * JunctionManager. Browse, Add, Synchronize and row delete run between BeginOperation and
 * EndOperation, whose operation_running_ flag makes the click handlers ignore new clicks
 * meanwhile. Both lists are refilled when the page is shown, after an add, and after a delete
 * through a short timer.
 */
#include "junction/page/ui_junction.h"

#include "gui/controls/combo_box.h"
#include "gui/controls/gs_controls.h"
#include "gui/controls/ready_made.h"
#include "gui/controls/scroll_bar.h"
#include "gui/graphics/image.h"
#include "gui/graphics/skin_folder.h"
#include "junction/junction_manager.h"
#include "shell/lang_text.h"
#include "shell/text_marker.h"
#include "ui/ui_message_box.h"

namespace {

constexpr TColor kPathTextColor = 0xDCFF3B;  // RGB(59, 255, 220)
constexpr TColor kHeaderColor = 0x9F9F9F;    // RGB(159, 159, 159)
constexpr int kRowLeft = 3;
// Only needs to outlast the delete button's click handler, so the refill runs after that handler
// has returned.
constexpr UINT kRefillDelayMs = 100;

// A function-local static, so every page shares one folder for the whole process and it exists on
// first use regardless of static initialisation order.
std::wstring& LastChosen() {
  static std::wstring folder;
  return folder;
}

}  // namespace

const std::wstring& TUiJunction::LastChosenFolder() { return LastChosen(); }
void TUiJunction::SetLastChosenFolder(const std::wstring& folder) { LastChosen() = folder; }

// system_ refers to the object held by own_system_, so it stays valid for as long as the page
// lives.
TUiJunction::TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions)
    : main_form_(main_form),
      junctions_(junctions),
      own_system_(std::make_unique<Win32JunctionPageSystem>()),
      system_(*own_system_) {
  CreateControls(background);
}

// Builds without querying drives or junctions and then hides; the lists are filled only when
// SetVisible(true) is called later.
TUiJunction::TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions, StartHidden)
    : main_form_(main_form),
      junctions_(junctions),
      own_system_(std::make_unique<Win32JunctionPageSystem>()),
      system_(*own_system_) {
  CreateControls(background, false);
  SetVisible(false);
}

// The supplied system is only referenced, so the caller must keep it alive longer than the page.
TUiJunction::TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions,
                         JunctionPageSystem& system, StartHidden)
    : main_form_(main_form), junctions_(junctions), system_(system) {
  CreateControls(background, false);
  SetVisible(false);
}

TUiJunction::TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions,
                         JunctionPageSystem& system)
    : main_form_(main_form), junctions_(junctions), system_(system) {
  CreateControls(background);
}

// The timer goes first so a pending refill cannot run on a page that is being torn down.
TUiJunction::~TUiJunction() {
  refill_timer_.reset();
  rows_.clear();
  // The combo deletes its parts, which the main form owns, so it goes while the form exists.
  drive_list_.reset();
}

// Controls made with new get main_form_ as owner and are not deleted here; only the combo, the row
// list and the timer are held by smart pointers.
void TUiJunction::CreateControls(TBitmap* background, bool fill) {
  drive_list_ = gs::CreateSmallComboBox(main_form_, 31, 142);
  drive_list_->SetParent(main_form_);
  drive_list_->SetInputBkgnd(background);
  drive_list_->SetVisible(true);
  drive_list_->SetOnChange(gs::TListBoxEvent::Of<&TUiJunction::DriveListChange>(this));

  path_box_frame_ = new TImage(main_form_);
  path_box_frame_->SetParent(main_form_);
  path_box_frame_->SetLeft(177);
  path_box_frame_->SetTop(142);
  path_box_frame_->SetAutoSize(true);
  TBitmap* frame = path_box_frame_->Picture()->Bitmap();
  // If the skin image fails to load the frame bitmap stays empty, which the colour choice below
  // allows for.
  gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + L"text_box_02.png", frame);

  path_box_ = new TEdit(main_form_);
  // The border is a style of the window: set before it exists, it is made once.
  path_box_->SetBorderStyle(bsNone);
  path_box_->SetParent(main_form_);
  path_box_->SetBounds(180, 148, 242, 12);
  path_box_->SetReadOnly(true);
  // The box blends into its frame; without the picture it stays black.
  path_box_->SetColor(!frame->Empty() && frame->Width() > 5 && frame->Height() > 5 ? frame->Canvas()->Pixels(5, 5)
                                                                                    : clBlack);
  path_box_->Font()->SetColor(kPathTextColor);
  path_box_->SetOnChange(TNotifyEvent::Of<&TUiJunction::PathBoxChange>(this));

  const std::wstring browse = LangText("Browse");
  const std::wstring add = LangText("Add");
  const std::wstring synchronize = LangText("Synchronize");
  // The same caption is passed for both button states.
  browse_button_ = new gs::StateButton(main_form_, browse.c_str(), browse.c_str(), L"button\\button", 139, 442, background);
  browse_button_->SetOnClick(TNotifyEvent::Of<&TUiJunction::OnBrowseClick>(this));
  add_button_ = new gs::StateButton(main_form_, add.c_str(), add.c_str(), L"button\\button", 249, 503, background);
  add_button_->SetOnClick(TNotifyEvent::Of<&TUiJunction::OnAddClick>(this));
  synchronize_button_ = new gs::StateButton(main_form_, synchronize.c_str(), synchronize.c_str(), L"button\\button",
                                            249, 366, background);
  synchronize_button_->SetOnClick(TNotifyEvent::Of<&TUiJunction::OnSynchronizeClick>(this));

  disk_caption_ = gs::CreateCaptionLabel(main_form_, 33, 115, LangText("Disk"));
  path_caption_ = gs::CreateCaptionLabel(main_form_, 178, 115, LangText("Path"));
  disk_header_ = CreateHeader(25, 100, "Disk");
  path_header_ = CreateHeader(127, 356, "Path");
  delete_header_ = CreateHeader(453, 181, "Delete");

  // The panel and scroll bar belong to list_; they are cached only for naming and for building
  // rows.
  list_ = std::make_unique<mv::ui::TRowList>(main_form_, background);
  list_panel_ = list_->Panel();
  scroll_bar_ = list_->ScrollBar();

  // The timer has no owner, so the unique_ptr frees it; it stays disabled until a row delete
  // enables it.
  refill_timer_ = std::make_unique<TTimer>(nullptr);
  refill_timer_->SetEnabled(false);
  refill_timer_->SetInterval(kRefillDelayMs);
  refill_timer_->SetOnTimer(TNotifyEvent::Of<&TUiJunction::RefillAfterDelete>(this));

  NameControls();
  // The hidden constructors pass false here, so no system queries happen until the page is shown.
  if (!fill) return;
  FillDriveList();
  FillJunctionList();
}

// Names for the control dump that tests read.
void TUiJunction::NameControls() {
  drive_list_->EditImage()->SetName(L"cbDriveEdit");
  drive_list_->TextLabel()->SetName(L"cbDriveText");
  drive_list_->DropButton()->SetName(L"cbDriveButton");
  path_box_frame_->SetName(L"imgPathFrame");
  path_box_->SetName(L"edtPath");
  browse_button_->SetName(L"btnBrowse");
  add_button_->SetName(L"btnAdd");
  synchronize_button_->SetName(L"btnSynchronize");
  disk_caption_->SetName(L"lblDisk");
  path_caption_->SetName(L"lblPath");
  disk_header_->SetName(L"lblHeaderDisk");
  path_header_->SetName(L"lblHeaderPath");
  delete_header_->SetName(L"lblHeaderDelete");
  list_panel_->SetName(L"pnlList");
  scroll_bar_->SetName(L"sbList");
}

// All headers share top 303 and are centred in a fixed width; key serves as the language text key.
TLabel* TUiJunction::CreateHeader(int left, int width, const std::string& key) {
  TLabel* header = gs::CreateCaptionLabel(main_form_, left, 303, LangText(key));
  header->SetAutoSize(false);
  header->SetWidth(width);
  header->SetAlignment(taCenter);
  header->Font()->SetSize(7);
  header->Font()->SetColor(kHeaderColor);
  return header;
}

// Showing refills both lists so drives and junctions changed while the page was hidden appear;
// hiding leaves the contents as they are.
void TUiJunction::SetVisible(bool visible) {
  visible_ = visible;
  drive_list_->SetVisible(visible);
  for (TControl* control : std::initializer_list<TControl*>{
           path_box_frame_, path_box_, add_button_, browse_button_, synchronize_button_, disk_caption_, path_caption_,
           disk_header_, path_header_, delete_header_}) {
    control->SetVisible(visible);
  }
  list_->SetVisible(visible);
  if (visible) {
    FillDriveList();
    FillJunctionList();
  }
}

// Each drive's text is built from its name and free space; known is false when the free-space
// query fails, and the helper gets that flag along with the byte count.
void TUiJunction::FillDriveList() {
  drive_list_->Items()->Clear();
  std::vector<std::wstring> drives;
  system_.ListRamDiskDrives(drives);
  for (const std::wstring& drive : drives) {
    uint64_t free_bytes = 0;
    const bool known = system_.FreeBytesAvailable(drive, free_bytes);
    drive_list_->Items()->Add(junction_page::DriveItemText(drive, known, free_bytes));
  }
  const bool any = drive_list_->Items()->Count() > 0;
  if (any) {
    // Clearing left no selection, so this is a change and runs UpdateAddEnabled.
    drive_list_->SetItemIndex(0);
  } else {
    drive_list_->SetText(L"");
    add_button_->SetEnabled(false);
  }
  // With no drives, Browse, the combo and the path box are disabled, so nothing can start an add.
  browse_button_->SetEnabled(any);
  drive_list_->SetEnabled(any);
  path_box_->SetEnabled(any);
}

// Drops the old rows and repaints before building new ones, so a smaller list leaves no stale rows
// on the panel.
void TUiJunction::FillJunctionList() {
  rows_.clear();
  list_panel_->Repaint();

  std::vector<std::wstring> drives;
  system_.ListRamDiskDrives(drives);
  std::vector<std::wstring> sources;
  junctions_.TakeUpLoadedLines();
  for (const std::wstring& drive : drives) {
    // Only the first character of a drive is used as its letter, so an empty name is skipped.
    if (drive.empty()) continue;
    junctions_.GetJunctionsOnDrive(drive[0], sources);
    for (const std::wstring& source : sources) {
      // The index fixes the row's vertical place; for example the third row gets index 2 and top
      // RowTop(2).
      const int index = static_cast<int>(rows_.size());
      auto row = std::make_unique<TRowData>(list_panel_, drive, source, index, kRowLeft,
                                            mv::ui::RowTop(index), 0,
                                            list_panel_->Snapshot());
      row->SetOnDelete(TRowEvent::Of<&TUiJunction::OnRowDelete>(this));
      rows_.push_back(std::move(row));
    }
  }
  synchronize_button_->SetEnabled(!rows_.empty());
  // The content height follows the row count so the scroll bar covers every row.
  list_->SetContentHeight(mv::ui::ContentHeight(static_cast<int>(rows_.size())));
}

void TUiJunction::UpdateAddEnabled() {
  // During an operation the change events raised by refills and text changes must not re-enable
  // Add; EndOperation calls this again once the flag is clear.
  if (operation_running_) return;
  add_button_->SetEnabled(junction_page::AddEnabled(drive_list_->Items()->Count(), drive_list_->ItemIndex(),
                                                    path_box_->Text().empty()));
}

void TUiJunction::DriveListChange(TListBox*) { UpdateAddEnabled(); }
void TUiJunction::PathBoxChange(TObject*) { UpdateAddEnabled(); }

void TUiJunction::BeginOperation() {
  operation_running_ = true;
  add_button_->SetEnabled(false);
  browse_button_->SetEnabled(false);
  synchronize_button_->SetEnabled(false);
  drive_list_->SetEnabled(false);
  for (const auto& row : rows_) {
    // Rows that report no controls have no delete button to disable.
    if (row->HasControls()) row->DeleteButton()->SetEnabled(false);
  }
}

void TUiJunction::EndOperation() {
  operation_running_ = false;
  const bool any = drive_list_->Items()->Count() > 0;
  browse_button_->SetEnabled(any);
  drive_list_->SetEnabled(any);
  synchronize_button_->SetEnabled(!rows_.empty());
  for (const auto& row : rows_) {
    if (row->HasControls()) row->DeleteButton()->SetEnabled(true);
  }
  // Add is decided last, after the flag is cleared, from the current drive selection and path
  // text.
  UpdateAddEnabled();
}

void TUiJunction::OnBrowseClick(TObject*) {
  if (operation_running_) return;
  BeginOperation();
  // Modal to the main window, so the page cannot be used while the chooser is open.
  const std::wstring chosen = system_.ChooseFolder(main_form_->Handle(), L"Select Directory!", LastChosen());
  LastChosen() = chosen;
  EndOperation();
  // A cancelled chooser leaves the path box unchanged; setting text fires PathBoxChange, which
  // runs after EndOperation and can enable Add.
  if (!chosen.empty()) path_box_->SetText(chosen);
}

void TUiJunction::OnAddClick(TObject*) {
  if (operation_running_) return;
  const std::wstring path = path_box_->Text();
  const std::wstring shown = drive_list_->Text();
  if (path.empty() || shown.empty()) return;

  std::vector<std::wstring> items;
  for (int i = 0; i < drive_list_->Items()->Count(); ++i) items.push_back(drive_list_->Items()->Strings(i));
  // The checks use every combo entry and the user profile; a refused folder shows a warning and
  // nothing is changed.
  switch (junction_page::RefuseAdd(path, items, system_.UserProfile())) {
    case junction_page::AddRefusal::kFolderOnRamDisk:
      InfoBox(LangText("Warning"), LangText("NOT_FROM_RAM"));
      return;
    case junction_page::AddRefusal::kDesktopFolder:
      InfoBox(LangText("Warning"), LangText("IS_DESKTOP_FOLDER"));
      return;
    case junction_page::AddRefusal::kNone:
      break;
  }

  BeginOperation();
  // The first character of the combo text is passed as the drive letter.
  const JunctionStatus result = JunctionStatusOf(junctions_.AddJunctions(shown[0], {path}));
  // The backup path names where the folder's old content goes and is shown in both the failure and
  // the success message.
  const std::wstring backup = path + JunctionManager::kBackupSuffix;
  if (result != JunctionStatus::kSuccess) {
    InfoBox(LangText("Warning"), ReplaceMarker(LangText(junction_page::AddFailureKey(result)), backup));
  }
  // The flag is cleared before the refill so the combo change it raises reaches UpdateAddEnabled;
  // EndOperation then restores the other controls.
  operation_running_ = false;
  path_box_->SetText(L"");
  FillDriveList();
  FillJunctionList();
  EndOperation();
  // The success message waits until the page is usable again, while a failure message appears with
  // the controls still disabled.
  if (result == JunctionStatus::kSuccess) {
    InfoBox(LangText("JunctionPointCreated"), ReplaceMarker(LangText("JUNCTION_OK"), backup));
  }
}

void TUiJunction::OnSynchronizeClick(TObject*) {
  if (operation_running_) return;
  BeginOperation();
  // Any answer other than 1 cancels and restores the controls.
  if (ConfirmBox(LangText("Synchronization"), LangText("SYNC_CONFIRM")) != 1) {
    EndOperation();
    return;
  }
  const junction_page::MessageKeys keys =
      junction_page::SynchronizeResultKeys(JunctionStatusOf(junctions_.SynchronizeAll()));
  // Synchronizing leaves the junction list as it is, so no refill follows.
  EndOperation();
  InfoBox(LangText(keys.title), LangText(keys.text));
}

void TUiJunction::OnRowDelete(TLabel*, TLabel* path_label, gs::StateButton*) {
  if (operation_running_) return;
  // Read before anything can take the row away.
  const std::wstring path = path_label->Caption();
  BeginOperation();
  if (ConfirmBox(LangText("Warning"), ReplaceMarker(LangText("REMOVE_JUNCTION"), path)) != 1) {
    EndOperation();
    return;
  }
  const auto entry = junctions_.Data().find(path);
  // The RAM folder is looked up before the removal, which may drop the entry; with no entry it is
  // empty.
  const std::wstring ram_folder = entry != junctions_.Data().end() ? entry->second.first : std::wstring();
  const JunctionStatus result = JunctionStatusOf(junctions_.RemoveJunctions({path}));
  // A folder kept on the RAM disk is said, with where its content is when its link is gone.
  if (const char* key = junction_page::ReleaseFailureKey(result)) {
    const bool at_ram = result == JunctionStatus::kJunctionNotRestored;
    InfoBox(LangText("Warning"), ReplaceMarker(LangText(key), at_ram ? ram_folder : path));
  }
  // The refill destroys this row, so it waits until the row's click handler has returned.
  refill_timer_->SetEnabled(true);
}

void TUiJunction::RefillAfterDelete(TObject*) {
  // Disabled first so the timer fires only once per delete.
  refill_timer_->SetEnabled(false);
  operation_running_ = false;
  FillDriveList();
  FillJunctionList();
  EndOperation();
}
