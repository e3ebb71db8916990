/*
 * Tests the functions that answer device-control requests for the driver's control device and for
 * its disk devices. Each test builds a Request whose single buffer holds max(input, output) bytes
 * of 0xCD and sets the disk or driver state. It then calls AnswerDiskDeviceRequest or
 * AnswerControlDeviceRequest through the fixture and checks the returned status, information count
 * and action, plus which buffer bytes were or were not written. The fixture holds one 64 MiB
 * DiskControlState and one empty DriverControlState; tests may change either before a call, and
 * disk answers can change the disk state as well. CreateAnswerInformation, StoreCreateAnswer,
 * HighestLevelFor and MountPercent are also called directly, and buffer fields go in and out
 * through StoreField and LoadField at byte offsets.
 */
#include "control/control_answer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "control/buffer_fields.h"
#include "buffered_request.h"

namespace mv {
namespace {

// Binary mebibyte, so 64 * kMiB is 67,108,864 bytes; it is used both to size the disk and to state
// expected lengths.
constexpr uint64_t kMiB = 1024 * 1024;

// The disk these tests run against, and the state each fixture starts from. The expected values
// later come from these numbers. One cylinder is 32 * 63 * 512 = 1,032,192 bytes, so 67,108,864
// bytes gives the 65 cylinders the geometry test expects once the fraction is dropped. A track is
// 63 * 512 = 32,256 bytes, the starting offset the partition answers report. vm_disk is true, so
// by default the disk is a memory disk rather than a file disk.
DiskControlState Disk64MiB() {
  DiskControlState disk{};
  disk.device_number = 3;
  disk.disk_size = 64 * kMiB;
  disk.media_type = 12;
  disk.tracks_per_cylinder = 32;
  disk.sectors_per_track = 63;
  disk.bytes_per_sector = 512;
  disk.media_change_count = 1;
  disk.vm_disk = true;
  return disk;
}

// A request over its own buffer of max(input, output) bytes, filled with a marker so
// that bytes written past the answer show up.
struct Request : BufferedRequest {
  // The input vector is empty, so every byte of the buffer starts as the 0xCD fill. A test writes
  // its input fields over that fill with StoreField, or clears the whole buffer, before it calls
  // an answer function.
  Request(uint32_t code, uint32_t input_length, uint32_t output_length)
      : BufferedRequest(code, {}, input_length, output_length, 0xCD) {}
};

class ControlAnswerTest : public ::testing::Test {
 protected:
  // Passes the fixture's own disk_ and driver_. Any change the answer makes to the disk, as
  // SetDeviceFlags does, is visible in disk_ afterwards.
  ControlAnswer Disk(Request& r) { return AnswerDiskDeviceRequest(r.request, disk_, driver_); }
  // The control device answers from driver state alone and has no disk state to consult.
  ControlAnswer Control(Request& r) { return AnswerControlDeviceRequest(r.request, driver_); }
  DiskControlState disk_ = Disk64MiB();
  DriverControlState driver_{};
};

TEST_F(ControlAnswerTest, ControlDeviceAcceptsOnlyItsOwnCodes) {
  // Both disk-only codes and an unlisted code must come back from the control device as invalid
  // device request. The answer reports no bytes and names no kernel action.
  const uint32_t refused[] = {IOCTL_RAMDISK_QUERY_DEVICE, IOCTL_RAMDISK_SET_DEVICE_FLAGS,
                              code::kDiskGetDriveGeometry, code::kDiskGetLengthInfo, code::kDiskIsWritable,
                              code::kMountdevQueryDeviceName, 0x83722024};
  for (uint32_t c : refused) {
    Request r(c, 64, 64);
    const ControlAnswer a = Control(r);
    EXPECT_EQ(a.status, status::kInvalidDeviceRequest) << std::hex << c;
    EXPECT_EQ(a.information, 0u);
    EXPECT_EQ(a.action, ControlAction::kComplete);
  }
}

TEST_F(ControlAnswerTest, DiskDeviceRefusesControlOnlyCodes) {
  // The reverse check: a disk device refuses codes that only the control device handles, even when
  // the input and output lengths are ample.
  for (uint32_t c : {IOCTL_RAMDISK_CREATE_DEVICE, IOCTL_RAMDISK_REFERENCE_HANDLE, IOCTL_RAMDISK_REMOVE_DEVICE,
                     IOCTL_RAMDISK_SAVE_IMAGE}) {
    Request r(c, 64, 64);
    EXPECT_EQ(Disk(r).status, status::kInvalidDeviceRequest) << std::hex << c;
  }
}

// A handle opened without write access passes the device's DACL, so the codes that change
// state and carry no access bits of their own check it themselves.
TEST_F(ControlAnswerTest, StateChangingCodesNeedAHandleWithWriteAccess) {
  // control_device chooses which answer function is called. granted is the action the request
  // should name once write access is present.
  struct Case {
    uint32_t code;
    bool control_device;
    ControlAction granted;
  } cases[] = {
      {IOCTL_RAMDISK_SET_DEVICE_FLAGS, false, ControlAction::kComplete},
      {IOCTL_RAMDISK_MOUNT_DISK, false, ControlAction::kMountDisk},
      {IOCTL_RAMDISK_MOUNT_DISK, true, ControlAction::kMountDisk},
      {IOCTL_RAMDISK_SAVE_IMAGE, true, ControlAction::kSaveImage},
  };
  for (const Case& c : cases) {
    // The same 8-byte request as the allowed one below, but with caller_may_change cleared. It
    // must be refused with access denied before any input is read.
    Request refused(c.code, 8, 8);
    refused.request.caller_may_change = false;
    // A refused request must name no kernel action and report zero bytes, so that nothing
    // downstream runs for it.
    const ControlAnswer no = c.control_device ? Control(refused) : Disk(refused);
    EXPECT_EQ(no.status, status::kAccessDenied) << std::hex << c.code;
    EXPECT_EQ(no.action, ControlAction::kComplete);
    EXPECT_EQ(no.information, 0u);

    Request allowed(c.code, 8, 8);
    std::fill(allowed.bytes.begin(), allowed.bytes.end(), 0);  // no flags to change, disk 0
    const ControlAnswer yes = c.control_device ? Control(allowed) : Disk(allowed);
    EXPECT_EQ(yes.status, status::kSuccess) << std::hex << c.code;
    EXPECT_EQ(yes.action, c.granted);
  }
  // Read-only questions need no write access.
  for (uint32_t code : {IOCTL_RAMDISK_QUERY_VERSION, IOCTL_RAMDISK_QUERY_DRIVER, IOCTL_RAMDISK_QUERY_DEVICE}) {
    // The output is large enough for all three answers to succeed, so a failure here can only come
    // from the missing write access.
    Request r(code, 0, 1104);
    r.request.caller_may_change = false;
    EXPECT_EQ(Disk(r).status, status::kSuccess) << std::hex << code;
  }
}

TEST_F(ControlAnswerTest, SaveImageNamesOneDiskOrAll) {
  // Device number 0, number 63 and RAMDISK_SAVE_ALL_DISKS are each passed through unchanged in
  // device_number. The kernel's save action gets them as given, so the all-disks value is not
  // treated as out of range here.
  for (uint32_t number : {0u, 63u, RAMDISK_SAVE_ALL_DISKS}) {
    Request r(IOCTL_RAMDISK_SAVE_IMAGE, 4, 0);
    StoreField<uint32_t>(r.bytes.data(), 0, number);
    const ControlAnswer a = Control(r);
    EXPECT_EQ(a.action, ControlAction::kSaveImage);
    EXPECT_EQ(a.device_number, number);
  }
  // Three bytes is one short of the 32-bit disk number. The request is refused with invalid
  // parameter and no save action.
  Request short_input(IOCTL_RAMDISK_SAVE_IMAGE, 3, 0);
  EXPECT_EQ(Control(short_input).status, status::kInvalidParameter);
  EXPECT_EQ(Control(short_input).action, ControlAction::kComplete);
}

TEST_F(ControlAnswerTest, EveryRequestToARemovingDiskHasNoMedia) {
  // A disk being removed answers no media for every code tested: control-only codes, a query, a
  // length request and an unlisted code. The removing check therefore comes before any per-code
  // handling.
  disk_.removing = true;
  for (uint32_t c : {IOCTL_RAMDISK_QUERY_VERSION, IOCTL_RAMDISK_CREATE_DEVICE, code::kDiskGetLengthInfo,
                     code::kDiskFormatTracks, 0x12345678u}) {
    Request r(c, 64, 64);
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, status::kNoMediaInDevice) << std::hex << c;
    EXPECT_EQ(a.information, 0u);
    EXPECT_EQ(a.action, ControlAction::kComplete);
  }
}

TEST_F(ControlAnswerTest, VersionNeedsFourBytes) {
  // The cases sit on both sides of the 4-byte limit. At 0 and 3 nothing is written and the count
  // is 0. At 4 and 8 exactly four bytes are reported, even when more room is given.
  for (uint32_t out : {0u, 3u, 4u, 8u}) {
    Request r(IOCTL_RAMDISK_QUERY_VERSION, 0, out);
    const ControlAnswer a = Control(r);
    if (out < 4) {
      EXPECT_EQ(a.status, status::kInvalidParameter);
      EXPECT_EQ(a.information, 0u);
    } else {
      EXPECT_EQ(a.status, status::kSuccess);
      EXPECT_EQ(a.information, 4u);
      // The version value the answer is expected to store in the first four bytes.
      EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), 0x103u);
    }
  }
}

TEST_F(ControlAnswerTest, QueryDriverGivesAsMuchOfTheBitmapAsFits) {
  // Non-zero bits in both 32-bit halves, so the test can tell a full 8-byte answer from a low-half
  // one. With 4 to 7 bytes of room only the low half, 5, is written.
  driver_.device_bitmap = 0x80000001'00000005ull;
  // Every case succeeds. Room below 4 gives an empty answer rather than an error, 4 to 7 bytes
  // give the low half, and 8 or more give the whole bitmap.
  struct Case { uint32_t out; uint32_t info; } cases[] = {{0, 0}, {3, 0}, {4, 4}, {7, 4}, {8, 8}, {16, 8}};
  for (const Case& c : cases) {
    Request r(IOCTL_RAMDISK_QUERY_DRIVER, 0, c.out);
    const ControlAnswer a = Control(r);
    EXPECT_EQ(a.status, status::kSuccess);
    EXPECT_EQ(a.information, c.info) << c.out;
    if (c.info == 4) {
      EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), 5u);
      if (c.out > 4) {
        EXPECT_EQ(r.bytes[4], 0xCD) << "only the low half is written";
      }
    }
    if (c.info == 8) {
      EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), 0), driver_.device_bitmap);
    }
    // Even when nothing fits, the first byte must keep its fill: an empty answer writes nothing.
    if (c.out > 0 && c.info == 0) {
      EXPECT_EQ(r.bytes[0], 0xCD);
    }
  }
}

TEST_F(ControlAnswerTest, CreateChecksLengthsLetterAndLevel) {
  // The table is indexed by letter minus 'A', so this forbids Z. The lowercase case below is
  // refused too, so the letter is compared without regard to case.
  driver_.disallowed_letter['Z' - 'A'] = true;
  struct Case {
    uint32_t input;
    uint16_t name_length;
    char16_t letter;
    uint8_t irql;
    // The cases trace the length rule. A request with no name needs 62 input bytes, and 61 is
    // refused. A 20-byte name needs 62 + 20 = 82, and 81 is refused. A length of 0xFFFF would need
    // 62 + 65,535 bytes, far beyond the 200 given.
    NtStatus status;
  } cases[] = {
      {62, 0, 0, 0, status::kSuccess},
      {61, 0, 0, 0, status::kInvalidParameter},
      {0, 0, 0, 0, status::kInvalidParameter},
      {62 + 20, 20, 0, 0, status::kSuccess},
      {62 + 19, 20, 0, 0, status::kInvalidParameter},
      // a huge name length can never let the name run past the input
      {200, 0xFFFF, 0, 0, status::kInvalidParameter},
      {64, 0, u'Z', 0, status::kAccessDenied},
      {64, 0, u'z', 0, status::kAccessDenied},
      {64, 0, u'R', 0, status::kSuccess},
      {64, 0, 0, 2, status::kAccessDenied},
      {64, 0, 0, 1, status::kSuccess},
  };
  for (const Case& c : cases) {
    // Input and output are the same length here, so the buffer holds exactly c.input bytes.
    Request r(IOCTL_RAMDISK_CREATE_DEVICE, c.input, c.input);
    r.request.irql = c.irql;
    // Clears the 0xCD fill so that the name length and letter read as zero unless a case sets
    // them.
    std::fill(r.bytes.begin(), r.bytes.end(), 0);
    // The letter lies at offset 52 and the name length at 54, so both fit only in a buffer of at
    // least 56 bytes. Shorter inputs keep all zeros and must be refused on length alone.
    if (c.input >= 56) {
      StoreField<uint16_t>(r.bytes.data(), 54, c.name_length);
      StoreField<char16_t>(r.bytes.data(), 52, c.letter);
    }
    const ControlAnswer a = Control(r);
    EXPECT_EQ(a.status, c.status) << c.input << " " << c.name_length << " " << char(c.letter);
    // Even on success the answer reports zero bytes. The count returned to the caller comes from
    // CreateAnswerInformation and StoreCreateAnswer, tested next.
    EXPECT_EQ(a.action, c.status == status::kSuccess ? ControlAction::kCreateDisk : ControlAction::kComplete);
    EXPECT_EQ(a.information, 0u);
  }
}

TEST_F(ControlAnswerTest, CreateInformationEchoesOnlyWhenOutputHoldsInput) {
  // The output can hold the input, so the whole output length is reported: 64/64 gives 64 and
  // 64/100 gives 100. An output one byte shorter than the input gives 0.
  EXPECT_EQ(CreateAnswerInformation(64, 64), 64u);
  EXPECT_EQ(CreateAnswerInformation(64, 100), 100u);
  EXPECT_EQ(CreateAnswerInformation(64, 63), 0u);
}

// The shared buffer is as long as the larger side; whatever the caller reads back past the
// record must not be left over from the pool.
TEST_F(ControlAnswerTest, CreateAnswerZeroesWhatTheCallerReadsPastTheRecord) {
  // Each case is input, output and expected count. For 64/4096 the record is 62 bytes, so bytes 62
  // to 4095 must be zero. For 64/63 and 64/0 nothing is reported back.
  struct Case { uint32_t input, output, expected_information; } cases[] = {
      {64, 64, 64}, {64, 4096, 4096}, {70, 200, 200}, {64, 63, 0}, {64, 0, 0}};
  for (const Case& c : cases) {
    Request r(IOCTL_RAMDISK_CREATE_DEVICE, c.input, c.output);
    // The record is two bytes shorter than the input. This leaves a gap even when output equals
    // input, so the zeroing past the record is always exercised.
    std::vector<uint8_t> record(c.input - 2, 0x5A);
    const uint32_t information =
        StoreCreateAnswer(r.bytes.data(), record.data(), static_cast<uint32_t>(record.size()), c.input, c.output);
    EXPECT_EQ(information, c.expected_information) << c.input << "/" << c.output;
    EXPECT_TRUE(std::all_of(r.bytes.begin(), r.bytes.begin() + record.size(), [](uint8_t b) { return b == 0x5A; }));
    // The zero check applies only when the reported count runs past the record. When the count is
    // 0, nothing the caller can read back needs clearing.
    if (information > record.size()) {
      EXPECT_TRUE(std::all_of(r.bytes.begin() + record.size(), r.bytes.begin() + information,
                              [](uint8_t b) { return b == 0; }))
          << c.input << "/" << c.output;
    }
  }
}

TEST_F(ControlAnswerTest, ReferenceHandleKeepsLevelAndPrivilegeChecks) {
  // Success needs all four together: IRQL 0, the TCB privilege, at least 8 input bytes and at
  // least 8 output bytes. Each failing case breaks exactly one of them, and each refusal names no
  // action.
  struct Case { uint8_t irql; bool privileged; uint32_t in, out; NtStatus status; ControlAction action; } cases[] = {
      {0, true, 8, 8, status::kSuccess, ControlAction::kReferenceHandle},
      {0, false, 8, 8, status::kAccessDenied, ControlAction::kComplete},
      {1, true, 8, 8, status::kAccessDenied, ControlAction::kComplete},
      {0, true, 7, 8, status::kInvalidParameter, ControlAction::kComplete},
      {0, true, 8, 4, status::kInvalidParameter, ControlAction::kComplete},
  };
  for (const Case& c : cases) {
    Request r(IOCTL_RAMDISK_REFERENCE_HANDLE, c.in, c.out);
    r.request.irql = c.irql;
    r.request.caller_has_tcb_privilege = c.privileged;
    const ControlAnswer a = Control(r);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.action, c.action);
  }
}

TEST_F(ControlAnswerTest, RemoveReadsTheNumberFromFourBytes) {
  // Three bytes cannot hold the 32-bit disk number, so the request is refused.
  Request short_request(IOCTL_RAMDISK_REMOVE_DEVICE, 3, 0);
  EXPECT_EQ(Control(short_request).status, status::kInvalidParameter);
  Request r(IOCTL_RAMDISK_REMOVE_DEVICE, 4, 0);
  StoreField<uint32_t>(r.bytes.data(), 0, 17);
  const ControlAnswer a = Control(r);
  // The number is not checked against existing disks here. It is passed on as device_number for
  // the kernel's remove action.
  EXPECT_EQ(a.action, ControlAction::kRemoveDisk);
  EXPECT_EQ(a.device_number, 17u);
}

TEST_F(ControlAnswerTest, QueryDeviceReportsTheDiskAndItsName) {
  const char16_t name[] = u"\\??\\C:\\d.img";
  disk_.file_name = name;
  // sizeof counts the terminating zero, so subtracting 2 leaves the name's bytes only. Here that
  // is 12 characters, or 24 bytes.
  disk_.file_name_length = sizeof(name) - 2;
  disk_.drive_letter = u'R';
  disk_.has_chunk_table = true;
  disk_.image_modified = true;
  disk_.allocated_size = 16 * kMiB;
  disk_.image_offset = 4096;
  // With the 24-byte name, need is 90. A buffer one byte shorter is refused with buffer too small,
  // and the success case reports 62 + 24 = 86 bytes.
  const uint32_t need = 66 + disk_.file_name_length;

  Request small(IOCTL_RAMDISK_QUERY_DEVICE, 0, need - 1);
  EXPECT_EQ(Disk(small).status, status::kBufferTooSmall);
  // The refused answer must leave the caller's buffer untouched.
  EXPECT_EQ(small.bytes[0], 0xCD);

  Request r(IOCTL_RAMDISK_QUERY_DEVICE, 0, need);
  const ControlAnswer a = Disk(r);
  ASSERT_EQ(a.status, status::kSuccess);
  EXPECT_EQ(a.information, 62u + disk_.file_name_length);
  RAMDISK_CREATE_DATA got;
  memcpy(&got, r.bytes.data(), sizeof(got));
  EXPECT_EQ(got.DeviceNumber, 3u);
  EXPECT_EQ(got.DiskSize, int64_t(64 * kMiB));
  EXPECT_EQ(got.MediaType, 12u);
  EXPECT_EQ(got.TracksPerCylinder, 32u);
  EXPECT_EQ(got.SectorsPerTrack, 63u);
  EXPECT_EQ(got.BytesPerSector, 512u);
  EXPECT_EQ(got.ImageOffset, 4096);
  EXPECT_EQ(got.AllocatedSize, 16 * kMiB);
  EXPECT_EQ(got.Flags, RAMDISK_DEVICE_TYPE_HD | RAMDISK_TYPE_VM | RAMDISK_IMAGE_MODIFIED | RAMDISK_OPTION_DYNAMIC);
  EXPECT_EQ(got.DriveLetter, u'R');
  EXPECT_EQ(got.FileNameLength, disk_.file_name_length);
  // The file name is copied without a terminator directly after the record header, at offset 56.
  EXPECT_EQ(memcmp(r.bytes.data() + 56, name, disk_.file_name_length), 0);
  // The reported count reaches 6 bytes past the name: they go back to the caller too, so
  // they must not carry what the buffer held before.
  for (uint32_t at = 56 + disk_.file_name_length; at < a.information; ++at) EXPECT_EQ(r.bytes[at], 0) << at;
}

TEST_F(ControlAnswerTest, QueryDeviceFlagsFollowTheDevice) {
  // Each case is characteristics, read-only, vm and the flags word the answer should place at
  // offset 48. The expected words are fixed values that depend only on these three inputs.
  struct Case { uint32_t characteristics; bool read_only, vm; uint32_t flags; } cases[] = {
      {0, false, true, 0x210},
      {kRemovableMedia | kFloppyDiskette, false, true, 0x222},
      {0, true, false, 0x111},
  };
  for (const Case& c : cases) {
    disk_.characteristics = c.characteristics;
    disk_.read_only = c.read_only;
    disk_.vm_disk = c.vm;
    // 66 bytes is the size need takes for an empty name, because these disks have no file name.
    Request r(IOCTL_RAMDISK_QUERY_DEVICE, 0, 66);
    ASSERT_EQ(Disk(r).status, status::kSuccess);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 48), c.flags);
  }
}

TEST_F(ControlAnswerTest, SetDeviceFlags) {
  struct Case {
    bool vm;
    int32_t special;
    bool read_only_before;
    // change is the mask of flags to alter and values their new settings. change_after is what the
    // answer writes back at offset 0; in these cases it holds the bits that were not applied.
    uint32_t change, values;
    NtStatus status;
    uint32_t change_after;
    bool read_only_after, removable_after, modified_after;
  } cases[] = {
      {true, 0, false, RAMDISK_READONLY, RAMDISK_READONLY, status::kSuccess, 0, true, false, false},
      {true, 1, false, RAMDISK_READONLY, RAMDISK_READONLY, status::kSuccess, 0, false, false, false},
      {true, 0, true, RAMDISK_READONLY, 0, status::kSuccess, 0, false, false, false},
      // a file disk asked to become writable keeps the bit
      {false, 0, true, RAMDISK_READONLY, 0, status::kInvalidDeviceRequest, RAMDISK_READONLY, true, false, false},
      {true, 0, false, RAMDISK_REMOVABLE, RAMDISK_REMOVABLE, status::kSuccess, 0, false, true, false},
      {true, 0, false, RAMDISK_IMAGE_MODIFIED, RAMDISK_IMAGE_MODIFIED, status::kSuccess, 0, false, false, true},
      {true, 0, false, RAMDISK_OPTION_DYNAMIC | RAMDISK_REMOVABLE, 0, status::kInvalidDeviceRequest,
       RAMDISK_OPTION_DYNAMIC, false, false, false},
  };
  for (const Case& c : cases) {
    // The answer changes disk_, so each case starts again from the 64 MiB disk.
    disk_ = Disk64MiB();
    disk_.vm_disk = c.vm;
    disk_.special_file_count = c.special;
    disk_.read_only = c.read_only_before;
    // characteristics is kept in step with read_only, because the test checks both after the call.
    disk_.characteristics = c.read_only_before ? kReadOnlyDevice : 0;
    Request r(IOCTL_RAMDISK_SET_DEVICE_FLAGS, 8, 8);
    StoreField<uint32_t>(r.bytes.data(), 0, c.change);
    StoreField<uint32_t>(r.bytes.data(), 4, c.values);
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, c.status) << std::hex << c.change;
    // The answer reports all 8 input bytes back even when a change is refused, so the caller can
    // read the echoed mask.
    EXPECT_EQ(a.information, 8u);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), c.change_after);
    EXPECT_EQ(disk_.read_only, c.read_only_after);
    EXPECT_EQ((disk_.characteristics & kReadOnlyDevice) != 0, c.read_only_after);
    EXPECT_EQ((disk_.characteristics & kRemovableMedia) != 0, c.removable_after);
    EXPECT_EQ(disk_.image_modified, c.modified_after);
  }
}

TEST_F(ControlAnswerTest, SetDeviceFlagsChecksLevelAndLengths) {
  Request short_input(IOCTL_RAMDISK_SET_DEVICE_FLAGS, 7, 8);
  EXPECT_EQ(Disk(short_input).status, status::kInvalidParameter);
  Request high(IOCTL_RAMDISK_SET_DEVICE_FLAGS, 8, 8);
  // An IRQL of 2 is refused with access denied before the flags are read.
  high.request.irql = 2;
  EXPECT_EQ(Disk(high).status, status::kAccessDenied);
  // With no output room, the change still takes effect and succeeds, but nothing is reported back.
  Request no_output(IOCTL_RAMDISK_SET_DEVICE_FLAGS, 8, 0);
  StoreField<uint32_t>(no_output.bytes.data(), 0, RAMDISK_REMOVABLE);
  StoreField<uint32_t>(no_output.bytes.data(), 4, 0);
  const ControlAnswer a = Disk(no_output);
  EXPECT_EQ(a.status, status::kSuccess);
  EXPECT_EQ(a.information, 0u);
}

TEST_F(ControlAnswerTest, GeometryOf64MiB) {
  for (uint32_t c : {code::kDiskGetDriveGeometry, code::kDiskGetMediaTypes, code::kCdromGetDriveGeometry,
                     code::kDiskUpdateDriveSize, code::kStorageGetMediaTypes}) {
    Request small(c, 0, 23);
    EXPECT_EQ(Disk(small).status, status::kBufferTooSmall);
    Request r(c, 0, 24);
    const ControlAnswer a = Disk(r);
    ASSERT_EQ(a.status, status::kSuccess);
    EXPECT_EQ(a.information, 24u);
    EXPECT_EQ(LoadField<int64_t>(r.bytes.data(), 0), 65);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 8), 12u);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 12), 32u);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 16), 63u);
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 20), 512u);
  }
}

TEST_F(ControlAnswerTest, LengthAndPartitionAnswers) {
  Request length(code::kDiskGetLengthInfo, 0, 8);
  // The length answer is the whole disk size as a 64-bit value and needs exactly 8 bytes; 7 are
  // refused.
  EXPECT_EQ(Disk(length).information, 8u);
  EXPECT_EQ(LoadField<int64_t>(length.bytes.data(), 0), int64_t(64 * kMiB));
  Request short_length(code::kDiskGetLengthInfo, 0, 7);
  EXPECT_EQ(Disk(short_length).status, status::kBufferTooSmall);

  Request info(code::kDiskGetPartitionInfo, 0, 32);
  EXPECT_EQ(Disk(info).information, 32u);
  const uint8_t* p = info.bytes.data();
  // The partition starts one track in, at 63 * 512 = 32,256 bytes, and its reported length is the
  // full disk size.
  EXPECT_EQ(LoadField<int64_t>(p, 0), 63 * 512);
  EXPECT_EQ(LoadField<int64_t>(p, 8), int64_t(64 * kMiB));
  EXPECT_EQ(LoadField<uint32_t>(p, 16), 1u);
  EXPECT_EQ(LoadField<uint32_t>(p, 20), 1u);
  EXPECT_EQ(p[24], 6);
  EXPECT_EQ(p[25] | p[26] | p[27], 0);
  Request short_info(code::kDiskGetPartitionInfo, 0, 31);
  EXPECT_EQ(Disk(short_info).status, status::kBufferTooSmall);

  Request ex(code::kDiskGetPartitionInfoEx, 0, 200);
  // Room for 200 bytes is given, but only the fixed 144-byte answer is reported. 143 bytes are
  // refused.
  EXPECT_EQ(Disk(ex).information, 144u);
  const uint8_t* e = ex.bytes.data();
  EXPECT_EQ(LoadField<uint32_t>(e, 0), 0u);
  EXPECT_EQ(LoadField<int64_t>(e, 8), 63 * 512);
  EXPECT_EQ(LoadField<int64_t>(e, 16), int64_t(64 * kMiB));
  EXPECT_EQ(LoadField<uint32_t>(e, 24), 1u);
  EXPECT_EQ(e[32], 6);
  EXPECT_EQ(LoadField<uint32_t>(e, 36), 1u);
  EXPECT_EQ(e[144], 0xCD) << "nothing written past the answer";
  Request short_ex(code::kDiskGetPartitionInfoEx, 0, 143);
  EXPECT_EQ(Disk(short_ex).status, status::kBufferTooSmall);
}

TEST_F(ControlAnswerTest, WriteProtectionAndVerify) {
  Request writable(code::kDiskIsWritable, 0, 0);
  EXPECT_EQ(Disk(writable).status, status::kSuccess);
  // Each case gives a start, a length and the input size. Verify must read 16 input bytes: a
  // 64-bit start at offset 0 and a 32-bit length at 8. The range must lie inside the disk.
  // Starting 511 bytes before the end with 512 bytes runs one byte over. A start near INT64_MAX
  // would overflow when added, and a negative start is refused.
  struct Case { int64_t start; uint32_t length; uint32_t input; NtStatus status; } cases[] = {
      {0, 512, 16, status::kSuccess},
      {int64_t(64 * kMiB) - 512, 512, 16, status::kSuccess},
      {int64_t(64 * kMiB) - 511, 512, 16, status::kNonexistentSector},
      {INT64_MAX - 10, 512, 16, status::kNonexistentSector},
      {-512, 1024, 16, status::kNonexistentSector},
      {0, 512, 15, status::kInvalidParameter},
  };
  for (const Case& c : cases) {
    Request r(code::kDiskVerify, c.input, 0);
    StoreField<int64_t>(r.bytes.data(), 0, c.start);
    StoreField<uint32_t>(r.bytes.data(), 8, c.length);
    EXPECT_EQ(Disk(r).status, c.status) << c.start;
  }
  // On a read-only disk, both the writable query and verify answer media write protected. Verify
  // answers this way even for an in-range request.
  disk_.read_only = true;
  Request protected_disk(code::kDiskIsWritable, 0, 0);
  EXPECT_EQ(Disk(protected_disk).status, status::kMediaWriteProtected);
  Request verify(code::kDiskVerify, 16, 0);
  StoreField<int64_t>(verify.bytes.data(), 0, 0);
  StoreField<uint32_t>(verify.bytes.data(), 8, 512);
  EXPECT_EQ(Disk(verify).status, status::kMediaWriteProtected);
}

TEST_F(ControlAnswerTest, CheckVerifyOnAMemoryDiskAnswersAtOnce) {
  disk_.media_change_count = 7;
  // A memory disk answers at once with its media change count, 7 here, in four bytes.
  Request r(code::kStorageCheckVerify, 0, 4);
  const ControlAnswer a = Disk(r);
  EXPECT_EQ(a.information, 4u);
  EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), 7u);
  // With 3 bytes of room the answer reports nothing.
  Request none(code::kDiskCheckVerify, 0, 3);
  EXPECT_EQ(Disk(none).information, 0u);
  // A file disk does not answer the check itself; it hands the request to the worker.
  disk_.vm_disk = false;
  Request file_disk(code::kDiskCheckVerify, 0, 4);
  EXPECT_EQ(Disk(file_disk).action, ControlAction::kQueueToWorker);
}

TEST_F(ControlAnswerTest, EjectStartsRemovalUnlessSpecialFiles) {
  // Eject does not finish in the answer. It names the removal action the kernel must start.
  Request r(code::kStorageEjectMedia, 0, 0);
  EXPECT_EQ(Disk(r).action, ControlAction::kStartRemoval);
  // With a special file on the disk, eject is refused and no removal action is named.
  disk_.special_file_count = 1;
  Request busy(code::kDiskEjectMedia, 0, 0);
  const ControlAnswer a = Disk(busy);
  EXPECT_EQ(a.status, status::kAccessDenied);
  EXPECT_EQ(a.action, ControlAction::kComplete);
}

// A new volume would take the memory of a paging or dump file from under the system.
TEST_F(ControlAnswerTest, FormatIsRefusedWhileSpecialFilesLiveOnTheDisk) {
  disk_.special_file_count = 1;
  for (uint32_t format : {code::kDiskFormatTracks, code::kDiskFormatTracksEx}) {
    // 28 input bytes are enough for the extended format request too. The refusal must therefore
    // come from the special file, not from the length.
    Request r(format, 28, 0);
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, status::kAccessDenied) << format;
    EXPECT_EQ(a.action, ControlAction::kComplete) << format;
  }
}

TEST_F(ControlAnswerTest, PartitionWritesFormatAndGrow) {
  struct Case { uint32_t code; uint32_t input; uint32_t first_word; int64_t grow; bool read_only;
                NtStatus status; ControlAction action; } cases[] = {
      {code::kDiskSetPartitionInfo, 1, 0, 0, false, status::kSuccess, ControlAction::kComplete},
      {code::kDiskSetPartitionInfo, 0, 0, 0, false, status::kInvalidParameter, ControlAction::kComplete},
      {code::kDiskSetPartitionInfo, 1, 0, 0, true, status::kMediaWriteProtected, ControlAction::kComplete},
      {code::kDiskSetPartitionInfoEx, 120, 0, 0, false, status::kSuccess, ControlAction::kComplete},
      {code::kDiskSetPartitionInfoEx, 119, 0, 0, false, status::kInvalidParameter, ControlAction::kComplete},
      {code::kDiskSetPartitionInfoEx, 120, 1, 0, false, status::kUnsuccessful, ControlAction::kComplete},
      {code::kDiskFormatTracks, 20, 0, 0, false, status::kPending, ControlAction::kQueueToWorker},
      {code::kDiskFormatTracksEx, 28, 0, 0, false, status::kPending, ControlAction::kQueueToWorker},
      {code::kDiskFormatTracks, 19, 0, 0, false, status::kInvalidParameter, ControlAction::kComplete},
      {code::kDiskFormatTracks, 20, 0, 0, true, status::kMediaWriteProtected, ControlAction::kComplete},
      {code::kDiskGrowPartition, 16, 1, 4096, false, status::kPending, ControlAction::kQueueToWorker},
      {code::kDiskGrowPartition, 15, 1, 4096, false, status::kBufferTooSmall, ControlAction::kComplete},
      {code::kDiskGrowPartition, 17, 1, 4096, false, status::kBufferTooSmall, ControlAction::kComplete},
      {code::kDiskGrowPartition, 16, 2, 4096, false, status::kInvalidParameter, ControlAction::kComplete},
      {code::kDiskGrowPartition, 16, 1, INT64_MAX, false, status::kInvalidParameter, ControlAction::kComplete},
      {code::kDiskGrowPartition, 16, 1, 4096, true, status::kMediaWriteProtected, ControlAction::kComplete},
  };
  for (const Case& c : cases) {
    disk_.read_only = c.read_only;
    Request r(c.code, c.input, 0);
    // Output is 0, so the buffer is only c.input bytes long. Each field is stored only when that
    // buffer holds it.
    if (c.input >= 4) StoreField<uint32_t>(r.bytes.data(), 0, c.first_word);
    if (c.input >= 16) StoreField<int64_t>(r.bytes.data(), 8, c.grow);
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, c.status) << std::hex << c.code << " " << std::dec << c.input;
    EXPECT_EQ(a.action, c.action) << std::hex << c.code;
  }
}

TEST_F(ControlAnswerTest, HotplugInfoFollowsRemovableMedia) {
  // Seven bytes cannot hold the 8-byte answer, which here gives invalid parameter rather than
  // buffer too small.
  Request small(code::kStorageGetHotplugInfo, 0, 7);
  EXPECT_EQ(Disk(small).status, status::kInvalidParameter);
  for (uint32_t characteristics : {0u, kRemovableMedia}) {
    disk_.characteristics = characteristics;
    Request r(code::kStorageGetHotplugInfo, 0, 8);
    EXPECT_EQ(Disk(r).information, 8u);
    const uint8_t expected = characteristics ? 1 : 0;
    // The answer stores its own size, 8, in the first four bytes. Bytes 4 to 6 follow the
    // removable characteristic and byte 7 stays zero.
    EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), 8u);
    EXPECT_EQ(r.bytes[4], expected);
    EXPECT_EQ(r.bytes[5], expected);
    EXPECT_EQ(r.bytes[6], expected);
    EXPECT_EQ(r.bytes[7], 0);
  }
}

TEST_F(ControlAnswerTest, MountdevNameNeverWritesPastTheBuffer) {
  disk_.device_number = 12;
  const std::u16string full = u"\\Device\\Memvault12";
  // The full name is 18 characters. The answer needs 2 bytes for the length plus 36 for the
  // characters, 38 in all.
  const uint32_t need = 2 + full.size() * 2;
  // A full answer is reported as need bytes even when more room is given. A short answer reports 4
  // bytes: the 16-bit length and the first character. With under 4 bytes of room, nothing is
  // reported.
  struct Case { uint32_t out; char16_t letter; NtStatus status; uint32_t info; uint16_t name_length; } cases[] = {
      {need, 0, status::kSuccess, need, uint16_t(full.size() * 2)},
      {need + 10, u'R', status::kSuccess, need, uint16_t(full.size() * 2)},
      {need - 1, 0, status::kBufferOverflow, 4, 56},
      {4, 0, status::kBufferOverflow, 4, 56},
      {4, u'R', status::kBufferOverflow, 4, 4},
      {3, 0, status::kBufferOverflow, 0, 0},
  };
  for (const Case& c : cases) {
    disk_.drive_letter = c.letter;
    Request r(code::kMountdevQueryDeviceName, 0, c.out);
    // Guard bytes of 0xCD follow the output, so any write past c.out shows up in the loop below.
    r.bytes.resize(c.out + 8, 0xCD);  // guard bytes behind the output
    // The resize may move the vector's storage, so the request's buffer pointer is taken again
    // after it.
    r.request.buffer = r.bytes.data();
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, c.status) << c.out;
    EXPECT_EQ(a.information, c.info) << c.out;
    if (c.info >= 2) {
      EXPECT_EQ(LoadField<uint16_t>(r.bytes.data(), 0), c.name_length);
    }
    // Every reported byte is written: a short answer carries the part of the name that fits.
    if (c.status == status::kBufferOverflow && c.info == 4) {
      // The one character a short answer carries is R when the disk has a letter and the backslash
      // that starts the device name when it has none.
      EXPECT_EQ(LoadField<uint16_t>(r.bytes.data(), 2), c.letter != 0 ? uint16_t{u'R'} : uint16_t{u'\\'}) << c.out;
    }
    for (uint32_t i = c.out; i < r.bytes.size(); ++i) ASSERT_EQ(r.bytes[i], 0xCD) << c.out;
    if (c.status == status::kSuccess) {
      EXPECT_EQ(memcmp(r.bytes.data() + 2, full.data(), full.size() * 2), 0);
    }
  }
}

// Whatever reaches the kernel's action with a level above this would wait at dispatch
// level or touch the registry or files above passive level: a crash, not an answer.
TEST_F(ControlAnswerTest, HighestLevelOfEachAction) {
  // Each row pairs a code with the action its answer names and the highest IRQL at which that
  // action may be handed to the kernel.
  struct Case { uint32_t code; ControlAction action; uint8_t level; } cases[] = {
      {code::kDiskGetLengthInfo, ControlAction::kComplete, kDispatchLevel},
      {IOCTL_RAMDISK_QUERY_DEVICE, ControlAction::kComplete, kApcLevel},  // the memory lock
      {code::kDiskFormatTracks, ControlAction::kQueueToWorker, kDispatchLevel},
      {IOCTL_RAMDISK_CREATE_DEVICE, ControlAction::kCreateDisk, kApcLevel},
      {IOCTL_RAMDISK_QUERY_SAVE_STATE, ControlAction::kQuerySaveState, kApcLevel},
      {code::kDiskEjectMedia, ControlAction::kStartRemoval, kPassiveLevel},
      {IOCTL_RAMDISK_REMOVE_DEVICE, ControlAction::kRemoveDisk, kPassiveLevel},
      {IOCTL_RAMDISK_REFERENCE_HANDLE, ControlAction::kReferenceHandle, kPassiveLevel},
      {IOCTL_RAMDISK_MOUNT_DISK, ControlAction::kMountDisk, kPassiveLevel},
      {IOCTL_RAMDISK_SAVE_IMAGE, ControlAction::kSaveImage, kPassiveLevel},
      {IOCTL_RAMDISK_SET_AUTOSAVE, ControlAction::kSetAutoSave, kPassiveLevel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HighestLevelFor(c.code, c.action), c.level) << std::hex << c.code;
  }
  // The answers themselves name these actions for these codes, so the table above is the
  // one the kernel meets.
  Request remove(IOCTL_RAMDISK_REMOVE_DEVICE, 4, 0);
  // Disk number 1, so the remove request has its four input bytes and passes the length check.
  StoreField<uint32_t>(remove.bytes.data(), 0, 1);
  EXPECT_EQ(Control(remove).action, ControlAction::kRemoveDisk);
  Request eject(code::kDiskEjectMedia, 0, 0);
  EXPECT_EQ(Disk(eject).action, ControlAction::kStartRemoval);
}

TEST_F(ControlAnswerTest, SimpleAnswersAndUnlistedCodes) {
  // Removal, property and last-session codes succeed without writing anything. The
  // table-of-contents code and an unlisted code are refused. Every case has 16 input and 1024
  // output bytes, so length plays no part.
  struct Case { uint32_t code; NtStatus status; } cases[] = {
      {code::kDiskMediaRemoval, status::kSuccess},    {code::kStorageMediaRemoval, status::kSuccess},
      {code::kDiskUpdateProperties, status::kSuccess}, {code::kCdromGetLastSession, status::kSuccess},
      {code::kCdromReadToc, status::kInvalidDeviceRequest}, {0x2D1400, status::kInvalidDeviceRequest},
  };
  for (const Case& c : cases) {
    Request r(c.code, 16, 1024);
    const ControlAnswer a = Disk(r);
    EXPECT_EQ(a.status, c.status) << std::hex << c.code;
    EXPECT_EQ(a.information, 0u);
  }
}

TEST(MountPercentTest, AveragesLoadingDisksNeverFallsAndLatches) {
  MountProgress mount{};
  // With no disk loading, the percent is 100 and complete is set on the passed progress, which is
  // why mount is not const.
  EXPECT_EQ(MountPercent(mount), 100u) << "no disk loading";
  EXPECT_TRUE(mount.complete);

  MountProgress loading{};
  loading.loading_count = 2;
  loading.device_percent[0] = 50;
  // The expected values match the sum of device_percent divided by loading_count. Here (50 + 0) /
  // 2 = 25.
  EXPECT_EQ(MountPercent(loading), 25u);
  loading.device_percent[0] = 0;
  // Lowering an entry to 0 would give 0, but the earlier 25 is kept.
  EXPECT_EQ(MountPercent(loading), 25u) << "the value never goes down";
  loading.device_percent[0] = 100;
  loading.device_percent[5] = 100;
  // Entries 0 and 5 sum to 200, and 200 / 2 = 100. After that, a lower sum and a larger count
  // still give 100.
  EXPECT_EQ(MountPercent(loading), 100u);
  loading.device_percent[5] = 0;
  loading.loading_count = 5;
  EXPECT_EQ(MountPercent(loading), 100u) << "latched";
}

TEST(MountPercentTest, AnswerSizes) {
  DriverControlState driver{};
  driver.mount.loading_count = 4;
  driver.mount.device_percent[1] = 100;
  // loading_count 4 and one disk at 100 give 25. Eight bytes of room give it as 64 bits, 5 bytes
  // give the low 32 bits, and 3 bytes give nothing, yet all three succeed.
  struct Case { uint32_t out; uint32_t info; } cases[] = {{8, 8}, {5, 4}, {3, 0}};
  for (const Case& c : cases) {
    Request r(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, 0, c.out);
    const ControlAnswer a = AnswerControlDeviceRequest(r.request, driver);
    EXPECT_EQ(a.status, status::kSuccess);
    EXPECT_EQ(a.information, c.info);
    if (c.info == 8) {
      EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), 0), 25u);
    }
    if (c.info == 4) {
      EXPECT_EQ(LoadField<uint32_t>(r.bytes.data(), 0), 25u);
    }
  }
}

// A disk answers with its own load progress, so that a loader can follow each disk: the
// driver-wide value has latched at 100 after the first load.
TEST(MountPercentTest, ADiskAnswersItsOwnProgress) {
  DriverControlState driver{};
  // complete is set, so the driver-wide value is latched, yet each disk below reports its own
  // entry.
  driver.mount.complete = true;
  driver.mount.device_percent[3] = 40;
  driver.mount.device_percent[5] = 0;
  struct Case {
    const char* what;
    uint32_t number;
    bool loading;
    uint64_t percent;
  };
  const Case cases[] = {
      {"loading, 40% in", 3, true, 40},
      {"loading, not begun", 5, true, 0},
      {"no image to load", 5, false, 100},
  };
  for (const Case& c : cases) {
    DiskControlState disk = Disk64MiB();
    disk.device_number = c.number;
    // A disk that is not loading reports 100 whatever its device_percent entry holds. Entry 5 is 0
    // here.
    disk.loading_image = c.loading;
    Request r(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, 0, 8);
    const ControlAnswer a = AnswerDiskDeviceRequest(r.request, disk, driver);
    EXPECT_EQ(a.status, status::kSuccess) << c.what;
    EXPECT_EQ(a.information, 8u) << c.what;
    EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), 0), c.percent) << c.what;
  }
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// The counts of served requests by path, in protocol order; only disks have them.
TEST(IoPathsTest, ADiskAnswersItsCountsInProtocolOrder) {
  DriverControlState driver{};
  DiskControlState disk = Disk64MiB();
  disk.io_paths[0] = 11;
  // This count is above 32 bits, so the test shows the full 64-bit value is copied and not a
  // truncated one.
  disk.io_paths[1] = 0x100000000ull + 22;
  disk.io_paths[2] = 33;
  disk.io_paths[3] = 44;
  // The output is exactly the size of RAMDISK_IO_PATHS. One byte less is refused, and the control
  // device refuses the code altogether.
  Request r(IOCTL_RAMDISK_QUERY_IO_PATHS, 0, sizeof(RAMDISK_IO_PATHS));
  const ControlAnswer a = AnswerDiskDeviceRequest(r.request, disk, driver);
  ASSERT_EQ(a.status, status::kSuccess);
  EXPECT_EQ(a.information, sizeof(RAMDISK_IO_PATHS));
  EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), offsetof(RAMDISK_IO_PATHS, FastReads)), 11u);
  EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), offsetof(RAMDISK_IO_PATHS, FastWrites)), 0x100000000ull + 22);
  EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), offsetof(RAMDISK_IO_PATHS, WorkerReads)), 33u);
  EXPECT_EQ(LoadField<uint64_t>(r.bytes.data(), offsetof(RAMDISK_IO_PATHS, WorkerWrites)), 44u);

  Request short_output(IOCTL_RAMDISK_QUERY_IO_PATHS, 0, sizeof(RAMDISK_IO_PATHS) - 1);
  EXPECT_EQ(AnswerDiskDeviceRequest(short_output.request, disk, driver).status, status::kBufferTooSmall);
  Request control(IOCTL_RAMDISK_QUERY_IO_PATHS, 0, sizeof(RAMDISK_IO_PATHS));
  EXPECT_EQ(AnswerControlDeviceRequest(control.request, driver).status, status::kInvalidDeviceRequest);
}

}  // namespace
}  // namespace mv
