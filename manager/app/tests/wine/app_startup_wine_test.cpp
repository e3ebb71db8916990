// Memvault.exe's start and end: "/removeall", the wait for the loader's window, when no loader
// starts, and a RAM disk created through the window.
#include "app/tests/wine/app_wine_fixture.h"

using namespace app_wine;

namespace {

TEST_F(AppTest, RemoveAllRemovesEveryDiskWithoutAWindow) {
  DWORD code = 1;
  Mvctl(L"create R 64M", &code);
  ASSERT_EQ(code, 0u);
  Mvctl(L"create S 32M", &code);
  ASSERT_EQ(code, 0u);
  std::string list = Mvctl(L"list");
  ASSERT_TRUE(ListShowsLetter(list, 'R')) << list;
  ASSERT_TRUE(ListShowsLetter(list, 'S')) << list;

  ForgetReviveStarts(FlatFolder());
  Program cleanup;
  ASSERT_TRUE(cleanup.Start(FlatFolder() + L"Memvault.exe", L"/RemoveAll"));
  size_t windows = 0;
  const bool ended = PumpUntil(
      [&] {
        windows = std::max(windows, TopWindows(L"TfrmUiMain", cleanup.Id()).size() +
                                        TopWindows(L"TfrmRamdiskSplash", cleanup.Id()).size());
        return !cleanup.Running();
      },
      90000);
  ASSERT_TRUE(ended) << "the clean-up run did not end";
  ASSERT_TRUE(cleanup.WaitExit(1000, code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(windows, 0u);
  EXPECT_EQ(ReviveStarts(FlatFolder()), 0) << "the clean-up run started the loader";
  list = Mvctl(L"list");
  EXPECT_FALSE(ListShowsLetter(list, 'R')) << list;
  EXPECT_FALSE(ListShowsLetter(list, 'S')) << list;
}

TEST_F(AppTest, TheStartWaitsWhileTheLoaderWindowIsOpen) {
  // A letter recorded for a disk that is not up (Q:): the loader is started and its window
  // holds the main window back.
  WithoutDisallowedLetters no_setting;
  HKEY key = no_setting.Key();
  ASSERT_NE(key, nullptr);
  const wchar_t letter[] = L"Q:";
  ASSERT_EQ(RegSetValueExW(key, L"DriveLetter61", 0, REG_SZ, reinterpret_cast<const BYTE*>(letter), sizeof(letter)),
            ERROR_SUCCESS);
  struct Forget {
    HKEY key;
    ~Forget() { RegDeleteValueW(key, L"DriveLetter61"); }
  } forget{key};
  ForgetReviveStarts(FlatFolder());
  SetEnvironmentVariableW(L"MV_STANDIN_MS", L"7000");
  Program program;
  ASSERT_TRUE(program.Start(FlatFolder() + L"Memvault.exe"));
  ASSERT_TRUE(PumpUntil([] { return !TopWindows(L"TfrmReviveMain").empty(); }, 15000)) << "no loader window";
  bool main_while_loader = false;
  PumpUntil(
      [&] {
        if (!TopWindows(L"TfrmUiMain", program.Id()).empty()) main_while_loader = true;
        return TopWindows(L"TfrmReviveMain").empty();
      },
      20000);
  EXPECT_FALSE(main_while_loader) << "the forms were made while the loader's window was open";
  EXPECT_EQ(ReviveStarts(FlatFolder()), 1);
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code));
  EXPECT_EQ(code, 0u);
}

TEST_F(AppTest, WithTheRealLoaderAndARecordedLetterTheStartWaitsForItsWindow) {
  // A letter recorded for a disk that is not up (Q:, which nothing here makes): the manager
  // starts the real loader beside it and makes its forms only once the loader's window went.
  if (GetFileAttributesW((BinFolder() + L"Revive.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "Revive.exe was not built";
  }
  WithoutDisallowedLetters no_setting;
  HKEY key = no_setting.Key();
  ASSERT_NE(key, nullptr);
  const wchar_t letter[] = L"Q:";
  ASSERT_EQ(RegSetValueExW(key, L"DriveLetter62", 0, REG_SZ, reinterpret_cast<const BYTE*>(letter), sizeof(letter)),
            ERROR_SUCCESS);

  // With nothing to load the loader's window lives a few hundred milliseconds, too short to be
  // sure of seeing it from here on a busy machine; the program's start-up trace tells the order.
  const std::string trace = GuiWorkFolder() + "/startup-trace.txt";
  remove(("Z:" + trace).c_str());
  SetEnvironmentVariableW(L"MEMVAULT_STARTUP_TRACE", (L"Z:" + std::wstring(trace.begin(), trace.end())).c_str());
  Program program;
  const bool started = program.Start(BinFolder() + L"Memvault.exe");
  SetEnvironmentVariableW(L"MEMVAULT_STARTUP_TRACE", nullptr);
  bool loader_seen = false;
  bool main_with_loader = false;
  HWND main = nullptr;
  if (started) {
    PumpUntil(
        [&] {
          const bool loader = !TopWindows(L"TfrmReviveMain").empty();
          loader_seen = loader_seen || loader;
          if (loader && !TopWindows(L"TfrmUiMain", program.Id()).empty()) main_with_loader = true;
          const auto shown = TopWindows(L"TfrmUiMain", program.Id(), true);
          main = shown.empty() ? nullptr : shown.front();
          return main != nullptr;
        },
        40000);
  }
  RegDeleteValueW(key, L"DriveLetter62");
  ASSERT_TRUE(started);
  EXPECT_FALSE(main_with_loader) << "the forms were made while the loader's window was open";
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code));
  EXPECT_EQ(code, 0u);

  std::ifstream in("Z:" + trace);
  std::stringstream text;
  text << in.rdbuf();
  const std::string steps = text.str();
  const size_t revive_started = steps.find("Revive.exe started");
  const size_t revive_gone = steps.find("Revive.exe waited for");
  const size_t forms = steps.find("main form created");
  ASSERT_NE(revive_started, std::string::npos) << "the loader was not started:\n" << steps;
  ASSERT_NE(revive_gone, std::string::npos) << steps;
  ASSERT_NE(forms, std::string::npos) << steps;
  EXPECT_LT(revive_started, revive_gone);
  EXPECT_LT(revive_gone, forms) << "the forms came before the loader had ended";
  // A move onto a disk that the loader brings back is read only once the disk is up.
  const size_t conf_read = steps.find("junc.conf read");
  ASSERT_NE(conf_read, std::string::npos) << steps;
  EXPECT_LT(revive_gone, conf_read) << "junc.conf was read before the loader had ended";
  EXPECT_LT(conf_read, forms);
  if (!loader_seen) std::cout << "(the loader's window came and went between two looks)\n";
}

TEST_F(AppTest, NothingRecordedOrARecordedLetterPresentStartsNoLoader) {
  // Nothing recorded: the loader would have nothing to bring back. C: is always present; a
  // record naming it means the disks are up.
  WithoutDisallowedLetters no_setting;
  HKEY key = no_setting.Key();
  ASSERT_NE(key, nullptr);
  for (const wchar_t* recorded : {L"", L"C:"}) {
    SCOPED_TRACE(*recorded != 0 ? "C: recorded" : "nothing recorded");
    if (*recorded != 0) {
      ASSERT_EQ(RegSetValueExW(key, L"DriveLetter63", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorded),
                               static_cast<DWORD>((wcslen(recorded) + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    ForgetReviveStarts(FlatFolder());
    Program program;
    const bool started = program.Start(FlatFolder() + L"Memvault.exe");
    HWND main = started ? WaitMainWindow(program) : nullptr;
    RegDeleteValueW(key, L"DriveLetter63");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ReviveStarts(FlatFolder()), 0);
    PostMessageW(main, WM_CLOSE, 0, 0);
    DWORD code = 12345;
    ASSERT_TRUE(program.WaitExit(15000, code));
  }
}

TEST_F(AppTest, ARamDiskCreatedThroughTheWindowIsListedByMvctl) {
  Program program;
  ASSERT_TRUE(program.Start(BinFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  auto dump = Dump(main);
  ASSERT_FALSE(dump.empty());

  // Pick the first free letter from the drop-down list.
  ASSERT_TRUE(ClickAt(CentreOf(dump, L"cbLetterButton")));
  PumpFor(800);
  dump = Dump(main);
  const TDumpEntry* letter_text = Find(dump, L"cbLetterText");
  ASSERT_NE(letter_text, nullptr);
  TPoint first_item(-1, -1);
  for (const TDumpEntry& entry : dump) {
    if (entry.ClassName == L"TListBox" && entry.Showing) {
      first_item = ScreenOf(dump, entry.FormPos.X + 20, entry.FormPos.Y + 6);
      break;
    }
  }
  ASSERT_NE(first_item.X, -1) << "the letter list did not drop down";
  ASSERT_TRUE(ClickAt(first_item));
  PumpFor(800);
  dump = Dump(main);
  letter_text = Find(dump, L"cbLetterText");
  ASSERT_NE(letter_text, nullptr);
  ASSERT_EQ(letter_text->Caption.size(), 1u) << "no letter chosen";
  const char letter = static_cast<char>(letter_text->Caption[0]);

  // Type the size: the box takes digits and backspace.
  ASSERT_TRUE(ClickAt(CentreOf(dump, L"edtSize")));
  Xdotool(L"key End BackSpace BackSpace BackSpace BackSpace BackSpace");
  Xdotool(L"type 48");
  PumpFor(500);
  dump = Dump(main);
  ASSERT_EQ(Find(dump, L"edtSize")->Caption, L"48");

  ASSERT_TRUE(ClickAt(CentreOf(dump, L"btnCreate")));
  // The notice of the result: its OK button closes it.
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const auto boxes = TopWindows(L"TfrmUiMessageBox", program.Id(), true);
        box = boxes.empty() ? nullptr : boxes.front();
        return box != nullptr;
      },
      30000))
      << "no notice after Add";
  PumpFor(700);
  const auto box_dump = Dump(box);
  ASSERT_FALSE(box_dump.empty());
  ASSERT_TRUE(ClickAt(CentreOf(box_dump, L"FirstButton")));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(box); }, 10000)) << "the notice did not close";

  const std::string list = Mvctl(L"list");
  EXPECT_TRUE(ListShowsLetter(list, letter)) << list;
  EXPECT_NE(list.find("48"), std::string::npos) << list;

  // The junction page, shown now, offers the new disk in its drive list.
  dump = Dump(main);
  ASSERT_TRUE(ClickAt(CentreOf(dump, L"JunctionTab")));
  PumpFor(800);
  dump = Dump(main);
  const TDumpEntry* drive_text = Find(dump, L"cbDriveText");
  ASSERT_NE(drive_text, nullptr);
  EXPECT_EQ(drive_text->Caption, std::wstring(1, static_cast<wchar_t>(letter)) + L":");

  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code));
  EXPECT_EQ(code, 0u);
  Mvctl(L"remove " + std::wstring(1, static_cast<wchar_t>(letter)) + L":");
}

}  // namespace
