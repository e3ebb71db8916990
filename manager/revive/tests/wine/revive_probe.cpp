// Test helper: tells whether a top-level window of class "TfrmReviveMain" exists (as the
// manager looks for it) and how far the driver's loading is, on one line:
//   "present <title> percent=<n|none>" and exit code 0, or "absent percent=..." and 1.
#include <windows.h>

#include <stdio.h>

#include "control/driver_control.h"

int wmain() {
  uint32_t percent = 0;
  char progress[32] = "none";
  if (QueryMountPercent(percent)) snprintf(progress, sizeof progress, "%u", percent);
  HWND window = FindWindowW(L"TfrmReviveMain", nullptr);
  if (window == nullptr) {
    printf("absent percent=%s\n", progress);
    return 1;
  }
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  printf("present %ls percent=%s\n", title, progress);
  return 0;
}
