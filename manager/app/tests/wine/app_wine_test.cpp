// Memvault.exe's window: one instance, the tabs and their pages, the skin attributes' registry
// view, dragging and help.
#include "app/tests/wine/app_wine_fixture.h"

using namespace app_wine;

namespace {

// Needs a running first instance: the second start must end with code 0 and never add a TfrmUiMain
// window of its own. Alt+F4 then ends the first one.
TEST_F(AppTest, ASecondStartEndsAtOnceWithoutASecondWindowAndAltF4EndsTheFirst) {
  Program first;
  ASSERT_TRUE(first.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(first);
  ASSERT_NE(main, nullptr);

  Program second;
  ASSERT_TRUE(second.Start(FlatFolder() + L"Memvault.exe"));
  size_t most_windows = 0;
  DWORD code = 12345;
  // Each pass counts TfrmUiMain windows of every process and keeps the highest count. A window the
  // second instance showed only briefly would still raise most_windows above 1.
  const bool ended = PumpUntil(
      [&] {
        most_windows = std::max(most_windows, TopWindows(L"TfrmUiMain").size());
        return !second.Running();
      },
      15000);
  ASSERT_TRUE(ended) << "the second instance is still running";
  // By now the process has ended, so this only reads its exit code; the 1000 ms is just a margin.
  ASSERT_TRUE(second.WaitExit(1000, code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(most_windows, 1u);
  EXPECT_TRUE(TopWindows(L"TfrmUiMain", second.Id()).empty());
  EXPECT_TRUE(first.Running());

  // Alt+F4 on the first one's window: WM_CLOSE ends the program.
  Xdotool(L"search --onlyvisible --name '^Valtor RamDisk$' windowfocus --sync key alt+F4");
  // xdotool finds the window by the caption FormCreate sets, "Valtor RamDisk". Alt+F4 gives
  // WM_CLOSE, which MainWndProc turns into Application->Terminate.
  ASSERT_TRUE(first.WaitExit(15000, code)) << "Alt+F4 did not end the program";
  EXPECT_EQ(code, 0u);
}

TEST_F(AppTest, TabsSwitchTheOverlayAndThePagesAndTheSelectedTabKeepsItsPage) {
  // FlatColour answers -1 when the manifest is unreadable or lacks the picture, hence the asserts
  // below.
  const TColor disk_overlay = FlatColour("form\\form_ran.png");
  const TColor junction_overlay = FlatColour("form\\form_jun.png");
  ASSERT_NE(disk_overlay, -1);
  ASSERT_NE(junction_overlay, -1);
  // Equal colours would let the pixel check pass without telling the pages apart.
  ASSERT_NE(disk_overlay, junction_overlay);

  Program program;
  ASSERT_TRUE(program.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  auto dump = Dump(main);
  ASSERT_FALSE(dump.empty());
  // A point of the overlay that no control covers.
  const TPoint overlay_point = ScreenOf(dump, 17 + 3, 287 + 5);

  // The state expected after a step's click. The Checked flags are compared as ints against the
  // dump's Checked.
  struct Step {
    const wchar_t* tab;
    TColor overlay;
    bool disk_shown;
    int disk_checked;
    int junction_checked;
  };
  // Each tab is clicked twice, so a click on the tab already checked must keep its page, overlay
  // and checks.
  const Step steps[] = {
      {nullptr, disk_overlay, true, 1, 0},              // at start
      {L"JunctionTab", junction_overlay, false, 0, 1},  // to the junction page
      {L"JunctionTab", junction_overlay, false, 0, 1},  // the selected tab again
      {L"DiskTab", disk_overlay, true, 1, 0},           // back
      {L"DiskTab", disk_overlay, true, 1, 0},
  };
  for (const Step& step : steps) {
    const std::wstring name = step.tab != nullptr ? step.tab : L"start";
    if (step.tab != nullptr) {
      // CentreOf uses the dump from the step before; the tabs do not move between steps.
      ASSERT_TRUE(ClickAt(CentreOf(dump, step.tab))) << name;
      PumpFor(800);
    }
    dump = Dump(main);
    ASSERT_FALSE(dump.empty()) << name;
    // ScreenPixel answers -1 when the screenshot fails, which never equals a manifest colour read
    // as a byte triple.
    EXPECT_EQ(ScreenPixel(overlay_point), step.overlay) << name;
    // The disk page's controls show only with the disk page, and the junction page's only without
    // it.
    for (const wchar_t* control : {L"btnCreate", L"edtSize", L"imgPie", L"chkDynamic"}) {
      const TDumpEntry* entry = Find(dump, control);
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(entry->Showing, step.disk_shown) << name << " " << control;
    }
    for (const wchar_t* control : {L"btnBrowse", L"btnSynchronize", L"edtPath", L"cbDriveEdit"}) {
      const TDumpEntry* entry = Find(dump, control);
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(entry->Showing, !step.disk_shown) << name << " " << control;
    }
    EXPECT_EQ(Find(dump, L"DiskTab")->Checked, step.disk_checked) << name;
    EXPECT_EQ(Find(dump, L"JunctionTab")->Checked, step.junction_checked) << name;
  }

  // The close button ends the program.
  ASSERT_TRUE(ClickAt(CentreOf(dump, L"CloseButton")));
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code)) << "the close button did not end the program";
  EXPECT_EQ(code, 0u);
}

// The skin attributes' key is read in the registry view of the program under test: the
// 32-bit one (WOW6432Node) for the shipped i686 program, the 64-bit one for its twin. Grey
// asked for in that view and full colour in the other: the overlay shows grey.
TEST_F(AppTest, TheSkinAttributesComeFromTheRegistryViewOfTheProgram) {
  // spread is the gap between the highest and lowest channel. For 0x3080C0 (red low), r=192,
  // g=128, b=48 gives a spread of 144. A spread of 2 or less counts as grey.
  const TColor overlay = FlatColour("form\\form_ran.png");
  ASSERT_NE(overlay, -1);
  auto channel = [](TColor colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
  auto spread = [&](TColor colour) {
    const int r = channel(colour, 0), g = channel(colour, 8), b = channel(colour, 16);
    return std::max({r, g, b}) - std::min({r, g, b});
  };
  ASSERT_GT(spread(overlay), 20) << "the flat overlay must not be grey already";

  // The program's machine, from its PE header.
  char header[0x400] = {};
  // The first 0x400 bytes hold the DOS header. Offset 0x3C gives the PE header's offset, and the
  // machine field sits 4 bytes past the "PE\0\0" signature.
  FILE* exe = _wfopen((FlatFolder() + L"Memvault.exe").c_str(), L"rb");
  ASSERT_NE(exe, nullptr);
  const size_t read = fread(header, 1, sizeof header, exe);
  fclose(exe);
  ASSERT_EQ(read, sizeof header);
  uint32_t pe = 0;
  memcpy(&pe, header + 0x3C, sizeof pe);
  // Keeps the two-byte machine field at pe+4 inside the buffer that was read.
  ASSERT_LT(pe + 6, sizeof header);
  uint16_t machine = 0;
  memcpy(&machine, header + pe + 4, sizeof machine);
  ASSERT_TRUE(machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) << machine;
  // An i386 image reads the 32-bit view, so Saturation 0 (grey) goes there and 300 goes to the
  // other view.
  const REGSAM own = machine == IMAGE_FILE_MACHINE_I386 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const REGSAM other = own == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

  const wchar_t* key_path = L"SOFTWARE\\MORVANE\\TUNEDECK_II";
  auto write_saturation = [&](REGSAM view, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    const bool set = RegSetValueExW(key, L"Saturation", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
  };
  // At scope exit, including an early return from a failed ASSERT, this removes the test key in
  // both views. The child goes first because RegDeleteKeyExW does not delete a key that still has
  // subkeys.
  struct Cleanup {
    const wchar_t* path;
    ~Cleanup() {
      for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, view, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\MORVANE", view, 0);
      }
    }
  } cleanup{key_path};
  ASSERT_TRUE(write_saturation(own, 0));
  ASSERT_TRUE(write_saturation(other, 300));

  Program program;
  ASSERT_TRUE(program.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  const auto dump = Dump(main);
  ASSERT_FALSE(dump.empty());
  // The same overlay point as in the tab test, which no control covers.
  const TColor shown = ScreenPixel(ScreenOf(dump, 17 + 3, 287 + 5));
  EXPECT_LE(spread(shown), 2) << "the overlay is not grey: the attributes were not read from the "
                              << (own == KEY_WOW64_32KEY ? "32" : "64") << "-bit view (shown " << std::hex << shown
                              << ", flat " << overlay << ")";
  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  EXPECT_TRUE(program.WaitExit(15000, code));
}

TEST_F(AppTest, TheBackgroundDragsTheWindowAndHelpLeavesItRunning) {
  Program program;
  ASSERT_TRUE(program.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  auto dump = Dump(main);
  ASSERT_FALSE(dump.empty());
  // The dump's first entry is the form itself, so its FormPos is the window's screen position.
  const TPoint before = dump.front().FormPos;

  // A press on the background (beside the tabs, above the page) moves the window with the
  // pointer.
  const TPoint grip = ScreenOf(dump, 450, 30);
  Xdotool(L"mousemove " + std::to_wstring(grip.X) + L" " + std::to_wstring(grip.Y) + L" mousedown 1");
  // Six moves of (-10, +6) add up to (-60, +36), the shift checked below.
  for (int step = 1; step <= 6; ++step) {
    Xdotool(L"mousemove " + std::to_wstring(grip.X - 10 * step) + L" " + std::to_wstring(grip.Y + 6 * step));
  }
  Xdotool(L"mouseup 1");
  PumpFor(500);
  dump = Dump(main);
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.front().FormPos.X, before.X - 60);
  EXPECT_EQ(dump.front().FormPos.Y, before.Y + 36);

  // The manual opens through the shell; with no browser in the prefix nothing else happens.
  ASSERT_TRUE(ClickAt(CentreOf(dump, L"HelpButton")));
  // Gives ShellExecuteW time to open the manual or fail.
  PumpFor(2500);
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(TopWindows(L"TfrmUiMain", program.Id(), true).size(), 1u);
  // Dump needs the window to answer the dump request, so an empty dump means the window stopped
  // handling messages.
  EXPECT_FALSE(Dump(main).empty()) << "the window stopped answering after the help button";

  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code)) << "WM_CLOSE did not end the program";
  EXPECT_EQ(code, 0u);
}

}  // namespace
