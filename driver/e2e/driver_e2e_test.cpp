// End-to-end tests of memvault.sys loaded as the service Memvault under Wine, through its
// public surface only: its devices, their requests and the registry. The harness
// (run_e2e.sh) starts and stops the driver between the groups:
//   Driver.*     with the driver freshly started
//   Unload.*     after `sc stop`
//   Recreate.Prepare while stopped, Recreate.Check* after the next start
//   LimitSetting.Prepare while stopped, LimitTest.* after the next start (a small memory limit)
#include "driver_e2e_support.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace e2e {
namespace {

// The test covers the version query's size rule and the device bitmap, in which bit n is set while
// disk n exists.
TEST_F(DriverTest, VersionAndDeviceBitmap) {
  uint32_t version = 0;
  Reply reply = control_.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 4u);
  EXPECT_EQ(version, 0x103u);
  // A 3-byte buffer, one short of the version, is refused rather than filled in part.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 3).status, kInvalidParameter);

  const uint32_t first = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  const uint32_t second = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  EXPECT_EQ(second, first + 1) << "numbers are given out lowest first";
  uint64_t bitmap = 0;
  reply = control_.Control(IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, 8);
  EXPECT_EQ(reply.information, 8u);
  // With first = 2, the mask 3 << 2 is 0b1100, bits 2 and 3 for the two new disks; other bits are
  // not checked.
  EXPECT_EQ(bitmap & (3ull << first), 3ull << first);
  uint32_t low = 0;
  // A 4-byte output gets only the low 32 bits of the same bitmap.
  reply = control_.Control(IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &low, 4);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 4u);
  EXPECT_EQ(low, static_cast<uint32_t>(bitmap));
}

TEST_F(DriverTest, CreateEchoesTheCompletedRecord) {
  // A lowercase letter must come back uppercase in the echoed record.
  std::vector<uint8_t> record = CreateRecord(64 * kMiB, RAMDISK_OPTION_DYNAMIC, L'r');
  // Passing the whole record as output lets the driver fill in the fields it chose.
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
  // The driver adds type bits to the flags beyond the DYNAMIC option given.
  EXPECT_EQ(got.Flags, RAMDISK_OPTION_DYNAMIC | RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD);

  wchar_t target[256] = {};
  // QueryDosDeviceW returns the target of the R: link, which must be the disk's device path.
  ASSERT_NE(QueryDosDeviceW(L"R:", target, 256), 0u) << "the drive-letter link";
  EXPECT_EQ(std::wstring(target), DiskPath(got.DeviceNumber));

  std::vector<uint8_t> short_output = CreateRecord(16 * kMiB, 0);
  // With only 8 bytes of output the create still succeeds, and Create tracks this disk so TearDown
  // removes it.
  const Reply no_echo = Create(short_output, 8);
  EXPECT_EQ(no_echo.status, kSuccess);
  EXPECT_EQ(no_echo.information, 0u) << "an output shorter than the input reads nothing back";
}

TEST_F(DriverTest, QueryDeviceNeedsRoomForTheRecord) {
  const uint32_t number = CreateDisk(64 * kMiB, RAMDISK_OPTION_DYNAMIC);
  std::vector<uint8_t> answer(1104, 0xCD);
  // The record query belongs to a disk device, so the control device refuses it.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 1104).status,
            kInvalidDeviceRequest) << "the control device does not answer for a disk";
  Device disk = OpenDisk(number);
  // 65 bytes are refused and 66 are accepted, though the reply fills only 62.
  EXPECT_EQ(disk.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 65).status, kBufferTooSmall);
  const Reply reply = disk.Control(IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(), 66);
  EXPECT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 62u);
  RAMDISK_CREATE_DATA got;
  // Only the first 56 bytes of the reply are copied, so every field read below must lie within
  // them.
  memcpy(&got, answer.data(), 56);
  EXPECT_EQ(got.DeviceNumber, number);
  EXPECT_EQ(got.DiskSize, int64_t(64 * kMiB));
  EXPECT_EQ(got.Flags, RAMDISK_OPTION_DYNAMIC | RAMDISK_TYPE_VM | RAMDISK_DEVICE_TYPE_HD);
  // A dynamic disk holds memory only in whole chunks.
  EXPECT_EQ(got.AllocatedSize % kChunk, 0u);
  EXPECT_GT(got.AllocatedSize, 0u) << "the fresh volume's metadata lives in some chunk";
  EXPECT_EQ(got.FileNameLength, 0u);
}

TEST_F(DriverTest, GeometryLengthAndPartitionOf64MiB) {
  // Flags 0 makes a contiguous disk.
  const uint32_t number = CreateDisk(64 * kMiB, 0);
  Device disk = OpenDisk(number);
  DISK_GEOMETRY geometry{};
  Reply reply = disk.Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry));
  ASSERT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, sizeof(geometry));
  // 64 MiB over 32 × 63 × 512 = 1,032,192 bytes per cylinder is 65 with 16,384 bytes left over, so
  // only whole cylinders are counted.
  EXPECT_EQ(geometry.Cylinders.QuadPart, 65);
  EXPECT_EQ(geometry.MediaType, FixedMedia);
  EXPECT_EQ(geometry.TracksPerCylinder, 32u);
  EXPECT_EQ(geometry.SectorsPerTrack, 63u);
  EXPECT_EQ(geometry.BytesPerSector, 512u);
  // 23 bytes is one short of the 24-byte DISK_GEOMETRY.
  EXPECT_EQ(disk.Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, 23).status, kBufferTooSmall);

  GET_LENGTH_INFORMATION length{};
  reply = disk.Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length));
  EXPECT_EQ(reply.information, 8u);
  EXPECT_EQ(length.Length.QuadPart, int64_t(64 * kMiB));

  PARTITION_INFORMATION partition{};
  reply = disk.Control(IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &partition, sizeof(partition));
  EXPECT_EQ(reply.information, 32u);
  // The partition starts one track in, at 63 × 512 = 32,256 bytes, while its length is given as
  // the full disk.
  EXPECT_EQ(partition.StartingOffset.QuadPart, 63 * 512);
  EXPECT_EQ(partition.PartitionLength.QuadPart, int64_t(64 * kMiB));
  EXPECT_EQ(partition.HiddenSectors, 1u);
  EXPECT_EQ(partition.PartitionNumber, 1u);
  EXPECT_EQ(partition.PartitionType, 6);

  PARTITION_INFORMATION_EX ex{};
  reply = disk.Control(IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &ex, sizeof(ex));
  // The EX form reports the same MBR partition, in 144 bytes.
  EXPECT_EQ(reply.information, 144u);
  EXPECT_EQ(ex.PartitionStyle, PARTITION_STYLE_MBR);
  EXPECT_EQ(ex.StartingOffset.QuadPart, 63 * 512);
  EXPECT_EQ(ex.PartitionLength.QuadPart, int64_t(64 * kMiB));
  EXPECT_EQ(ex.PartitionNumber, 1u);
  EXPECT_EQ(ex.Mbr.PartitionType, 6);
  EXPECT_EQ(ex.Mbr.HiddenSectors, 1u);

  // The writable query needs no buffers.
  EXPECT_EQ(disk.Control(IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0).status, kSuccess);
}

TEST_F(DriverTest, SectorsRoundTripAndTheEndOfTheDisk) {
  const uint64_t size = 40 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  // The pieces are the start, 1024 bytes straddling the boundary between chunks 0 and 1, an
  // unaligned 256 KiB run at 3 MiB + 512, and the last sector.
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
  // The edges are a request starting at the end, one running 512 bytes past it, one starting 1 MiB
  // beyond it, and one of zero length. Each must succeed while moving no bytes.
  struct Edge { uint64_t offset; uint32_t length; } edges[] = {{size, 512}, {size - 512, 1024}, {size + kMiB, 512},
                                                                {4096, 0}};
  for (const Edge& e : edges) {
    const Reply read = disk.Read(e.offset, buffer.data(), e.length);
    EXPECT_EQ(read.status, kSuccess) << e.offset;
    EXPECT_EQ(read.information, 0u) << e.offset;
    // The write sends the 0xEE buffer, so a partial write of the range that runs past the end
    // would show in the last sector.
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
    // One sector is written, ending 8 MiB into each chunk: at 8, 24 and 40 MiB, the last being the
    // end of the disk.
    disk.Write(chunk * kChunk + 8 * kMiB - 512, data.data(), 512);
    const uint64_t after = QueryDisk(number).AllocatedSize;
    const uint64_t step = after - before;
    // A step of 0 is allowed when the chunk was already taken, for example by the fresh volume's
    // metadata. Chunk 2 holds only 40 − 32 = 8 MiB.
    EXPECT_TRUE(step == 0 || step == (chunk == 2 ? 8 * kMiB : kChunk)) << chunk << " grew by " << step;
    before = after;
  }
  // 16 + 16 + 8 = 40 MiB, the whole disk.
  EXPECT_EQ(before, size) << "every chunk present";
  const RAMDISK_CREATE_DATA query = QueryDisk(number);
  // Writing sets IMAGE_MODIFIED.
  EXPECT_NE(query.Flags & RAMDISK_IMAGE_MODIFIED, 0u) << "written";
}
// A dynamic disk reports trim and gives back every whole chunk a trim covers: the memory
// figure drops and the chunk reads as zeros. Parts of chunks keep their bytes.
TEST_F(DriverTest, TrimGivesWholeChunksBack) {
  const uint64_t size = 64 * kMiB;
  const uint32_t number = CreateDisk(size, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  uint32_t query[3] = {8, 0, 0};  // StorageDeviceTrimProperty, standard query
  uint8_t descriptor[12] = {};
  // The 12-byte trim descriptor has TrimEnabled at byte 8.
  Reply reply = disk.Control(mv::code::kStorageQueryProperty, query, sizeof query, descriptor, sizeof descriptor);
  ASSERT_EQ(reply.status, kSuccess);
  EXPECT_EQ(reply.information, 12u);
  EXPECT_EQ(descriptor[8], 1) << "TrimEnabled";

  // Data goes at 17 MiB (chunk 1) and 33 MiB (chunk 2), with different salts so one cannot pass
  // for the other.
  const std::vector<uint8_t> one = Pattern(kChunk + kMiB, 1 << 20, 3);
  const std::vector<uint8_t> two = Pattern(2 * kChunk + kMiB, 1 << 20, 5);
  ASSERT_EQ(disk.Write(kChunk + kMiB, one.data(), 1 << 20).status, kSuccess);
  ASSERT_EQ(disk.Write(2 * kChunk + kMiB, two.data(), 1 << 20).status, kSuccess);
  const uint64_t before = QueryDisk(number).AllocatedSize;

  // A malformed request frees nothing.
  EXPECT_EQ(Trim(disk, {{kChunk, kChunk}, {size - 512, 1024}}).status, kInvalidParameter);
  // The second range runs 512 bytes past the end, so the whole request fails without freeing chunk
  // 1, which the first range covers.
  EXPECT_EQ(QueryDisk(number).AllocatedSize, before);
  // Chunk 1 in two pieces, out of order, and half of chunk 2.
  ASSERT_EQ(Trim(disk, {{kChunk + kChunk / 2, kChunk / 2}, {kChunk, kChunk / 2}, {2 * kChunk, kChunk / 2}}).status,
            kSuccess);
  // The ranges 24–32 MiB and 16–24 MiB together cover chunk 1, so it goes back. The range 32–40
  // MiB is only half of chunk 2, which stays.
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
  // A contiguous disk answers the trim property query with kInvalidDeviceRequest.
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
  // The image is written under OutputFolder for the outside checker to inspect.
  ASSERT_TRUE(WriteWholeFile(OutputFolder() + L"\\fresh-volume.img", ReadWholeDisk(disk, size)));

  const std::vector<uint8_t> junk(kMiB, 0xA5);
  // Junk in every MiB takes all eight chunks of the 128 MiB disk.
  for (uint64_t offset = 0; offset < size; offset += kMiB) disk.Write(offset, junk.data(), kMiB);
  EXPECT_EQ(QueryDisk(number).AllocatedSize, size);

  std::vector<uint8_t> format(20, 0);
  // The format input must be at least 20 bytes; 19 are refused.
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 19, nullptr, 0).status, kInvalidParameter);
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0).status, kSuccess);
  // A successful format gives back every chunk the junk filled, down to the figure of a fresh
  // volume.
  EXPECT_EQ(QueryDisk(number).AllocatedSize, fresh_allocation) << "the new table holds only what the volume uses";
  ASSERT_TRUE(WriteWholeFile(OutputFolder() + L"\\formatted-volume.img", ReadWholeDisk(disk, size)));
}

// A disk too small for any NTFS volume is made and left unformatted, not refused as if
// memory were short; the log says why.
TEST_F(DriverTest, ADiskTooSmallForAVolumeIsMadeUnformatted) {
  // A 1 MiB disk is below any NTFS volume, yet the create succeeds with a real number.
  const uint32_t number = CreateDisk(kMiB, RAMDISK_OPTION_DYNAMIC);
  ASSERT_LT(number, 64u);
  Device disk = OpenDisk(number);
  std::vector<uint8_t> sector(512, 0xFF);
  ASSERT_EQ(disk.Read(0, sector.data(), 512).status, kSuccess);
  EXPECT_EQ(sector, std::vector<uint8_t>(512, 0)) << "no boot sector";
  std::vector<uint8_t> pattern(512, 0x5A);
  // The last sector is written so the test can show that the refused format below leaves it as it
  // was.
  EXPECT_EQ(disk.Write(kMiB - 512, pattern.data(), 512).status, kSuccess);
  // A format of it writes nothing, so it is refused and keeps what the disk holds.
  std::vector<uint8_t> format(20, 0);
  EXPECT_EQ(disk.Control(IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0).status, kInvalidDeviceRequest);
  std::vector<uint8_t> back(512, 0);
  ASSERT_EQ(disk.Read(kMiB - 512, back.data(), 512).status, kSuccess);
  EXPECT_EQ(back, pattern);
}

TEST_F(DriverTest, CreateRefusals) {
  std::vector<uint8_t> record = CreateRecord(16 * kMiB, 0);
  // An input of 61 bytes is too short for the record.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), 61, record.data(), 61).status,
            kInvalidParameter);
  std::vector<uint8_t> named = CreateRecord(16 * kMiB, 0, 0, L"\\??\\C:\\x.img");
  // The 12-character name needs 24 bytes, but only 20 follow byte 62 in the input.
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
    // BytesPerSector is patched into the built record. The last shape keeps 0 there and makes the
    // size 100 bytes past a sector boundary.
    memcpy(bad.data() + offsetof(RAMDISK_CREATE_DATA, BytesPerSector), &shape.bytes_per_sector, 4);
    EXPECT_EQ(Create(bad, bad.size()).status, kInvalidParameter) << shape.what;
  }
  // The folder may already exist; the result is ignored.
  CreateDirectoryW(kImageFolder, nullptr);
  const std::wstring odd_image = std::wstring(kImageFolder) + L"\\odd-size.img";
  ASSERT_TRUE(WriteWholeFile(odd_image, std::vector<uint8_t>(1000, 0x5A)));
  // Size 0 makes the driver take the size from the image, and 1000 bytes is no whole number of
  // 512-byte sectors (512 + 488).
  std::vector<uint8_t> odd_size = CreateRecord(0, RAMDISK_TYPE_VM, 0, L"\\??\\" + odd_image);
  EXPECT_EQ(Create(odd_size, odd_size.size()).status, kInvalidParameter) << "a 1000-byte image";
  EXPECT_TRUE(FileExists(odd_image)) << "a refused image is left alone";
  std::vector<uint8_t> odd_name = CreateRecord(16 * kMiB, RAMDISK_TYPE_VM, 0, L"\\??\\" + odd_image);
  // FileNameLength is set to one byte less than what follows the fixed record, so it is no whole
  // number of two-byte characters.
  const uint16_t half_character = static_cast<uint16_t>(odd_name.size() - RAMDISK_MANAGER_RECORD_SIZE - 1);
  memcpy(odd_name.data() + offsetof(RAMDISK_CREATE_DATA, FileNameLength), &half_character, 2);
  EXPECT_EQ(Create(odd_name, odd_name.size()).status, kInvalidParameter) << "a name of half a character";
  DeleteFileW(odd_image.c_str());
  uint32_t number = 7;
  // The removal number must come as 4 bytes; 3 are refused.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 3, nullptr, 0).status, kInvalidParameter);
  number = 63;
  // Number 63 names no disk here, so the driver reports the name not found.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status, kNameNotFound);
}

TEST_F(DriverTest, SettingsReadAgainOnMount) {
  // Each setting change is followed by Mount, so the driver reads the Parameters key again.
  WriteDword(kParametersKey, L"MaxDevices", 0);
  Mount();
  std::vector<uint8_t> record = CreateRecord(16 * kMiB, 0);
  EXPECT_EQ(Create(record, record.size()).status, kInvalidParameter) << "MaxDevices 0";

  WriteDword(kParametersKey, L"MaxDevices", 100);
  Mount();
  // The last argument asks for a device number. 63 is the highest allowed with MaxDevices capped
  // at 64, and 64 is refused.
  std::vector<uint8_t> last = CreateRecord(16 * kMiB, 0, 0, L"", 63);
  EXPECT_EQ(Create(last, last.size()).status, kSuccess) << "MaxDevices 100 acts as 64";
  std::vector<uint8_t> beyond = CreateRecord(16 * kMiB, 0, 0, L"", 64);
  EXPECT_EQ(Create(beyond, beyond.size()).status, kInvalidParameter);

  // Both lowercase and uppercase z must be refused.
  WriteString(kParametersKey, L"DisallowedDriveLetters", L"Z:");
  Mount();
  for (wchar_t letter : {L'z', L'Z'}) {
    std::vector<uint8_t> z = CreateRecord(16 * kMiB, 0, letter);
    EXPECT_EQ(Create(z, z.size()).status, kAccessDenied) << char(letter);
  }
  // MaxDevices goes back to 64 so later tests can use every number; DisallowedDriveLetters stays
  // at Z:.
  WriteDword(kParametersKey, L"MaxDevices", 64);
  Mount();
}

TEST_F(DriverTest, RemovalWaitsForOpenHandles) {
  const uint32_t number = CreateDisk(16 * kMiB, RAMDISK_OPTION_DYNAMIC);
  Device disk = OpenDisk(number);
  // Removal succeeds while a handle is open, and Forget keeps TearDown from removing the disk
  // again.
  EXPECT_EQ(Remove(number), kSuccess);
  Forget(number);

  uint64_t length = 0;
  // Once removal is pending, every request on the old handle gets kNoMedia.
  EXPECT_EQ(disk.Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, 8).status, kNoMedia);
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(disk.Read(0, buffer.data(), 512).status, kNoMedia);
  EXPECT_EQ(disk.Write(0, buffer.data(), 512).status, kNoMedia);
  NTSTATUS status;
  // A second open must either fail with kDeletePending or give a handle whose requests still get
  // kNoMedia.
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
  // After half a second the bit is still set, because the open handle keeps the device.
  EXPECT_NE(QueryBitmap(control_) & (1ull << number), 0u) << "the handle keeps the device";
  disk.Close();
  // Closing the last handle lets the device go.
  EXPECT_TRUE(WaitForDiskGone(control_, number, 10));
}

TEST_F(DriverTest, RecordsFollowCreatesAndRemoves) {
  DWORD count_before = 0;
  // The earlier count may already include other disks. It stays 0 if the value is missing.
  ReadDword(kFlagsKey, L"ImageCounts", &count_before);
  const uint32_t first = CreateDisk(48 * kMiB, RAMDISK_OPTION_DYNAMIC, L'q');
  const uint32_t second = CreateDisk(16 * kMiB, 0);
  DWORD count = 0;
  ASSERT_TRUE(ReadDword(kFlagsKey, L"ImageCounts", &count));
  EXPECT_EQ(count, count_before + 2);
  DWORD load_devices = 0;
  EXPECT_TRUE(ReadDword(kParametersKey, L"LoadDevices", &load_devices));
  // LoadDevices in the Parameters key must match ImageCounts.
  EXPECT_EQ(load_devices, count);

  // Find each disk's slot by its size and flags.
  int first_slot = -1;
  int second_slot = -1;
  // Slots are searched rather than taken from device numbers. The two disks are told apart by
  // their stored Flags value and DriveLetter.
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
  // The image name ends in the slot number, so slot 3 gives a name ending in Disk3.img.
  const std::wstring expected_end = L"\\Morvane\\Valtor RAMDisk\\ValtorDisk" + std::to_wstring(first_slot) + L".img";
  // rfind with position 0 checks only whether the path starts with the native prefix.
  EXPECT_EQ(file.rfind(L"\\??\\", 0), 0u) << "native path";
  ASSERT_GE(file.size(), expected_end.size());
  EXPECT_EQ(file.substr(file.size() - expected_end.size()), expected_end);
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Size", first_slot).c_str()));
  // Z: is left here by SettingsReadAgainOnMount, which runs earlier in this file, so this check
  // depends on that test having run.
  EXPECT_EQ(ReadString(kParametersKey, L"DisallowedDriveLetters"), L"Z:");

  EXPECT_EQ(Remove(first), kSuccess);
  Forget(first);
  EXPECT_TRUE(WaitForDiskGone(control_, first, 10));
  for (const wchar_t* value : {L"Flags", L"FileName", L"Size", L"DriveLetter"}) {
    // Removing the disk deletes all four values of its slot.
    EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(value, first_slot).c_str())) << value;
  }
  // The other disk's record stays.
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Flags", second_slot).c_str()));
  ReadDword(kFlagsKey, L"ImageCounts", &count);
  // The count drops by one for the removed disk.
  EXPECT_EQ(count, count_before + 1);
  (void)second;
}

TEST_F(DriverTest, MountPercentWithNothingLoading) {
  // With nothing loading, the answer is 100 on each of the two rounds, for both the 8-byte and the
  // 4-byte output.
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

}  // namespace
}  // namespace e2e
