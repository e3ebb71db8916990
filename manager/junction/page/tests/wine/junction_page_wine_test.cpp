// The junction page: where its controls sit, the drive list, the chooser's path, and adding
// folders with their refusals and failures.
#include "junction/page/tests/wine/junction_page_wine_fixture.h"

using namespace junction_page_wine;

namespace {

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
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    const TDumpEntry* entry = Find(dump, c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Depth, 1) << "on the main form";
    EXPECT_EQ(entry->Bounds.Left, c.bounds.Left);
    EXPECT_EQ(entry->Bounds.Top, c.bounds.Top);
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
  EXPECT_FALSE(Find(dump, L"sbList")->Visible) << "no rows, no scroll bar";
  EXPECT_EQ(page_->BrowseButton()->Hint(), LangText("Browse"));
  EXPECT_EQ(page_->BrowseButton()->BaseName(), L"button\\button");
  EXPECT_EQ(page_->BrowseButton()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ListPanel()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ScrollBar()->InputBkgnd(), page_->ListPanel()->Snapshot());
  EXPECT_TRUE(page_->PathBox()->ReadOnly());
  EXPECT_EQ(page_->PathBox()->BorderStyle(), bsNone);
  EXPECT_EQ(page_->PathBox()->Font()->Color(), 0xDCFF3B);
  TBitmap* frame = page_->PathBoxFrame()->Picture()->Bitmap();
  ASSERT_FALSE(frame->Empty()) << "text_box_02.png";
  EXPECT_EQ(page_->PathBoxFrame()->Width(), frame->Width());
  EXPECT_EQ(page_->PathBox()->Color(), frame->Canvas()->Pixels(5, 5));
}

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
  EXPECT_EQ(page_->Rows()[1]->DeleteButton()->Tag(), 1);
  EXPECT_EQ(page_->Rows()[1]->FirstLabel()->Top(), 12 + 38);
  EXPECT_EQ(page_->Rows()[1]->FirstLabel()->Parent(), page_->ListPanel());
  EXPECT_EQ(page_->Rows()[0]->Icon(), nullptr);

  // Free space shown at 512 MiB + 1 byte is divided down.
  system_.free_bytes[L"S:"] = 512ull * 1024 * 1024 + 1;
  page_->FillDriveList();
  EXPECT_EQ(Items(), (std::vector<std::wstring>{L"R: 1024MB", L"S: 512MB"}));
}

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
  EXPECT_EQ(page_->DriveList()->ItemIndex(), 0) << "the drive list was refilled";
}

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
  answerer_.WhileShown([&] {
    browse_enabled = page_->BrowseButton()->Enabled();
    drives_enabled = page_->DriveList()->Enabled();
  });
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browse_enabled = drives_enabled = true;
    const std::wstring path = L"C:\\Users\\me\\Music";
    const std::wstring backup = path + L".memvault.bak";
    platform_.failures.clear();
    platform_.Fail(c.op, std::string(c.op) == "copy" ? backup : path, c.code);
    if (c.rename_back_fails) platform_.Fail("rename", backup, 5);
    ChooseFolder(path);
    ClickAndSettle(page_->AddButton(), ++boxes);
    ASSERT_EQ(answerer_.Seen().size(), boxes);
    EXPECT_EQ(answerer_.Seen().back().title, LangText("Warning"));
    std::wstring text = LangText(c.key);
    const size_t marker = text.find(L"%??%");
    if (marker != std::wstring::npos) text.replace(marker, 4, backup);
    EXPECT_EQ(answerer_.Seen().back().text, text);
    EXPECT_EQ(page_->PathBox()->Text(), L"");
    EXPECT_TRUE(page_->Rows().empty());
    EXPECT_EQ(platform_.IsPlainFolder(c.rename_back_fails ? backup : path), true) << "the folder is where the text says";
    EXPECT_FALSE(browse_enabled) << "the move's warning shows while the page is still locked";
    EXPECT_FALSE(drives_enabled);
    EXPECT_TRUE(page_->BrowseButton()->Enabled());
  }
}

TEST_F(JunctionPageTest, ARowWhoseContentCannotComeBackStaysAndSaysWhere) {
  Move(L'R', L"C:\\Work");
  Build();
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
    answerer_.Answer({1});
    boxes += 2;
    ClickAndSettle(page_->Rows()[0]->DeleteButton(), boxes);
    ASSERT_EQ(answerer_.Seen().size(), boxes);
    std::wstring text = LangText(c.key);
    const size_t marker = text.find(L"%??%");
    if (marker != std::wstring::npos) text.replace(marker, 4, c.named);
    EXPECT_EQ(answerer_.Seen().back().text, text);
    ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning(); }));
    EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Work"})) << "the row stays";
    EXPECT_TRUE(platform_.Exists(ram_folder));
  }
}

}  // namespace
