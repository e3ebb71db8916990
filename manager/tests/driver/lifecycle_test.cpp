// Run with memvault.sys running: creating, listing, formatting and removing disks through
// the control library, as the disk page and mvctl do.
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/driver_control.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A failed query or parse marks the test failed but still returns the record, which starts zeroed,
// so later field checks fail instead of reading garbage.
RAMDISK_CREATE_DATA Record(uint32_t number) {
  alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
  RAMDISK_CREATE_DATA record;
  memset(&record, 0, sizeof record);
  EXPECT_TRUE(QueryDevice(number, answer, sizeof answer)) << number << " error " << GetLastError();
  EXPECT_TRUE(control::ParseQueryAnswer(answer, sizeof answer, record));
  return record;
}

// This polls every 100 ms for up to 300 tries, about 30 seconds, because a removed disk can stay
// in the device list after the remove call returns.
bool WaitUntilGone(uint32_t number) {
  for (int i = 0; i < 300; ++i) {
    // Bit n of the list stands for device n; the 1ull shift stays valid for numbers up to 63.
    if ((QueryDeviceList() & (1ull << number)) == 0) return true;
    Sleep(100);
  }
  return false;
}

// It reads in 1 MiB steps, so size must be a multiple of kMiB; a failed or short read records a
// failure and leaves the rest of the vector zero.
std::vector<uint8_t> ReadWholeDisk(uint32_t number, uint64_t size) {
  std::vector<uint8_t> bytes(size);
  HANDLE disk = OpenDiskDevice(number, GENERIC_READ);
  EXPECT_NE(disk, INVALID_HANDLE_VALUE);
  // An empty vector tells the caller the disk could not be opened.
  if (disk == INVALID_HANDLE_VALUE) return {};
  for (uint64_t at = 0; at < size; at += kMiB) {
    // The 64-bit offset is split into 32-bit halves: 16 MiB gives Offset 0x1000000 and OffsetHigh
    // 0.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    if (!ReadFile(disk, bytes.data() + at, static_cast<DWORD>(kMiB), &read, &where) || read != kMiB) {
      ADD_FAILURE() << "read at " << at << " error " << GetLastError();
      break;
    }
  }
  CloseDeviceHandle(disk);
  return bytes;
}

// Writes all bytes at offset in one call; true only when the open succeeds and every byte is
// written.
bool WriteDisk(uint32_t number, uint64_t offset, const std::vector<uint8_t>& bytes) {
  HANDLE disk = OpenDiskDevice(number, GENERIC_READ | GENERIC_WRITE);
  if (disk == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  const bool ok = WriteFile(disk, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where) &&
                  written == bytes.size();
  CloseDeviceHandle(disk);
  return ok;
}

// The folder for the volume that the harness checks with the ntfs-3g tools.
std::wstring OutputFolder() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"MV_MANAGER_OUT", folder, MAX_PATH);
  // When the variable is unset or too long, GetEnvironmentVariableW returns 0 or the needed size
  // of at least MAX_PATH, and the folder falls back to C:\.
  return length > 0 && length < MAX_PATH ? folder : L"C:\\";
}

// Every test must start with no disks, and TearDown removes all disks and waits up to about 30
// seconds, so a failing test does not leave disks for the next one.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QueryDeviceList(), 0u) << "a test left a disk behind"; }
  void TearDown() override {
    RemoveAllDisks();
    for (int i = 0; i < 300 && QueryDeviceList() != 0; ++i) Sleep(100);
    EXPECT_EQ(QueryDeviceList(), 0u);
  }
};

TEST_F(Lifecycle, CreateWithALowerCaseLetterRecordsAndListsTheUpperCaseOne) {
  // 99 lies outside 0 to 63, so the range check below proves CreateRamDisk wrote a number.
  uint32_t number = 99;
  ASSERT_TRUE(CreateRamDisk(L'r', 16 * kMiB, false, &number)) << GetLastError();
  ASSERT_LT(number, 64u);
  EXPECT_NE(QueryDeviceList() & (1ull << number), 0u);
  const RAMDISK_CREATE_DATA record = Record(number);
  EXPECT_EQ(record.DriveLetter, u'R');
  EXPECT_EQ(record.DiskSize, static_cast<int64_t>(16 * kMiB));
  EXPECT_EQ(record.Flags & RAMDISK_OPTION_DYNAMIC, 0u);
  // A disk that is not dynamic holds its whole size from creation.
  EXPECT_EQ(record.AllocatedSize, 16 * kMiB);

  std::vector<std::wstring> letters;
  ListRamDiskDriveLetters(letters);
  EXPECT_EQ(letters, std::vector<std::wstring>{L"R:"});
  // The recorded letters form a mask with bit 0 for A, so R is bit 17.
  EXPECT_NE(ReadRecordedDriveLetters() & (1u << ('R' - 'A')), 0u);
}

TEST_F(Lifecycle, DynamicAndLetterlessDisksAreListedInDeviceOrder) {
  uint32_t dynamicDisk = 99, plain = 99, letterless = 99;
  ASSERT_TRUE(CreateRamDisk(L'S', 256 * kMiB, true, &dynamicDisk));
  // L'\0' asks for a disk with no drive letter.
  ASSERT_TRUE(CreateRamDisk(L'\0', 16 * kMiB, false, &letterless));
  ASSERT_TRUE(CreateRamDisk(L'T', 16 * kMiB, false, &plain));
  const RAMDISK_CREATE_DATA dynamicRecord = Record(dynamicDisk);
  EXPECT_NE(dynamicRecord.Flags & RAMDISK_OPTION_DYNAMIC, 0u);
  EXPECT_LT(dynamicRecord.AllocatedSize, 256 * kMiB) << "a fresh dynamic disk holds only what its volume uses";
  EXPECT_EQ(Record(letterless).DriveLetter, 0);

  std::vector<std::wstring> letters;
  ListRamDiskDriveLetters(letters);
  std::vector<std::pair<uint32_t, std::wstring>> expected = {{dynamicDisk, L"S:"}, {plain, L"T:"}};
  // Sorting the (number, letter) pairs by device number gives the order the listing must follow;
  // the letterless disk has no entry.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(letters, (std::vector<std::wstring>{expected[0].second, expected[1].second}));
  const uint32_t recorded = ReadRecordedDriveLetters();
  // Other recorded letters are masked off, so only S and T are required.
  EXPECT_EQ(recorded & ((1u << ('S' - 'A')) | (1u << ('T' - 'A'))), (1u << ('S' - 'A')) | (1u << ('T' - 'A')));
}

TEST_F(Lifecycle, RemoveByMountPointWithAStatusWindowEndsWithOK) {
  uint32_t number = 99;
  ASSERT_TRUE(CreateRamDisk(L'R', 16 * kMiB, false, &number));
  // The message-only static window collects the status captions; after removal its caption is the
  // last status written.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RemoveDisk(window, number, L"R:\\")) << GetLastError();
  wchar_t caption[32] = {};
  GetWindowTextW(window, caption, 32);
  DestroyWindow(window);
  EXPECT_STREQ(caption, L"OK.");
  EXPECT_TRUE(WaitUntilGone(number));
  EXPECT_EQ(ReadRecordedDriveLetters() & (1u << ('R' - 'A')), 0u) << "removal deletes the record";
}

TEST_F(Lifecycle, RemoveByNumberAndRemoveAll) {
  uint32_t first = 99, second = 99, third = 99;
  ASSERT_TRUE(CreateRamDisk(L'R', 16 * kMiB, false, &first));
  ASSERT_TRUE(CreateRamDisk(L'\0', 16 * kMiB, true, &second));
  ASSERT_TRUE(CreateRamDisk(L'U', 16 * kMiB, true, &third));
  // With no window and no mount point, the disk is removed by its number alone.
  ASSERT_TRUE(RemoveDisk(nullptr, first, nullptr)) << GetLastError();
  EXPECT_TRUE(WaitUntilGone(first));
  EXPECT_NE(QueryDeviceList() & (1ull << second), 0u);

  RemoveAllDisks();
  EXPECT_TRUE(WaitUntilGone(second)) << "a disk without a letter is removed by its number";
  EXPECT_TRUE(WaitUntilGone(third));
  EXPECT_EQ(QueryDeviceList(), 0u);
}

// A letter that leads to another RAM disk (defined twice) must not take that disk away:
// the disk asked for goes by its number, and the other keeps its letter.
TEST_F(Lifecycle, RemovalThroughALetterOfAnotherDiskRemovesTheDiskAskedFor) {
  uint32_t first = 99, second = 99;
  ASSERT_TRUE(CreateRamDisk(L'R', 16 * kMiB, false, &first));
  ASSERT_TRUE(CreateRamDisk(L'S', 16 * kMiB, false, &second));
  // Disk first is removed through S:, the letter of disk second.
  ASSERT_TRUE(RemoveDisk(nullptr, first, L"S:")) << GetLastError();
  EXPECT_TRUE(WaitUntilGone(first));
  EXPECT_NE(QueryDeviceList() & (1ull << second), 0u) << "the disk behind the letter stays";
  wchar_t target[256] = {};
  // QueryDosDeviceW returns nonzero only while S: is still defined.
  EXPECT_NE(QueryDosDeviceW(L"S:", target, 256), 0u) << "and keeps its letter";
  ASSERT_TRUE(RemoveDisk(nullptr, second, L"S:")) << GetLastError();
  EXPECT_TRUE(WaitUntilGone(second));
}

TEST_F(Lifecycle, RemovingADiskThatIsGoneFailsWithTheOpenError) {
  // Clearing the error first shows that the failure itself set ERROR_FILE_NOT_FOUND; SetUp found
  // the list empty, so no disk 17 exists.
  SetLastError(0);
  EXPECT_FALSE(RemoveDisk(nullptr, 17, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(FormatDisk(17));
  EXPECT_FALSE(ForceRemoveDevice(17));
}

TEST_F(Lifecycle, FormatLeavesAFreshVolume) {
  uint32_t number = 99;
  const uint64_t size = 32 * kMiB;
  ASSERT_TRUE(CreateRamDisk(L'V', size, true, &number));
  // Wreck the volume: boot sector, MFT area and a stretch in the middle.
  const std::vector<uint8_t> junk(kMiB, 0xA5);
  for (uint64_t at : {0ull, 4 * kMiB, 16 * kMiB}) ASSERT_TRUE(WriteDisk(number, at, junk));
  // Byte 3 lies in the first junk block, so the writes reached the disk before formatting.
  ASSERT_EQ(ReadWholeDisk(number, size)[3], 0xA5);

  ASSERT_TRUE(FormatDisk(number)) << GetLastError();
  const std::vector<uint8_t> volume = ReadWholeDisk(number, size);
  ASSERT_EQ(volume.size(), size);
  // An NTFS boot sector holds the OEM id "NTFS" and four spaces in bytes 3 to 10 and the boot
  // signature 0x55 0xAA in bytes 510 and 511.
  EXPECT_EQ(std::string(volume.begin() + 3, volume.begin() + 11), "NTFS    ");
  EXPECT_EQ(volume[510], 0x55);
  EXPECT_EQ(volume[511], 0xAA);
  // 16 MiB was the start of the third junk block.
  EXPECT_NE(volume[16 * kMiB], 0xA5) << "the old content is gone";
  EXPECT_EQ(Record(number).DriveLetter, u'V') << "formatting keeps the disk and its letter";

  // The image is written under the output folder, where the harness checks it.
  const std::wstring image = OutputFolder() + L"\\manager-formatted.img";
  HANDLE file = CreateFileW(image.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // A single WriteFile writes the whole 32 MiB volume; the DWORD cast holds because the size is
  // far below 4 GiB.
  EXPECT_TRUE(WriteFile(file, volume.data(), static_cast<DWORD>(volume.size()), &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(written, volume.size());
}

}  // namespace
