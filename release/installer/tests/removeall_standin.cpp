// Stands in for Memvault.exe in the setup's Wine test: answers "/removeall" as the manager does
// when a moved folder could not be released (exit code 1), which Wine cannot bring about for
// real (it makes no junctions, and a RAM disk's volume holds no files for it).
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  return std::wcsstr(command_line, L"/removeall") != nullptr ? 1 : 0;
}
