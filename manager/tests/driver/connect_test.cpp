// Run with the service Memvault installed and stopped: ConnectToDriver starts it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/driver_control.h"

namespace {

// Every caption that the library writes into the status window, in order.
std::vector<std::wstring> g_captions;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT && lParam != 0) g_captions.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND RecordingWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"MemvaultStatusRecorder";
  RegisterClassW(&windowClass);
  // A message-only window: no display is needed for its caption.
  return CreateWindowExW(0, L"MemvaultStatusRecorder", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                         windowClass.hInstance, nullptr);
}

TEST(Connect, StartsTheStoppedServiceAndChecksItsVersion) {
  ASSERT_EQ(QueryDeviceList(), 0u);
  HANDLE before = OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ);
  ASSERT_EQ(before, INVALID_HANDLE_VALUE) << "the service must be stopped for this test";
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HWND window = RecordingWindow();
  ASSERT_NE(window, nullptr);
  HANDLE control = ConnectToDriver(window);
  ASSERT_NE(control, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(CheckDriverVersion(control));
  CloseDeviceHandle(control);
  DestroyWindow(window);

  ASSERT_GE(g_captions.size(), 4u);
  EXPECT_EQ(g_captions[0], L"Opening the Ram Disk Driver...");
  EXPECT_EQ(g_captions[1], L"Loading the Ram Disk Driver...");
  EXPECT_EQ(g_captions[2], L"The Ram Disk Driver was loaded.");
  EXPECT_EQ(g_captions.back(), L"Opening the Ram Disk Driver...");

  // Already running: the next connection opens at once.
  g_captions.clear();
  control = ConnectToDriver(nullptr);
  ASSERT_NE(control, INVALID_HANDLE_VALUE);
  CloseDeviceHandle(control);
  EXPECT_TRUE(StartDriverService(control::kServiceName)) << "already running counts as started";
}

// Run while the driver is stopped: a disabled service is not started, and the caller learns
// why from the last error (mvctl then reports it with exit code 2).
TEST(Service, Disable) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenServiceW(manager, control::kServiceName, SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  SetLastError(0);
  EXPECT_EQ(ConnectToDriver(nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
}

}  // namespace
