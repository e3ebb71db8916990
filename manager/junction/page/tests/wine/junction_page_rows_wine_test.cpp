// The junction page's rows: scrolling, filling when shown, deleting, synchronising and hiding.
#include "junction/page/tests/wine/junction_page_wine_fixture.h"

using namespace junction_page_wine;

namespace {

// The cases share one page: moved keeps counting across them, so each case only adds rows up to
// its own count.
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
    // The page lists new folders only after a refill.
    page_->FillJunctionList();
    PumpFor(100);
    ASSERT_EQ(static_cast<int>(page_->Rows().size()), c.rows);
    // The scroll bar is looked up by its name in the window dump.
    const TDumpEntry* bar = Find(Dump(), L"sbList");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Showing, c.needed);
    EXPECT_EQ(page_->ScrollNeeded(), c.needed);
    if (c.needed) {
      EXPECT_EQ(page_->ScrollBar()->Max(), c.maximum);
      EXPECT_EQ(page_->ScrollBar()->Position(), 0);
    }
  }

  // On the screen the bar lies above the panel: its up arrow shows its own picture.
  {
    // Compares the screen pixel at the centre of the up arrow with the centre pixel of the arrow's
    // own bitmap.
    gs::KorVerticalScrollBar* bar = page_->ScrollBar();
    TBitmap* arrow = bar->DecrementAppearance()->Raised();
    ASSERT_FALSE(arrow->Empty());
    const TPoint at = form_->ClientToScreen(TPoint(bar->Left() + arrow->Width() / 2, bar->Top() + arrow->Height() / 2));
    TScreenShot shot;
    ASSERT_TRUE(shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3)));
    // Each pixel of the scan line takes 4 bytes. The TColor is built with p[2] in its low byte,
    // p[1] next and p[0] highest.
    const uint8_t* p = static_cast<const uint8_t*>(arrow->ScanLine(arrow->Height() / 2)) + arrow->Width() / 2 * 4;
    EXPECT_EQ(shot.Pixel(at.X, at.Y), static_cast<TColor>(p[2] | (p[1] << 8) | (p[0] << 16)));
  }

  // Six rows: the last step shows the last row, 43 pixels further up; windowless labels are
  // moved, the buttons' windows move with the panel's content.
  TRowData* first = page_->Rows()[0].get();
  TRowData* last = page_->Rows()[5].get();
  // Position 17 is the maximum for six rows; it moves every element up by the full 43 pixels.
  page_->ScrollBar()->SetPosition(17);
  PumpFor(100);
  EXPECT_EQ(page_->ScrollOffset(), 43);
  EXPECT_EQ(first->FirstLabel()->Top(), 12 - 43);
  // The sixth row's label sits at 12 + 38*5 = 202, shown at 202 - 43 = 159.
  EXPECT_EQ(last->SecondLabel()->Top(), 12 + 38 * 5 - 43);
  EXPECT_EQ(last->DeleteButton()->Top(), 12 + 38 * 5 - 8 - 43);
  EXPECT_LE(last->Separator()->Top() + last->Separator()->Height(), 197) << "the last row fits";
  page_->ScrollBar()->SetPosition(1);  // 2.53 pixels, truncated
  PumpFor(100);
  // 43 * 1 / 17 = 2.53, truncated to 2: the label goes from 12 to 10 and the button from 4 to 2.
  EXPECT_EQ(page_->ScrollOffset(), 2);
  EXPECT_EQ(first->FirstLabel()->Top(), 10);
  EXPECT_EQ(first->DeleteButton()->Top(), 2);

  // A refill puts the rows back at the top.
  page_->ScrollBar()->SetPosition(9);
  // A refill from a scrolled position resets both the offset and the bar.
  page_->FillJunctionList();
  PumpFor(100);
  EXPECT_EQ(page_->ScrollOffset(), 0);
  EXPECT_EQ(page_->ScrollBar()->Position(), 0);
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Top(), 12);
  EXPECT_EQ(page_->Rows()[0]->DeleteButton()->Top(), 4);

  // Hidden with the page, back with it.
  page_->SetVisible(false);
  // The bar is hidden and shown together with the page.
  EXPECT_FALSE(page_->ScrollBar()->Visible());
  page_->SetVisible(true);
  EXPECT_TRUE(page_->ScrollBar()->Visible());
}

// The main form makes the page hidden: its lists wait for the first show.
TEST_F(JunctionPageTest, APageMadeHiddenFillsItsListsWhenFirstShown) {
  // The folder is moved before the page exists, so any row would come from a fill at construction.
  Move(L'R', L"C:\\Work");
  page_ = std::make_unique<TUiJunction>(form_, background_->Picture()->Bitmap(), *junctions_, system_,
                                        TUiJunction::StartHidden{});
  ShowAndSettle(form_);
  EXPECT_FALSE(page_->Visible());
  EXPECT_FALSE(page_->AddButton()->Visible());
  EXPECT_FALSE(page_->PathBoxFrame()->Visible());
  // A page started hidden fills neither the rows nor the drive list.
  EXPECT_TRUE(page_->Rows().empty());
  EXPECT_EQ(page_->DriveList()->Items()->Count(), 0);

  // The first show triggers both fills.
  page_->SetVisible(true);
  PumpFor(100);
  EXPECT_TRUE(page_->AddButton()->Visible());
  ASSERT_EQ(page_->Rows().size(), 1u);
  EXPECT_EQ(page_->Rows()[0]->FirstLabel()->Caption(), L"R:");
  EXPECT_EQ(page_->DriveList()->Items()->Count(), 2);
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
}

TEST_F(JunctionPageTest, ARowDeleteAsksFirstAndRefillsAfterItsHandlerReturned) {
  Move(L'R', L"C:\\Users\\me\\Music");
  Move(L'R', L"C:\\Work");
  Build();
  const std::wstring ram_folder = junctions_->Data().at(L"C:\\Work").first;

  // No: nothing happens, and the buttons come back.
  bool sync_enabled = true, browse_enabled = true, other_delete_enabled = true;
  // Runs while the question box is open, recording which buttons could be pressed at that moment.
  answerer_.WhileShown([&] {
    browse_enabled = page_->BrowseButton()->Enabled();
    other_delete_enabled = page_->Rows()[0]->DeleteButton()->Enabled();
    sync_enabled = page_->SynchronizeButton()->Enabled();
  });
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
  // The pointer is kept to check that the same row object survives until the refill.
  TRowData* clicked = page_->Rows()[1].get();
  // Posted rather than settled, so the test can stop between the handler's return and the refill.
  PostClickOn(clicked->DeleteButton());
  // Waits until the second box has been answered and closed.
  ASSERT_TRUE(PumpUntil([&] { return answerer_.Seen().size() == 2 && !answerer_.BoxOpen(); }));
  // The refill waits 100 ms on a timer, so right after the handler the old rows are still there.
  ASSERT_TRUE(page_->OperationRunning());
  EXPECT_EQ(page_->Rows()[1].get(), clicked) << "the clicked row lives on until the refill";
  EXPECT_FALSE(clicked->DeleteButton()->Enabled());
  EXPECT_FALSE(page_->BrowseButton()->Enabled());
  ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning(); }));
  EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Users\\me\\Music"}));
  EXPECT_EQ(junctions_->Data().count(L"C:\\Work"), 0u);
  // Releasing copies the content back into a plain folder and removes the RAM-disk folder.
  EXPECT_TRUE(platform_.IsPlainFolder(L"C:\\Work")) << "the content came back";
  EXPECT_FALSE(platform_.Exists(ram_folder));
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  EXPECT_TRUE(page_->Rows()[0]->DeleteButton()->Enabled());

  // The last row goes: Synchronize is disabled.
  answerer_.Answer({1});
  // The count matches the total number of boxes seen so far, as the size checks after each click
  // show.
  ClickAndSettle(page_->Rows()[0]->DeleteButton(), 3);
  EXPECT_TRUE(page_->Rows().empty());
  EXPECT_FALSE(page_->SynchronizeButton()->Enabled());
}

TEST_F(JunctionPageTest, SynchronizeAsksThenCopiesAndReports) {
  Move(L'R', L"C:\\Work");
  const std::wstring ram_folder = junctions_->Data().at(L"C:\\Work").first;
  Build();
  // Cleared so that only the calls made by synchronising are counted.
  platform_.calls.clear();
  answerer_.Answer({2});
  ClickAndSettle(page_->SynchronizeButton(), 1);
  EXPECT_EQ(answerer_.Seen()[0].title, LangText("Synchronization"));
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("SYNC_CONFIRM"));
  EXPECT_TRUE(platform_.calls.empty()) << "No copies nothing";
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());

  answerer_.Answer({1});
  // Makes the copy from the RAM folder's content fail with status 5.
  platform_.Fail("copy", ram_folder + L"\\*.*", 5);
  ClickAndSettle(page_->SynchronizeButton(), 3);
  ASSERT_EQ(answerer_.Seen().size(), 3u);
  // A failed copy is not called completed.
  EXPECT_EQ(answerer_.Seen()[2].title, LangText("SynchronizationFailed"));
  EXPECT_EQ(answerer_.Seen()[2].text, LangText("SYNC_FAIL"));
  ASSERT_EQ(platform_.calls.size(), 1u);
  // The copy goes from the RAM folder's content to the folder's backup path.
  EXPECT_EQ(platform_.calls[0], L"copy " + ram_folder + L"\\*.* -> C:\\Work.memvault.bak");
  EXPECT_TRUE(page_->SynchronizeButton()->Enabled());
  EXPECT_TRUE(page_->BrowseButton()->Enabled());

  // With no failure left, the same flow ends in the completed message.
  platform_.failures.clear();
  answerer_.Answer({1});
  ClickAndSettle(page_->SynchronizeButton(), 5);
  ASSERT_EQ(answerer_.Seen().size(), 5u);
  EXPECT_EQ(answerer_.Seen()[4].title, LangText("SynchronizationCompleted"));
  EXPECT_EQ(answerer_.Seen()[4].text, LangText("SYNC_COMP"));
}

TEST_F(JunctionPageTest, HidingHidesEverythingAndShowingRefills) {
  Build();
  page_->SetVisible(false);
  for (const TDumpEntry& entry : Dump()) {
    // Depth 1 and a name pick out the page's own named controls.
    if (entry.Depth == 1 && entry.Name != L"") {
      EXPECT_FALSE(entry.Visible) << std::string(entry.Name.begin(), entry.Name.end());
    }
  }
  EXPECT_FALSE(page_->DriveList()->Visible());
  // The drives and the junctions change while the page is hidden, so only a refill on show can
  // pick them up.
  system_.drives = {L"S:"};
  Move(L'S', L"C:\\Work");
  page_->SetVisible(true);
  for (const TDumpEntry& entry : Dump()) {
    // sbList is excluded because one row does not need the scroll bar.
    if (entry.Depth == 1 && entry.Name != L"" && entry.Name != L"sbList") {
      EXPECT_TRUE(entry.Visible) << std::string(entry.Name.begin(), entry.Name.end());
    }
  }
  EXPECT_EQ(Items(), (std::vector<std::wstring>{L"S: 512MB"}));
  // After the refill the first drive item is selected.
  EXPECT_EQ(page_->DriveList()->Text(), L"S: 512MB");
  EXPECT_EQ(RowPaths(), (std::vector<std::wstring>{L"C:\\Work"}));
}

}  // namespace
