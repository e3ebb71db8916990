// The library's message boxes, status texts and message pump.
#include <windows.h>

#include "control/driver_control.h"

// Formats the template with the inserts as %1, %2 and so on, and shows the text in a message box.
// Returns the box's answer, or 0 without showing a box when formatting fails.
int ShowInsertMessage(HWND owner, UINT style, const wchar_t* caption, const wchar_t* templateText,
                      const std::vector<std::wstring>& inserts) {
  std::vector<DWORD_PTR> arguments;
  arguments.reserve(inserts.size());
  // The pointers stay valid because the strings in inserts outlive the call.
  for (const std::wstring& insert : inserts) arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     templateText, 0, 0, reinterpret_cast<wchar_t*>(&text), 0,
                     reinterpret_cast<va_list*>(arguments.empty() ? nullptr : arguments.data()));
  if (length == 0 || text == nullptr) return 0;
  const int answer = MessageBoxW(owner, text, caption, style);
  LocalFree(text);
  return answer;
}

void ShowSystemError(HWND owner, const wchar_t* prefix) {
  // Read first, because FormatMessageW and MessageBoxW may change it; it is restored at the end
  // for the caller.
  const DWORD error = GetLastError();
  wchar_t* systemText = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&systemText), 0, nullptr);
  // When there is no system text, the box shows only the prefix and blank lines.
  ShowInsertMessage(owner, MB_ICONWARNING, L"Ram Disk", L"%1\r\n\r\n%2",
                    {prefix, systemText != nullptr ? systemText : L""});
  if (systemText != nullptr) LocalFree(systemText);
  SetLastError(error);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The program was asked to end meanwhile: the message loop must still see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Keeps the last error, so a progress update between a failure and its report does not replace it.
void SetStatusText(HWND statusWindow, const wchar_t* text) {
  if (statusWindow == nullptr) return;
  const DWORD error = GetLastError();
  SetWindowTextW(statusWindow, text);
  SetLastError(error);
}
