// Run while memvault.sys is stopped: records one disk in the driver's Parameters key with
// an image file, so that `mvctl load` has a disk to bring back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/driver_control.h"

namespace {

// The record's slot number; every value name below ends in it, so they read FileName9, Size9,
// Flags9 and DriveLetter9.
constexpr uint32_t kSlot = 9;
// 32 << 20 is 33,554,432 bytes (32 MiB). The image is written in 1 MiB blocks, so the loop below
// runs 32 times.
constexpr uint64_t kSize = 32ull << 20;

// Opens or creates the Parameters key under HKLM for each value and closes it again. A failed open
// is a fatal assertion, which ends only this helper and not the test that called it.
void Set(const std::wstring& name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, control::kParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetText(const std::wstring& name, const std::wstring& text) {
  // The size counts the terminating null. For example, "L" is (1 + 1) * 2 = 4 bytes.
  Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

TEST(Load, Prepare) {
  // The open has to fail: a handle to the control device would mean the driver is running.
  ASSERT_EQ(OpenDeviceByPath(control::kControlDevicePath, GENERIC_READ), INVALID_HANDLE_VALUE)
      << "the driver must be stopped";
  // The result is ignored, so a folder left by an earlier run is fine.
  CreateDirectoryW(L"C:\\mv-load", nullptr);
  // CREATE_ALWAYS truncates any earlier image before it is filled again.
  HANDLE image = CreateFileW(L"C:\\mv-load\\load.img", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(image, INVALID_HANDLE_VALUE);
  const std::vector<char> block(1 << 20, 'L');
  DWORD written = 0;
  for (uint64_t at = 0; at < kSize; at += block.size()) {
    ASSERT_TRUE(WriteFile(image, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  }
  CloseHandle(image);

  const std::wstring slot = std::to_wstring(kSlot);
  SetText(L"FileName" + slot, L"\\??\\C:\\mv-load\\load.img");
  // REG_QWORD stores the 8 bytes of kSize as they lie in memory.
  Set(L"Size" + slot, REG_QWORD, &kSize, sizeof kSize);
  const DWORD flags = RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD;
  Set(L"Flags" + slot, REG_DWORD, &flags, sizeof flags);
  SetText(L"DriveLetter" + slot, L"L");
  // The driver re-creates as many records as its disk count in MvFlags says.
  HKEY flagsKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\services\\Memvault\\MvFlags", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &flagsKey, nullptr),
            ERROR_SUCCESS);
  const DWORD count = 1;
  EXPECT_EQ(RegSetValueExW(flagsKey, L"ImageCounts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count),
            ERROR_SUCCESS);
  RegCloseKey(flagsKey);
  // The letter bitmask has A as bit 0, so L is bit 11 and the mask is 0x800.
  EXPECT_NE(ReadRecordedDriveLetters() & (1u << ('L' - 'A')), 0u);
}

}  // namespace
