// The junction page on a real window under Wine, beside the flat test skin: a plain test
// form with a background picture carries the page; the RAM disks, their free space and the
// folder chooser are fakes, and the JunctionManager works on the in-memory platform (Wine
// has no junctions). The warnings and questions go through the real message box, answered
// by posted clicks on its buttons. The real folder chooser is opened through the real seam
// and ended by its own buttons.

#pragma once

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

#include "gui/controls/combo_box.h"
#include "gui/controls/gs_controls.h"
#include "gui/controls/scroll_bar.h"
#include "tests/host/fake_junction_platform.h"
#include "framework/control_dump.h"
#include "framework/control_dump_format.h"
#include "gui/graphics/image.h"
#include "gui/graphics/skin_folder.h"
#include "framework/tests/wine/gui_test_support.h"
#include "junction/junction_manager.h"
#include "junction/win32_junction_platform.h"
#include "shell/lang_text.h"
#include "ui/ui_message_box.h"
#include "junction/page/ui_junction.h"

namespace junction_page_wine {

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
const std::wstring kProfile = L"C:\\Users\\me";

// Drives and free space from tables, the chooser from a queue of answers (or the real one).
class FakePageSystem : public JunctionPageSystem {
 public:
  struct ChooserCall {
    HWND owner;
    std::wstring title;
    std::wstring initial;
  };

  void ListRamDiskDrives(std::vector<std::wstring>& list) override { list = drives; }
  bool FreeBytesAvailable(const std::wstring& drive, uint64_t& bytes) override {
    const auto it = free_bytes.find(drive);
    if (it == free_bytes.end()) return false;
    bytes = it->second;
    return true;
  }
  std::wstring ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) override {
    calls.push_back({owner, title, initial});
    if (real != nullptr) return real->ChooseFolder(owner, title, initial);
    if (answers.empty()) return L"";
    const std::wstring answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::wstring UserProfile() override { return kProfile; }

  std::vector<std::wstring> drives;
  std::map<std::wstring, uint64_t> free_bytes;  // a drive missing here cannot be queried
  std::deque<std::wstring> answers;
  std::vector<ChooserCall> calls;
  JunctionPageSystem* real = nullptr;
};

// One message box as it showed.
struct BoxSeen {
  std::wstring title;
  std::wstring text;
  bool question = false;
};

// Watches for the program's message box and answers each one as it comes: the next answer
// of the queue for a question (1 Yes, 2 No; No when the queue is empty), OK for a notice.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.SetInterval(40);
    timer_.SetOnTimer(TNotifyEvent::Of<&BoxAnswerer::Poll>(this));
    timer_.SetEnabled(true);
  }
  void Answer(std::deque<int> answers) { answers_ = std::move(answers); }
  // Runs while a box is on the screen, before it is answered.
  void WhileShown(std::function<void()> action) { while_shown_ = std::move(action); }
  const std::vector<BoxSeen>& Seen() const { return seen_; }
  bool BoxOpen() const { return frmUiMessageBox != nullptr && frmUiMessageBox->Visible(); }

 private:
  // A timer message comes only when no posted message waits, so by the next tick after a
  // click the click has been handled: a box still on the screen then is the next one (a box
  // can open right as the previous one closes). One tick is skipped to let it paint.
  void Poll(TObject*) {
    if (!BoxOpen() || skip_ > 0) {
      skip_ = BoxOpen() ? skip_ - 1 : 0;
      return;
    }
    skip_ = 1;
    TfrmUiMessageBox* box = frmUiMessageBox;
    BoxSeen seen{box->TitleLabel()->Caption(), box->TextLabel()->Caption(), box->SecondButton()->Visible()};
    seen_.push_back(seen);
    if (while_shown_) while_shown_();
    int answer = 1;
    if (seen.question) {
      answer = answers_.empty() ? 2 : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
    }
    gs::StateButton* button = answer == 1 ? box->FirstButton() : box->SecondButton();
    const TPoint centre(button->Width() / 2, button->Height() / 2);
    PostClick(button->Handle(), centre, centre);
  }

  TTimer timer_{nullptr};
  std::deque<int> answers_;
  std::vector<BoxSeen> seen_;
  std::function<void()> while_shown_;
  int skip_ = 0;
};

class JunctionPageTest : public ::testing::Test {
 protected:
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
    TUiJunction::SetLastChosenFolder(L"");
    platform_.AddFolder(L"T:");
    for (const wchar_t* folder : {L"C:\\Users", L"C:\\Users\\me", L"C:\\Users\\me\\Desktop", L"C:\\Users\\me\\Downloads",
                                  L"C:\\Users\\me\\Music", L"C:\\Users\\me\\Desktop\\Inner", L"C:\\Work"}) {
      platform_.AddFolder(folder);
    }
    junctions_ = std::make_unique<JunctionManager>(platform_);
    system_.drives = {L"R:", L"S:"};
    system_.free_bytes = {{L"R:", kGiB}, {L"S:", 512ull * 1024 * 1024 + 1}};

    background_ = MakePageHostForm(form_, L"frmJunctionHost", L"Junction page test", 660, 540, 0x302418);
  }

  void TearDown() override {
    page_.reset();
    delete form_;
  }

  // Moves folders on the fake platform before the page is made.
  void Move(wchar_t letter, const std::wstring& path) {
    platform_.AddFolder(path);
    ASSERT_EQ(junctions_->AddJunctions(letter, {path}), 0) << std::string(path.begin(), path.end());
  }

  void Build() {
    page_ = std::make_unique<TUiJunction>(form_, background_->Picture()->Bitmap(), *junctions_, system_);
    ShowAndSettle(form_);
  }

  void PostClickOn(TWinControl* control) {
    const TPoint centre(control->Width() / 2, control->Height() / 2);
    PostClick(control->Handle(), centre, centre);
  }

  // Clicks and waits until `boxes` boxes have been answered and the page is idle again.
  void ClickAndSettle(TWinControl* control, size_t boxes) {
    PostClickOn(control);
    ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() >= boxes && !answerer_.BoxOpen() && !page_->OperationRunning(); },
                          8000));
    PumpFor(100);
  }

  void ChooseFolder(const std::wstring& path) {
    system_.answers.push_back(path);
    PostClickOn(page_->BrowseButton());
    ASSERT_TRUE(PumpUntil([&] { return system_.answers.empty() && !page_->OperationRunning(); }));
    PumpFor(50);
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

  std::vector<std::wstring> RowPaths() const {
    std::vector<std::wstring> paths;
    for (const auto& row : page_->Rows()) paths.push_back(row->SecondLabel()->Caption());
    return paths;
  }
  std::vector<std::wstring> Items() const {
    std::vector<std::wstring> items;
    TStrings* strings = page_->DriveList()->Items();
    for (int i = 0; i < strings->Count(); ++i) items.push_back(strings->Strings(i));
    return items;
  }

  static inline TfrmUiMessageBox* box_ = nullptr;
  FakeJunctionPlatform platform_;
  std::unique_ptr<JunctionManager> junctions_;
  FakePageSystem system_;
  TForm* form_ = nullptr;
  TImage* background_ = nullptr;
  std::unique_ptr<TUiJunction> page_;
  BoxAnswerer answerer_;
};

}  // namespace junction_page_wine
