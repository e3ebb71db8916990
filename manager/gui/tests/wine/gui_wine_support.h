// Small helpers of the toolkit's Wine tests, beside the framework's gui_test_support.h.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <string>

#include "framework/tests/wine/gui_test_support.h"

// A Unix path as Wine's Z: drive shows it.
inline std::wstring WindowsPathOf(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return path;
}

// The folder of the test program (the programs' folder), with its trailing backslash.
inline std::wstring ProgramFolder() {
  const std::wstring exe = Application->ExeName();
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

// The harness's work folder as a Windows path with a trailing backslash ("" without harness).
inline std::wstring WorkFolder() {
  const std::string folder = GuiWorkFolder();
  return folder.empty() ? std::wstring() : WindowsPathOf(folder) + L"\\";
}

inline void WriteFile(const std::wstring& path, const std::string& content) {
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    fwrite(content.data(), 1, content.size(), out);
    fclose(out);
  }
}

// The first `limit` bytes of a file ("" when it cannot be read).
inline std::string ReadFile(const std::wstring& path, size_t limit = static_cast<size_t>(-1)) {
  std::string content;
  if (FILE* in = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    size_t got;
    while (content.size() < limit && (got = fread(buffer, 1, sizeof(buffer), in)) > 0) content.append(buffer, got);
    fclose(in);
  }
  if (content.size() > limit) content.resize(limit);
  return content;
}

// The colour of a pixel of a 32-bit bitmap as TColor (red in the low byte).
inline TColor BitmapColor(TBitmap* bitmap, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(bitmap->ScanLine(y)) + x * 4;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

inline int RedOf(TColor c) { return c & 0xFF; }
inline int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
inline int BlueOf(TColor c) { return (c >> 16) & 0xFF; }
