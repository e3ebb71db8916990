// The disk page's pie on the screen, the page against memvault.sys, and the README's picture.
#include "disk/page/tests/wine/disk_page_wine_fixture.h"

using namespace disk_page_wine;

namespace {

// The chart's own drawing, with the real skin (the flat skin's ring is an opaque square):
// slice colours sampled at their middles, away from the ring and the edges.
TEST_F(DiskPageFake, PieSlicesOnTheScreen) {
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
  disk_page::DrawPie(pie, gdiplus, skin, 50, 25);  // System 0..180, RAM disks 180..270
  ASSERT_FALSE(pie->Picture()->Bitmap()->Empty()) << Narrow(skin);
  pie->Repaint();
  PumpFor(200);
  const int cx = pie->Left() + pie->Width() / 2;
  const int cy = pie->Top() + pie->Height() / 2;
  const double r = pie->Width() / 4.0;
  const auto at = [&](double degrees) {
    const double a = degrees * 3.14159265358979 / 180;
    return TPoint(cx + static_cast<int>(std::lround(r * std::sin(a))), cy - static_cast<int>(std::lround(r * std::cos(a))));
  };
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(TRect(0, 0, 660, 540)));
  const auto close_to = [](TColor got, TColor want) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 6) return false;
    }
    return true;
  };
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
    if (GetEnvironmentVariableW(L"MV_DISK_PAGE_DRIVER", nullptr, 0) == 0) GTEST_SKIP() << "no driver in this prefix";
    DiskPageTest::SetUp();
  }
  static std::wstring ReadValue(const wchar_t* name, DWORD& type) {
    wchar_t data[512] = {};
    DWORD bytes = sizeof data - sizeof(wchar_t);
    type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &bytes) !=
        ERROR_SUCCESS) {
      return L"";
    }
    return data;
  }
  static void StoreValue(const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kEnvironmentKey, name, REG_EXPAND_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  NoRestartSystem system_;
};

TEST_F(DiskPageDriver, CreateFormatAndDeleteThroughThePage) {
  ASSERT_EQ(::QueryDeviceList(), 0u) << "a fresh prefix has no disks";
  Build(system_);
  ASSERT_TRUE(page_->CreateButton()->Enabled()) << "the driver is there and memory is free";

  // A dynamic 64 MB disk on R:.
  SelectLetter(L'R');
  TypeSize(L"64");
  ASSERT_TRUE(page_->DynamicCheckBox()->GetChecked());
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
  for (uint32_t n : control::DeviceNumbers(::QueryDeviceList())) {
    DiskRecord record;
    ASSERT_TRUE(system_.QueryDevice(n, record));
    totals.sizes += static_cast<uint64_t>(record.disk_size);
    totals.allocated += record.allocated_size;
  }
  EXPECT_EQ(totals.sizes, 96 * kMiB);
  page_->UpdateSizeLimit(false);
  const disk_page::SizeLimit expected = disk_page::ComputeSizeLimit(memory, totals);
  // Other programs change the available memory meanwhile; a few MB either way.
  EXPECT_NEAR(static_cast<double>(page_->SizeLimitMb()), static_cast<double>(expected.limit), 64);
  EXPECT_EQ(page_->SizeSlider()->Max(), page_->SizeLimitMb());
  EXPECT_EQ(page_->LegendLabel(1)->Caption(), LangText("RAMDisk") + L": 96MB");

  // Format R: (yes).
  answerer_.Answer({1});
  ClickAndSettle(page_->Rows()[0]->FormatButton(), 3, 30000);
  EXPECT_EQ(answerer_.Seen()[2].text, ReplaceMarker(LangText("FORMAT_DISK"), L"R:"));
  ASSERT_TRUE(PumpUntil([&] { return !page_->OperationRunning() && page_->Rows().size() == 2; }, 8000));
  EXPECT_EQ(answerer_.Seen().size(), 3u) << "no failure message";

  // TEMP and TMP on R:; deleting R: resets them and asks about a restart (answered No).
  // With the main window as its status window the removal may show the library's own
  // notices too (under Wine: the driver's letter link is no DOS device the manager can
  // remove, "Error removing drive letter:"), answered with OK.
  StoreValue(L"TEMP", L"R:\\Temp");
  StoreValue(L"TMP", L"R:\\Tmp");
  size_t first = answerer_.Seen().size();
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
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].plain) << Narrow(seen[i].title) << ": " << Narrow(seen[i].text);
    EXPECT_NE(seen[i].text.find(L"Error removing drive letter:"), std::wstring::npos) << Narrow(seen[i].text);
  }
  EXPECT_EQ(system_.restarts, 0);
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    DWORD type = 0;
    EXPECT_EQ(ReadValue(name, type), L"%SystemRoot%\\TEMP") << Narrow(name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  }
  wchar_t caption[64] = {};
  GetWindowTextW(form_->Handle(), caption, 64);
  EXPECT_STREQ(caption, L"OK.") << "the removal's status texts went into the main form";
  EXPECT_EQ(RowTexts(), (std::vector<std::wstring>{L"S: 32MB"}));

  // Delete S: (yes): TEMP is not on it, so no restart question.
  first = answerer_.Seen().size();
  answerer_.Answer({1});
  PostClickOn(page_->Rows()[0]->DeleteButton());
  ASSERT_TRUE(PumpUntil([&] { return page_->Rows().empty() && !page_->OperationRunning() && !answerer_.BoxOpen(); },
                        40000));
  EXPECT_EQ(::QueryDeviceList(), 0u);
  for (size_t i = first; i < answerer_.Seen().size(); ++i) {
    EXPECT_NE(answerer_.Seen()[i].title, LangText("Apply Settings"));
  }
}

// ---- The picture for the README (run by tests/take-shot.sh beside the real skin) ----

bool SaveScreen(const TRect& rect, const char* name) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  PumpFor(600);
  wchar_t command[512];
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

TEST(Screenshots, DISABLED_PageWithTwoDisks) {
  FakeJunctionPlatform platform;
  JunctionManager junctions(platform);
  FakeDiskSystem system;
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
  gs::SoftBlendLayer(base, TRect::FromSize(17, 287, overlay.Width(), overlay.Height()), &overlay, TPoint(0, 0), 255);
  background->Picture()->SetBitmap(base);
  form->SetBounds(60, 40, base->Width(), base->Height());
  {
    TUiDisk page(form, base, junctions, system);
    ShowAndSettle(form);
    page.SizeBox()->SetText(L"256");
    PumpFor(300);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "disk-page.png"));
  }
  delete form;
}

}  // namespace
