// The groups around `sc stop` and the next start: nothing left after a stop (Unload),
// disks re-created from records and images written while stopped (Recreate), `mvctl list`
// beside a trim (ListAfterTrim), a memory limit set while stopped (LimitSetting, LimitTest)
// and an image folder too long for the image paths (LongImageFolderSetting, LongImageFolderTest).
#include "driver_e2e_support.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace e2e {
namespace {

// ---- after `sc stop` ----

TEST(Unload, EveryDiskRecordAndImageIsGone) {
  NTSTATUS status;
  Device control = Device::Open(L"\\Device\\MemvaultCtl", &status);
  EXPECT_FALSE(control.is_open());
  for (uint32_t number = 0; number < 64; ++number) {
    Device disk = Device::Open(DiskPath(number), &status);
    EXPECT_FALSE(disk.is_open()) << number;
    for (const wchar_t* value : {L"Flags", L"FileName", L"Size", L"DriveLetter"}) {
      EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(value, number).c_str())) << number;
    }
  }
  DWORD count = 1;
  ReadDword(kFlagsKey, L"ImageCounts", &count);
  EXPECT_EQ(count, 0u);
  for (const wchar_t* name : {L"\\plain.img", L"\\chunked.img"}) {
    EXPECT_FALSE(FileExists(std::wstring(kImageFolder) + name)) << "image removed with its disk";
  }
}

// ---- records and images written while the driver is stopped, loaded at its start ----

constexpr uint32_t kPlainSlot = 5;
constexpr uint32_t kChunkedSlot = 6;
constexpr uint32_t kMissingSlot = 7;
constexpr uint32_t kRemovedWhileLoadingSlot = 8;
constexpr uint64_t kLargeImageSize = 256 * kMiB;
constexpr uint64_t kPlainSize = 32 * kMiB;
constexpr uint64_t kChunkedSize = 40 * kMiB;

void WriteRecord(uint32_t slot, const std::wstring& file, uint64_t size, DWORD flags, const std::wstring& letter) {
  WriteString(kParametersKey, SlotValue(L"FileName", slot).c_str(), L"\\??\\" + file);
  WriteQword(kParametersKey, SlotValue(L"Size", slot).c_str(), size);
  WriteDword(kParametersKey, SlotValue(L"Flags", slot).c_str(), flags);
  WriteString(kParametersKey, SlotValue(L"DriveLetter", slot).c_str(), letter);
}

TEST(Recreate, Prepare) {
  CreateDirectoryW(kImageFolder, nullptr);
  const std::wstring folder = kImageFolder;
  ASSERT_TRUE(WriteWholeFile(folder + L"\\plain.img", Pattern(0, kPlainSize, 1)));

  // Chunked: header, slot table (chunk 0 at place 0, chunk 1 absent, chunk 2 at place 1),
  // then the data of each place; chunk 2 is the 8 MiB remainder.
  const uint64_t count = 3;
  std::vector<uint8_t> chunked(32 + 8 * count);
  const uint64_t header[4] = {kChunkedSize, count, kChunkedSize >> 24, kChunkedSize & 0xFFFFFF};
  memcpy(chunked.data(), header, 32);
  const int64_t slots[3] = {0, -1, 1};
  memcpy(chunked.data() + 32, slots, sizeof(slots));
  const std::vector<uint8_t> chunk0 = Pattern(0, kChunk, 2);
  const std::vector<uint8_t> chunk2 = Pattern(2 * kChunk, 8 * kMiB, 2);
  chunked.insert(chunked.end(), chunk0.begin(), chunk0.end());
  chunked.insert(chunked.end(), chunk2.begin(), chunk2.end());
  ASSERT_TRUE(WriteWholeFile(folder + L"\\chunked.img", chunked));

  WriteRecord(kPlainSlot, folder + L"\\plain.img", kPlainSize, 0x210, L"P");
  WriteRecord(kChunkedSlot, folder + L"\\chunked.img", kChunkedSize, 0x20210, L"");
  WriteRecord(kMissingSlot, folder + L"\\missing.img", 16 * kMiB, 0x20210, L"");

  // Large enough that its load is likely still running when the test removes it.
  HANDLE large = CreateFileW((folder + L"\\large.img").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(large, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(kLargeImageSize);
  EXPECT_TRUE(SetFilePointerEx(large, end, nullptr, FILE_BEGIN) && SetEndOfFile(large));
  CloseHandle(large);
  WriteRecord(kRemovedWhileLoadingSlot, folder + L"\\large.img", kLargeImageSize, 0x210, L"");
  WriteDword(kFlagsKey, L"ImageCounts", 4);
}

// Removing a disk deletes its image, also when the removal comes while the image is still
// being read (the disk takes its image path only once the read is done).
TEST(Recreate, CheckADiskRemovedWhileLoadingTakesItsImageAlong) {
  NTSTATUS status;
  Device control = Device::Open(L"\\Device\\MemvaultCtl", &status);
  ASSERT_TRUE(control.is_open()) << std::hex << status;
  uint32_t number = kRemovedWhileLoadingSlot;
  NTSTATUS removed = kNameNotFound;
  for (int i = 0; i < 400 && removed == kNameNotFound; ++i) {
    removed = control.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status;
    if (removed == kNameNotFound) Sleep(5);
  }
  ASSERT_EQ(removed, kSuccess);
  EXPECT_TRUE(WaitForDiskGone(control, number, 30));
  for (const wchar_t* value : {L"Flags", L"FileName", L"Size", L"DriveLetter"}) {
    EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(value, number).c_str())) << value;
  }
  EXPECT_FALSE(FileExists(std::wstring(kImageFolder) + L"\\large.img")) << "image removed with its disk";
}

TEST(Recreate, CheckDisksComeBackFromTheirImages) {
  NTSTATUS status;
  Device control = Device::Open(L"\\Device\\MemvaultCtl", &status);
  ASSERT_TRUE(control.is_open()) << std::hex << status;
  uint64_t percent = 0;
  for (int i = 0; i < 600 && percent != 100; ++i) {
    control.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    if (percent != 100) Sleep(50);
  }
  ASSERT_EQ(percent, 100u);
  EXPECT_TRUE(WaitForDiskGone(control, kMissingSlot, 10)) << "a disk whose image is missing goes again";
  for (const wchar_t* value : {L"Flags", L"FileName", L"Size", L"DriveLetter"}) {
    EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(value, kMissingSlot).c_str())) << value;
  }
  DWORD count = 0;
  ReadDword(kFlagsKey, L"ImageCounts", &count);
  EXPECT_EQ(count, 2u);

  NTSTATUS open_status;
  Device plain = Device::Open(DiskPath(kPlainSlot), &open_status);
  ASSERT_TRUE(plain.is_open()) << std::hex << open_status;
  std::vector<uint8_t> bytes(kPlainSize);
  for (uint64_t offset = 0; offset < kPlainSize; offset += kMiB) plain.Read(offset, bytes.data() + offset, kMiB);
  EXPECT_TRUE(bytes == Pattern(0, kPlainSize, 1)) << "plain image content";
  wchar_t target[256] = {};
  EXPECT_NE(QueryDosDeviceW(L"P:", target, 256), 0u) << "the recorded letter is linked";

  Device chunked = Device::Open(DiskPath(kChunkedSlot), &open_status);
  ASSERT_TRUE(chunked.is_open()) << std::hex << open_status;
  const RAMDISK_CREATE_DATA query = QueryDisk(kChunkedSlot);
  EXPECT_EQ(query.AllocatedSize, kChunk + 8 * kMiB) << "only stored chunks are taken";
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t offset = 0; offset < kChunk; offset += kMiB) chunked.Read(offset, chunk.data() + offset, kMiB);
  EXPECT_TRUE(chunk == Pattern(0, kChunk, 2));
  std::vector<uint8_t> zeros(kMiB, 0xFF);
  chunked.Read(kChunk + 4 * kMiB, zeros.data(), kMiB);
  EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; }));
  std::vector<uint8_t> tail(8 * kMiB);
  for (uint64_t offset = 0; offset < 8 * kMiB; offset += kMiB) {
    chunked.Read(2 * kChunk + offset, tail.data() + offset, kMiB);
  }
  EXPECT_TRUE(tail == Pattern(2 * kChunk, 8 * kMiB, 2));

  for (int i = 0; i < 3; ++i) {
    control.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    EXPECT_EQ(percent, 100u) << "stays complete";
  }
}

// ---- `mvctl list` beside a trim (run_e2e.sh reads the list between the two) ----

constexpr uint32_t kListedDisk = 30;
constexpr uint64_t kListedSize = 80 * kMiB;  // five chunks

TEST(ListAfterTrim, Fill) {
  NTSTATUS status;
  Device control = Device::Open(L"\\Device\\MemvaultCtl", &status);
  ASSERT_TRUE(control.is_open()) << std::hex << status;
  std::vector<uint8_t> record = CreateRecord(kListedSize, RAMDISK_OPTION_DYNAMIC, 0, L"", kListedDisk);
  ASSERT_EQ(control.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(), record.size())
                .status,
            kSuccess);
  Device disk = Device::Open(DiskPath(kListedDisk), &status);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  const std::vector<uint8_t> data(4096, 0x5C);
  for (uint64_t chunk = 0; chunk < kListedSize / kChunk; ++chunk) {
    EXPECT_EQ(disk.Write(chunk * kChunk + 4 * kMiB, data.data(), 4096).status, kSuccess);
  }
  EXPECT_EQ(QueryDisk(kListedDisk).AllocatedSize, kListedSize);
}

TEST(ListAfterTrim, Trim) {
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(kListedDisk), &status);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  ASSERT_EQ(Trim(disk, {{kChunk, 3 * kChunk}}).status, kSuccess);
  EXPECT_EQ(QueryDisk(kListedDisk).AllocatedSize, kListedSize - 3 * kChunk);
}

// ---- a driver-wide memory limit, set while the driver is stopped ----

constexpr DWORD kLimitMiB = 96;
constexpr NTSTATUS kDiskFull = static_cast<NTSTATUS>(0xC000007F);
constexpr NTSTATUS kQuotaExceeded = static_cast<NTSTATUS>(0xC0000044);

TEST(LimitSetting, Prepare) { WriteDword(kParametersKey, L"MaxMemoryMB", kLimitMiB); }

class LimitTest : public DriverTest {};

// Past the limit, writes that need a new chunk fail with "disk full"; the driver, reads of
// the full disk and another disk keep working, a contiguous disk that does not fit is
// refused, and a trim makes room again.
TEST_F(LimitTest, WritesPastTheLimitFailAndEverythingElseKeepsWorking) {
  std::vector<uint8_t> record = CreateRecord(static_cast<int64_t>(kLimitMiB + 16) * kMiB, 0);
  EXPECT_EQ(Create(record, record.size()).status, kQuotaExceeded) << "a contiguous disk beyond the limit";

  const uint32_t plain = CreateDisk(16 * kMiB, 0);
  const uint64_t size = 160 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  const std::vector<uint8_t> data(4096, 0x6B);
  uint64_t refused_chunk = 0;
  bool refused = false;
  for (uint64_t chunk = 0; chunk < size / kChunk && !refused; ++chunk) {
    const Reply reply = disk.Write(chunk * kChunk + 4 * kMiB, data.data(), 4096);
    if (reply.status == kDiskFull) {
      refused = true;
      refused_chunk = chunk;
      EXPECT_EQ(reply.information, 0u);
    } else {
      EXPECT_EQ(reply.status, kSuccess) << chunk;
    }
  }
  ASSERT_TRUE(refused) << "no write was refused";
  const uint64_t held = QueryDisk(number).AllocatedSize + QueryDisk(plain).AllocatedSize;
  EXPECT_LE(held, kLimitMiB * kMiB);
  EXPECT_GT(held + kChunk, kLimitMiB * kMiB) << "refused before the limit";

  // Reads of the chunk that could not be had give zeros and take nothing.
  std::vector<uint8_t> back(4096, 0xEE);
  EXPECT_EQ(disk.Read(refused_chunk * kChunk + 4 * kMiB, back.data(), 4096).status, kSuccess);
  EXPECT_TRUE(AllZero(back));
  EXPECT_EQ(QueryDisk(number).AllocatedSize + QueryDisk(plain).AllocatedSize, held);
  // Another disk and the driver keep working.
  Device plain_disk = OpenDisk(plain);
  EXPECT_EQ(plain_disk.Write(8192, data.data(), 4096).status, kSuccess);
  EXPECT_EQ(plain_disk.Read(8192, back.data(), 4096).status, kSuccess);
  EXPECT_TRUE(back == data);
  uint32_t version = 0;
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4).status, kSuccess);
  // A reformat needs a fresh table beside the old one: at the limit it fails and the disk
  // keeps what it held.
  std::vector<uint8_t> format(20, 0);
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0).status,
            static_cast<NTSTATUS>(0xC000009A));
  std::vector<uint8_t> kept(4096, 0);
  EXPECT_EQ(disk.Read(4 * kMiB + kChunk, kept.data(), 4096).status, kSuccess);
  EXPECT_TRUE(kept == data) << "the failed reformat changed the disk";

  // A trim gives a chunk back, and the refused write fits again.
  const uint64_t written = refused_chunk - 1;
  ASSERT_EQ(Trim(disk, {{written * kChunk, kChunk}}).status, kSuccess);
  EXPECT_EQ(disk.Write(refused_chunk * kChunk + 4 * kMiB, data.data(), 4096).status, kSuccess);
}

// ---- an image folder too long for the image paths, set while the driver is stopped ----

const wchar_t* const kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const wchar_t* const kFolderValue = L"ProgramFilesDir (x86)";
// Where the folder's value waits for the restore (a value of our own beside the driver's).
const wchar_t* const kSavedFolderValue = L"MemvaultE2E ProgramFilesDir (x86)";

// 220 characters: with "\Morvane\Valtor RAMDisk" the folder still fits the driver's
// buffer for it, but "\??\" + that + "\ValtorDisk63.img" is longer than an image path.
TEST(LongImageFolderSetting, Prepare) {
  WriteString(kParametersKey, kSavedFolderValue, ReadString(kCurrentVersionKey, kFolderValue));
  WriteString(kCurrentVersionKey, kFolderValue, L"C:\\" + std::wstring(217, L'd'));
}

TEST(LongImageFolderSetting, Restore) {
  WriteString(kCurrentVersionKey, kFolderValue, ReadString(kParametersKey, kSavedFolderValue));
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kParametersKey, kSavedFolderValue);
}

class LongImageFolderTest : public DriverTest {};

// The folder is not used and the disk is not recorded, with a line in the log that says
// so: a record without a whole image path would keep its slot but never be saved.
TEST_F(LongImageFolderTest, DisksWorkButAreNotRecorded) {
  DWORD count_before = 0;
  ReadDword(kFlagsKey, L"ImageCounts", &count_before);
  const uint32_t number = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC, L'q');
  for (uint32_t slot = 0; slot < 64; ++slot) {
    EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(L"FileName", slot).c_str())) << slot;
  }
  DWORD count = 0;
  ReadDword(kFlagsKey, L"ImageCounts", &count);
  EXPECT_EQ(count, count_before);
  std::vector<uint8_t> sector(512, 0xA5);
  Device disk = OpenDisk(number);
  EXPECT_EQ(disk.Write(0, sector.data(), 512).status, kSuccess);
  std::string log;
  FILE* file = _wfopen(L"C:\\debug.log", L"rb");
  ASSERT_NE(file, nullptr);
  char buffer[4096];
  for (size_t read; (read = fread(buffer, 1, sizeof(buffer), file)) > 0;) log.append(buffer, read);
  fclose(file);
  EXPECT_NE(log.find("the image folder's path is too long"), std::string::npos);
}

}  // namespace
}  // namespace e2e
