// The disk page against the fake driver: removing disks, the questions and notices on
// the way, and the refusals and failures it reports.
#include "disk/page/tests/wine/disk_page_wine_fixture.h"

using namespace disk_page_wine;

namespace {

// Row 0 is R:, the dynamic disk, so it is the row with a format button; the queue {2} answers the
// format question No.
TEST_F(DiskPageFake, WhileAQuestionIsOpenEveryButtonOfThePageIsDisabledAndNoKeepsTheDisk) {
  AddThreeDisks();
  Build();
  bool checked = false;
  // The action runs from the answerer's timer while the box is still open, so these checks see the
  // page in the middle of the operation, before the answer is clicked.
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
  // One box is expected: the format question. A No shows no further notice.
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 1);
  EXPECT_TRUE(checked);
  ASSERT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Warning"));
  EXPECT_EQ(answerer_.Seen()[0].text, ReplaceMarker(LangText("FORMAT_DISK"), L"R:"));
  // A No stops before the fake's FormatDisk, so its log stays empty.
  EXPECT_TRUE(system_.formats.empty());
  // Once the question is answered, the page gives back each button it disabled while the box was
  // open.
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
  // Rows()[2] is disk number 3, the disk whose letter is 0; the single Yes answers the removal
  // question.
  ClickAndSettle(page_->Rows()[2]->DeleteButton(), 1);
  ASSERT_EQ(system_.removes.size(), 1u);
  EXPECT_EQ(system_.removes[0].device_number, 3u);
  EXPECT_FALSE(system_.removes[0].has_mount_point) << "no \"\\0:\" mount point";
  // The removal gets the host form's window for its status texts.
  EXPECT_EQ(system_.removes[0].status_window, form_->Handle());
  EXPECT_EQ(answerer_.Seen()[0].text, ReplaceMarker(LangText("REMOVE_DISK"), L"")) << "no TEMP line";
  // TEMP names C:, which is not a drive of disk 3, so the page leaves it as it was.
  EXPECT_EQ(system_.temp, L"C:\\Temp");
  // The row goes away only with the page's delayed refresh, hence the wait of up to 3 s.
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2; }, 3000));
}

TEST_F(DiskPageFake, ARefreshDuringTheRestartQuestionWaitsUntilTheRowsHandlerReturned) {
  AddThreeDisks();
  system_.temp = L"R:\\Temp";
  system_.tmp = L"S:\\Tmp";  // another disk's: left alone
  Build();
  bool row_alive_during_refresh_wait = false;
  answerer_.WhileShown([&](const BoxSeen& seen) {
    // The first box, the removal question, passes through here untouched; only the restart
    // question runs the check.
    if (seen.text != LangText("CONFIRM_REBOOT")) return;
    // The delete's 700 ms refresh comes due while this box is open.
    PumpFor(1200);
    // After 1200 ms the refresh is overdue, yet the page still shows all three rows and row 0
    // keeps its controls, because its button handler has not returned.
    row_alive_during_refresh_wait = page_->Rows().size() == 3 && page_->Rows()[0]->HasControls();
    EXPECT_TRUE(page_->OperationRunning());
  });
  // Yes removes R:, and No declines the restart.
  answerer_.Answer({1, 2});
  PostClickOn(page_->Rows()[0]->DeleteButton());
  ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() >= 2 && !answerer_.BoxOpen(); }, 10000));
  EXPECT_TRUE(row_alive_during_refresh_wait);
  // After the handler returns, the deferred refresh runs: R: is gone, and S: and the disk without
  // a letter remain.
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2 && !page_->OperationRunning(); }, 3000));
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"S: 64MB", L" 32MB"}));
  EXPECT_EQ(answerer_.Seen()[0].text,
            ReplaceMarker(LangText("REMOVE_DISK"), L"R:") + L"\n" + LangText("SYSVAR_CHANGE"));
  EXPECT_EQ(answerer_.Seen()[1].title, LangText("Apply Settings"));
  EXPECT_TRUE(answerer_.Seen()[1].question) << "a question: No keeps the machine running";
  EXPECT_EQ(system_.restarts, 0);
  // TEMP pointed at R:, the removed disk, so it is reset to the system default; TMP on S: is not.
  EXPECT_EQ(system_.temp, L"%SystemRoot%\\TEMP");
  EXPECT_EQ(system_.tmp, L"S:\\Tmp");
  ASSERT_EQ(system_.removes.size(), 1u);
  EXPECT_EQ(system_.removes[0].mount_point, L"R:");
}

TEST_F(DiskPageFake, FoldersThatCouldNotBeReleasedStopTheDelete) {
  AddThreeDisks();
  // R: must exist as a folder on the fake platform before a junction can be placed on that drive.
  platform_.AddFolder(L"R:");
  ASSERT_EQ(junctions_->AddJunctions(L'R', {L"C:\\Work"}), 0);
  ASSERT_EQ(junctions_->AddJunctions(L'S', {L"C:\\Music"}), 0);
  platform_.Fail("unjunction", L"C:\\Work", 5);  // the junction cannot be taken away
  Build();
  answerer_.Answer({1});
  // Two boxes: the removal question, answered Yes, and the framework's plain failure notice.
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 2);
  ASSERT_EQ(answerer_.Seen().size(), 2u);
  EXPECT_TRUE(answerer_.Seen()[1].plain);
  EXPECT_NE(answerer_.Seen()[1].text.find(L"Remove Fail.."), std::wstring::npos);
  EXPECT_NE(answerer_.Seen()[1].text.find(L"R:"), std::wstring::npos);
  EXPECT_TRUE(system_.removes.empty()) << "the disk stays with the folder on it";
  std::vector<std::wstring> left;
  junctions_->GetJunctionsOnDrive(L'R', left);
  // The junction that could not be taken away is still recorded on R:.
  EXPECT_EQ(left, (std::vector<std::wstring>{L"C:\\Work"}));
  EXPECT_EQ(page_->Rows().size(), 3u);
  EXPECT_TRUE(page_->Rows()[0]->DeleteButton()->Enabled());

  // Released folders let the format go on; the other disk's folder stays.
  platform_.failures.clear();
  answerer_.Answer({1});
  // ClickAndSettle counts boxes from the start of the test: the delete's two plus this format's
  // question make three.
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 3);
  EXPECT_EQ(system_.formats, (std::vector<uint32_t>{0}));
  left.clear();
  junctions_->GetJunctionsOnDrive(L'R', left);
  EXPECT_TRUE(left.empty());
  // `left` is not cleared here, but R:'s query added nothing, so its one entry is S:'s C:\Music.
  junctions_->GetJunctionsOnDrive(L'S', left);
  EXPECT_EQ(left.size(), 1u);
}

TEST_F(DiskPageFake, ARefusedOperationSaysRemoveFailWithItsCode) {
  AddThreeDisks();
  system_.operation_ok = false;
  system_.operation_error = ERROR_ACCESS_DENIED;
  Build();
  answerer_.Answer({1});
  // Row 1 is S:, the fixed 64 MB disk; the fake refuses its removal.
  ClickAndSettle(page_->Rows()[1]->DeleteButton(), 2);
  ASSERT_EQ(answerer_.Seen().size(), 2u);
  EXPECT_TRUE(answerer_.Seen()[1].plain);
  // The number after the text is the error code the fake set, ERROR_ACCESS_DENIED, which is 5.
  EXPECT_EQ(answerer_.Seen()[1].text, L"Remove Fail..5");
  EXPECT_EQ(page_->Rows().size(), 3u) << "the list is not rebuilt";
  EXPECT_TRUE(page_->CreateButton()->Enabled());
  // 900 ms is longer than the 700 ms a successful delete waits before its refresh.
  PumpFor(900);
  EXPECT_EQ(page_->Rows().size(), 3u) << "no refresh timer after a failure";
}

TEST_F(DiskPageFake, AFailedCreateSaysSoAndFreesThePage) {
  system_.create_ok = false;
  Build();
  // No question comes before a create, so the one box is the failure notice.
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
  // N is marked as used only after Build, so the letter list still offers it.
  system_.logical |= 1u << ('N' - 'A');  // a USB stick took it
  ClickAndSettle(page_->CreateButton(), 1);
  // The page checks the letter again before creating and stops before CreateRamDisk is called.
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
  // The copy from the first path of C:\Work's junction entry fails with code 112.
  platform_.Fail("copy", junctions_->Data().at(L"C:\\Work").first, 112);  // the system disk is full
  Build();
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 2);
  EXPECT_NE(answerer_.Seen().back().text.find(L"Remove Fail.."), std::wstring::npos);
  EXPECT_TRUE(system_.removes.empty()) << "the newest copy of the folder is on the disk";
  // The junction entry stays, since its folder was not copied back.
  EXPECT_EQ(junctions_->Data().count(L"C:\\Work"), 1u);
}

}  // namespace
