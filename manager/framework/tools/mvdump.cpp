// mvdump: prints the control dump of a running form, found by window class and/or title.
//   mvdump.exe CLASS [TITLE]      ("" for either matches any)
// Exit status 0 with the dump on stdout (UTF-8), 1 when no such window answered.
#include <windows.h>
#include <stdio.h>

#include <string>

#include "framework/control_dump.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: mvdump CLASS [TITLE]\n");
    return 2;
  }
  const wchar_t* window_class = argv[1][0] != L'\0' ? argv[1] : nullptr;
  const wchar_t* title = argc > 2 && argv[2][0] != L'\0' ? argv[2] : nullptr;
  HWND form = FindWindowW(window_class, title);
  std::wstring text;
  if (form == nullptr || !RequestControlDump(form, text)) {
    fwprintf(stderr, L"mvdump: no form answered\n");
    return 1;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), stdout);
  return 0;
}
