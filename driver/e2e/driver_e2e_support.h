// What the end-to-end groups share: statuses, the offset pattern and the fixture of a
// freshly started driver that removes what a test made.
#pragma once

#include "driver_client.h"

#include <gtest/gtest.h>
#include <string.h>
#include <winioctl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace e2e {

// kChunk is the unit in which dynamic disks take and give back memory, as the tests check through
// AllocatedSize.
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kChunk = 16 * kMiB;
// These are the NTSTATUS values that driver replies are compared against; kSuccess is the only one
// of them for which NT_SUCCESS holds.
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS kNoMedia = static_cast<NTSTATUS>(0xC0000013);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kSuccess = 0;

// Tests put the image files they build themselves in this folder.
const wchar_t* const kImageFolder = L"C:\\mv-e2e";

// Builds a per-slot registry value name, e.g. ("Flags", 5) gives "Flags5".
inline std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Bytes that say where they are: a wrong offset or a stale sector shows.
inline std::vector<uint8_t> Pattern(uint64_t offset, uint32_t length, uint8_t salt) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) {
    const uint64_t at = offset + i;
    // Each byte is the sector index times 31, plus the position in the sector, plus salt, cut to 8
    // bits: at offset 513 with salt 7 that is 1 × 31 + 1 + 7 = 39. The same offset and salt always
    // give the same byte, so any piece can be checked alone.
    bytes[i] = static_cast<uint8_t>((at >> 9) * 31 + (at & 511) + salt);
  }
  return bytes;
}

// The fixture opens the control device before each test and, after it, removes every disk listed
// in created_.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NTSTATUS status;
    control_ = Device::Open(L"\\Device\\MemvaultCtl", &status);
    // A failed open ends the test before its body runs.
    ASSERT_TRUE(control_.is_open()) << std::hex << status;
  }

  void TearDown() override {
    // Each tracked disk is removed and must disappear, so the next test starts without it.
    for (uint32_t number : created_) {
      Remove(number);
      EXPECT_TRUE(WaitForDiskGone(control_, number, 30)) << number;
    }
  }

  Reply Create(std::vector<uint8_t>& record, uint32_t output_length) {
    const Reply reply = control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(),
                                         output_length);
    // Only successful creates are tracked, under the number the driver wrote back into the record.
    if (NT_SUCCESS(reply.status)) created_.push_back(RecordHeader(record).DeviceNumber);
    return reply;
  }

  uint32_t CreateDisk(uint64_t size, uint32_t flags, wchar_t letter = 0) {
    std::vector<uint8_t> record = CreateRecord(size, flags, letter);
    const Reply reply = Create(record, record.size());
    EXPECT_EQ(reply.status, kSuccess);
    // 0xFFFFFFFF marks a failed create; tests expect real numbers below 64.
    return NT_SUCCESS(reply.status) ? RecordHeader(record).DeviceNumber : 0xFFFFFFFF;
  }

  NTSTATUS Remove(uint32_t number) {
    // The number goes as a 4-byte input with no output.
    const NTSTATUS status = control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status;
    return status;
  }

  // Tests that remove a disk themselves call this, so that TearDown does not remove it a second
  // time.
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
    // The call needs an 8-byte output, but its content is not checked here.
    EXPECT_EQ(control_.Control(IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &bitmap, 8).status, kSuccess);
  }

  // size must be a whole number of MiB, since each step reads exactly kMiB into the vector.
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

inline bool AllZero(const std::vector<uint8_t>& bytes) {
  // An empty vector counts as all zero.
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace e2e
