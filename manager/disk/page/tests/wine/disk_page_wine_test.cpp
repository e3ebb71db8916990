// The disk page on a real window under Wine, beside the flat test skin: a plain test form
// with a background picture carries the page. DiskPageFake.* run the page against a fake
// driver and memory status; DiskPageDriver.* (run when MV_DISK_PAGE_DRIVER is set, with
// memvault.sys installed as the service in the prefix) against the real driver through the
// control library. Questions and notices go through the real message box, answered by posted
// clicks on its buttons; the framework's plain message boxes are answered with OK.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/combo_box.h"
#include "controls/gs_controls.h"
#include "controls/ready_made.h"
#include "controls/scroll_bar.h"
#include "controls/slider_glyphor.h"
#include "control/driver_control.h"
#include "control/records.h"
#include "disk/system_temp.h"
#include "fake_junction_platform.h"
#include "graphics/image.h"
#include "graphics/skin_folder.h"
#include "framework/control_dump.h"
#include "framework/control_dump_format.h"
#include "gui_test_support.h"
#include "junction/junction_manager.h"
#include "pie_chart.h"
#include "shell/lang_text.h"
#include "shell/text_marker.h"
#include "shell/ui_message_box.h"
#include "ui_disk.h"

namespace {

// Sizes are in bytes; kMiB is 1,048,576.
constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
// Record flags for the fake's disks: dynamic disks carry the dynamic option on top of the
// hard-disk type.
constexpr uint32_t kDynamicFlags = RAMDISK_DEVICE_TYPE_HD | RAMDISK_OPTION_DYNAMIC;
constexpr uint32_t kFixedFlags = RAMDISK_DEVICE_TYPE_HD;
// The machine-wide environment key read and written by DiskPageDriver for TEMP and TMP.
const wchar_t* const kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Each wide character is converted to char on its own, so the result is right only for ASCII; it
// is used for trace and failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The driver and the machine from tables; every call is logged.
class FakeDiskSystem : public DiskPageSystem {
 public:
  struct CreateCall {
    wchar_t letter;
    uint64_t bytes;
    bool dynamic;
  };
  struct RemoveCall {
    HWND status_window;
    uint32_t device_number;
    bool has_mount_point;
    std::wstring mount_point;
  };

  // Bit n is set for each disk number n, so numbers must stay below 64; disks 0, 1 and 3 give
  // 0b1011.
  uint64_t QueryDeviceList() override {
    ++device_list_queries;
    uint64_t bits = 0;
    for (const auto& [n, record] : disks) bits |= uint64_t{1} << n;
    return bits;
  }
  // Fills `record` only for a known number; the counters let a test check how often the page reads
  // the driver.
  bool QueryDevice(uint32_t n, DiskRecord& record) override {
    ++device_queries;
    const auto it = disks.find(n);
    if (it == disks.end()) return false;
    record = it->second;
    return true;
  }
  uint32_t ReadRecordedDriveLetters() override { return recorded; }
  uint32_t LogicalDrives() override { return logical; }
  bool MemoryStatus(disk_page::MemoryFigures& figures) override {
    figures = memory;
    return memory_ok;
  }
  // Logged before the hook and the outcome, so a failed create still appears in both logs.
  bool CreateRamDisk(HWND status_window, wchar_t letter, uint64_t bytes, bool dynamic) override {
    creates.push_back({letter, bytes, dynamic});
    create_windows.push_back(status_window);
    if (during_create) during_create();
    if (!create_ok) {
      // The page can read this code with GetLastError after the false return.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    // The new disk takes the lowest free number: with disks 0 and 1 the next is 2.
    uint32_t n = 0;
    while (disks.count(n) != 0) ++n;
    // A dynamic disk starts with nothing allocated; a fixed one holds its whole size at once.
    disks[n] = DiskRecord{static_cast<char16_t>(letter), static_cast<int64_t>(bytes), dynamic ? 0 : bytes,
                          dynamic ? kDynamicFlags : kFixedFlags};
    return true;
  }
  // The attempt is logged even when it fails.
  bool FormatDisk(uint32_t n) override {
    if (during_operation) during_operation();
    formats.push_back(n);
    if (!operation_ok) SetLastError(operation_error);
    return operation_ok;
  }
  // A null mount point is logged with has_mount_point false; the disk is erased only on success,
  // so a refused removal keeps its row.
  bool RemoveDisk(HWND status_window, uint32_t n, const wchar_t* mount_point) override {
    if (during_operation) during_operation();
    removes.push_back({status_window, n, mount_point != nullptr, mount_point ? mount_point : L""});
    if (!operation_ok) {
      SetLastError(operation_error);
      return false;
    }
    disks.erase(n);
    return true;
  }
  std::wstring ReadSystemTemp() override { return temp; }
  std::wstring ReadSystemTmp() override { return tmp; }
  void WriteSystemTemp(const std::wstring& text) override { temp = text; }
  void WriteSystemTmp(const std::wstring& text) override { tmp = text; }
  // Counts the request and returns false, so no restart happens.
  bool RestartSystem() override {
    ++restarts;
    return false;
  }
  // The page's waits take no time against the fake.
  void Sleep(DWORD) override {}

  std::map<uint32_t, DiskRecord> disks;
  std::vector<HWND> create_windows;
  std::function<void()> during_create;
  // Bit i stands for letter 'A' + i; these letters are kept out of the free list.
  uint32_t recorded = 0;
  uint32_t logical = (1u << 2) | (1u << 25);  // C: and Z:
  // 8 GiB of memory, 4 GiB of it available.
  disk_page::MemoryFigures memory{8 * kGiB, 4 * kGiB};
  bool memory_ok = true;
  bool create_ok = true;
  bool operation_ok = true;
  // Read only when operation_ok is false.
  DWORD operation_error = ERROR_ACCESS_DENIED;
  std::wstring temp = L"%USERPROFILE%\\AppData\\Local\\Temp";
  std::wstring tmp = L"%USERPROFILE%\\AppData\\Local\\Temp";
  std::vector<CreateCall> creates;
  std::vector<uint32_t> formats;
  std::vector<RemoveCall> removes;
  int restarts = 0;
  int device_list_queries = 0;
  int device_queries = 0;
  std::function<void()> during_operation;
};

// The real system, except that a restart is never started.
class NoRestartSystem : public Win32DiskPageSystem {
 public:
  // Everything else goes to the real driver and registry; only the restart is counted and refused.
  bool RestartSystem() override {
    ++restarts;
    return false;
  }
  int restarts = 0;
};

struct BoxSeen {
  std::wstring title;
  std::wstring text;
  // True when the framework box shows its second button, i.e. a Yes/No question.
  bool question = false;
  bool plain = false;  // the framework's plain message box
};

// Answers each box as it comes: a question with the next answer of the queue (1 Yes, 2 No;
// No when the queue is empty), a notice and a plain message box with OK.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    // Polls every 40 ms from the message loop, so boxes are found only while the test pumps
    // messages.
    timer_.SetInterval(40);
    timer_.SetOnTimer(TNotifyEvent::Of<&BoxAnswerer::Poll>(this));
    timer_.SetEnabled(true);
  }
  void Answer(std::deque<int> answers) { answers_ = std::move(answers); }
  void WhileShown(std::function<void(const BoxSeen&)> action) { while_shown_ = std::move(action); }
  const std::vector<BoxSeen>& Seen() const { return seen_; }
  // Covers both kinds of box: the framework box when visible, or a visible standard dialog on this
  // thread.
  bool BoxOpen() const { return (frmUiMessageBox != nullptr && frmUiMessageBox->Visible()) || PlainBox() != nullptr; }

 private:
  // #32770 is the class of standard dialogs such as MessageBox; FALSE stops the enumeration at the
  // first visible one.
  static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }
    return TRUE;
  }
  static HWND PlainBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }
  // Joins the text of every Static child, each cut at 511 characters.
  static BOOL CALLBACK CollectText(HWND child, LPARAM text) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (_wcsicmp(name, L"Static") == 0) {
      wchar_t buffer[512] = {};
      GetWindowTextW(child, buffer, 512);
      *reinterpret_cast<std::wstring*>(text) += buffer;
    }
    return TRUE;
  }

  void Poll(TObject*) {
    // An action that handles messages while a box is shown must not answer it from inside.
    if (in_action_) return;
    // One tick of grace after an answer while the box is still open; a box still open on the
    // following tick is recorded and answered once more.
    if (!BoxOpen() || skip_ > 0) {
      skip_ = BoxOpen() ? skip_ - 1 : 0;
      return;
    }
    // Plain dialogs are tried before the framework box and are closed with a posted IDOK.
    skip_ = 1;
    if (HWND plain = PlainBox()) {
      BoxSeen seen;
      seen.plain = true;
      wchar_t title[256] = {};
      GetWindowTextW(plain, title, 256);
      seen.title = title;
      EnumChildWindows(plain, CollectText, reinterpret_cast<LPARAM>(&seen.text));
      seen_.push_back(seen);
      RunAction(seen);
      PostMessageW(plain, WM_COMMAND, IDOK, 0);
      return;
    }
    TfrmUiMessageBox* box = frmUiMessageBox;
    // Recorded before the action and before the answer, so the action sees the box still open.
    BoxSeen seen{box->TitleLabel()->Caption(), box->TextLabel()->Caption(), box->SecondButton()->Visible(), false};
    seen_.push_back(seen);
    RunAction(seen);
    int answer = 1;
    if (seen.question) {
      // An empty queue answers No.
      answer = answers_.empty() ? 2 : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
    }
    // Answer 1 clicks the first button; any other value clicks the second.
    gs::StateButton* button = answer == 1 ? box->FirstButton() : box->SecondButton();
    const TPoint centre(button->Width() / 2, button->Height() / 2);
    PostClick(button->Handle(), centre, centre);
  }

  void RunAction(const BoxSeen& seen) {
    if (!while_shown_) return;
    // While the action pumps messages, timer ticks return at once instead of answering the box
    // under it.
    in_action_ = true;
    while_shown_(seen);
    in_action_ = false;
  }

  TTimer timer_{nullptr};
  std::deque<int> answers_;
  std::vector<BoxSeen> seen_;
  std::function<void(const BoxSeen&)> while_shown_;
  int skip_ = 0;
  bool in_action_ = false;
};

class DiskPageTest : public ::testing::Test {
 protected:
  // One message box serves the whole suite and is deleted after its last test.
  static void SetUpTestSuite() {
    AnswerControlDumps();
    box_ = new TfrmUiMessageBox(nullptr);
    box_->AfterConstruction();
  }
  static void TearDownTestSuite() {
    delete box_;
    box_ = nullptr;
  }

  void SetUp() override {
    // These folders exist on the fake platform so tests can put junctions from them onto RAM disk
    // letters.
    platform_.AddFolder(L"C:\\Work");
    platform_.AddFolder(L"C:\\Music");
    junctions_ = std::make_unique<JunctionManager>(platform_);
    background_ = MakePageHostForm(form_, L"frmDiskHost", L"Disk page test", 660, 540, 0x302418);
  }

  void TearDown() override {
    // The page goes before the form it was built on.
    page_.reset();
    delete form_;
  }

  void Build(DiskPageSystem& system) {
    // The page draws over the background picture's bitmap and makes all driver and machine calls
    // through `system`.
    page_ = std::make_unique<TUiDisk>(form_, background_->Picture()->Bitmap(), *junctions_, system);
    ShowAndSettle(form_);
  }

  void PostClickOn(TWinControl* control) {
    const TPoint centre(control->Width() / 2, control->Height() / 2);
    PostClick(control->Handle(), centre, centre);
  }
  // A windowless control is clicked through its parent.
  void PostClickOnGraphic(TControl* control) {
    // Parent client coordinates: a windowless control has no handle to post to.
    const TPoint centre(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
    PostClick(control->Parent()->Handle(), centre, centre);
  }

  // Clicks and waits until `boxes` boxes have been answered and the page is idle again.
  void ClickAndSettle(TWinControl* control, size_t boxes, DWORD timeout_ms = 8000) {
    // `boxes` is the total since the test began, so a second operation in one test passes the
    // running count.
    PostClickOn(control);
    ASSERT_TRUE(PumpUntil(
        [&] { return answerer_.Seen().size() >= boxes && !answerer_.BoxOpen() && !page_->OperationRunning(); },
        timeout_ms))
        << "boxes seen " << answerer_.Seen().size();
    // Gives messages posted by the last answer time to be handled.
    PumpFor(100);
  }

  // Types into the size box as a keyboard would: the box's text replaced, then characters.
  void TypeSize(const std::wstring& keys) {
    TEdit* box = page_->SizeBox();
    box->SetFocus();
    // Select all, then one backspace, empties the box through the edit control itself.
    SendMessageW(box->Handle(), EM_SETSEL, 0, -1);
    SendMessageW(box->Handle(), WM_CHAR, VK_BACK, 1);
    // Posted, so the characters go through the page's key filtering when PumpFor runs the loop.
    for (wchar_t c : keys) PostMessageW(box->Handle(), WM_CHAR, c, 1);
    PumpFor(100);
  }

  void SelectLetter(wchar_t letter) {
    TStrings* items = page_->LetterBox()->Items();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    const int index = items->IndexOf(std::wstring(1, letter));
    ASSERT_GE(index, 0) << "letter " << char(letter) << " offered";
    page_->LetterBox()->SetItemIndex(index);
  }

  std::vector<std::wstring> Letters() const {
    std::vector<std::wstring> items;
    TStrings* strings = page_->LetterBox()->Items();
    for (int i = 0; i < strings->Count(); ++i) items.push_back(strings->Strings(i));
    return items;
  }

  std::vector<std::wstring> RowTexts() const {
    std::vector<std::wstring> texts;
    for (const auto& row : page_->Rows()) texts.push_back(row->FirstLabel()->Caption() + L" " + row->SecondLabel()->Caption());
    return texts;
  }

  std::vector<TDumpEntry> Dump() {
    std::wstring text;
    std::vector<TDumpEntry> entries;
    EXPECT_TRUE(RequestControlDump(form_->Handle(), text));
    EXPECT_TRUE(ParseDump(text, entries));
    return entries;
  }
  static const TDumpEntry* Find(const std::vector<TDumpEntry>& dump, const std::wstring& name) {
    for (const TDumpEntry& entry : dump) {
      if (entry.Name == name) return &entry;
    }
    return nullptr;
  }

  // Keeps the suite's message box alive; defined outside the class below.
  static TfrmUiMessageBox* box_;
  FakeJunctionPlatform platform_;
  std::unique_ptr<JunctionManager> junctions_;
  TForm* form_ = nullptr;
  TImage* background_ = nullptr;
  std::unique_ptr<TUiDisk> page_;
  // A member, so each test starts with an empty queue and no boxes seen.
  BoxAnswerer answerer_;
};
TfrmUiMessageBox* DiskPageTest::box_ = nullptr;

class DiskPageFake : public DiskPageTest {
 protected:
  // R: dynamic 1024 MB holding 32 MB, S: fixed 64 MB, and a fixed 32 MB disk without a letter.
  void AddThreeDisks() {
    // Disk numbers 0, 1 and 3 leave 2 free; the dynamic R: holds 32 of its 1024 MB.
    system_.disks[0] = DiskRecord{u'R', static_cast<int64_t>(1024 * kMiB), 32 * kMiB, kDynamicFlags};
    system_.disks[1] = DiskRecord{u'S', static_cast<int64_t>(64 * kMiB), 64 * kMiB, kFixedFlags};
    system_.disks[3] = DiskRecord{0, static_cast<int64_t>(32 * kMiB), 32 * kMiB, kFixedFlags};
    // R and S are recorded, so they are left out of the free letters.
    system_.recorded = (1u << ('R' - 'A')) | (1u << ('S' - 'A'));
  }
  void Build() { DiskPageTest::Build(system_); }
  FakeDiskSystem system_;
};

TEST_F(DiskPageFake, ControlsSitWhereTheLayoutPutsThem) {
  Build();
  const std::vector<TDumpEntry> dump = Dump();
  // Expected left and top edges, optional width and height, and an optional caption per named
  // control in the dump.
  struct Case {
    const wchar_t* name;
    TRect bounds;  // a width or height of -1 is not checked
    std::wstring caption;
  } const cases[] = {
      {L"cbLetterEdit", TRect::FromSize(31, 142, -1, -1), L""},
      {L"sldSize", TRect::FromSize(149, 153, -1, -1), L""},
      {L"imgSizeFrame", TRect::FromSize(248, 121, -1, -1), L""},
      {L"edtSize", TRect::FromSize(251, 123, 91, 12), L"16"},
      {L"btnCreate", TRect::FromSize(503, 249, -1, -1), LangText("Add")},
      {L"chkDynamic", TRect::FromSize(31, 184, -1, -1), L""},
      {L"lblDynamicTitle", TRect::FromSize(57, 185, -1, -1), LangText("DYNAMIC_TITLE")},
      {L"lblDynamicDesc", TRect::FromSize(57, 209, 560, 48), LangText("DYNAMIC_DESC")},
      {L"lblDisk", TRect::FromSize(31, 121, -1, -1), LangText("Disk")},
      {L"lblSize", TRect::FromSize(149, 121, -1, -1), LangText("Size")},
      {L"lblMB", TRect::FromSize(355, 121, -1, -1), LangText("MB")},
      {L"pnlList", TRect::FromSize(25, 321, 610, 197), L""},
      {L"lblHeaderDisk", TRect::FromSize(25, 303, 100, -1), LangText("Disk")},
      {L"lblHeaderSize", TRect::FromSize(127, 303, 356, -1), LangText("Size")},
      {L"lblHeaderFormat", TRect::FromSize(453, 303, 90, -1), LangText("Format")},
      {L"lblHeaderDelete", TRect::FromSize(544, 303, 90, -1), LangText("Delete")},
      {L"sbList", TRect::FromSize(616, 321, -1, 197), L""},
      {L"imgPie", TRect::FromSize(398, 121, -1, -1), L""},
      {L"imgSwatchSystem", TRect::FromSize(463, 125, -1, -1), L""},
      {L"imgSwatchRamDisk", TRect::FromSize(463, 144, -1, -1), L""},
      {L"imgSwatchFree", TRect::FromSize(463, 163, -1, -1), L""},
  };
  // SCOPED_TRACE names the control in any failure below.
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const TDumpEntry* entry = Find(dump, c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Depth, 1) << "on the main form";
    EXPECT_EQ(entry->Bounds.Left, c.bounds.Left);
    EXPECT_EQ(entry->Bounds.Top, c.bounds.Top);
    // A size given as -1 has a negative width or height here, so it is skipped.
    if (c.bounds.Width() >= 0) {
      EXPECT_EQ(entry->Bounds.Width(), c.bounds.Width());
    }
    if (c.bounds.Height() >= 0) {
      EXPECT_EQ(entry->Bounds.Height(), c.bounds.Height());
    }
    // An empty expected caption is not compared.
    if (!c.caption.empty()) {
      EXPECT_EQ(entry->Caption, c.caption);
    }
  }
  // Legend labels behind their swatches, 19 pixels apart.
  const TDumpEntry* swatch = Find(dump, L"imgSwatchSystem");
  ASSERT_NE(swatch, nullptr);
  const wchar_t* legends[3] = {L"lblLegendSystem", L"lblLegendRamDisk", L"lblLegendFree"};
  for (int i = 0; i < 3; ++i) {
    const TDumpEntry* legend = Find(dump, legends[i]);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->Bounds.Left, swatch->Bounds.Right + 3);
    // Tops 124, 143 and 162: each one pixel above its swatch (125, 144, 163).
    EXPECT_EQ(legend->Bounds.Top, 124 + 19 * i);
  }
  EXPECT_FALSE(Find(dump, L"sbList")->Visible) << "no rows, no scroll bar";
  EXPECT_EQ(Find(dump, L"chkDynamic")->Checked, 1) << "dynamic at start";
  EXPECT_EQ(page_->CreateButton()->BaseName(), L"button\\button");
  EXPECT_EQ(page_->CreateButton()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->SizeSlider()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ListPanel()->InputBkgnd(), background_->Picture()->Bitmap());
  // The scroll bar draws over the list panel's snapshot rather than the form background.
  EXPECT_EQ(page_->ScrollBar()->InputBkgnd(), page_->ListPanel()->Snapshot());
  EXPECT_EQ(page_->SizeBox()->Font()->Color(), 0xDCFF3B);
  EXPECT_EQ(page_->SizeBox()->BorderStyle(), bsNone);
  EXPECT_EQ(page_->SizeSlider()->Min(), 16);
  EXPECT_EQ(page_->SizeSlider()->LineSize(), 16);

  // A click on the title turns the dynamic choice over.
  PostClickOnGraphic(page_->DynamicTitle());
  // Both clicks go through the title label's parent and each is awaited, so the second begins from
  // the first's state.
  ASSERT_TRUE(PumpUntil([&] { return !page_->DynamicCheckBox()->GetChecked(); }));
  PostClickOnGraphic(page_->DynamicTitle());
  ASSERT_TRUE(PumpUntil([&] { return page_->DynamicCheckBox()->GetChecked(); }));
}

TEST_F(DiskPageFake, FreeLettersLeaveOutUsedAndRecordedOnesAndTheMiddleIsChosen) {
  system_.logical = (1u << 2) | (1u << 3) | (1u << 25);  // C: D: Z:
  system_.recorded = 1u << ('R' - 'A');
  Build();
  const std::vector<std::wstring> letters = Letters();
  // Letters offered run from E to Y without R: 21 letters less one.
  ASSERT_EQ(letters.size(), 20u);
  EXPECT_EQ(letters.front(), L"E");
  EXPECT_EQ(letters.back(), L"Y");
  for (const std::wstring& letter : letters) EXPECT_NE(letter, L"R");
  // Index 10 of E F G H I J K L M N O is O; its object holds 'O' - 'A', i.e. 14.
  EXPECT_EQ(page_->LetterBox()->ItemIndex(), 10);
  EXPECT_EQ(page_->LetterBox()->Text(), letters[10]);
  EXPECT_EQ(reinterpret_cast<intptr_t>(page_->LetterBox()->Items()->Objects(10)), letters[10][0] - L'A');
  EXPECT_TRUE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, WithEveryLetterTakenNothingCanBeCreated) {
  // With these two masks every letter from C to Y is covered, and the list still comes out empty,
  // so A, B and Z are not offered either.
  system_.logical = 0x0AAAAA8;   // every odd letter from D to X
  system_.recorded = 0x1555554;  // every even one from C to Y
  Build();
  const std::vector<TDumpEntry> dump = Dump();
  EXPECT_TRUE(Letters().empty());
  EXPECT_EQ(page_->LetterBox()->Text(), L"");
  for (const wchar_t* name : {L"btnCreate", L"sldSize", L"edtSize", L"cbLetterButton", L"lblDisk", L"lblSize", L"lblMB"}) {
    const TDumpEntry* entry = Find(dump, name);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->Enabled) << Narrow(name);
  }
  // The free-letter shortage alone raises no box.
  EXPECT_TRUE(answerer_.Seen().empty()) << "enough memory: no warning";
}

TEST_F(DiskPageFake, TheLimitFollowsTheMemoryAndTooLittleWarns) {
  // 8 GB, 4 GB available, no disks: the smaller of 3276 and 6553 - 4096.
  Build();
  // 6553 - 4096 = 2457 is smaller than 3276.
  EXPECT_EQ(page_->SizeLimitMb(), 2457);
  EXPECT_EQ(page_->SizeSlider()->Max(), 2457);
  page_.reset();

  // A dynamic 1024 MB disk holding 32 MB counts whole: 6553 - (4096 - 32 + 1024). The page
  // fills its list and its limit from one pass over the driver's disks.
  AddThreeDisks();
  system_.disks.erase(1);
  system_.disks.erase(3);
  // The counters are zeroed so they show only what this Build reads.
  system_.device_list_queries = 0;
  system_.device_queries = 0;
  Build();
  // 6553 - (4096 - 32 + 1024) = 6553 - 5088 = 1465.
  EXPECT_EQ(page_->SizeLimitMb(), 1465);
  EXPECT_EQ(page_->SizeSlider()->Max(), 1465);
  // One list query and one record query: only disk 0 is left.
  EXPECT_EQ(system_.device_list_queries, 1);
  EXPECT_EQ(system_.device_queries, 1);
  // Asked again (the main window being shown), it reads the disks afresh.
  // (An empty dynamic 64 MB disk: it counts whole though it holds nothing yet.)
  system_.disks[1] = DiskRecord{u'S', static_cast<int64_t>(64 * kMiB), 0, kDynamicFlags};
  page_->UpdateSizeLimit(false);
  // 1465 - 64 = 1401, with the list read a second time.
  EXPECT_EQ(page_->SizeLimitMb(), 1465 - 64);
  EXPECT_EQ(system_.device_list_queries, 2);
  // Removed before the next Build so the low-memory case starts with no disks.
  system_.disks.erase(1);
  page_.reset();

  // 1 GB available of 8: below 16 MB. The page warns once and disables creation.
  system_.disks.clear();
  system_.memory = {8 * kGiB, 1 * kGiB};
  Build();
  // The warning is raised while the page is built, so the test waits for it and its answer.
  ASSERT_TRUE(PumpUntil([&] { return !answerer_.Seen().empty() && !answerer_.BoxOpen(); }));
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Warning"));
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("NO_MEMORY"));
  EXPECT_LT(page_->SizeLimitMb(), 16);
  EXPECT_FALSE(page_->CreateButton()->Enabled());
  EXPECT_FALSE(page_->SizeSlider()->Enabled());
  // Asked without warning, it stays quiet.
  page_->UpdateSizeLimit(false);
  PumpFor(200);
  EXPECT_EQ(answerer_.Seen().size(), 1u);
  page_.reset();

  // A status that cannot be read: nothing can be created, and nothing is said.
  system_.memory = {8 * kGiB, 4 * kGiB};
  system_.memory_ok = false;
  Build();
  PumpFor(200);
  // Still the one box seen earlier in this test; a failed memory read adds none.
  EXPECT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_FALSE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, TypedSizesAreFilteredClampedAndCreatedIn64Bits) {
  Build();
  SelectLetter(L'R');
  // Letters are dropped as they are typed.
  TypeSize(L"1a0");
  // The letter is dropped as typed, leaving "10".
  EXPECT_EQ(page_->SizeBox()->Text(), L"10");
  EXPECT_EQ(page_->SizeSlider()->Position(), 16) << "10 does not move the slider";
  ClickAndSettle(page_->CreateButton(), 1);
  ASSERT_EQ(system_.creates.size(), 1u);
  EXPECT_EQ(system_.creates[0].letter, L'R');
  // 10 is below the slider minimum of 16, so the create uses 16 MB.
  EXPECT_EQ(system_.creates[0].bytes, 16 * kMiB) << "below 16: a 16 MB disk";
  EXPECT_TRUE(system_.creates[0].dynamic);
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("RAMDISK_CREATE_OK"));
  // After a create, the slider returns to its minimum.
  EXPECT_EQ(page_->SizeSlider()->Position(), 16) << "back to the minimum";

  // The refresh comes 2.9 s later and lists the disk.
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 1; }, 6000));
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"R: 16MB"}));

  // 2048 MB is 2^31 bytes: no 32-bit overflow on the way.
  SelectLetter(L'S');
  TypeSize(L"2048");
  EXPECT_EQ(page_->SizeSlider()->Position(), 2048);
  // Two boxes in total: the first create's notice and this one's.
  ClickAndSettle(page_->CreateButton(), 2);
  ASSERT_EQ(system_.creates.size(), 2u);
  // 2048 * 1,048,576 = 2,147,483,648 is one more than the largest 32-bit signed value.
  EXPECT_EQ(system_.creates[1].bytes, 2048 * kMiB);
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2; }, 6000));

  // More than the limit, and more than 64 bits, comes down to the limit as it is typed.
  const int32_t limit = page_->SizeSlider()->Max();
  // The limit is read from the slider, so the check holds whatever memory figures the fake
  // reports.
  ASSERT_GE(limit, 16);
  // 23 digits cannot be held in 64 bits; the page still clamps the text to the limit.
  TypeSize(L"99999999999999999999999");
  EXPECT_EQ(page_->SizeBox()->Text(), std::to_wstring(limit));
  EXPECT_EQ(page_->SizeSlider()->Position(), limit);
  SelectLetter(L'T');
  ClickAndSettle(page_->CreateButton(), 3);
  ASSERT_EQ(system_.creates.size(), 3u);
  EXPECT_EQ(system_.creates[2].bytes, static_cast<uint64_t>(limit) * kMiB);
}

TEST_F(DiskPageFake, APasteThatIsNoNumberIsRefused) {
  Build();
  TypeSize(L"64");
  ASSERT_EQ(page_->SizeSlider()->Position(), 64);
  ASSERT_TRUE(OpenClipboard(form_->Handle()));
  EmptyClipboard();
  const wchar_t pasted[] = L"12ab";
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
  ASSERT_NE(memory, nullptr);
  // The clipboard data is a moveable global block holding the wide text and its terminator; after
  // SetClipboardData the clipboard owns it.
  memcpy(GlobalLock(memory), pasted, sizeof pasted);
  GlobalUnlock(memory);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  CloseClipboard();
  SendMessageW(page_->SizeBox()->Handle(), EM_SETSEL, 0, -1);
  // The paste replaces the selected "64", but the non-number is refused and the old value stays.
  SendMessageW(page_->SizeBox()->Handle(), WM_PASTE, 0, 0);
  PumpFor(100);
  EXPECT_EQ(page_->SizeBox()->Text(), L"64");
  EXPECT_EQ(page_->SizeSlider()->Position(), 64);

  // The wheel moves the size by 16: down adds, up takes away.
  page_->SizeBox()->SetFocus();
  const POINT at = {page_->SizeBox()->Left() + 5, page_->SizeBox()->Top() + 5};
  // A negative delta is a turn down; the point is in screen coordinates as WM_MOUSEWHEEL expects.
  SendMessageW(page_->SizeBox()->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(at.x, at.y));
  PumpFor(50);
  // Down adds 16: 64 becomes 80.
  EXPECT_EQ(page_->SizeSlider()->Position(), 80);
  EXPECT_EQ(page_->SizeBox()->Text(), L"80");
  SendMessageW(page_->SizeBox()->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x, at.y));
  PumpFor(50);
  EXPECT_EQ(page_->SizeSlider()->Position(), 64);
}

TEST_F(DiskPageFake, RowsLegendAndScrolling) {
  AddThreeDisks();
  Build();
  // The disk without a letter shows an empty first label, hence the leading space in " 32MB".
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"R: 1024MB", L"S: 64MB", L" 32MB"}));
  const auto& rows = page_->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0]->FormatButton(), nullptr) << "dynamic";
  EXPECT_EQ(rows[1]->FormatButton(), nullptr) << "fixed: no format button";
  EXPECT_EQ(rows[2]->FormatButton(), nullptr);
  // The delete button's tag is the device number: 3 for the third row, not its index 2.
  EXPECT_EQ(rows[2]->DeleteButton()->Tag(), 3);
  // Rows start 12 pixels down the list panel and are 38 apart.
  EXPECT_EQ(rows[1]->FirstLabel()->Top(), 12 + 38);
  EXPECT_EQ(rows[1]->FirstLabel()->Left(), 3);
  EXPECT_EQ(rows[1]->FirstLabel()->Parent(), page_->ListPanel());
  // The chart: System leaves out only what the disks hold (32 + 64 + 32 MB); RAM disks count whole.
  EXPECT_EQ(page_->LegendLabel(0)->Caption(), LangText("System") + L": " + std::to_wstring(4096 - 128) + L"MB");
  EXPECT_EQ(page_->LegendLabel(1)->Caption(), LangText("RAMDisk") + L": 1120MB");
  EXPECT_EQ(page_->LegendLabel(2)->Caption(), LangText("Free") + L": 4096MB");
  EXPECT_FALSE(page_->ScrollNeeded());
  EXPECT_FALSE(page_->ScrollBar()->Visible());

  // A planned size is previewed in the chart.
  TypeSize(L"512");
  // 1120 + 512 = 1632 MB of RAM disks, and 4096 - 512 = 3584 MB free.
  EXPECT_EQ(page_->LegendLabel(1)->Caption(), LangText("RAMDisk") + L": 1632MB");
  EXPECT_EQ(page_->LegendLabel(2)->Caption(), LangText("Free") + L": 3584MB");
  page_.reset();

  // Six rows: 240 pixels in 197, scroll maximum 17.
  for (uint32_t n = 4; n < 7; ++n) {
    // Numbers 4, 5 and 6 get letters O, P and Q; with 0, 1 and 3 that makes six rows.
    system_.disks[n] = DiskRecord{static_cast<char16_t>(u'K' + n), static_cast<int64_t>(16 * kMiB), 0, kDynamicFlags};
  }
  Build();
  ASSERT_EQ(page_->Rows().size(), 6u);
  EXPECT_TRUE(page_->ScrollNeeded());
  EXPECT_TRUE(page_->ScrollBar()->Visible());
  EXPECT_EQ(page_->ScrollBar()->Max(), 17);
  TLabel* first = page_->Rows()[0]->FirstLabel();
  page_->ScrollBar()->SetPosition(17);
  PumpFor(50);
  // Position 17, the maximum, moves the rows by 43 pixels, which is 240 - 197.
  EXPECT_EQ(first->Top(), 12 - 43);
  EXPECT_EQ(page_->ScrollOffset(), 43);
  page_->ScrollBar()->SetPosition(0);
  PumpFor(50);
  EXPECT_EQ(first->Top(), 12);
  // Hiding the page hides its separate controls, including the scroll bar and the chart.
  page_->SetVisible(false);
  EXPECT_FALSE(page_->ScrollBar()->Visible());
  EXPECT_FALSE(page_->Pie()->Visible());
  EXPECT_FALSE(page_->CreateButton()->Visible());
  EXPECT_FALSE(page_->LetterBox()->Visible());
  page_->SetVisible(true);
  // The scroll bar comes back because six rows still need it.
  EXPECT_TRUE(page_->ScrollBar()->Visible());
  EXPECT_TRUE(page_->ListPanel()->Visible());
}

TEST_F(DiskPageFake, WhileAQuestionIsOpenEveryButtonOfThePageIsDisabledAndNoKeepsTheDisk) {
  AddThreeDisks();
  Build();
  bool checked = false;
  answerer_.WhileShown([&](const BoxSeen&) {
    checked = true;
    for (const auto& row : page_->Rows()) {
      EXPECT_FALSE(row->DeleteButton()->Enabled());
      if (row->FormatButton() != nullptr) {
        EXPECT_FALSE(row->FormatButton()->Enabled());
      }
    }
    EXPECT_FALSE(page_->CreateButton()->Enabled());
    EXPECT_TRUE(page_->OperationRunning());
    // The main window may ask for the limit meanwhile: creation stays off.
    page_->UpdateSizeLimit(false);
    EXPECT_FALSE(page_->CreateButton()->Enabled());
  });
  answerer_.Answer({2});
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 1);
  EXPECT_TRUE(checked);
  ASSERT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Warning"));
  EXPECT_EQ(answerer_.Seen()[0].text, ReplaceMarker(LangText("FORMAT_DISK"), L"R:"));
  EXPECT_TRUE(system_.formats.empty());
  for (const auto& row : page_->Rows()) {
    EXPECT_TRUE(row->DeleteButton()->Enabled());
    if (row->FormatButton() != nullptr) {
      EXPECT_TRUE(row->FormatButton()->Enabled());
    }
  }
  EXPECT_TRUE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, ADiskWithoutALetterIsRemovedByItsNumber) {
  AddThreeDisks();
  system_.temp = L"C:\\Temp";  // holds ":" but no drive text of that disk
  Build();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[2]->DeleteButton(), 1);
  ASSERT_EQ(system_.removes.size(), 1u);
  EXPECT_EQ(system_.removes[0].device_number, 3u);
  EXPECT_FALSE(system_.removes[0].has_mount_point) << "no \"\\0:\" mount point";
  EXPECT_EQ(system_.removes[0].status_window, form_->Handle());
  EXPECT_EQ(answerer_.Seen()[0].text, ReplaceMarker(LangText("REMOVE_DISK"), L"")) << "no TEMP line";
  EXPECT_EQ(system_.temp, L"C:\\Temp");
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2; }, 3000));
}

TEST_F(DiskPageFake, ARefreshDuringTheRestartQuestionWaitsUntilTheRowsHandlerReturned) {
  AddThreeDisks();
  system_.temp = L"R:\\Temp";
  system_.tmp = L"S:\\Tmp";  // another disk's: left alone
  Build();
  bool row_alive_during_refresh_wait = false;
  answerer_.WhileShown([&](const BoxSeen& seen) {
    if (seen.text != LangText("CONFIRM_REBOOT")) return;
    // The delete's 700 ms refresh comes due while this box is open.
    PumpFor(1200);
    row_alive_during_refresh_wait = page_->Rows().size() == 3 && page_->Rows()[0]->HasControls();
    EXPECT_TRUE(page_->OperationRunning());
  });
  answerer_.Answer({1, 2});
  PostClickOn(page_->Rows()[0]->DeleteButton());
  ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() >= 2 && !answerer_.BoxOpen(); }, 10000));
  EXPECT_TRUE(row_alive_during_refresh_wait);
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2 && !page_->OperationRunning(); }, 3000));
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"S: 64MB", L" 32MB"}));
  EXPECT_EQ(answerer_.Seen()[0].text,
            ReplaceMarker(LangText("REMOVE_DISK"), L"R:") + L"\n" + LangText("SYSVAR_CHANGE"));
  EXPECT_EQ(answerer_.Seen()[1].title, LangText("Apply Settings"));
  EXPECT_TRUE(answerer_.Seen()[1].question) << "a question: No keeps the machine running";
  EXPECT_EQ(system_.restarts, 0);
  EXPECT_EQ(system_.temp, L"%SystemRoot%\\TEMP");
  EXPECT_EQ(system_.tmp, L"S:\\Tmp");
  ASSERT_EQ(system_.removes.size(), 1u);
  EXPECT_EQ(system_.removes[0].mount_point, L"R:");
}

TEST_F(DiskPageFake, FoldersThatCouldNotBeReleasedStopTheDelete) {
  AddThreeDisks();
  platform_.AddFolder(L"R:");
  ASSERT_EQ(junctions_->AddJunctions(L'R', {L"C:\\Work"}), 0);
  ASSERT_EQ(junctions_->AddJunctions(L'S', {L"C:\\Music"}), 0);
  platform_.Fail("unjunction", L"C:\\Work", 5);  // the junction cannot be taken away
  Build();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 2);
  ASSERT_EQ(answerer_.Seen().size(), 2u);
  EXPECT_TRUE(answerer_.Seen()[1].plain);
  EXPECT_NE(answerer_.Seen()[1].text.find(L"Remove Fail.."), std::wstring::npos);
  EXPECT_NE(answerer_.Seen()[1].text.find(L"R:"), std::wstring::npos);
  EXPECT_TRUE(system_.removes.empty()) << "the disk stays with the folder on it";
  std::vector<std::wstring> left;
  junctions_->GetJunctionsOnDrive(L'R', left);
  EXPECT_EQ(left, (std::vector<std::wstring>{L"C:\\Work"}));
  EXPECT_EQ(page_->Rows().size(), 3u);
  EXPECT_TRUE(page_->Rows()[0]->DeleteButton()->Enabled());

  // Released folders let the format go on; the other disk's folder stays.
  platform_.failures.clear();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 3);
  EXPECT_EQ(system_.formats, (std::vector<uint32_t>{0}));
  left.clear();
  junctions_->GetJunctionsOnDrive(L'R', left);
  EXPECT_TRUE(left.empty());
  junctions_->GetJunctionsOnDrive(L'S', left);
  EXPECT_EQ(left.size(), 1u);
}

TEST_F(DiskPageFake, ARefusedOperationSaysRemoveFailWithItsCode) {
  AddThreeDisks();
  system_.operation_ok = false;
  system_.operation_error = ERROR_ACCESS_DENIED;
  Build();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[1]->DeleteButton(), 2);
  ASSERT_EQ(answerer_.Seen().size(), 2u);
  EXPECT_TRUE(answerer_.Seen()[1].plain);
  EXPECT_EQ(answerer_.Seen()[1].text, L"Remove Fail..5");
  EXPECT_EQ(page_->Rows().size(), 3u) << "the list is not rebuilt";
  EXPECT_TRUE(page_->CreateButton()->Enabled());
  PumpFor(900);
  EXPECT_EQ(page_->Rows().size(), 3u) << "no refresh timer after a failure";
}

TEST_F(DiskPageFake, AFailedCreateSaysSoAndFreesThePage) {
  system_.create_ok = false;
  Build();
  ClickAndSettle(page_->CreateButton(), 1);
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("RAMDISK_CREATE_FAIL"));
  EXPECT_TRUE(page_->CreateButton()->Enabled());
  EXPECT_FALSE(page_->OperationRunning());
  // The driver's own messages (not installed, not startable) need a window to show in.
  ASSERT_EQ(system_.create_windows.size(), 1u);
  EXPECT_EQ(system_.create_windows[0], form_->Handle());
}

TEST_F(DiskPageFake, ALetterTakenSinceTheFillIsRefusedAndTheListRefilled) {
  Build();
  SelectLetter(L'N');
  const std::wstring chosen = L"N";
  system_.logical |= 1u << ('N' - 'A');  // a USB stick took it
  ClickAndSettle(page_->CreateButton(), 1);
  EXPECT_TRUE(system_.creates.empty());
  EXPECT_EQ(answerer_.Seen()[0].text, ReplaceMarker(LangText("LETTER_TAKEN"), chosen + L":"));
  for (int i = 0; i < page_->LetterBox()->Items()->Count(); ++i) {
    EXPECT_NE(page_->LetterBox()->Items()->Strings(i), chosen) << "the list was refilled";
  }
  EXPECT_TRUE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, AFolderWhoseCopyBackFailedStopsTheDelete) {
  AddThreeDisks();
  platform_.AddFolder(L"R:");
  ASSERT_EQ(junctions_->AddJunctions(L'R', {L"C:\\Work"}), 0);
  platform_.Fail("copy", junctions_->Data().at(L"C:\\Work").first, 112);  // the system disk is full
  Build();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 2);
  EXPECT_NE(answerer_.Seen().back().text.find(L"Remove Fail.."), std::wstring::npos);
  EXPECT_TRUE(system_.removes.empty()) << "the newest copy of the folder is on the disk";
  EXPECT_EQ(junctions_->Data().count(L"C:\\Work"), 1u);
}

// The chart's own drawing, with the real skin (the flat skin's ring is an opaque square):
// slice colours sampled at their middles, away from the ring and the edges.
TEST_F(DiskPageFake, PieSlicesOnTheScreen) {
  // The build supplies a Unix folder; prefixing Z: and turning slashes into backslashes gives a
  // Windows path, e.g. "/a/b" becomes "Z:\a\b\".
  const std::wstring unix_folder = MEMVAULT_REAL_SKIN_DIR;
  std::wstring skin = L"Z:" + unix_folder + L"/";
  for (wchar_t& c : skin) {
    if (c == L'/') c = L'\\';
  }
  Build();
  TImage* pie = new TImage(form_);
  pie->SetParent(form_);
  pie->SetLeft(100);
  pie->SetTop(20);
  pie->SetAutoSize(true);
  disk_page::GdiplusSession gdiplus;
  // The chart is drawn into a separate image at 100,20 so its pixels can be sampled on screen.
  disk_page::DrawPie(pie, gdiplus, skin, 50, 25);  // System 0..180, RAM disks 180..270
  // An empty bitmap means the skin images were not found under the path.
  ASSERT_FALSE(pie->Picture()->Bitmap()->Empty()) << Narrow(skin);
  pie->Repaint();
  PumpFor(200);
  const int cx = pie->Left() + pie->Width() / 2;
  const int cy = pie->Top() + pie->Height() / 2;
  // Half the radius, assuming the picture is the chart's full width, keeps the sample points
  // inside the slices and clear of the ring.
  const double r = pie->Width() / 4.0;
  const auto at = [&](double degrees) {
    // Angles run clockwise from the top: x grows with the sine and y shrinks with the cosine, so
    // 90 degrees is right of the centre.
    const double a = degrees * 3.14159265358979 / 180;
    return TPoint(cx + static_cast<int>(std::lround(r * std::sin(a))), cy - static_cast<int>(std::lround(r * std::cos(a))));
  };
  TScreenShot shot;
  // The whole host form area is captured once, and all three points are read from that one shot.
  ASSERT_TRUE(shot.Take(TRect(0, 0, 660, 540)));
  const auto close_to = [](TColor got, TColor want) {
    for (int shift : {0, 8, 16}) {
      // Each of the three colour bytes may differ by at most 6.
      if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 6) return false;
    }
    return true;
  };
  // 90 lies in the System slice, 225 in the RAM disk slice, 315 in the free part.
  const TPoint system = at(90), ramdisk = at(225), free_at = at(315);
  EXPECT_TRUE(close_to(shot.Pixel(system.X, system.Y), disk_page::kSystemSliceColor)) << std::hex << shot.Pixel(system.X, system.Y);
  EXPECT_TRUE(close_to(shot.Pixel(ramdisk.X, ramdisk.Y), disk_page::kRamDiskSliceColor)) << std::hex << shot.Pixel(ramdisk.X, ramdisk.Y);
  const TColor grey = shot.Pixel(free_at.X, free_at.Y);
  EXPECT_FALSE(close_to(grey, disk_page::kSystemSliceColor)) << std::hex << grey;
  EXPECT_FALSE(close_to(grey, disk_page::kRamDiskSliceColor)) << std::hex << grey;
}

// ---- Against memvault.sys ----

class DiskPageDriver : public DiskPageTest {
 protected:
  void SetUp() override {
    // With a null buffer the call returns 0 only when the variable is unset; a skip in SetUp
    // leaves the body and the base SetUp unrun.
    if (GetEnvironmentVariableW(L"MV_DISK_PAGE_DRIVER", nullptr, 0) == 0) GTEST_SKIP() << "no driver in this prefix";
    DiskPageTest::SetUp();
  }
  static std::wstring ReadValue(const wchar_t* name, DWORD& type) {
    wchar_t data[512] = {};
    // One wide character is kept back so the buffer always ends in a terminator.
    DWORD bytes = sizeof data - sizeof(wchar_t);
    type = 0;
    // RRF_NOEXPAND returns %SystemRoot% as stored instead of expanding it; any failure gives an
    // empty string.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &bytes) !=
        ERROR_SUCCESS) {
      return L"";
    }
    return data;
  }
  static void StoreValue(const wchar_t* name, const std::wstring& text) {
    // Stored as REG_EXPAND_SZ; the size counts the terminating null.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, name, REG_EXPAND_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  NoRestartSystem system_;
};

TEST_F(DiskPageDriver, CreateFormatAndDeleteThroughThePage) {
  // The driver's own device list, asked directly, must start empty so the counts below hold.
  ASSERT_EQ(::QueryDeviceList(), 0u) << "a fresh prefix has no disks";
  Build(system_);
  ASSERT_TRUE(page_->CreateButton()->Enabled()) << "the driver is there and memory is free";

  // A dynamic 64 MB disk on R:.
  SelectLetter(L'R');
  TypeSize(L"64");
  ASSERT_TRUE(page_->DynamicCheckBox()->GetChecked());
  // 30 s is allowed for the real driver to create the disk.
  ClickAndSettle(page_->CreateButton(), 1, 30000);
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("RAMDISK_CREATE_OK"));
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 1; }, 8000));

  // A fixed 32 MB disk on S:, the dynamic choice turned off by its title.
  SelectLetter(L'S');
  TypeSize(L"32");
  PostClickOnGraphic(page_->DynamicTitle());
  ASSERT_TRUE(PumpUntil([&] { return !page_->DynamicCheckBox()->GetChecked(); }));
  ClickAndSettle(page_->CreateButton(), 2, 30000);
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2; }, 8000));
  // Dynamic R: keeps its format button; fixed S: has none.
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"R: 64MB", L"S: 32MB"}));
  EXPECT_NE(page_->Rows()[0]->FormatButton(), nullptr);
  EXPECT_EQ(page_->Rows()[1]->FormatButton(), nullptr);
  for (const std::wstring& letter : Letters()) {
    EXPECT_NE(letter, L"R");
    EXPECT_NE(letter, L"S");
  }

  // The limit and the legend from the machine's own figures and the driver's records.
  disk_page::MemoryFigures memory;
  ASSERT_TRUE(system_.MemoryStatus(memory));
  disk_page::DiskTotals totals;
  // The page's limit is recomputed here from the same sources: the machine's memory and each disk
  // record the driver lists.
  for (uint32_t n : control::DeviceNumbers(::QueryDeviceList())) {
    DiskRecord record;
    ASSERT_TRUE(system_.QueryDevice(n, record));
    totals.sizes += static_cast<uint64_t>(record.disk_size);
    totals.allocated += record.allocated_size;
  }
  // 64 + 32 MB.
  EXPECT_EQ(totals.sizes, 96 * kMiB);
  page_->UpdateSizeLimit(false);
  const disk_page::SizeLimit expected = disk_page::ComputeSizeLimit(memory, totals);
  // Other programs change the available memory meanwhile; a few MB either way.
  EXPECT_NEAR(static_cast<double>(page_->SizeLimitMb()), static_cast<double>(expected.limit), 64);
  EXPECT_EQ(page_->SizeSlider()->Max(), page_->SizeLimitMb());
  EXPECT_EQ(page_->LegendLabel(1)->Caption(), LangText("RAMDisk") + L": 96MB");

  // Format R: (yes).
  answerer_.Answer({1});
  // Three boxes in total: the two create notices and the format question.
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 3, 30000);
  EXPECT_EQ(answerer_.Seen()[2].text, ReplaceMarker(LangText("FORMAT_DISK"), L"R:"));
  ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning() && page_->Rows().size() == 2; }, 8000));
  // Still three once the format is over, so it raised no failure notice.
  EXPECT_EQ(answerer_.Seen().size(), 3u) << "no failure message";

  // TEMP and TMP on R:; deleting R: resets them and asks about a restart (answered No).
  // With the main window as its status window the removal may show the library's own
  // notices too (under Wine: the driver's letter link is no DOS device the manager can
  // remove, "Error removing drive letter:"), answered with OK.
  StoreValue(L"TEMP", L"R:\\Temp");
  StoreValue(L"TMP", L"R:\\Tmp");
  // Boxes before this point belong to earlier steps; `first` marks where the delete's own start.
  size_t first = answerer_.Seen().size();
  // Yes removes R:, and No declines the restart; the library's plain notices are answered OK
  // without using the queue.
  answerer_.Answer({1, 2});
  PostClickOn(page_->Rows()[0]->DeleteButton());
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 1 && !page_->OperationRunning() && !answerer_.BoxOpen(); },
                        40000));
  std::vector<BoxSeen> seen(answerer_.Seen().begin() + first, answerer_.Seen().end());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().text,
            ReplaceMarker(LangText("REMOVE_DISK"), L"R:") + L"\n" + LangText("SYSVAR_CHANGE"));
  EXPECT_EQ(seen.back().title, LangText("Apply Settings"));
  EXPECT_TRUE(seen.back().question);
  // Everything between the removal question and the restart question must be a plain notice about
  // the drive letter.
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].plain) << Narrow(seen[i].title) << ": " << Narrow(seen[i].text);
    EXPECT_NE(seen[i].text.find(L"Error removing drive letter:"), std::wstring::npos) << Narrow(seen[i].text);
  }
  EXPECT_EQ(system_.restarts, 0);
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    DWORD type = 0;
    // Both are reset to the unexpanded default and keep the expandable type.
    EXPECT_EQ(ReadValue(name, type), L"%SystemRoot%\\TEMP") << Narrow(name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  }
  wchar_t caption[64] = {};
  GetWindowTextW(form_->Handle(), caption, 64);
  // The removal's last status text is left as the host form's caption.
  EXPECT_STREQ(caption, L"OK.") << "the removal's status texts went into the main form";
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"S: 32MB"}));

  // Delete S: (yes): TEMP is not on it, so no restart question.
  first = answerer_.Seen().size();
  answerer_.Answer({1});
  PostClickOn(page_->Rows()[0]->DeleteButton());
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().empty() && !page_->OperationRunning() && !answerer_.BoxOpen(); },
                        40000));
  EXPECT_EQ(::QueryDeviceList(), 0u);
  // Only the boxes of this delete are checked for a restart question.
  for (size_t i = first; i < answerer_.Seen().size(); ++i) {
    EXPECT_NE(answerer_.Seen()[i].title, LangText("Apply Settings"));
  }
}

// ---- The picture for the README (run by tests/take-shot.sh beside the real skin) ----

bool SaveScreen(const TRect& rect, const char* name) {
  // Without a work folder nothing is captured and the result is false.
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  // Lets the window finish painting before the screen is read.
  PumpFor(600);
  wchar_t command[512];
  // The crop geometry is WIDTHxHEIGHT+LEFT+TOP; %hs takes the narrow folder and file name.
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

// The DISABLED_ prefix keeps this test out of normal runs.
TEST(Screenshots, DISABLED_PageWithTwoDisks) {
  FakeJunctionPlatform platform;
  JunctionManager junctions(platform);
  FakeDiskSystem system;
  // 5 GiB of 8 available; R: is dynamic 1024 MB holding 96, S: fixed 512 MB.
  system.memory = {8 * kGiB, 5 * kGiB};
  system.disks[0] = DiskRecord{u'R', static_cast<int64_t>(1024 * kMiB), 96 * kMiB, kDynamicFlags};
  system.disks[1] = DiskRecord{u'S', static_cast<int64_t>(512 * kMiB), 512 * kMiB, kFixedFlags};
  system.recorded = (1u << ('R' - 'A')) | (1u << ('S' - 'A'));

  // The main window's background for the disk page: the base with the page's overlay.
  auto* form = new TForm(nullptr);
  form->SetCaption(L"Disk page");
  form->SetBorderStyle(bsNone);
  auto* background = new TImage(form);
  background->SetParent(form);
  background->SetAutoSize(true);
  const std::wstring skin = gs::SkinFolder(Application->ExeName());
  TBitmap* base = background->Picture()->Bitmap();
  gs::LoadSkinImage(skin + L"ram_bg03_a.png", base);
  ASSERT_FALSE(base->Empty()) << "the real skin beside the program";
  TBitmap overlay;
  gs::LoadSkinImage(skin + L"form\\form_ran.png", &overlay);
  // The page's overlay is blended onto the base at 17,287 at full strength, and the result becomes
  // the page's background.
  gs::SoftBlendLayer(base, TRect::FromSize(17, 287, overlay.Width(), overlay.Height()), &overlay, TPoint(0, 0), 255);
  background->Picture()->SetBitmap(base);
  form->SetBounds(60, 40, base->Width(), base->Height());
  {
    // The page is scoped so it is destroyed before its form is deleted.
    TUiDisk page(form, base, junctions, system);
    ShowAndSettle(form);
    // Setting the text directly shows a planned 256 MB in the chart for the picture.
    page.SizeBox()->SetText(L"256");
    PumpFor(300);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "disk-page.png"));
  }
  delete form;
}

}  // namespace
