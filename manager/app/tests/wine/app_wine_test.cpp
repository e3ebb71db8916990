// The shipped i686 Memvault.exe under WoW64 on Xvfb, with memvault.sys as its service: started as a
// separate process, watched through its windows, the control dump, screen pixels, real input
// (xdotool) and mvctl. run_app_wine_tests.sh lays out the folders and sets:
//   MV_APP_FLAT   a folder with Memvault.exe, Kromalo.dll, LangFiles\, the flat test skin and a
//                 stand-in Revive.exe (revive_standin.exe)
//   MV_APP_BIN    the build's programs' folder (real skin; Revive.exe when it was built)
//   MV_MVCTL      mvctl.exe
//   MV_SKIN_MANIFEST  the skin generator's manifest (the flat pictures' colours)
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/control_dump.h"
#include "framework/control_dump_format.h"
#include "gui_test_support.h"

namespace {

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A Unix path as Wine's Z: drive shows it.
std::wstring WinPath(const std::string& unix_path) {
  std::wstring path = L"Z:" + Wide(unix_path);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::wstring FlatFolder() { return WinPath(Env("MV_APP_FLAT")) + L"\\"; }
std::wstring BinFolder() { return WinPath(Env("MV_APP_BIN")) + L"\\"; }

// A started Memvault.exe, ended by force if a test leaves it running.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
      }
      CloseHandle(process_);
    }
  }

  bool Start(const std::wstring& exe, const std::wstring& arguments = L"") {
    std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
  }

  // True with the exit code once it ended within `ms`.
  bool WaitExit(DWORD ms, DWORD& code) {
    const bool ended = PumpUntil([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, ms);
    if (!ended) return false;
    return GetExitCodeProcess(process_, &code) != 0;
  }
  bool Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  DWORD Id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

struct WindowQuery {
  const wchar_t* window_class;
  DWORD process_id;  // 0: any
  bool visible_only;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<WindowQuery*>(data);
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  if (wcscmp(name, query->window_class) != 0) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (query->process_id != 0 && owner != query->process_id) return TRUE;
  if (query->visible_only && !IsWindowVisible(window)) return TRUE;
  query->found.push_back(window);
  return TRUE;
}

std::vector<HWND> TopWindows(const wchar_t* window_class, DWORD process_id = 0, bool visible_only = false) {
  WindowQuery query{window_class, process_id, visible_only, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND WaitMainWindow(const Program& program, DWORD ms = 40000) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        const auto windows = TopWindows(L"TfrmUiMain", program.Id(), true);
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
      },
      ms);
  if (found != nullptr) PumpFor(700);  // painted
  return found;
}

std::vector<TDumpEntry> Dump(HWND form) {
  std::wstring text;
  std::vector<TDumpEntry> entries;
  if (RequestControlDump(form, text)) ParseDump(text, entries);
  return entries;
}

const TDumpEntry* Find(const std::vector<TDumpEntry>& dump, const wchar_t* name) {
  for (const TDumpEntry& entry : dump) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

// The screen position of a form-client point, from the dump's first line.
TPoint ScreenOf(const std::vector<TDumpEntry>& dump, int x, int y) {
  return TPoint(dump.front().FormPos.X + x, dump.front().FormPos.Y + y);
}

TPoint CentreOf(const std::vector<TDumpEntry>& dump, const wchar_t* name) {
  const TDumpEntry* entry = Find(dump, name);
  if (entry == nullptr) return TPoint(-1, -1);
  return ScreenOf(dump, entry->FormPos.X + entry->Bounds.Width() / 2, entry->FormPos.Y + entry->Bounds.Height() / 2);
}

bool ClickAt(TPoint at) {
  return Xdotool(L"mousemove " + std::to_wstring(at.X) + L" " + std::to_wstring(at.Y) + L" click 1");
}

TColor ScreenPixel(TPoint at) {
  TScreenShot shot;
  if (!shot.Take(TRect(at.X, at.Y, at.X + 1, at.Y + 1))) return -1;
  return shot.Pixel(at.X, at.Y);
}

// The flat skin's colour of a picture, from the generator's manifest (TColor, red low).
TColor FlatColour(const std::string& relative) {
  std::ifstream in("Z:" + Env("MV_SKIN_MANIFEST"));
  std::string line;
  const std::string wanted = "flat-skin\\resource\\" + relative;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path;
    int w, h, x, y, b, g, r, a;
    if (!(fields >> path >> w >> h >> x >> y >> b >> g >> r >> a)) continue;
    if (path == wanted) return static_cast<TColor>(r | (g << 8) | (b << 16));
  }
  return -1;
}

// Runs a Windows console program and answers its output ("" when it did not run).
std::string RunCapture(const std::wstring& command_line, DWORD* exit_code = nullptr) {
  const std::string file = GuiWorkFolder() + "/capture.txt";
  const std::wstring windows_file = WinPath(file);
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(windows_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return "";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info = {};
  std::wstring line = command_line;
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  CloseHandle(out);
  if (!started) return "";
  WaitForSingleObject(info.hProcess, 60000);
  if (exit_code != nullptr) GetExitCodeProcess(info.hProcess, exit_code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::ifstream in("Z:" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Mvctl(const std::wstring& arguments, DWORD* exit_code = nullptr) {
  return RunCapture(L"\"" + WinPath(Env("MV_MVCTL")) + L"\" " + arguments, exit_code);
}

// "N RAM disk(s)" lines of mvctl list, one per disk: a row holds the letter as "R:".
bool ListShowsLetter(const std::string& list, char letter) {
  const std::string drive = std::string(1, letter) + ":";
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, shown;
    if (fields >> number >> shown && shown == drive) return true;
  }
  return false;
}

int ReviveStarts(const std::wstring& folder) {
  FILE* in = _wfopen((folder + L"revive-starts.txt").c_str(), L"r");
  if (in == nullptr) return 0;
  int count = 0;
  char line[64];
  while (fgets(line, sizeof line, in) != nullptr) ++count;
  fclose(in);
  return count;
}

void ForgetReviveStarts(const std::wstring& folder) { DeleteFileW((folder + L"revive-starts.txt").c_str()); }

constexpr const wchar_t* kParametersKey = L"SYSTEM\\CurrentControlSet\\services\\Memvault\\Parameters";

// The driver's setting "DisallowedDriveLetters" reads as a recorded letter ("Z:"), and Wine
// always has a Z: drive, so the loader would never be started here. The guard takes the
// setting away for one case (the running driver read it at its start) and puts it back.
class WithoutDisallowedLetters {
 public:
  WithoutDisallowedLetters() {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD type = 0;
    DWORD bytes = sizeof(saved_);
    had_ = RegQueryValueExW(key_, kName, nullptr, &type, reinterpret_cast<BYTE*>(saved_), &bytes) == ERROR_SUCCESS &&
           type == REG_SZ;
    saved_bytes_ = bytes;
    if (had_) RegDeleteValueW(key_, kName);
  }
  ~WithoutDisallowedLetters() {
    if (key_ == nullptr) return;
    if (had_) RegSetValueExW(key_, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_), saved_bytes_);
    RegCloseKey(key_);
  }
  HKEY Key() const { return key_; }

 private:
  static constexpr const wchar_t* kName = L"DisallowedDriveLetters";
  HKEY key_ = nullptr;
  bool had_ = false;
  wchar_t saved_[64] = {};
  DWORD saved_bytes_ = 0;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("MV_APP_FLAT").empty()) << "run through run_app_wine_tests.sh";
    SetEnvironmentVariableW(L"MV_STANDIN_MS", L"0");
    ASSERT_TRUE(TopWindows(L"TfrmUiMain").empty()) << "a Memvault window was left from an earlier case";
  }
};

TEST_F(AppTest, ASecondStartEndsAtOnceWithoutASecondWindowAndAltF4EndsTheFirst) {
  Program first;
  ASSERT_TRUE(first.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(first);
  ASSERT_NE(main, nullptr);

  Program second;
  ASSERT_TRUE(second.Start(FlatFolder() + L"Memvault.exe"));
  size_t most_windows = 0;
  DWORD code = 12345;
  const bool ended = PumpUntil(
      [&] {
        most_windows = std::max(most_windows, TopWindows(L"TfrmUiMain").size());
        return !second.Running();
      },
      15000);
  ASSERT_TRUE(ended) << "the second instance is still running";
  ASSERT_TRUE(second.WaitExit(1000, code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(most_windows, 1u);
  EXPECT_TRUE(TopWindows(L"TfrmUiMain", second.Id()).empty());
  EXPECT_TRUE(first.Running());

  // Alt+F4 on the first one's window: WM_CLOSE ends the program.
  Xdotool(L"search --onlyvisible --name '^Valtor RamDisk$' windowfocus --sync key alt+F4");
  ASSERT_TRUE(first.WaitExit(15000, code)) << "Alt+F4 did not end the program";
  EXPECT_EQ(code, 0u);
}

TEST_F(AppTest, TabsSwitchTheOverlayAndThePagesAndTheSelectedTabKeepsItsPage) {
  const TColor disk_overlay = FlatColour("form\\form_ran.png");
  const TColor junction_overlay = FlatColour("form\\form_jun.png");
  ASSERT_NE(disk_overlay, -1);
  ASSERT_NE(junction_overlay, -1);
  ASSERT_NE(disk_overlay, junction_overlay);

  Program program;
  ASSERT_TRUE(program.Start(FlatFolder() + L"Memvault.exe"));
  HWND main = WaitMainWindow(program);
  ASSERT_NE(main, nullptr);
  auto dump = Dump(main);
  ASSERT_FALSE(dump.empty());
  // A point of the overlay that no control covers.
  const TPoint overlay_point = ScreenOf(dump, 17 + 3, 287 + 5);

  struct Step {
    const wchar_t* tab;
    TColor overlay;
    bool disk_shown;
    int disk_checked;
    int junction_checked;
  };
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
      ASSERT_TRUE(ClickAt(CentreOf(dump, step.tab))) << name;
      PumpFor(800);
    }
    dump = Dump(main);
    ASSERT_FALSE(dump.empty()) << name;
    EXPECT_EQ(ScreenPixel(overlay_point), step.overlay) << name;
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
  FILE* exe = _wfopen((FlatFolder() + L"Memvault.exe").c_str(), L"rb");
  ASSERT_NE(exe, nullptr);
  const size_t read = fread(header, 1, sizeof header, exe);
  fclose(exe);
  ASSERT_EQ(read, sizeof header);
  uint32_t pe = 0;
  memcpy(&pe, header + 0x3C, sizeof pe);
  ASSERT_LT(pe + 6, sizeof header);
  uint16_t machine = 0;
  memcpy(&machine, header + pe + 4, sizeof machine);
  ASSERT_TRUE(machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) << machine;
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
  const TPoint before = dump.front().FormPos;

  // A press on the background (beside the tabs, above the page) moves the window with the
  // pointer.
  const TPoint grip = ScreenOf(dump, 450, 30);
  Xdotool(L"mousemove " + std::to_wstring(grip.X) + L" " + std::to_wstring(grip.Y) + L" mousedown 1");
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
  PumpFor(2500);
  EXPECT_TRUE(program.Running());
  EXPECT_EQ(TopWindows(L"TfrmUiMain", program.Id(), true).size(), 1u);
  EXPECT_FALSE(Dump(main).empty()) << "the window stopped answering after the help button";

  PostMessageW(main, WM_CLOSE, 0, 0);
  DWORD code = 12345;
  ASSERT_TRUE(program.WaitExit(15000, code)) << "WM_CLOSE did not end the program";
  EXPECT_EQ(code, 0u);
}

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
