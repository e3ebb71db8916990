// The disk page on a real window under Wine, beside the flat test skin: a plain test form
// with a background picture carries the page. DiskPageFake.* run the page against a fake
// driver and memory status; DiskPageDriver.* (run when MV_DISK_PAGE_DRIVER is set, with
// memvault.sys installed as the service in the prefix) against the real driver through the
// control library. Questions and notices go through the real message box, answered by posted
// clicks on its buttons; the framework's plain message boxes are answered with OK.

#pragma once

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

#include "gui/controls/combo_box.h"
#include "gui/controls/gs_controls.h"
#include "gui/controls/ready_made.h"
#include "gui/controls/scroll_bar.h"
#include "gui/controls/slider_glyphor.h"
#include "control/driver_control.h"
#include "control/records.h"
#include "disk/system_temp.h"
#include "tests/host/fake_junction_platform.h"
#include "gui/graphics/image.h"
#include "gui/graphics/skin_folder.h"
#include "framework/control_dump.h"
#include "framework/control_dump_format.h"
#include "framework/tests/wine/gui_test_support.h"
#include "junction/junction_manager.h"
#include "disk/page/pie_chart.h"
#include "shell/lang_text.h"
#include "shell/text_marker.h"
#include "ui/ui_message_box.h"
#include "disk/page/ui_disk.h"

namespace disk_page_wine {

// Sizes are in bytes; kMiB is 1,048,576.
constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
// Record flags for the fake's disks: dynamic disks carry the dynamic option on top of the
// hard-disk type.
constexpr uint32_t kDynamicFlags = RAMDISK_DEVICE_TYPE_HD | RAMDISK_OPTION_DYNAMIC;
constexpr uint32_t kFixedFlags = RAMDISK_DEVICE_TYPE_HD;
// The machine-wide environment key under HKEY_LOCAL_MACHINE, used when TEMP and TMP are read and
// written in the registry.
const wchar_t* const kEnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Each wide character is converted to char on its own, so the result is right only for ASCII text.
// It is used for test messages.
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The driver and the machine from tables; every call is logged.
class FakeDiskSystem : public DiskPageSystem {
 public:
  // One logged CreateRamDisk call, with the same arguments the page passed.
  struct CreateCall {
    wchar_t letter;
    uint64_t bytes;
    bool dynamic;
  };
  // One logged RemoveDisk call; has_mount_point tells a null mount point from an empty one.
  struct RemoveCall {
    HWND status_window;
    uint32_t device_number;
    bool has_mount_point;
    std::wstring mount_point;
  };

  // Bit n is set for each disk number n in `disks`, so the numbers must stay below 64; e.g. disks
  // 0, 1 and 3 give 0b1011.
  uint64_t QueryDeviceList() override {
    ++device_list_queries;
    uint64_t bits = 0;
    for (const auto& [n, record] : disks) bits |= uint64_t{1} << n;
    return bits;
  }
  // Fills `record` only for a known number; an unknown number returns false and leaves the record
  // untouched.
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
  // The call is logged before the hook and the outcome, so a failed create still appears in
  // `creates` and `create_windows`.
  bool CreateRamDisk(HWND status_window, wchar_t letter, uint64_t bytes, bool dynamic) override {
    creates.push_back({letter, bytes, dynamic});
    create_windows.push_back(status_window);
    if (during_create) during_create();
    if (!create_ok) {
      // The page can read this code with GetLastError after the false return.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    // The new disk takes the lowest free number: with disks 0, 1 and 3 it becomes 2.
    uint32_t n = 0;
    while (disks.count(n) != 0) ++n;
    // A dynamic disk starts with nothing allocated; a fixed one holds its whole size at once.
    disks[n] = DiskRecord{static_cast<char16_t>(letter), static_cast<int64_t>(bytes), dynamic ? 0 : bytes,
                          dynamic ? kDynamicFlags : kFixedFlags};
    return true;
  }
  // The format is logged even when it fails, so `formats` lists attempts, not successes.
  bool FormatDisk(uint32_t n) override {
    if (during_operation) during_operation();
    formats.push_back(n);
    if (!operation_ok) SetLastError(operation_error);
    return operation_ok;
  }
  // A null mount point is logged as has_mount_point false with an empty string; the disk is erased
  // only on success.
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
  // Counts the request and reports failure, so the test machine keeps running.
  bool RestartSystem() override {
    ++restarts;
    return false;
  }
  // The page's waits take no time against the fake.
  void Sleep(DWORD) override {}

  // Keyed by device number; the record's letter 0 means a disk without a letter.
  std::map<uint32_t, DiskRecord> disks;
  std::vector<HWND> create_windows;
  std::function<void()> during_create;
  // Bit i stands for letter 'A' + i. These letters are reserved for disks, apart from the drives
  // in use.
  uint32_t recorded = 0;
  // Bit i stands for drive 'A' + i, the same layout as GetLogicalDrives.
  uint32_t logical = (1u << 2) | (1u << 25);  // C: and Z:
  // 8 GiB of memory with 4 GiB available.
  disk_page::MemoryFigures memory{8 * kGiB, 4 * kGiB};
  bool memory_ok = true;
  bool create_ok = true;
  bool operation_ok = true;
  // Only used when operation_ok is false.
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
  bool RestartSystem() override {
    ++restarts;
    return false;
  }
  int restarts = 0;
};

// One message box as the answerer saw it when it first found it open.
struct BoxSeen {
  std::wstring title;
  std::wstring text;
  // True when the framework box shows its second button, i.e. it offers Yes and No.
  bool question = false;
  bool plain = false;  // the framework's plain message box
};

// Answers each box as it comes: a question with the next answer of the queue (1 Yes, 2 No;
// No when the queue is empty), a notice and a plain message box with OK.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    // Checks for an open box every 40 ms from the message loop, so boxes are answered only while
    // the test pumps messages.
    timer_.SetInterval(40);
    timer_.SetOnTimer(TNotifyEvent::Of<&BoxAnswerer::Poll>(this));
    timer_.SetEnabled(true);
  }
  void Answer(std::deque<int> answers) { answers_ = std::move(answers); }
  void WhileShown(std::function<void(const BoxSeen&)> action) { while_shown_ = std::move(action); }
  const std::vector<BoxSeen>& Seen() const { return seen_; }
  // Open means the framework box is visible or a standard dialog is visible on this thread.
  bool BoxOpen() const { return (frmUiMessageBox != nullptr && frmUiMessageBox->Visible()) || PlainBox() != nullptr; }

 private:
  // #32770 is the class of standard dialogs such as MessageBox; returning FALSE stops the
  // enumeration at the first visible one.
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
  // Appends the text of every Static child, up to 511 characters each, in enumeration order.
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
    // After a box is answered, one tick is skipped while it is still open so the posted click can
    // land; if it is still open on the tick after that, it is recorded and answered again as a new
    // box.
    if (!BoxOpen() || skip_ > 0) {
      skip_ = BoxOpen() ? skip_ - 1 : 0;
      return;
    }
    // The plain dialog is checked first and is answered by a posted IDOK.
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
    // The box is recorded before the action runs and before the answer is chosen, so the action
    // sees the page with the box still open.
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
    // The flag makes timer ticks that fire while the action pumps messages return at once.
    in_action_ = true;
    while_shown_(seen);
    in_action_ = false;
  }

  // The timer has no owner and lives as long as the answerer, one per test.
  TTimer timer_{nullptr};
  std::deque<int> answers_;
  std::vector<BoxSeen> seen_;
  std::function<void(const BoxSeen&)> while_shown_;
  int skip_ = 0;
  bool in_action_ = false;
};

class DiskPageTest : public ::testing::Test {
 protected:
  // One framework message box is made for the whole suite and destroyed after its last test.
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
    // These folders exist on the fake platform so tests can place junctions from them onto RAM
    // disk letters.
    platform_.AddFolder(L"C:\\Work");
    platform_.AddFolder(L"C:\\Music");
    junctions_ = std::make_unique<JunctionManager>(platform_);
    background_ = MakePageHostForm(form_, L"frmDiskHost", L"Disk page test", 660, 540, 0x302418);
  }

  void TearDown() override {
    // The page is released before the form it was built on is deleted.
    page_.reset();
    delete form_;
  }

  void Build(DiskPageSystem& system) {
    // The page draws on the background picture's bitmap and uses the given system for all driver
    // and machine calls.
    page_ = std::make_unique<TUiDisk>(form_, background_->Picture()->Bitmap(), *junctions_, system);
    ShowAndSettle(form_);
  }

  void PostClickOn(TWinControl* control) {
    const TPoint centre(control->Width() / 2, control->Height() / 2);
    PostClick(control->Handle(), centre, centre);
  }
  // A windowless control is clicked through its parent.
  void PostClickOnGraphic(TControl* control) {
    // The centre is in the parent's client coordinates, since a windowless control has no handle
    // of its own.
    const TPoint centre(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
    PostClick(control->Parent()->Handle(), centre, centre);
  }

  // Clicks and waits until `boxes` boxes have been answered and the page is idle again.
  void ClickAndSettle(TWinControl* control, size_t boxes, DWORD timeout_ms = 8000) {
    // `boxes` counts all boxes seen since the test began, not only those caused by this click.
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
    // Selecting all and sending one backspace empties the box through the edit control itself.
    SendMessageW(box->Handle(), EM_SETSEL, 0, -1);
    SendMessageW(box->Handle(), WM_CHAR, VK_BACK, 1);
    // The characters are posted, not sent, so they arrive through the message loop and pass the
    // page's key filtering during PumpFor.
    for (wchar_t c : keys) PostMessageW(box->Handle(), WM_CHAR, c, 1);
    PumpFor(100);
  }

  void SelectLetter(wchar_t letter) {
    TStrings* items = page_->LetterBox()->Items();
    // A failed ASSERT returns only from this helper, not from the calling test.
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

  // Held only to keep the suite's message box alive.
  static inline TfrmUiMessageBox* box_ = nullptr;
  FakeJunctionPlatform platform_;
  std::unique_ptr<JunctionManager> junctions_;
  TForm* form_ = nullptr;
  TImage* background_ = nullptr;
  std::unique_ptr<TUiDisk> page_;
  // The answerer is a member, so each test starts with an empty queue, no action and no boxes
  // seen.
  BoxAnswerer answerer_;
};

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

}  // namespace disk_page_wine
