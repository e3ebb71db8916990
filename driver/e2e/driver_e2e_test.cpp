// End-to-end tests of memvault.sys loaded as the service Memvault under Wine, through its
// public surface only: its devices, their requests and the registry. The harness
// (run_e2e.sh) starts and stops the driver between the groups:
//   Driver.*     with the driver freshly started
//   Unload.*     after `sc stop`
//   Recreate.Prepare while stopped, Recreate.Check* after the next start
//   LimitSetting.Prepare while stopped, LimitTest.* after the next start (a small memory limit)
#include "driver_client.h"

#include <gtest/gtest.h>
#include <string.h>
#include <winioctl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kChunk = 16 * kMiB;
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS kNoMedia = static_cast<NTSTATUS>(0xC0000013);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kSuccess = 0;

const wchar_t* const kImageFolder = L"C:\\mv-e2e";

std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Bytes that say where they are: a wrong offset or a stale sector shows.
std::vector<uint8_t> Pattern(uint64_t offset, uint32_t length, uint8_t salt) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) {
    const uint64_t at = offset + i;
    bytes[i] = static_cast<uint8_t>((at >> 9) * 31 + (at & 511) + salt);
  }
  return bytes;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NTSTATUS status;
    control_ = Device::Open(L"\\Device\\MemvaultCtl", &status);
    ASSERT_TRUE(control_.is_open()) << std::hex << status;
  }

  void TearDown() override {
    for (uint32_t number : created_) {
      Remove(number);
      EXPECT_TRUE(WaitForDiskGone(control_, number, 30)) << number;
    }
  }

  Reply Create(std::vector<uint8_t>& record, uint32_t output_length) {
    const Reply reply = control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(),
                                         output_length);
    if (NT_SUCCESS(reply.status)) created_.push_back(RecordHeader(record).DeviceNumber);
    return reply;
  }

  uint32_t CreateDisk(uint64_t size, uint32_t flags, wchar_t letter = 0) {
    std::vector<uint8_t> record = CreateRecord(size, flags, letter);
    const Reply reply = Create(record, record.size());
    EXPECT_EQ(reply.status, kSuccess);
    return NT_SUCCESS(reply.status) ? RecordHeader(record).DeviceNumber : 0xFFFFFFFF;
  }

  NTSTATUS Remove(uint32_t number) {
    const NTSTATUS status = control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status;
    return status;
  }

  void Forget(uint32_t number) { created_.erase(std::remove(created_.begin(), created_.end(), number), created_.end()); }

  Device OpenDisk(uint32_t number) {
    NTSTATUS status;
    Device disk = Device::Open(DiskPath(number), &status);
    EXPECT_TRUE(disk.is_open()) << std::hex << status;
    return disk;
  }

  // Re-reads the settings in the Parameters key, as at driver start.
  void Mount() {
    uint64_t bitmap = 0;
    EXPECT_EQ(control_.Control(IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &bitmap, 8).status, kSuccess);
  }

  std::vector<uint8_t> ReadWholeDisk(Device& disk, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t offset = 0; offset < size; offset += kMiB) {
      const Reply reply = disk.Read(offset, bytes.data() + offset, kMiB);
      EXPECT_EQ(reply.status, kSuccess);
      EXPECT_EQ(reply.information, kMiB);
    }
    return bytes;
  }

  Device control_;
  std::vector<uint32_t> created_;
};

TEST_F(DriverTest, VersionAndDeviceBitmap) {
  uint32_t version = 0;
  Reply reply = control_.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 4u);
  EXPECT_EQ(version, 0x103u);
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 3).status, kInvalidParameter);

  const uint32_t first = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  const uint32_t second = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  EXPECT_EQ(second, first + 1) << "numbers are given out lowest first";
  uint64_t bitmap = 0;
  reply = control_.Control(IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, 8);
  EXPECT_EQ(reply.information, 8u);
  EXPECT_EQ(bitmap & (3ull << first), 3ull << first);
  uint32_t low = 0;
  reply = control_.Control(IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &low, 4);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 4u);
  EXPECT_EQ(low, static_cast<uint32_t>(bitmap));
}

TEST_F(DriverTest, CreateEchoesTheCompletedRecord) {
  std::vector<uint8_t> record = CreateRecord(64 * kMiB, RAMDISK_OPTION_DYNAMIC, L'r');
  const Reply reply = Create(record, record.size());
  ASSERT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, record.size());
  const RAMDISK_CREATE_DATA got = RecordHeader(record);
  EXPECT_LT(got.DeviceNumber, 64u);
  EXPECT_EQ(got.BytesPerSector, 512u);
  EXPECT_EQ(got.SectorsPerTrack, 63u);
  EXPECT_EQ(got.TracksPerCylinder, 32u);
  EXPECT_EQ(got.MediaType, 12u);
  EXPECT_EQ(got.DriveLetter, u'R');
  EXPECT_EQ(got.Flags, RAMDISK_OPTION_DYNAMIC | RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD);

  wchar_t target[256] = {};
  ASSERT_NE(QueryDosDeviceW(L"R:", target, 256), 0u) << "the drive-letter link";
  EXPECT_EQ(std::wstring(target), DiskPath(got.DeviceNumber));

  std::vector<uint8_t> short_output = CreateRecord(16 * kMiB, 0);
  const Reply no_echo = Create(short_output, 8);
  EXPECT_EQ(no_echo.status, kSuccess);
  EXPECT_EQ(no_echo.information, 0u) << "an output shorter than the input reads nothing back";
}

TEST_F(DriverTest, QueryDeviceNeedsRoomForTheRecord) {
  const uint32_t number = CreateDisk(64 * kMiB, RAMDISK_OPTION_DYNAMIC);
  std::vector<uint8_t> answer(1104, 0xCD);
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 1104).status,
            kInvalidDeviceRequest) << "the control device does not answer for a disk";
  Device disk = OpenDisk(number);
  EXPECT_EQ(disk.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 65).status, kBufferTooSmall);
  const Reply reply = disk.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 66);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 62u);
  RAMDISK_CREATE_DATA got;
  memcpy(&got, answer.data(), 56);
  EXPECT_EQ(got.DeviceNumber, number);
  EXPECT_EQ(got.DiskSize, int64_t(64 * kMiB));
  EXPECT_EQ(got.Flags, RAMDISK_OPTION_DYNAMIC | RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD);
  EXPECT_EQ(got.AllocatedSize % kChunk, 0u);
  EXPECT_GT(got.AllocatedSize, 0u) << "the fresh volume's metadata lives in some chunk";
  EXPECT_EQ(got.FileNameLength, 0u);
}

TEST_F(DriverTest, GeometryLengthAndPartitionOf64MiB) {
  const uint32_t number = CreateDisk(64 * kMiB, 0);
  Device disk = OpenDisk(number);
  DISK_GEOMETRY geometry{};
  Reply reply = disk.Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry));
  ASSERT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, sizeof(geometry));
  EXPECT_EQ(geometry.Cylinders.QuadPart, 65);
  EXPECT_EQ(geometry.MediaType, FixedMedia);
  EXPECT_EQ(geometry.TracksPerCylinder, 32u);
  EXPECT_EQ(geometry.SectorsPerTrack, 63u);
  EXPECT_EQ(geometry.BytesPerSector, 512u);
  EXPECT_EQ(disk.Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, 23).status, kBufferTooSmall);

  GET_LENGTH_INFORMATION length{};
  reply = disk.Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length));
  EXPECT_EQ(reply.information, 8u);
  EXPECT_EQ(length.Length.QuadPart, int64_t(64 * kMiB));

  PARTITION_INFORMATION partition{};
  reply = disk.Control(IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &partition, sizeof(partition));
  EXPECT_EQ(reply.information, 32u);
  EXPECT_EQ(partition.StartingOffset.QuadPart, 63 * 512);
  EXPECT_EQ(partition.PartitionLength.QuadPart, int64_t(64 * kMiB));
  EXPECT_EQ(partition.HiddenSectors, 1u);
  EXPECT_EQ(partition.PartitionNumber, 1u);
  EXPECT_EQ(partition.PartitionType, 6);

  PARTITION_INFORMATION_EX ex{};
  reply = disk.Control(IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &ex, sizeof(ex));
  EXPECT_EQ(reply.information, 144u);
  EXPECT_EQ(ex.PartitionStyle, PARTITION_STYLE_MBR);
  EXPECT_EQ(ex.StartingOffset.QuadPart, 63 * 512);
  EXPECT_EQ(ex.PartitionLength.QuadPart, int64_t(64 * kMiB));
  EXPECT_EQ(ex.PartitionNumber, 1u);
  EXPECT_EQ(ex.Mbr.PartitionType, 6);
  EXPECT_EQ(ex.Mbr.HiddenSectors, 1u);

  EXPECT_EQ(disk.Control(IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0).status, kSuccess);
}

TEST_F(DriverTest, SectorsRoundTripAndTheEndOfTheDisk) {
  const uint64_t size = 40 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  struct Piece { uint64_t offset; uint32_t length; } pieces[] = {
      {0, 4096}, {kChunk - 512, 1024}, {3 * kMiB + 512, 256 * 1024}, {size - 512, 512}};
  for (const Piece& p : pieces) {
    const std::vector<uint8_t> data = Pattern(p.offset, p.length, 7);
    const Reply written = disk.Write(p.offset, data.data(), p.length);
    EXPECT_EQ(written.status, kSuccess);
    EXPECT_EQ(written.information, p.length);
  }
  for (const Piece& p : pieces) {
    std::vector<uint8_t> back(p.length, 0);
    const Reply read = disk.Read(p.offset, back.data(), p.length);
    EXPECT_EQ(read.information, p.length);
    EXPECT_TRUE(back == Pattern(p.offset, p.length, 7)) << p.offset;
  }
  std::vector<uint8_t> buffer(1024, 0xEE);
  struct Edge { uint64_t offset; uint32_t length; } edges[] = {{size, 512}, {size - 512, 1024}, {size + kMiB, 512},
                                                                {4096, 0}};
  for (const Edge& e : edges) {
    const Reply read = disk.Read(e.offset, buffer.data(), e.length);
    EXPECT_EQ(read.status, kSuccess) << e.offset;
    EXPECT_EQ(read.information, 0u) << e.offset;
    const Reply write = disk.Write(e.offset, buffer.data(), e.length);
    EXPECT_EQ(write.status, kSuccess) << e.offset;
    EXPECT_EQ(write.information, 0u) << e.offset;
  }
  std::vector<uint8_t> last(512);
  disk.Read(size - 512, last.data(), 512);
  EXPECT_TRUE(last == Pattern(size - 512, 512, 7)) << "a refused write beyond the end changed nothing";
}

TEST_F(DriverTest, DynamicDiskGrowsIn16MiBSteps) {
  const uint64_t size = 40 * kMiB;  // two full chunks and an 8 MiB one
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  const std::vector<uint8_t> data(512, 0x42);
  uint64_t before = QueryDisk(number).AllocatedSize;
  for (uint64_t chunk = 0; chunk < 3; ++chunk) {
    disk.Write(chunk * kChunk + 8 * kMiB - 512, data.data(), 512);
    const uint64_t after = QueryDisk(number).AllocatedSize;
    const uint64_t step = after - before;
    EXPECT_TRUE(step == 0 || step == (chunk == 2 ? 8 * kMiB : kChunk)) << chunk << " grew by " << step;
    before = after;
  }
  EXPECT_EQ(before, size) << "every chunk present";
  const RAMDISK_CREATE_DATA query = QueryDisk(number);
  EXPECT_NE(query.Flags & RAMDISK_IMAGE_MODIFIED, 0u) << "written";
}

bool AllZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// A dynamic disk reports trim and gives back every whole chunk a trim covers: the memory
// figure drops and the chunk reads as zeros. Parts of chunks keep their bytes.
TEST_F(DriverTest, TrimGivesWholeChunksBack) {
  const uint64_t size = 64 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  uint32_t query[3] = {8, 0, 0};  // StorageDeviceTrimProperty, standard query
  uint8_t descriptor[12] = {};
  Reply reply = disk.Control(mv::code::kStorageQueryProperty, query, sizeof query, descriptor, sizeof descriptor);
  ASSERT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 12u);
  EXPECT_EQ(descriptor[8], 1) << "TrimEnabled";

  const std::vector<uint8_t> one = Pattern(kChunk + kMiB, 1 << 20, 3);
  const std::vector<uint8_t> two = Pattern(2 * kChunk + kMiB, 1 << 20, 5);
  ASSERT_EQ(disk.Write(kChunk + kMiB, one.data(), 1 << 20).status, kSuccess);
  ASSERT_EQ(disk.Write(2 * kChunk + kMiB, two.data(), 1 << 20).status, kSuccess);
  const uint64_t before = QueryDisk(number).AllocatedSize;

  // A malformed request frees nothing.
  EXPECT_EQ(Trim(disk, {{kChunk, kChunk}, {size - 512, 1024}}).status, kInvalidParameter);
  EXPECT_EQ(QueryDisk(number).AllocatedSize, before);
  // Chunk 1 in two pieces, out of order, and half of chunk 2.
  ASSERT_EQ(Trim(disk, {{kChunk + kChunk / 2, kChunk / 2}, {kChunk, kChunk / 2}, {2 * kChunk, kChunk / 2}}).status,
            kSuccess);
  EXPECT_EQ(QueryDisk(number).AllocatedSize, before - kChunk);
  std::vector<uint8_t> back(1 << 20, 0xEE);
  ASSERT_EQ(disk.Read(kChunk + kMiB, back.data(), 1 << 20).status, kSuccess);
  EXPECT_TRUE(AllZero(back)) << "a trimmed chunk reads as zeros";
  ASSERT_EQ(disk.Read(2 * kChunk + kMiB, back.data(), 1 << 20).status, kSuccess);
  EXPECT_TRUE(back == two) << "a chunk trimmed only in part keeps its bytes";
  EXPECT_EQ(QueryDisk(number).AllocatedSize, before - kChunk) << "reading a trimmed chunk takes nothing";

  // A contiguous disk reports no trim and refuses the request.
  const uint32_t plain = CreateDisk(16 * kMiB, 0);
  Device plain_disk = OpenDisk(plain);
  EXPECT_EQ(plain_disk.Control(mv::code::kStorageQueryProperty, query, sizeof query, descriptor, sizeof descriptor)
                .status,
            kInvalidDeviceRequest);
  EXPECT_EQ(Trim(plain_disk, {{0, kChunk}}).status, kInvalidDeviceRequest);
}

TEST_F(DriverTest, FreshAndReformattedVolumesForTheOutsideChecker) {
  const uint64_t size = 128 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  const uint64_t fresh_allocation = QueryDisk(number).AllocatedSize;
  EXPECT_LT(fresh_allocation, size) << "a fresh volume takes only the chunks it writes";
  ASSERT_TRUE(WriteWholeFile(OutputFolder() + L"\\fresh-volume.img", ReadWholeDisk(disk, size)));

  const std::vector<uint8_t> junk(kMiB, 0xA5);
  for (uint64_t offset = 0; offset < size; offset += kMiB) disk.Write(offset, junk.data(), kMiB);
  EXPECT_EQ(QueryDisk(number).AllocatedSize, size);

  std::vector<uint8_t> format(20, 0);
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 19, nullptr, 0).status, kInvalidParameter);
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0).status, kSuccess);
  EXPECT_EQ(QueryDisk(number).AllocatedSize, fresh_allocation) << "the new table holds only what the volume uses";
  ASSERT_TRUE(WriteWholeFile(OutputFolder() + L"\\formatted-volume.img", ReadWholeDisk(disk, size)));
}

TEST_F(DriverTest, CreateRefusals) {
  std::vector<uint8_t> record = CreateRecord(16 * kMiB, 0);
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), 61, record.data(), 61).status,
            kInvalidParameter);
  std::vector<uint8_t> named = CreateRecord(16 * kMiB, 0, 0, L"\\??\\C:\\x.img");
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, named.data(), 62 + 20, named.data(), 62 + 20).status,
            kInvalidParameter) << "the name runs past the input";
  std::vector<uint8_t> empty = CreateRecord(0, 0);
  EXPECT_EQ(Create(empty, empty.size()).status, kInvalidParameter) << "no name and no size";
  std::vector<uint8_t> file_type = CreateRecord(16 * kMiB, RAMDISK_TYPE_FILE);
  EXPECT_EQ(Create(file_type, file_type.size()).status, kInvalidParameter) << "no name for a file disk";
  // The record's shape: sectors of 512 to 4096 bytes, powers of two; whole sectors; whole
  // characters in the name, also for a size taken from the image file.
  struct Shape { uint32_t bytes_per_sector; int64_t size; const char* what; } shapes[] = {
      {1536, 16 * kMiB, "1536-byte sectors"}, {8192, 16 * kMiB, "8192-byte sectors"},
      {256, 16 * kMiB, "256-byte sectors"}, {0, 16 * kMiB + 100, "part of a sector"},
  };
  for (const Shape& shape : shapes) {
    std::vector<uint8_t> bad = CreateRecord(shape.size, 0);
    memcpy(bad.data() + offsetof(RAMDISK_CREATE_DATA, BytesPerSector), &shape.bytes_per_sector, 4);
    EXPECT_EQ(Create(bad, bad.size()).status, kInvalidParameter) << shape.what;
  }
  CreateDirectoryW(kImageFolder, nullptr);
  const std::wstring odd_image = std::wstring(kImageFolder) + L"\\odd-size.img";
  ASSERT_TRUE(WriteWholeFile(odd_image, std::vector<uint8_t>(1000, 0x5A)));
  std::vector<uint8_t> odd_size = CreateRecord(0, RAMDISK_TYPE_VM, 0, L"\\??\\" + odd_image);
  EXPECT_EQ(Create(odd_size, odd_size.size()).status, kInvalidParameter) << "a 1000-byte image";
  EXPECT_TRUE(FileExists(odd_image)) << "a refused image is left alone";
  std::vector<uint8_t> odd_name = CreateRecord(16 * kMiB, RAMDISK_TYPE_VM, 0, L"\\??\\" + odd_image);
  const uint16_t half_character = static_cast<uint16_t>(odd_name.size() - RAMDISK_MANAGER_RECORD_SIZE - 1);
  memcpy(odd_name.data() + offsetof(RAMDISK_CREATE_DATA, FileNameLength), &half_character, 2);
  EXPECT_EQ(Create(odd_name, odd_name.size()).status, kInvalidParameter) << "a name of half a character";
  DeleteFileW(odd_image.c_str());
  uint32_t number = 7;
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 3, nullptr, 0).status, kInvalidParameter);
  number = 63;
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status, kNameNotFound);
}

TEST_F(DriverTest, SettingsReadAgainOnMount) {
  WriteDword(kParametersKey, L"MaxDevices", 0);
  Mount();
  std::vector<uint8_t> record = CreateRecord(16 * kMiB, 0);
  EXPECT_EQ(Create(record, record.size()).status, kInvalidParameter) << "MaxDevices 0";

  WriteDword(kParametersKey, L"MaxDevices", 100);
  Mount();
  std::vector<uint8_t> last = CreateRecord(16 * kMiB, 0, 0, L"", 63);
  EXPECT_EQ(Create(last, last.size()).status, kSuccess) << "MaxDevices 100 acts as 64";
  std::vector<uint8_t> beyond = CreateRecord(16 * kMiB, 0, 0, L"", 64);
  EXPECT_EQ(Create(beyond, beyond.size()).status, kInvalidParameter);

  WriteString(kParametersKey, L"DisallowedDriveLetters", L"Z:");
  Mount();
  for (wchar_t letter : {L'z', L'Z'}) {
    std::vector<uint8_t> z = CreateRecord(16 * kMiB, 0, letter);
    EXPECT_EQ(Create(z, z.size()).status, kAccessDenied) << char(letter);
  }
  WriteDword(kParametersKey, L"MaxDevices", 64);
  Mount();
}

TEST_F(DriverTest, RemovalWaitsForOpenHandles) {
  const uint32_t number = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  EXPECT_EQ(Remove(number), kSuccess);
  Forget(number);

  uint64_t length = 0;
  EXPECT_EQ(disk.Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, 8).status, kNoMedia);
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(disk.Read(0, buffer.data(), 512).status, kNoMedia);
  EXPECT_EQ(disk.Write(0, buffer.data(), 512).status, kNoMedia);
  NTSTATUS status;
  Device again = Device::Open(DiskPath(number), &status);
  if (again.is_open()) {
    // Wine keeps the handle although the driver failed the open; the driver still
    // refuses everything sent through it.
    EXPECT_EQ(again.Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, 8).status, kNoMedia);
    again.Close();
  } else {
    EXPECT_EQ(status, kDeletePending);
  }

  Sleep(500);
  EXPECT_NE(QueryBitmap(control_) & (1ull << number), 0u) << "the handle keeps the device";
  disk.Close();
  EXPECT_TRUE(WaitForDiskGone(control_, number, 10));
}

TEST_F(DriverTest, RecordsFollowCreatesAndRemoves) {
  DWORD count_before = 0;
  ReadDword(kFlagsKey, L"ImageCounts", &count_before);
  const uint32_t first = CreateDisk(48 * kMiB, RAMDISK_OPTION_DYNAMIC, L'q');
  const uint32_t second = CreateDisk(16 * kMiB, 0);
  DWORD count = 0;
  ASSERT_TRUE(ReadDword(kFlagsKey, L"ImageCounts", &count));
  EXPECT_EQ(count, count_before + 2);
  DWORD load_devices = 0;
  EXPECT_TRUE(ReadDword(kParametersKey, L"LoadDevices", &load_devices));
  EXPECT_EQ(load_devices, count);

  // Find each disk's slot by its size and flags.
  int first_slot = -1;
  int second_slot = -1;
  for (uint32_t slot = 0; slot < 64; ++slot) {
    DWORD flags = 0;
    if (!ReadDword(kParametersKey, SlotValue(L"Flags", slot).c_str(), &flags)) continue;
    const std::wstring letter = ReadString(kParametersKey, SlotValue(L"DriveLetter", slot).c_str());
    if (flags == 0x20210 && letter == L"Q") first_slot = slot;
    if (flags == 0x210 && letter.empty()) second_slot = slot;
  }
  ASSERT_GE(first_slot, 0);
  ASSERT_GE(second_slot, 0);
  const std::wstring file = ReadString(kParametersKey, SlotValue(L"FileName", first_slot).c_str());
  const std::wstring expected_end = L"\\Morvane\\Valtor RAMDisk\\ValtorDisk" + std::to_wstring(first_slot) + L".img";
  EXPECT_EQ(file.rfind(L"\\??\\", 0), 0u) << "native path";
  ASSERT_GE(file.size(), expected_end.size());
  EXPECT_EQ(file.substr(file.size() - expected_end.size()), expected_end);
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Size", first_slot).c_str()));
  EXPECT_EQ(ReadString(kParametersKey, L"DisallowedDriveLetters"), L"Z:");

  EXPECT_EQ(Remove(first), kSuccess);
  Forget(first);
  EXPECT_TRUE(WaitForDiskGone(control_, first, 10));
  for (const wchar_t* value : {L"Flags", L"FileName", L"Size", L"DriveLetter"}) {
    EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(value, first_slot).c_str())) << value;
  }
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Flags", second_slot).c_str()));
  ReadDword(kFlagsKey, L"ImageCounts", &count);
  EXPECT_EQ(count, count_before + 1);
  (void)second;
}

TEST_F(DriverTest, MountPercentWithNothingLoading) {
  for (int i = 0; i < 2; ++i) {
    uint64_t percent = 0;
    Reply reply = control_.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    EXPECT_EQ(reply.information, 8u);
    EXPECT_EQ(percent, 100u);
    uint32_t small = 0;
    reply = control_.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &small, 4);
    EXPECT_EQ(reply.information, 4u);
    EXPECT_EQ(small, 100u);
  }
}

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

}  // namespace
}  // namespace e2e
