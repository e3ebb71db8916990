// The disk page against the fake driver: where its controls sit, the letters, the size
// limit and the typed sizes, the rows with their legend and scrolling.
#include "disk/page/tests/wine/disk_page_wine_fixture.h"

using namespace disk_page_wine;

namespace {

TEST_F(DiskPageFake, ControlsSitWhereTheLayoutPutsThem) {
  Build();
  const std::vector<TDumpEntry> dump = Dump();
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
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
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
  // Legend labels behind their swatches, 19 pixels apart.
  const TDumpEntry* swatch = Find(dump, L"imgSwatchSystem");
  ASSERT_NE(swatch, nullptr);
  const wchar_t* legends[3] = {L"lblLegendSystem", L"lblLegendRamDisk", L"lblLegendFree"};
  for (int i = 0; i < 3; ++i) {
    const TDumpEntry* legend = Find(dump, legends[i]);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->Bounds.Left, swatch->Bounds.Right + 3);
    EXPECT_EQ(legend->Bounds.Top, 124 + 19 * i);
  }
  EXPECT_FALSE(Find(dump, L"sbList")->Visible) << "no rows, no scroll bar";
  EXPECT_EQ(Find(dump, L"chkDynamic")->Checked, 1) << "dynamic at start";
  EXPECT_EQ(page_->CreateButton()->BaseName(), L"button\\button");
  EXPECT_EQ(page_->CreateButton()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->SizeSlider()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ListPanel()->InputBkgnd(), background_->Picture()->Bitmap());
  EXPECT_EQ(page_->ScrollBar()->InputBkgnd(), page_->ListPanel()->Snapshot());
  EXPECT_EQ(page_->SizeBox()->Font()->Color(), 0xDCFF3B);
  EXPECT_EQ(page_->SizeBox()->BorderStyle(), bsNone);
  EXPECT_EQ(page_->SizeSlider()->Min(), 16);
  EXPECT_EQ(page_->SizeSlider()->LineSize(), 16);

  // A click on the title turns the dynamic choice over.
  PostClickOnGraphic(page_->DynamicTitle());
  ASSERT_TRUE(PumpUntil([&] { return !page_->DynamicCheckBox()->GetChecked(); }));
  PostClickOnGraphic(page_->DynamicTitle());
  ASSERT_TRUE(PumpUntil([&] { return page_->DynamicCheckBox()->GetChecked(); }));
}

TEST_F(DiskPageFake, FreeLettersLeaveOutUsedAndRecordedOnesAndTheMiddleIsChosen) {
  system_.logical = (1u << 2) | (1u << 3) | (1u << 25);  // C: D: Z:
  system_.recorded = 1u << ('R' - 'A');
  Build();
  const std::vector<std::wstring> letters = Letters();
  ASSERT_EQ(letters.size(), 20u);
  EXPECT_EQ(letters.front(), L"E");
  EXPECT_EQ(letters.back(), L"Y");
  for (const std::wstring& letter : letters) EXPECT_NE(letter, L"R");
  EXPECT_EQ(page_->LetterBox()->ItemIndex(), 10);
  EXPECT_EQ(page_->LetterBox()->Text(), letters[10]);
  EXPECT_EQ(reinterpret_cast<intptr_t>(page_->LetterBox()->Items()->Objects(10)), letters[10][0] - L'A');
  EXPECT_TRUE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, WithEveryLetterTakenNothingCanBeCreated) {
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
  EXPECT_TRUE(answerer_.Seen().empty()) << "enough memory: no warning";
}

TEST_F(DiskPageFake, TheLimitFollowsTheMemoryAndTooLittleWarns) {
  // 8 GB, 4 GB available, no disks: the smaller of 3276 and 6553 - 4096.
  Build();
  EXPECT_EQ(page_->SizeLimitMb(), 2457);
  EXPECT_EQ(page_->SizeSlider()->Max(), 2457);
  page_.reset();

  // A dynamic 1024 MB disk holding 32 MB counts whole: 6553 - (4096 - 32 + 1024). The page
  // fills its list and its limit from one pass over the driver's disks.
  AddThreeDisks();
  system_.disks.erase(1);
  system_.disks.erase(3);
  system_.device_list_queries = 0;
  system_.device_queries = 0;
  Build();
  EXPECT_EQ(page_->SizeLimitMb(), 1465);
  EXPECT_EQ(page_->SizeSlider()->Max(), 1465);
  EXPECT_EQ(system_.device_list_queries, 1);
  EXPECT_EQ(system_.device_queries, 1);
  // Asked again (the main window being shown), it reads the disks afresh.
  // (An empty dynamic 64 MB disk: it counts whole though it holds nothing yet.)
  system_.disks[1] = DiskRecord{u'S', static_cast<int64_t>(64 * kMiB), 0, kDynamicFlags};
  page_->UpdateSizeLimit(false);
  EXPECT_EQ(page_->SizeLimitMb(), 1465 - 64);
  EXPECT_EQ(system_.device_list_queries, 2);
  system_.disks.erase(1);
  page_.reset();

  // 1 GB available of 8: below 16 MB. The page warns once and disables creation.
  system_.disks.clear();
  system_.memory = {8 * kGiB, 1 * kGiB};
  Build();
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
  EXPECT_EQ(answerer_.Seen().size(), 1u);
  EXPECT_FALSE(page_->CreateButton()->Enabled());
}

TEST_F(DiskPageFake, TypedSizesAreFilteredClampedAndCreatedIn64Bits) {
  Build();
  SelectLetter(L'R');
  // Letters are dropped as they are typed.
  TypeSize(L"1a0");
  EXPECT_EQ(page_->SizeBox()->Text(), L"10");
  EXPECT_EQ(page_->SizeSlider()->Position(), 16) << "10 does not move the slider";
  ClickAndSettle(page_->CreateButton(), 1);
  ASSERT_EQ(system_.creates.size(), 1u);
  EXPECT_EQ(system_.creates[0].letter, L'R');
  EXPECT_EQ(system_.creates[0].bytes, 16 * kMiB) << "below 16: a 16 MB disk";
  EXPECT_TRUE(system_.creates[0].dynamic);
  EXPECT_EQ(answerer_.Seen()[0].text, LangText("RAMDISK_CREATE_OK"));
  EXPECT_EQ(page_->SizeSlider()->Position(), 16) << "back to the minimum";

  // The refresh comes 2.9 s later and lists the disk.
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 1; }, 6000));
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"R: 16MB"}));

  // 2048 MB is 2^31 bytes: no 32-bit overflow on the way.
  SelectLetter(L'S');
  TypeSize(L"2048");
  EXPECT_EQ(page_->SizeSlider()->Position(), 2048);
  ClickAndSettle(page_->CreateButton(), 2);
  ASSERT_EQ(system_.creates.size(), 2u);
  EXPECT_EQ(system_.creates[1].bytes, 2048 * kMiB);
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().size() == 2; }, 6000));

  // More than the limit, and more than 64 bits, comes down to the limit as it is typed.
  const int32_t limit = page_->SizeSlider()->Max();
  ASSERT_GE(limit, 16);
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
  memcpy(GlobalLock(memory), pasted, sizeof pasted);
  GlobalUnlock(memory);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  CloseClipboard();
  SendMessageW(page_->SizeBox()->Handle(), EM_SETSEL, 0, -1);
  SendMessageW(page_->SizeBox()->Handle(), WM_PASTE, 0, 0);
  PumpFor(100);
  EXPECT_EQ(page_->SizeBox()->Text(), L"64");
  EXPECT_EQ(page_->SizeSlider()->Position(), 64);

  // The wheel moves the size by 16: down adds, up takes away.
  page_->SizeBox()->SetFocus();
  const POINT at = {page_->SizeBox()->Left() + 5, page_->SizeBox()->Top() + 5};
  SendMessageW(page_->SizeBox()->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(at.x, at.y));
  PumpFor(50);
  EXPECT_EQ(page_->SizeSlider()->Position(), 80);
  EXPECT_EQ(page_->SizeBox()->Text(), L"80");
  SendMessageW(page_->SizeBox()->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x, at.y));
  PumpFor(50);
  EXPECT_EQ(page_->SizeSlider()->Position(), 64);
}

TEST_F(DiskPageFake, RowsLegendAndScrolling) {
  AddThreeDisks();
  Build();
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"R: 1024MB", L"S: 64MB", L" 32MB"}));
  const auto& rows = page_->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0]->FormatButton(), nullptr) << "dynamic";
  EXPECT_EQ(rows[1]->FormatButton(), nullptr) << "fixed: no format button";
  EXPECT_EQ(rows[2]->FormatButton(), nullptr);
  EXPECT_EQ(rows[2]->DeleteButton()->Tag(), 3);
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
  EXPECT_EQ(page_->LegendLabel(1)->Caption(), LangText("RAMDisk") + L": 1632MB");
  EXPECT_EQ(page_->LegendLabel(2)->Caption(), LangText("Free") + L": 3584MB");
  page_.reset();

  // Six rows: 240 pixels in 197, scroll maximum 17.
  for (uint32_t n = 4; n < 7; ++n) {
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
  EXPECT_EQ(first->Top(), 12 - 43);
  EXPECT_EQ(page_->ScrollOffset(), 43);
  page_->ScrollBar()->SetPosition(0);
  PumpFor(50);
  EXPECT_EQ(first->Top(), 12);
  page_->SetVisible(false);
  EXPECT_FALSE(page_->ScrollBar()->Visible());
  EXPECT_FALSE(page_->Pie()->Visible());
  EXPECT_FALSE(page_->CreateButton()->Visible());
  EXPECT_FALSE(page_->LetterBox()->Visible());
  page_->SetVisible(true);
  EXPECT_TRUE(page_->ScrollBar()->Visible());
  EXPECT_TRUE(page_->ListPanel()->Visible());
}

}  // namespace
