// The junction page on a real window under Wine, beside the flat test skin: a plain test
// form with a background picture carries the page; the RAM disks, their free space and the
// folder chooser are fakes, and the JunctionManager works on the in-memory platform (Wine
// has no junctions). The warnings and questions go through the real message box, answered
// by posted clicks on its buttons. The real folder chooser is opened through the real seam
// and ended by its own buttons.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <stdio.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/combo_box.h"
#include "controls/gs_controls.h"
#include "controls/scroll_bar.h"
#include "fake_junction_platform.h"
#include "framework/control_dump.h"
#include "framework/control_dump_format.h"
#include "graphics/image.h"
#include "graphics/skin_folder.h"
#include "gui_test_support.h"
#include "junction/junction_manager.h"
#include "junction/win32_junction_platform.h"
#include "shell/lang_text.h"
#include "shell/ui_message_box.h"
#include "ui_junction.h"

namespace {

// Free-space values are shown divided down to whole MiB, so one GiB for R: is expected as "R:
// 1024MB" (1073741824 / 1048576 = 1024).
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
// The fake system hands the page this as the user profile; SetUp creates its Desktop below it, so
// a folder chosen there can be checked against the desktop rule.
const std::wstring kProfile = L"C:\\Users\\me";

// Drives and free space from tables, the chooser from a queue of answers (or the real one).
class FakePageSystem : public JunctionPageSystem {
 public:
  // One record per chooser call, taken before any answer is produced, so a test can check the
  // owner window, the title and the folder the chooser opened on, even when the real chooser
  // answers.
  struct ChooserCall {
    HWND owner;
    std::wstring title;
    std::wstring initial;
  };

  // Replaces the page's list with the whole table; clearing `drives` makes the page see no RAM
  // disk at all.
  void ListRamDiskDrives(std::vector<std::wstring>& list) override { list = drives; }
  // A drive with no entry in `free_bytes` reports failure and leaves `bytes` alone; the page then
  // lists the bare drive name, e.g. "S:" rather than "S: 512MB".
  bool FreeBytesAvailable(const std::wstring& drive, uint64_t& bytes) override {
    const auto it = free_bytes.find(drive);
    if (it == free_bytes.end()) return false;
    bytes = it->second;
    return true;
  }
  // The call is recorded first, so `calls` grows for queued, empty and real answers alike;
  // BrowseAndPress waits on that growth. With the queue empty the answer is an empty string, which
  // the page handles as a cancel.
  std::wstring ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) override {
    calls.push_back({owner, title, initial});
    if (real != nullptr) return real->ChooseFolder(owner, title, initial);
    if (answers.empty()) return L"";
    const std::wstring answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::wstring UserProfile() override { return kProfile; }

  // The drive names in the order the page lists them; SetUp fills it with R: and S:.
  std::vector<std::wstring> drives;
  std::map<std::wstring, uint64_t> free_bytes;  // a drive missing here cannot be queried
  // Consumed front first, one per chooser call; ChooseFolder in the fixture pushes one and waits
  // until it is gone.
  std::deque<std::wstring> answers;
  std::vector<ChooserCall> calls;
  // When set, every chooser call is passed on to this system after being recorded, and the queue
  // is not touched.
  JunctionPageSystem* real = nullptr;
};

// One message box as it showed.
struct BoxSeen {
  // The box's title and text captions as they were when the answerer found the box.
  std::wstring title;
  std::wstring text;
  // Taken from whether the box's second button is visible: a box showing only one button counts as
  // a notice.
  bool question = false;
};

// Watches for the program's message box and answers each one as it comes: the next answer
// of the queue for a question (1 Yes, 2 No; No when the queue is empty), OK for a notice.
class BoxAnswerer {
 public:
  // The timer ticks every 40 ms for the whole life of the answerer, so any box opened by the page
  // during a test is answered without the test asking.
  BoxAnswerer() {
    timer_.SetInterval(40);
    timer_.SetOnTimer(TNotifyEvent::Of<&BoxAnswerer::Poll>(this));
    timer_.SetEnabled(true);
  }
  // Replaces the queue rather than appending to it, so each test step sets exactly the answers it
  // needs.
  void Answer(std::deque<int> answers) { answers_ = std::move(answers); }
  // Runs while a box is on the screen, before it is answered.
  void WhileShown(std::function<void()> action) { while_shown_ = std::move(action); }
  // Grows for the whole test and is never cleared, which is why ClickAndSettle takes a running
  // total of boxes rather than a count per click.
  const std::vector<BoxSeen>& Seen() const { return seen_; }
  // Looks at the program's global message box, not at the fixture's `box_`, so it sees whichever
  // box the page actually shows.
  bool BoxOpen() const { return frmUiMessageBox != nullptr && frmUiMessageBox->Visible(); }

 private:
  // A timer message comes only when no posted message waits, so by the next tick after a
  // click the click has been handled: a box still on the screen then is the next one (a box
  // can open right as the previous one closes). One tick is skipped to let it paint.
  void Poll(TObject*) {
    // Trace: a box is answered and `skip_` becomes 1; on the next tick a box still open only
    // lowers it to 0, and the tick after that answers it. If no box is open, `skip_` drops
    // straight to 0, so a box that opens later is answered on the first tick that sees it.
    if (!BoxOpen() || skip_ > 0) {
      skip_ = BoxOpen() ? skip_ - 1 : 0;
      return;
    }
    skip_ = 1;
    TfrmUiMessageBox* box = frmUiMessageBox;
    // The captions are read before the click is posted, while the box still shows them.
    BoxSeen seen{box->TitleLabel()->Caption(), box->TextLabel()->Caption(), box->SecondButton()->Visible()};
    seen_.push_back(seen);
    // Runs before the click is posted, so the callback sees the page exactly as it is while the
    // box waits for an answer.
    if (while_shown_) while_shown_();
    int answer = 1;
    if (seen.question) {
      // Question answers: 1 picks the first button, any other value the second; an empty queue
      // gives 2, the second button.
      answer = answers_.empty() ? 2 : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
    }
    // A notice is always answered with the first button, since `answer` stays 1 when the box is
    // not a question.
    gs::StateButton* button = answer == 1 ? box->FirstButton() : box->SecondButton();
    const TPoint centre(button->Width() / 2, button->Height() / 2);
    // The click is posted, not sent: the box handles it in a later pump, after Poll has returned.
    PostClick(button->Handle(), centre, centre);
  }

  // Created without an owner and destroyed with the answerer, so its ticks stop when the fixture
  // ends.
  TTimer timer_{nullptr};
  std::deque<int> answers_;
  std::vector<BoxSeen> seen_;
  std::function<void()> while_shown_;
  // Ticks still to skip after an answer; see Poll.
  int skip_ = 0;
};

// Each test gets a fresh fake platform, JunctionManager, fake system and host form; the page is
// made only by Build (or by the test itself), so folders can be moved beforehand.
class JunctionPageTest : public ::testing::Test {
 protected:
  // Runs once for the suite: after AnswerControlDumps is called, Dump can request dumps of the
  // form, and one message box form is made for all tests and freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    AnswerControlDumps();
    box_ = new TfrmUiMessageBox(nullptr);
    box_->AfterConstruction();
  }
  static void TearDownTestSuite() {
    delete box_;
    box_ = nullptr;
  }

  // The last chosen folder is static in TUiJunction; resetting it keeps one test's choice from
  // becoming the next test's initial folder, which the chooser tests expect to be empty at first.
  void SetUp() override {
    TUiJunction::SetLastChosenFolder(L"");
    // T: exists on the fake platform so a folder can be moved to a disk that the fake system does
    // not list.
    platform_.AddFolder(L"T:");
    // Desktop and Desktop\Inner are both present: the first is refused by the page, the second is
    // added successfully.
    for (const wchar_t* folder : {L"C:\\Users", L"C:\\Users\\me", L"C:\\Users\\me\\Desktop", L"C:\\Users\\me\\Downloads",
                                  L"C:\\Users\\me\\Music", L"C:\\Users\\me\\Desktop\\Inner", L"C:\\Work"}) {
      platform_.AddFolder(folder);
    }
    // Made after the folders exist, on the fake platform of this test.
    junctions_ = std::make_unique<JunctionManager>(platform_);
    system_.drives = {L"R:", L"S:"};
    // S: has 512 MiB plus one byte, so the extra byte must be dropped: 536870913 / 1048576 = 512,
    // shown as "S: 512MB".
    system_.free_bytes = {{L"R:", kGiB}, {L"S:", 512ull * 1024 * 1024 + 1}};

    // Gives back the form's background image and sets `form_`; TearDown deletes that form.
    background_ = MakePageHostForm(form_, L"frmJunctionHost", L"Junction page test", 660, 540, 0x302418);
  }

  // The page is destroyed while its host form still exists, then the form.
  void TearDown() override {
    page_.reset();
    delete form_;
  }

  // Moves folders on the fake platform before the page is made.
  void Move(wchar_t letter, const std::wstring& path) {
    // The folder is created first so the move has something to move; AddJunctions must return 0,
    // and on failure the path is printed narrowed to char.
    platform_.AddFolder(path);
    ASSERT_EQ(junctions_->AddJunctions(letter, {path}), 0) << std::string(path.begin(), path.end());
  }

  void Build() {
    // The page draws over the background's bitmap and works through this test's manager and fake
    // system.
    page_ = std::make_unique<TUiJunction>(form_, background_->Picture()->Bitmap(), *junctions_, system_);
    ShowAndSettle(form_);
  }

  void PostClickOn(TWinControl* control) {
    // Clicks at the control's centre in client coordinates; posted, so it takes effect only when
    // messages are pumped.
    const TPoint centre(control->Width() / 2, control->Height() / 2);
    PostClick(control->Handle(), centre, centre);
  }

  // Clicks and waits until `boxes` boxes have been answered and the page is idle again.
  void ClickAndSettle(TWinControl* control, size_t boxes) {
    // The wait needs all three: the running total of boxes reached, no box open, and the page's
    // operation finished; 8 seconds at most. The extra 100 ms lets the page settle after the last
    // condition turned true.
    PostClickOn(control);
    ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() >= boxes && !answerer_.BoxOpen() && !page_->OperationRunning(); },
                          8000));
    PumpFor(100);
  }

  void ChooseFolder(const std::wstring& path) {
    // The answer is queued before the click; the wait ends once the fake has taken it and the page
    // is idle. Queuing an empty string simulates a cancelled chooser.
    system_.answers.push_back(path);
    PostClickOn(page_->BrowseButton());
    ASSERT_TRUE(PumpUntil([&] { return system_.answers.empty() && !page_->OperationRunning(); }));
    PumpFor(50);
  }

  // Uses EXPECT rather than ASSERT, so a failed request or parse still returns whatever entries
  // were parsed, and Find then returns null for missing names.
  std::vector<TDumpEntry> Dump() {
    std::wstring text;
    std::vector<TDumpEntry> entries;
    EXPECT_TRUE(RequestControlDump(form_->Handle(), text));
    EXPECT_TRUE(ParseDump(text, entries));
    return entries;
  }
  // First entry whose name matches exactly, or null when none does.
  static const TDumpEntry* Find(const std::vector<TDumpEntry>& dump, const std::wstring& name) {
    for (const TDumpEntry& entry : dump) {
      if (entry.Name == name) return &entry;
    }
    return nullptr;
  }

  // The path caption of each row in row order, used to compare the listed folders.
  std::vector<std::wstring> RowPaths() const {
    std::vector<std::wstring> paths;
    for (const auto& row : page_->Rows()) paths.push_back(row->SecondLabel()->Caption());
    return paths;
  }
  // The drive list's item strings in order, e.g. "R: 1024MB".
  std::vector<std::wstring> Items() const {
    std::vector<std::wstring> items;
    TStrings* strings = page_->DriveList()->Items();
    for (int i = 0; i < strings->Count(); ++i) items.push_back(strings->Strings(i));
    return items;
  }

  // One message box shared by the suite; defined below and set in SetUpTestSuite.
  static TfrmUiMessageBox* box_;
  FakeJunctionPlatform platform_;
  std::unique_ptr<JunctionManager> junctions_;
  FakePageSystem system_;
  TForm* form_ = nullptr;
  TImage* background_ = nullptr;
  std::unique_ptr<TUiJunction> page_;
  BoxAnswerer answerer_;
};
TfrmUiMessageBox* JunctionPageTest::box_ = nullptr;

// Each control's dump entry must be a direct child of the form, with the listed left and top, the
// listed size where not -1, and the listed caption where not empty.
TEST_F(JunctionPageTest, ControlsSitWhereTheLayoutPutsThem) {
  Build();
  const std::vector<TDumpEntry> dump = Dump();
  struct Case {
    const wchar_t* name;
    TRect bounds;  // a width or height of -1 is not checked
    std::wstring caption;
  } const cases[] = {
      {L"cbDriveEdit", TRect::FromSize(31, 142, -1, -1), L""},
      {L"imgPathFrame", TRect::FromSize(177, 142, -1, -1), L""},
      {L"edtPath", TRect::FromSize(180, 148, 242, 12), L""},
      {L"btnBrowse", TRect::FromSize(442, 139, -1, -1), LangText("Browse")},
      {L"btnAdd", TRect::FromSize(503, 249, -1, -1), LangText("Add")},
      {L"btnSynchronize", TRect::FromSize(366, 249, -1, -1), LangText("Synchronize")},
      {L"lblDisk", TRect::FromSize(33, 115, -1, -1), LangText("Disk")},
      {L"lblPath", TRect::FromSize(178, 115, -1, -1), LangText("Path")},
      {L"lblHeaderDisk", TRect::FromSize(25, 303, 100, -1), LangText("Disk")},
      {L"lblHeaderPath", TRect::FromSize(127, 303, 356, -1), LangText("Path")},
      {L"lblHeaderDelete", TRect::FromSize(453, 303, 181, -1), LangText("Delete")},
      {L"pnlList", TRect::FromSize(25, 321, 610, 197), L""},
      {L"sbList", TRect::FromSize(616, 321, -1, 197), L""},
  };
  for (const Case& c : cases) {
    // Names each case in failure output; the name is narrowed to char for gtest.
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    const TDumpEntry* entry = Find(dump, c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Depth, 1) << "on the main form";
    EXPECT_EQ(entry->Bounds.Left, c.bounds.Left);
    EXPECT_EQ(entry->Bounds.Top, c.bounds.Top);
    // A bound given as -1 gives a negative width or height here and is skipped.
    if (c.bounds.Width() >= 0) {
      EXPECT_EQ(entry->Bounds.Width(), c.bounds.Width());
    }
    if (c.bounds.Height() >= 0) {
      EXPECT_EQ(entry->Bounds.Height(), c.bounds.Height());
    }
    if (!c.caption.empty()) {
      EXPECT_EQ(entry->Caption, c.caption);
    }
  }
  // With no rows the list needs no scroll bar, so it is hidden from the start.
  EXPECT_FALSE(Find(dump, L"sbList")->Visible) << "no rows, no scroll bar";
  EXPECT_EQ(page_->BrowseButton()->Hint(), LangText("Browse"));
  EXPECT_EQ(page_->BrowseButton()->BaseName(), L"button\\button");
  EXPECT_EQ(page_->BrowseButton()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ListPanel()->InputBkgnd(), background_->Picture()->Bitmap());
  // The scroll bar is drawn over the list panel's snapshot rather than the form background, while
  // the button and panel use the form's background bitmap.
  EXPECT_EQ(page_->ScrollBar()->InputBkgnd(), page_->ListPanel()->Snapshot());
  EXPECT_TRUE(page_->PathBox()->ReadOnly());
  EXPECT_EQ(page_->PathBox()->BorderStyle(), bsNone);
  EXPECT_EQ(page_->PathBox()->Font()->Color(), 0xDCFF3B);
  TBitmap* frame = page_->PathBoxFrame()->Picture()->Bitmap();
  // The path box's frame picture must have loaded; the message names the picture file.
  ASSERT_FALSE(frame->Empty()) << "text_box_02.png";
  EXPECT_EQ(page_->PathBoxFrame()->Width(), frame->Width());
  // The path box's colour is expected to equal the frame's pixel at (5, 5), so the box's fill
  // matches the frame around it.
  EXPECT_EQ(page_->PathBox()->Color(), frame->Canvas()->Pixels(5, 5));
}

// T: is moved but not listed as a RAM disk, so its folder must not appear; S: has no free-space
// entry at first, so it shows as a bare name.
TEST_F(JunctionPageTest, DrivesWithTheirFreeSpaceAndTheMovedFoldersOfPresentDisksOnly) {
  Move(L'R', L"C:\\Users\\me\\Music");
  Move(L'S', L"C:\\Work");
  Move(L'T', L"C:\\Users\\me\\Downloads");  // its disk is not listed
  system_.free_bytes.erase(L"S:");          // the query fails: no made-up number
  Build();
  EXPECT_EQ(Items(), (std::vector<std::wstring>{L"R: 1024MB", L"S:"}));
  EXPECT_EQ(page_->DriveList()->ItemIndex(), 0);
  EXPECT_EQ(page_->DriveList()->Text(), L"R: 1024MB");
  EXPECT_TRUE(page_->DriveList()->Enabled());
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  EXPECT_FALSE(page_->AddButton()->Enabled()) << "no folder chosen yet";
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());
  ASSERT_EQ(page_->Rows().size(), 2u);
  EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Users\\me\\Music", L"C:\\Work"}));
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Caption(), L"R:");
  EXPECT_EQ(page_->Rows()[1]->FirstLabel()->Caption(), L"S:");
  // Each row's delete button carries the row's index as its tag.
  EXPECT_EQ(page_->Rows()[1]->DeleteButton()->Tag(), 1);
  // Rows start 12 pixels down the list panel and follow each other every 38 pixels, so the second
  // row's label sits at 50.
  EXPECT_EQ(page_->Rows()[1]->FirstLabel()->Top(), 12 + 38);
  EXPECT_EQ(page_->Rows()[1]->FirstLabel()->Parent(), page_->ListPanel());
  EXPECT_EQ(page_->Rows()[0]->Icon(), nullptr);

  // Free space shown at 512 MiB + 1 byte is divided down.
  system_.free_bytes[L"S:"] = 512ull * 1024 * 1024 + 1;
  // Refilling reads the free space again, now that S: can be queried.
  page_->FillDriveList();
  EXPECT_EQ(Items(), (std::vector<std::wstring>{L"R: 1024MB", L"S: 512MB"}));
}

// With no drive listed even a moved folder gets no row, and every input control stays on the
// screen but disabled.
TEST_F(JunctionPageTest, WithoutARamDiskEverythingIsDisabled) {
  Move(L'R', L"C:\\Work");  // moved, but its disk is gone
  system_.drives.clear();
  Build();
  const std::vector<TDumpEntry> dump = Dump();
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(page_->DriveList()->Text(), L"");
  EXPECT_FALSE(page_->DriveList()->Enabled());
  for (const wchar_t* name : {L"btnBrowse", L"btnAdd", L"btnSynchronize", L"edtPath", L"cbDriveButton"}) {
    const TDumpEntry* entry = Find(dump, name);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->Enabled) << std::string(name, name + wcslen(name));
    EXPECT_TRUE(entry->Showing);
  }
  EXPECT_TRUE(page_->Rows().empty());
  EXPECT_FALSE(page_->ScrollBar()->Visible());
}

// Shows how the initial folder follows the last choice: empty at first, the previous answer next,
// and empty again after a cancel, which clears the stored choice while the path box keeps its
// text.
TEST_F(JunctionPageTest, TheChooserFillsThePathAndACancelKeepsIt) {
  Build();
  ChooseFolder(L"C:\\Users\\me\\Downloads");
  ASSERT_EQ(system_.calls.size(), 1u);
  EXPECT_EQ(system_.calls[0].owner, form_->Handle()) << "modal to the main window";
  EXPECT_EQ(system_.calls[0].title, L"Select Directory!");
  EXPECT_EQ(system_.calls[0].initial, L"");
  EXPECT_EQ(page_->PathBox()->Text(), L"C:\\Users\\me\\Downloads");
  EXPECT_TRUE(page_->AddButton()->Enabled());
  EXPECT_TRUE(page_->BrowseButton()->Enabled()) << "enabled again once the chooser closed";

  ChooseFolder(L"C:\\Work");
  EXPECT_EQ(system_.calls[1].initial, L"C:\\Users\\me\\Downloads") << "opens on the last choice";
  EXPECT_EQ(page_->PathBox()->Text(), L"C:\\Work");

  ChooseFolder(L"");  // cancelled
  EXPECT_EQ(system_.calls[2].initial, L"C:\\Work");
  EXPECT_EQ(page_->PathBox()->Text(), L"C:\\Work") << "a cancel keeps the path";
  EXPECT_TRUE(page_->AddButton()->Enabled());
  EXPECT_EQ(TUiJunction::LastChosenFolder(), L"");

  ChooseFolder(L"C:\\Users");
  EXPECT_EQ(system_.calls[3].initial, L"") << "after a cancel nothing is preselected";
}

// Each refused path gives one Warning notice with the case's text key, no call on the fake
// platform, the path left in the box and no row; `boxes` counts the notices over all cases.
TEST_F(JunctionPageTest, RefusedFoldersWarnAndChangeNothing) {
  struct Case {
    const wchar_t* path;
    const char* key;
  } const cases[] = {
      {L"R:\\Work", "NOT_FROM_RAM"},
      {L"D:\\Mount\\S:", "NOT_FROM_RAM"},
      {L"C:\\Users\\me\\Desktop", "IS_DESKTOP_FOLDER"},
  };
  Build();
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ChooseFolder(c.path);
    // Calls made so far on the fake platform; a refusal must not add any.
    const size_t calls = platform_.calls.size();
    ClickAndSettle(page_->AddButton(), ++boxes);
    ASSERT_EQ(answerer_.Seen().size(), boxes);
    EXPECT_EQ(answerer_.Seen().back().title, LangText("Warning"));
    EXPECT_EQ(answerer_.Seen().back().text, LangText(c.key));
    EXPECT_FALSE(answerer_.Seen().back().question);
    EXPECT_EQ(platform_.calls.size(), calls) << "no file-system step";
    EXPECT_EQ(page_->PathBox()->Text(), c.path) << "the path stays for another try";
    EXPECT_TRUE(page_->Rows().empty());
  }
  EXPECT_TRUE(junctions_->Data().empty());
}

// Adding to S: moves the folder under "S:\MemvaultRamdisk\" (19 characters), keeps a backup beside
// it named after the folder plus ".memvault.bak", and reports that backup.
TEST_F(JunctionPageTest, ASuccessfulAddShowsTheBackupEmptiesThePathAndListsTheRow) {
  Build();
  page_->DriveList()->SetItemIndex(1);  // S:
  ChooseFolder(L"C:\\Users\\me\\Desktop\\Inner");  // inside the desktop is allowed
  ClickAndSettle(page_->AddButton(), 1);
  ASSERT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("JunctionPointCreated"));
  const std::wstring backup = L"C:\\Users\\me\\Desktop\\Inner.memvault.bak";
  std::wstring expected = LangText("JUNCTION_OK");
  for (size_t at = expected.find(L"%??%"); at != std::wstring::npos; at = expected.find(L"%??%", at + backup.size())) {
    expected.replace(at, 4, backup);
  }
  EXPECT_EQ(answerer_.Seen()[0].text, expected);
  EXPECT_NE(answerer_.Seen()[0].text.find(backup), std::wstring::npos);
  ASSERT_EQ(junctions_->Data().size(), 1u);
  EXPECT_EQ(junctions_->Data().begin()->second.first.substr(0, 19), L"S:\\MemvaultRamdisk\\");
  EXPECT_EQ(page_->PathBox()->Text(), L"");
  EXPECT_FALSE(page_->AddButton()->Enabled()) << "until a folder is chosen again";
  ASSERT_EQ(page_->Rows().size(), 1u);
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Caption(), L"S:");
  EXPECT_EQ(page_->Rows()[0]->SecondLabel()->Caption(), L"C:\\Users\\me\\Desktop\\Inner");
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());
  // After the add the drive list is filled again and selects its first drive, so the earlier pick
  // of S: is not kept.
  EXPECT_EQ(page_->DriveList()->ItemIndex(), 0) << "the drive list was refilled";
}

// Each case makes one step of the move fail on the fake platform and expects exactly one Warning
// whose text names where the folder is, an empty path box, no row, and the page locked while the
// warning shows.
TEST_F(JunctionPageTest, AFailedMoveShowsOneWarning) {
  struct Case {
    const char* name;
    const char* op;
    int code;
    const char* key;
    bool rename_back_fails;
  } const cases[] = {
      {"rename fails", "rename", 5, "IN_USE", false},
      {"copy cancelled", "copy", 1223, "USER_CANCEL", false},
      {"junction fails", "junction", 50, "IN_USE", false},
      // The folder could not get its name back: the warning says where it is.
      {"copy fails and the name cannot come back", "copy", 112, "FOLDER_AT_BACKUP", true},
  };
  Build();
  bool browse_enabled = true, drives_enabled = true;
  // Records the page state during each warning, before it is answered, to prove the page is still
  // locked then.
  answerer_.WhileShown([&] {
    browse_enabled = page_->BrowseButton()->Enabled();
    drives_enabled = page_->DriveList()->Enabled();
  });
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so a value left from the previous case cannot pass the check.
    browse_enabled = drives_enabled = true;
    const std::wstring path = L"C:\\Users\\me\\Music";
    const std::wstring backup = path + L".memvault.bak";
    // Only this case's failures apply; earlier ones are cleared.
    platform_.failures.clear();
    // A copy failure is registered on the backup path, any other step's failure on the folder's
    // own path.
    platform_.Fail(c.op, std::string(c.op) == "copy" ? backup : path, c.code);
    // The rename that would give the folder its name back also fails, so it stays at the backup
    // path and the text must name that path.
    if (c.rename_back_fails) platform_.Fail("rename", backup, 5);
    ChooseFolder(path);
    ClickAndSettle(page_->AddButton(), ++boxes);
    ASSERT_EQ(answerer_.Seen().size(), boxes);
    EXPECT_EQ(answerer_.Seen().back().title, LangText("Warning"));
    std::wstring text = LangText(c.key);
    const size_t marker = text.find(L"%??%");
    // Only the first marker is replaced; a key without a marker is compared as it is.
    if (marker != std::wstring::npos) text.replace(marker, 4, backup);
    EXPECT_EQ(answerer_.Seen().back().text, text);
    EXPECT_EQ(page_->PathBox()->Text(), L"");
    EXPECT_TRUE(page_->Rows().empty());
    // The folder must be a plain folder at the path the warning names: the backup path when its
    // name could not come back, else its own path.
    EXPECT_EQ(platform_.IsPlainFolder(c.rename_back_fails ? backup : path), true) << "the folder is where the text says";
    EXPECT_FALSE(browse_enabled) << "the move's warning shows while the page is still locked";
    EXPECT_FALSE(drives_enabled);
    // Once the warning is answered and the operation is over, the page is unlocked again.
    EXPECT_TRUE(page_->BrowseButton()->Enabled());
  }
}

// A release whose copy back fails keeps the row and the RAM folder; the text names the original
// folder, or the RAM folder when the junction cannot be made again either.
TEST_F(JunctionPageTest, ARowWhoseContentCannotComeBackStaysAndSaysWhere) {
  Move(L'R', L"C:\\Work");
  Build();
  // The RAM-side folder the manager recorded for C:\Work.
  const std::wstring ram_folder = junctions_->Data().at(L"C:\\Work").first;
  struct Case {
    const char* name;
    bool junction_fails;
    const char* key;
    std::wstring named;
  } const cases[] = {
      {"copy back fails", false, "RELEASE_FAIL", L"C:\\Work"},
      {"copy back fails and the junction cannot come back", true, "RELEASE_AT_RAM", ram_folder},
  };
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.failures.clear();
    platform_.Fail("copy", ram_folder, 112);
    if (c.junction_fails) platform_.Fail("junction", L"C:\\Work", 5);
    // Yes to the release question; the queue is set anew before each click since Answer replaces
    // it.
    answerer_.Answer({1});
    // Two boxes per case: the release question and the failure notice.
    boxes += 2;
    ClickAndSettle(page_->Rows()[0]->DeleteButton(), boxes);
    ASSERT_EQ(answerer_.Seen().size(), boxes);
    std::wstring text = LangText(c.key);
    const size_t marker = text.find(L"%??%");
    if (marker != std::wstring::npos) text.replace(marker, 4, c.named);
    EXPECT_EQ(answerer_.Seen().back().text, text);
    // The last box may be answered before the page finishes its operation, so the wait runs again
    // before the rows are checked.
    ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Work"})) << "the row stays";
    EXPECT_TRUE(platform_.Exists(ram_folder));
  }
}

// Four rows fit the list; from five the bar shows. With six rows the bar's 17 steps cover a 43
// pixel shift, so each step is about 2.53 pixels.
TEST_F(JunctionPageTest, ScrollBarAppearsFromFiveRowsAndShiftsTheRows) {
  struct Case {
    int rows;
    bool needed;
    int32_t maximum;
  } const cases[] = {{4, false, 0}, {5, true, 2}, {6, true, 17}};
  Build();
  int moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    while (moved < c.rows) Move(L'R', L"C:\\Data" + std::to_wstring(moved++));
    // The list is refilled directly, since the moves are made after the page was built.
    page_->FillJunctionList();
    PumpFor(100);
    ASSERT_EQ(static_cast<int>(page_->Rows().size()), c.rows);
    const TDumpEntry* bar = Find(Dump(), L"sbList");
    ASSERT_NE(bar, nullptr);
    // `Showing` from the dump and the page's own ScrollNeeded must agree.
    EXPECT_EQ(bar->Showing, c.needed);
    EXPECT_EQ(page_->ScrollNeeded(), c.needed);
    if (c.needed) {
      EXPECT_EQ(page_->ScrollBar()->Max(), c.maximum);
      EXPECT_EQ(page_->ScrollBar()->Position(), 0);
    }
  }

  // On the screen the bar lies above the panel: its up arrow shows its own picture.
  {
    gs::KorVerticalScrollBar* bar = page_->ScrollBar();
    TBitmap* arrow = bar->DecrementAppearance()->Raised();
    ASSERT_FALSE(arrow->Empty());
    // The centre of the up arrow as the screen sees it: the bar's position on the form plus half
    // the arrow picture, turned into screen coordinates.
    const TPoint at = form_->ClientToScreen(TPoint(bar->Left() + arrow->Width() / 2, bar->Top() + arrow->Height() / 2));
    TScreenShot shot;
    ASSERT_TRUE(shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3)));
    // The arrow bitmap is read with 4 bytes per pixel in blue, green, red order, so the centre
    // pixel is rebuilt as a TColor with red in the low byte before it is compared with the screen.
    const uint8_t* p = static_cast<const uint8_t*>(arrow->ScanLine(arrow->Height() / 2)) + arrow->Width() / 2 * 4;
    EXPECT_EQ(shot.Pixel(at.X, at.Y), static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16)));
  }

  // Six rows: the last step shows the last row, 43 pixels further up; windowless labels are
  // moved, the buttons' windows move with the panel's content.
  TRowData* first = page_->Rows()[0].get();
  TRowData* last = page_->Rows()[5].get();
  // Position 17 is the bar's maximum for six rows, shifting everything up by the whole 43 pixels.
  page_->ScrollBar()->SetPosition(17);
  PumpFor(100);
  EXPECT_EQ(page_->ScrollOffset(), 43);
  EXPECT_EQ(first->FirstLabel()->Top(), 12 - 43);
  EXPECT_EQ(last->SecondLabel()->Top(), 12 + 38 * 5 - 43);
  // A row's delete button sits 8 pixels above its labels, so the sixth button lands at 12 + 190 -
  // 8 - 43 = 151.
  EXPECT_EQ(last->DeleteButton()->Top(), 12 + 38 * 5 - 8 - 43);
  // The last row's separator must end inside the list's 197 pixel height.
  EXPECT_LE(last->Separator()->Top() + last->Separator()->Height(), 197) << "the last row fits";
  // One step is 43 / 17 = 2.53 pixels, truncated to an offset of 2: the first label moves from 12
  // to 10 and its button from 4 to 2.
  page_->ScrollBar()->SetPosition(1);  // 2.53 pixels, truncated
  PumpFor(100);
  EXPECT_EQ(page_->ScrollOffset(), 2);
  EXPECT_EQ(first->FirstLabel()->Top(), 10);
  EXPECT_EQ(first->DeleteButton()->Top(), 2);

  // A refill puts the rows back at the top.
  page_->ScrollBar()->SetPosition(9);
  page_->FillJunctionList();
  PumpFor(100);
  EXPECT_EQ(page_->ScrollOffset(), 0);
  EXPECT_EQ(page_->ScrollBar()->Position(), 0);
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Top(), 12);
  EXPECT_EQ(page_->Rows()[0]->DeleteButton()->Top(), 4);

  // Hidden with the page, back with it.
  page_->SetVisible(false);
  EXPECT_FALSE(page_->ScrollBar()->Visible());
  page_->SetVisible(true);
  EXPECT_TRUE(page_->ScrollBar()->Visible());
}

// The main form makes the page hidden: its lists wait for the first show.
TEST_F(JunctionPageTest, APageMadeHiddenFillsItsListsWhenFirstShown) {
  Move(L'R', L"C:\\Work");
  // Built here instead of through Build so the page can be made hidden.
  page_ = std::make_unique<TUiJunction>(form_, background_->Picture()->Bitmap(), *junctions_, system_,
                                        TUiJunction::StartHidden{});
  ShowAndSettle(form_);
  EXPECT_FALSE(page_->Visible());
  EXPECT_FALSE(page_->AddButton()->Visible());
  EXPECT_FALSE(page_->PathBoxFrame()->Visible());
  EXPECT_TRUE(page_->Rows().empty());
  EXPECT_EQ(page_->DriveList()->Items()->Count(), 0);

  page_->SetVisible(true);
  PumpFor(100);
  EXPECT_TRUE(page_->AddButton()->Visible());
  ASSERT_EQ(page_->Rows().size(), 1u);
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Caption(), L"R:");
  EXPECT_EQ(page_->DriveList()->Items()->Count(), 2);
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
}

// Answering No leaves everything as it was and re-enables the buttons locked during the question;
// answering Yes releases the folder, but the rows are only rebuilt by a later refill.
TEST_F(JunctionPageTest, ARowDeleteAsksFirstAndRefillsAfterItsHandlerReturned) {
  Move(L'R', L"C:\\Users\\me\\Music");
  Move(L'R', L"C:\\Work");
  Build();
  const std::wstring ram_folder = junctions_->Data().at(L"C:\\Work").first;

  // No: nothing happens, and the buttons come back.
  bool sync_enabled = true, browse_enabled = true, other_delete_enabled = true;
  // Records the page state while the question is open.
  answerer_.WhileShown([&] {
    browse_enabled = page_->BrowseButton()->Enabled();
    other_delete_enabled = page_->Rows()[0]->DeleteButton()->Enabled();
    sync_enabled = page_->SynchronizeButton()->Enabled();
  });
  // No: the second button of the question.
  answerer_.Answer({2});
  ClickAndSettle(page_->Rows()[1]->DeleteButton(), 1);
  ASSERT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Warning"));
  std::wstring question = LangText("REMOVE_JUNCTION");
  const size_t marker = question.find(L"%??%");
  if (marker != std::wstring::npos) question.replace(marker, 4, L"C:\\Work");
  EXPECT_EQ(answerer_.Seen()[0].text, question);
  EXPECT_TRUE(answerer_.Seen()[0].question);
  EXPECT_FALSE(browse_enabled) << "nothing can be pressed while the question is open";
  EXPECT_FALSE(other_delete_enabled);
  EXPECT_FALSE(sync_enabled);
  EXPECT_EQ(page_->Rows().size(), 2u);
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  EXPECT_TRUE(page_->Rows()[0]->DeleteButton()->Enabled());
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());

  // Yes: the folder is released; the rows stay until the handler returned and the refill ran.
  answerer_.WhileShown(nullptr);
  answerer_.Answer({1});
  TRowData* clicked = page_->Rows()[1].get();
  PostClickOn(clicked->DeleteButton());
  // Waits only for the second box to be answered, not for the operation, so the state before the
  // refill can be checked.
  ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() == 2 && !answerer_.BoxOpen(); }));
  // The refill waits 100 ms on a timer, so right after the handler the old rows are still there.
  ASSERT_TRUE(page_->OperationRunning());
  // The clicked row object is still the same one, so its button is not destroyed inside its own
  // click handler.
  EXPECT_EQ(page_->Rows()[1].get(), clicked) << "the clicked row lives on until the refill";
  EXPECT_FALSE(clicked->DeleteButton()->Enabled());
  EXPECT_FALSE(page_->BrowseButton()->Enabled());
  ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning(); }));
  EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Users\\me\\Music"}));
  EXPECT_EQ(junctions_->Data().count(L"C:\\Work"), 0u);
  EXPECT_TRUE(platform_.IsPlainFolder(L"C:\\Work")) << "the content came back";
  EXPECT_FALSE(platform_.Exists(ram_folder));
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  EXPECT_TRUE(page_->Rows()[0]->DeleteButton()->Enabled());

  // The last row goes: Synchronize is disabled.
  answerer_.Answer({1});
  // Three boxes in total over the test: the No question, the Yes question and this one.
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 3);
  EXPECT_TRUE(page_->Rows().empty());
  EXPECT_FALSE(page_->SynchronizeButton()->Enabled());
}

// No makes no file-system call; Yes copies the RAM folder's contents back to the folder's backup
// and reports success or failure in its own box, with the page unlocked afterwards.
TEST_F(JunctionPageTest, SynchronizeAsksThenCopiesAndReports) {
  Move(L'R', L"C:\\Work");
  const std::wstring ram_folder = junctions_->Data().at(L"C:\\Work").first;
  Build();
  // Calls made while moving are cleared, so only calls made by synchronizing are counted.
  platform_.calls.clear();
  answerer_.Answer({2});
  ClickAndSettle(page_->SynchronizeButton(), 1);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Synchronization"));
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("SYNC_CONFIRM"));
  EXPECT_TRUE(platform_.calls.empty()) << "No copies nothing";
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());

  answerer_.Answer({1});
  // The copy of the RAM folder's contents is made to fail, keyed by its source pattern.
  platform_.Fail("copy", ram_folder + L"\\*.*", 5);
  // Three boxes in total: the earlier question, this question and the failure notice.
  ClickAndSettle(page_->SynchronizeButton(), 3);
  ASSERT_EQ(answerer_.Seen().size(), 3u);
  // A failed copy is not called completed.
  EXPECT_EQ(answerer_.Seen()[2].title, LangText("SynchronizationFailed"));
  EXPECT_EQ(answerer_.Seen()[2].text, LangText("SYNC_FAIL"));
  ASSERT_EQ(platform_.calls.size(), 1u);
  // The only call is the copy from the RAM folder's contents to "C:\Work.memvault.bak".
  EXPECT_EQ(platform_.calls[0], L"copy " + ram_folder + L"\\*.* -> C:\\Work.memvault.bak");
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());
  EXPECT_TRUE(page_->BrowseButton()->Enabled());

  platform_.failures.clear();
  answerer_.Answer({1});
  // Five boxes in total: two more for this question and its success notice.
  ClickAndSettle(page_->SynchronizeButton(), 5);
  ASSERT_EQ(answerer_.Seen().size(), 5u);
  EXPECT_EQ(answerer_.Seen()[4].title, LangText("SynchronizationCompleted"));
  EXPECT_EQ(answerer_.Seen()[4].text, LangText("SYNC_COMP"));
}

// Hiding must hide every named control on the form; showing again must re-read the drives and the
// moved folders that changed while the page was hidden.
TEST_F(JunctionPageTest, HidingHidesEverythingAndShowingRefills) {
  Build();
  page_->SetVisible(false);
  for (const TDumpEntry& entry : Dump()) {
    if (entry.Depth == 1 && entry.Name != L"") {
      EXPECT_FALSE(entry.Visible) << std::string(entry.Name.begin(), entry.Name.end());
    }
  }
  EXPECT_FALSE(page_->DriveList()->Visible());
  // Changed while hidden: only S: is listed now, and C:\Work is moved to it.
  system_.drives = {L"S:"};
  Move(L'S', L"C:\\Work");
  page_->SetVisible(true);
  for (const TDumpEntry& entry : Dump()) {
    // The scroll bar is left out: with one row it stays hidden.
    if (entry.Depth == 1 && entry.Name != L"" && entry.Name != L"sbList") {
      EXPECT_TRUE(entry.Visible) << std::string(entry.Name.begin(), entry.Name.end());
    }
  }
  EXPECT_EQ(Items(), (std::vector<std::wstring>{L"S: 512MB"}));
  EXPECT_EQ(page_->DriveList()->Text(), L"S: 512MB");
  EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Work"}));
}

// The real folder chooser, found among this thread's windows and ended by its own buttons.
class RealChooserTest : public JunctionPageTest {
 protected:
  void SetUp() override {
    JunctionPageTest::SetUp();
    system_.real = &real_;
  }

  // A callback of the system's: stdcall on i686, which a lambda cannot be.
  static BOOL CALLBACK TakeVisibleDialog(HWND window, LPARAM data) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(data) = window;
      return FALSE;
    }
    return TRUE;
  }

  // Looks only at this thread's top-level windows, where the chooser shows while the page waits
  // for it; null when no dialog is visible.
  static HWND FindChooser() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  // Clicks Browse; once the chooser shows, records it and presses `button` (IDOK or IDCANCEL).
  void BrowseAndPress(int button) {
    press_ = button;
    TTimer watch(nullptr);
    watch.SetInterval(300);
    watch.SetOnTimer(TNotifyEvent::Of<&RealChooserTest::WatchTick>(this));
    const size_t calls = system_.calls.size();
    PostClickOn(page_->BrowseButton());
    ASSERT_TRUE(PumpUntil([&] { return system_.calls.size() > calls && !page_->OperationRunning(); }, 20000));
    watch.SetEnabled(false);
  }

  // Acts only on the first chooser found in a test: its owner and the thread's COM state are read
  // while it is open, then the button is pressed with a posted WM_COMMAND as if clicked.
  void WatchTick(TObject*) {
    if (chooser_ != nullptr) return;
    HWND chooser = FindChooser();
    if (chooser == nullptr) return;
    chooser_ = chooser;
    chooser_owner_ = GetWindow(chooser, GW_OWNER);
    // OLE is initialised on this thread while the chooser is open.
    ole_while_open_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(ole_while_open_)) CoUninitialize();
    PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(press_, BN_CLICKED), 0);
  }

  Win32JunctionPageSystem real_;
  HWND chooser_ = nullptr;
  HWND chooser_owner_ = nullptr;
  // The result of the COM probe made while the chooser was open.
  HRESULT ole_while_open_ = S_OK;
  // The button WatchTick presses: IDOK or IDCANCEL, set by BrowseAndPress.
  int press_ = IDCANCEL;
};

// A cancel must leave the path box and the stored choice alone, the chooser must be owned by the
// main form, and the thread's COM state must be the same before and after.
TEST_F(RealChooserTest, OpensModalToTheMainWindowAndACancelKeepsThePath) {
  Build();
  // OLE is not left initialised by the chooser: compare the thread's state before and after.
  const HRESULT before = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(before)) CoUninitialize();
  ASSERT_EQ(before, S_OK) << "nothing else keeps COM initialised on this thread";
  page_->PathBox()->SetText(L"C:\\Users\\me\\Music");
  BrowseAndPress(IDCANCEL);
  ASSERT_NE(chooser_, nullptr) << "the chooser opened";
  EXPECT_EQ(chooser_owner_, form_->Handle());
  EXPECT_EQ(ole_while_open_, RPC_E_CHANGED_MODE) << "an apartment was set up for the chooser";
  // The chooser's window must be gone once Browse returned.
  EXPECT_FALSE(IsWindow(chooser_));
  EXPECT_EQ(page_->PathBox()->Text(), L"C:\\Users\\me\\Music");
  EXPECT_EQ(TUiJunction::LastChosenFolder(), L"");
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(after)) CoUninitialize();
  EXPECT_EQ(after, before);
}

// Opening on the Windows folder and pressing OK must return that folder, put it in the path box
// and store it as the last choice.
TEST_F(RealChooserTest, OpensOnTheLastChosenFolderAndReturnsIt) {
  wchar_t windows_folder[MAX_PATH] = {};
  // GetWindowsDirectoryW returns the path's length, 0 on failure.
  ASSERT_GT(GetWindowsDirectoryW(windows_folder, MAX_PATH), 0u);
  TUiJunction::SetLastChosenFolder(windows_folder);
  Build();
  BrowseAndPress(IDOK);
  ASSERT_NE(chooser_, nullptr);
  ASSERT_EQ(system_.calls.back().initial, windows_folder);
  // Compared without case, since the chooser's returned spelling may differ in case from the
  // stored path.
  EXPECT_EQ(lstrcmpiW(page_->PathBox()->Text().c_str(), windows_folder), 0)
      << "the chooser took the last folder as its selection";
  EXPECT_EQ(lstrcmpiW(TUiJunction::LastChosenFolder().c_str(), windows_folder), 0);
  EXPECT_TRUE(page_->AddButton()->Enabled());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The picture for the README, taken by take-shots.sh with the real skin beside the program
// (the checks above need the flat skin, so this one runs only when asked for).

namespace {

// Crops the rectangle out of the whole screen into the work folder under `name` with the host's
// import tool; false when there is no work folder or the tool fails. The 600 ms pump lets the
// windows finish painting first.
bool SaveScreen(const TRect& rect, const char* name) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  PumpFor(600);
  wchar_t command[512];
  // The folder and name are narrow strings, hence %hs in the wide format.
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

}  // namespace

// Each WM_ENABLE the probe window receives, in order: false for disabled, true for enabled.
std::vector<bool> g_enable_changes;

// Records enable changes and leaves all handling to the default window procedure.
LRESULT CALLBACK RecordEnable(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENABLE) g_enable_changes.push_back(wparam != 0);
  return DefWindowProcW(window, message, wparam, lparam);
}

// The shell pumps messages while it copies: the window that owns its boxes is disabled for
// the operation, so no click can start a second folder operation inside it, and it comes
// back as it was (a window disabled by a modal box stays disabled).
TEST(ShellOwner, TakesNoInputWhileAShellOperationRunsAndComesBackAsItWas) {
  // The probe class exists only to record WM_ENABLE messages for its window.
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = RecordEnable;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MvShellOwnerProbe";
  RegisterClassW(&window_class);
  HWND owner = CreateWindowExW(0, L"MvShellOwnerProbe", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps the temporary folder apart from other runs.
  const std::wstring root = std::wstring(temp) + L"mvowner" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\From").c_str(), nullptr));

  junction::Win32JunctionPlatform platform;
  platform.SetOwnerWindow(owner);
  g_enable_changes.clear();
  // A copy with an enabled owner must disable it once and enable it once, in that order, and leave
  // it enabled.
  EXPECT_EQ(platform.ShellFileOperation(junction::kFoCopy, root + L"\\From", root + L"\\To"), 0);
  EXPECT_EQ(g_enable_changes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(IsWindowEnabled(owner));

  // An owner already disabled must get no enable changes and stay disabled after the copy.
  EnableWindow(owner, FALSE);
  g_enable_changes.clear();
  EXPECT_EQ(platform.ShellFileOperation(junction::kFoCopy, root + L"\\From", root + L"\\To2"), 0);
  EXPECT_TRUE(g_enable_changes.empty());
  EXPECT_FALSE(IsWindowEnabled(owner));

  DestroyWindow(owner);
  // No owner is set for the cleanup deletes, since the probe window is already destroyed.
  platform.SetOwnerWindow(nullptr);
  // Both copies are deleted before their source folder, then the empty root is removed.
  for (const wchar_t* folder : {L"\\To2", L"\\To"}) {
    platform.ShellFileOperation(junction::kFoDelete, root + folder, L"");
  }
  platform.ShellFileOperation(junction::kFoDelete, root + L"\\From", L"");
  RemoveDirectoryW(root.c_str());
}

// The DISABLED_ prefix keeps gtest from running this unless disabled tests are asked for; it
// builds its own platform, manager and system instead of using the fixture.
TEST(Screenshots, DISABLED_PageWithRows) {
  FakeJunctionPlatform platform;
  JunctionManager junctions(platform);
  for (const wchar_t* path : {L"C:\\Users\\me\\AppData\\Local\\Temp", L"C:\\Users\\me\\Downloads",
                              L"C:\\Games\\Cache"}) {
    platform.AddFolder(path);
    ASSERT_EQ(junctions.AddJunctions(L'R', {path}), 0);
  }
  FakePageSystem system;
  system.drives = {L"R:", L"S:"};
  // R: has 1.5 GiB and S: a quarter, so the shot shows two different free spaces.
  system.free_bytes = {{L"R:", 1536ull * 1024 * 1024}, {L"S:", 256ull * 1024 * 1024}};
  // Taken by the Browse click below, so the path box shows a chosen folder in the picture.
  system.answers.push_back(L"C:\\Users\\me\\Documents\\Projects");

  // The main window's background for the junction page: the base with the page's overlay.
  auto* form = new TForm(nullptr);
  form->SetCaption(L"Junction page");
  form->SetBorderStyle(bsNone);
  auto* background = new TImage(form);
  background->SetParent(form);
  background->SetAutoSize(true);
  const std::wstring skin = gs::SkinFolder(Application->ExeName());
  TBitmap* base = background->Picture()->Bitmap();
  // Loaded from the real skin folder found beside the program; the assert stops the shot when it
  // is not there.
  gs::LoadSkinImage(skin + L"ram_bg03_a.png", base);
  ASSERT_FALSE(base->Empty()) << "the real skin beside the program";
  TBitmap overlay;
  gs::LoadSkinImage(skin + L"form\\form_jun.png", &overlay);
  // The page's overlay is blended onto the base at (17, 287) at full strength, then the result
  // becomes the background picture.
  gs::SoftBlendLayer(base, TRect::FromSize(17, 287, overlay.Width(), overlay.Height()), &overlay, TPoint(0, 0), 255);
  background->Picture()->SetBitmap(base);
  // The form is sized to the background bitmap.
  form->SetBounds(60, 40, base->Width(), base->Height());
  {
    // The page lives in this scope, so it is destroyed before the form is deleted.
    TUiJunction page(form, base, junctions, system);
    ShowAndSettle(form);
    const TPoint centre(page.BrowseButton()->Width() / 2, page.BrowseButton()->Height() / 2);
    PostClick(page.BrowseButton()->Handle(), centre, centre);
    PumpFor(300);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "junction-page.png"));
    // Seven rows: the scroll bar, moved down by two steps.
    for (const wchar_t* path : {L"D:\\Cache", L"D:\\Builds", L"D:\\Logs", L"D:\\Media\\Thumbnails"}) {
      platform.AddFolder(path);
      ASSERT_EQ(junctions.AddJunctions(L'R', {path}), 0);
    }
    page.FillJunctionList();
    // The bar is moved down by two steps before the second shot.
    page.ScrollBar()->SetPosition(2);
    // The same window rectangle as the first shot is reused, since the form is not moved in
    // between.
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "junction-page-scroll.png"));
  }
  delete form;
}
