// The driver control library where no driver is installed: the service start's failure,
// the recorded drive letters, the version check on a device of another kind and the
// refusal of malformed mount points.
#include <gtest/gtest.h>

#include "control/driver_control.h"
#include "tests/wine/temp_folder.h"

namespace {

class ParametersKey : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\services\\Memvault"); }

  void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, control::kParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
};

TEST_F(ParametersKey, RecordedLettersComeOnlyFromNumberedDriveLetterValues) {
  EXPECT_EQ(ReadRecordedDriveLetters(), 0u) << "no key";
  SetText(L"DriveLetter0", L"R");
  SetText(L"DriveLetter1", L"");
  SetText(L"DriveLetter7", L"S");
  // The driver's setting: with a Z: drive present it would stop the loader from ever starting.
  SetText(L"DisallowedDriveLetters", L"Z:");
  SetText(L"OldDriveLetter8", L"Y");
  SetText(L"driveletter2", L"T");
  SetText(L"DriveLetter3", L"u");
  SetText(L"FileName0", L"V");
  const DWORD number = 'W';
  SetValue(L"DriveLetter4", REG_DWORD, &number, sizeof number);
  SetText(L"DriveLetter5", std::wstring(300, L'X'));
  EXPECT_EQ(ReadRecordedDriveLetters(), (1u << ('R' - 'A')) | (1u << ('S' - 'A')) | (1u << ('X' - 'A')));
}

// Pumping while the driver's service starts must not eat the request to end the program.
TEST(DriverControl, PumpingKeepsTheRequestToEnd) {
  PostQuitMessage(3);
  PumpMessages();
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
}

TEST(DriverControl, WithoutTheServiceNothingConnects) {
  SetLastError(0);
  EXPECT_EQ(ConnectToDriver(nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(StartDriverService(L"Memvault"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(QueryDeviceList(), 0u);
  std::vector<std::wstring> letters = {L"stale"};
  ListRamDiskDriveLetters(letters);
  EXPECT_TRUE(letters.empty());
  uint8_t answer[control::kQueryBufferSize];
  EXPECT_FALSE(QueryDevice(0, answer, sizeof answer));
  EXPECT_EQ(OpenDiskDevice(0, GENERIC_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CreateRamDisk(L'r', 16ull << 20, false));
  EXPECT_FALSE(FormatDisk(0));
  EXPECT_FALSE(ForceRemoveDevice(0));
}

TEST(DriverControl, ADeviceOfAnotherKindIsNotOfThisDriver) {
  TempFolder temp;
  ASSERT_TRUE(WriteBytes(temp.path() + L"\\plain", "x"));
  HANDLE file = CreateFileW((temp.path() + L"\\plain").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(CheckDriverVersion(file));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(file);
}

// The system drive answers the version request with an error of its own: it is not a RAM
// disk, so nothing is flushed, dismounted or ejected.
TEST(DriverControl, RemovingAVolumeOfAnotherDriverIsRefused) {
  for (const wchar_t* mountPoint : {L"C:", L"C:\\"}) {
    SetLastError(0);
    EXPECT_FALSE(RemoveDisk(nullptr, 0, mountPoint)) << mountPoint;
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << mountPoint;
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << "not refused as malformed";
    EXPECT_TRUE(IsFolder(L"C:\\windows"));
  }
}

TEST(DriverControl, MalformedMountPointsAreRefusedBeforeAnythingIsOpened) {
  for (const wchar_t* mountPoint : {L"", L"R", L"RR", L"R:/", L"R:\\x", L"\\\\.\\R:"}) {
    SetLastError(0);
    EXPECT_FALSE(RemoveDisk(nullptr, 0, mountPoint)) << mountPoint;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION)) << mountPoint;
  }
}

// A disabled service is not started, and the caller learns why from the last error.
TEST(DriverControl, ADisabledServiceFailsWithItsReason) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceW(manager, L"Memvault", L"Memvault", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DISABLED, SERVICE_ERROR_NORMAL,
                                     L"C:\\windows\\system32\\drivers\\memvault.sys", nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  SetLastError(0);
  EXPECT_EQ(ConnectToDriver(nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

}  // namespace
