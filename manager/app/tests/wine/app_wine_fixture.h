// The shipped i686 Memvault.exe under WoW64 on Xvfb, with memvault.sys as its service: started as a
// separate process, watched through its windows, the control dump, screen pixels, real input
// (xdotool) and mvctl. run_app_wine_tests.sh lays out the folders and sets:
//   MV_APP_FLAT   a folder with Memvault.exe, Kromalo.dll, LangFiles\, the flat test skin and a
//                 stand-in Revive.exe (revive_standin.exe)
//   MV_APP_BIN    the build's programs' folder (real skin; Revive.exe when it was built)
//   MV_MVCTL      mvctl.exe
//   MV_SKIN_MANIFEST  the skin generator's manifest (the flat pictures' colours)

#pragma once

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
#include "framework/tests/wine/gui_test_support.h"

namespace app_wine {

inline std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A Unix path as Wine's Z: drive shows it.
inline std::wstring WinPath(const std::string& unix_path) {
  std::wstring path = L"Z:" + Wide(unix_path);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

inline std::wstring FlatFolder() { return WinPath(Env("MV_APP_FLAT")) + L"\\"; }
inline std::wstring BinFolder() { return WinPath(Env("MV_APP_BIN")) + L"\\"; }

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

inline BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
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

inline std::vector<HWND> TopWindows(const wchar_t* window_class, DWORD process_id = 0, bool visible_only = false) {
  WindowQuery query{window_class, process_id, visible_only, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

inline HWND WaitMainWindow(const Program& program, DWORD ms = 40000) {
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

inline std::vector<TDumpEntry> Dump(HWND form) {
  std::wstring text;
  std::vector<TDumpEntry> entries;
  if (RequestControlDump(form, text)) ParseDump(text, entries);
  return entries;
}

inline const TDumpEntry* Find(const std::vector<TDumpEntry>& dump, const wchar_t* name) {
  for (const TDumpEntry& entry : dump) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

// The screen position of a form-client point, from the dump's first line.
inline TPoint ScreenOf(const std::vector<TDumpEntry>& dump, int x, int y) {
  return TPoint(dump.front().FormPos.X + x, dump.front().FormPos.Y + y);
}

inline TPoint CentreOf(const std::vector<TDumpEntry>& dump, const wchar_t* name) {
  const TDumpEntry* entry = Find(dump, name);
  if (entry == nullptr) return TPoint(-1, -1);
  return ScreenOf(dump, entry->FormPos.X + entry->Bounds.Width() / 2, entry->FormPos.Y + entry->Bounds.Height() / 2);
}

inline bool ClickAt(TPoint at) {
  return Xdotool(L"mousemove " + std::to_wstring(at.X) + L" " + std::to_wstring(at.Y) + L" click 1");
}

inline TColor ScreenPixel(TPoint at) {
  TScreenShot shot;
  if (!shot.Take(TRect(at.X, at.Y, at.X + 1, at.Y + 1))) return -1;
  return shot.Pixel(at.X, at.Y);
}

// The flat skin's colour of a picture, from the generator's manifest (TColor, red low).
inline TColor FlatColour(const std::string& relative) {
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
inline std::string RunCapture(const std::wstring& command_line, DWORD* exit_code = nullptr) {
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

inline std::string Mvctl(const std::wstring& arguments, DWORD* exit_code = nullptr) {
  return RunCapture(L"\"" + WinPath(Env("MV_MVCTL")) + L"\" " + arguments, exit_code);
}

// "N RAM disk(s)" lines of mvctl list, one per disk: a row holds the letter as "R:".
inline bool ListShowsLetter(const std::string& list, char letter) {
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

inline int ReviveStarts(const std::wstring& folder) {
  FILE* in = _wfopen((folder + L"revive-starts.txt").c_str(), L"r");
  if (in == nullptr) return 0;
  int count = 0;
  char line[64];
  while (fgets(line, sizeof line, in) != nullptr) ++count;
  fclose(in);
  return count;
}

inline void ForgetReviveStarts(const std::wstring& folder) { DeleteFileW((folder + L"revive-starts.txt").c_str()); }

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

}  // namespace app_wine
