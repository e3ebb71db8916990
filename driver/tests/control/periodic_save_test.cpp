/*
 * Tests for the periodic save: reading its setting, turning minutes into a wait, deciding whether
 * a disk changed and should be saved, and writing the RAMDISK_SAVE_STATE answer. The last three
 * tests send the set-autosave and query-save-state control codes through
 * AnswerControlDeviceRequest and AnswerDiskDeviceRequest. They check the status, the action handed
 * back, and the value or device number taken from the input.
 */
#include "control/periodic_save.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "control/buffer_fields.h"
#include "buffered_request.h"
#include "control/control_answer.h"

namespace mv {
namespace {

// Only a found value of type kRegDword and exactly 4 bytes yields its data; any other type, length
// or a missing value gives 0, meaning off.
TEST(PeriodicSave, SettingIsAFourByteDwordOrOff) {
  struct Case {
    bool found;
    uint32_t type;
    uint32_t length;
    uint32_t data;
    uint32_t minutes;
  } cases[] = {
      {true, kRegDword, 4, 15, 15},
      {true, kRegDword, 4, 0, 0},
      {true, kRegDword, 4, 0xFFFFFFFF, 0xFFFFFFFF},
      {false, kRegDword, 4, 15, 0},  // missing: the default, off
      {true, 1, 4, 15, 0},           // REG_SZ
      {true, 11, 4, 15, 0},          // REG_QWORD with a DWORD's length
      {true, kRegDword, 2, 15, 0},   // too short
      {true, kRegDword, 8, 15, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutoSaveMinutesSetting(c.found, c.type, c.length, c.data), c.minutes)
        << c.found << " type " << c.type << " length " << c.length;
  }
}

// A minute is 60 × 10^7 hundred-nanosecond units, or 600,000,000, and the result is negated; 0
// minutes stays 0 rather than a zero-length wait.
TEST(PeriodicSave, WaitIsTheIntervalInHundredNanoseconds) {
  EXPECT_EQ(AutoSaveWait(0), 0);
  EXPECT_EQ(AutoSaveWait(1), -600000000LL);
  EXPECT_EQ(AutoSaveWait(90), -90LL * 600000000LL);
  // The largest interval neither overflows nor turns into a wait in the past.
  EXPECT_EQ(AutoSaveWait(0xFFFFFFFF), -static_cast<int64_t>(0xFFFFFFFFull * 600000000ull));
  EXPECT_LT(AutoSaveWait(0xFFFFFFFF), AutoSaveWait(0xFFFFFFFE));
}

// Unchanged only when the image matches and the write count equals the count at save; any other
// combination counts as changed.
TEST(PeriodicSave, ChangedMeansNotInTheImage) {
  struct Case {
    bool matches;
    uint64_t writes;
    uint64_t at_save;
    bool changed;
  } cases[] = {
      {true, 0, 0, false},   // loaded from its image, never written
      {false, 0, 0, true},   // a new disk, never saved
      {true, 7, 7, false},   // saved, nothing written since
      {true, 8, 7, true},    // written after the save began
      {false, 7, 7, true},   // the save failed, or the disk was reformatted
      {true, 7, 8, true},    // a count that does not match either way is not trusted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangedSinceSave(c.matches, c.writes, c.at_save), c.changed)
        << c.matches << " " << c.writes << " " << c.at_save;
  }
}

// Removing wins over everything, then a missing image; only a disk with an image that changed is
// saved.
TEST(PeriodicSave, PassSavesOnlyChangedDisksWithAnImage) {
  struct Case {
    bool has_image;
    bool removing;
    bool changed;
    PeriodicSave choice;
  } cases[] = {
      {true, false, true, PeriodicSave::kSave},
      {true, false, false, PeriodicSave::kUnchanged},
      {false, false, true, PeriodicSave::kNoImage},
      {false, false, false, PeriodicSave::kNoImage},
      {true, true, true, PeriodicSave::kRemoving},
      {false, true, false, PeriodicSave::kRemoving},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePeriodicSave(c.has_image, c.removing, c.changed), c.choice)
        << c.has_image << c.removing << c.changed;
  }
}

TEST(PeriodicSave, StateAnswerLayout) {
  // Eight spare bytes prefilled with 0xCD show that StoreSaveState writes exactly
  // sizeof(RAMDISK_SAVE_STATE) and nothing after it.
  std::vector<uint8_t> buffer(sizeof(RAMDISK_SAVE_STATE) + 8, 0xCD);
  DiskSaveRecord record{};
  record.last_saved_time = 0x01DB4F0011223344LL;
  record.last_attempt_time = 0x01DB4F0055667788LL;
  record.last_status = static_cast<NtStatus>(0xC000003A);
  // The two bools set the HAS_IMAGE and CHANGED flags, and 15 is stored as AutoSaveMinutes.
  EXPECT_EQ(StoreSaveState(buffer.data(), 5, record, true, true, 15), sizeof(RAMDISK_SAVE_STATE));
  RAMDISK_SAVE_STATE state;
  memcpy(&state, buffer.data(), sizeof(state));
  EXPECT_EQ(state.DeviceNumber, 5u);
  EXPECT_EQ(state.LastSaveStatus, static_cast<int32_t>(0xC000003A));
  EXPECT_EQ(state.LastSavedTime, 0x01DB4F0011223344ull);
  EXPECT_EQ(state.LastAttemptTime, 0x01DB4F0055667788ull);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED);
  EXPECT_EQ(state.AutoSaveMinutes, 15u);
  for (size_t i = sizeof(RAMDISK_SAVE_STATE); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCD) << i;

  // An empty record with both bools false leaves the flags and times zero.
  EXPECT_EQ(StoreSaveState(buffer.data(), 2, DiskSaveRecord{}, false, false, 0), sizeof(RAMDISK_SAVE_STATE));
  memcpy(&state, buffer.data(), sizeof(state));
  EXPECT_EQ(state.Flags, 0u);
  EXPECT_EQ(state.LastSavedTime, 0u);

  // Stores only the interval, under RAMDISK_SAVE_ALL_DISKS, with the times zeroed.
  EXPECT_EQ(StoreAutoSaveOnly(buffer.data(), 30), sizeof(RAMDISK_SAVE_STATE));
  memcpy(&state, buffer.data(), sizeof(state));
  EXPECT_EQ(state.DeviceNumber, RAMDISK_SAVE_ALL_DISKS);
  EXPECT_EQ(state.AutoSaveMinutes, 30u);
  EXPECT_EQ(state.LastAttemptTime, 0u);
}

// ---- The two control codes ----

struct Request : BufferedRequest {
  // Writes value into the first four bytes of the request buffer when the buffer holds at least
  // four, as the input DWORD the codes read.
  Request(uint32_t code, uint32_t input_length, uint32_t output_length, uint32_t value)
      : BufferedRequest(code, {}, input_length, output_length, 0) {
    if (bytes.size() >= 4) StoreField<uint32_t>(bytes.data(), 0, value);
  }
};

// Setting the interval needs caller_may_change and at least four input bytes; on success the
// answer carries the value and asks for kSetAutoSave.
TEST(PeriodicSaveCodes, SetNeedsWriteAccessAndFourBytes) {
  DriverControlState driver{};
  Request set(IOCTL_RAMDISK_SET_AUTOSAVE, 4, 0, 20);
  ControlAnswer a = AnswerControlDeviceRequest(set.request, driver);
  EXPECT_EQ(a.status, status::kSuccess);
  EXPECT_EQ(a.action, ControlAction::kSetAutoSave);
  EXPECT_EQ(a.value, 20u);

  set.request.caller_may_change = false;
  a = AnswerControlDeviceRequest(set.request, driver);
  EXPECT_EQ(a.status, status::kAccessDenied);
  EXPECT_EQ(a.action, ControlAction::kComplete);

  for (uint32_t length = 0; length < 4; ++length) {
    Request short_input(IOCTL_RAMDISK_SET_AUTOSAVE, length, 0, 20);
    a = AnswerControlDeviceRequest(short_input.request, driver);
    EXPECT_EQ(a.status, status::kInvalidParameter) << length;
    EXPECT_EQ(a.action, ControlAction::kComplete);
  }
}

// The query works without write access, takes the device number from the input, and needs four
// input bytes and a full RAMDISK_SAVE_STATE of output.
TEST(PeriodicSaveCodes, QueryChecksBothLengthsAndNeedsNoWriteAccess) {
  DriverControlState driver{};
  Request query(IOCTL_RAMDISK_QUERY_SAVE_STATE, 4, sizeof(RAMDISK_SAVE_STATE), 7);
  query.request.caller_may_change = false;
  ControlAnswer a = AnswerControlDeviceRequest(query.request, driver);
  EXPECT_EQ(a.status, status::kSuccess);
  EXPECT_EQ(a.action, ControlAction::kQuerySaveState);
  EXPECT_EQ(a.device_number, 7u);

  Request short_output(IOCTL_RAMDISK_QUERY_SAVE_STATE, 4, sizeof(RAMDISK_SAVE_STATE) - 1, 7);
  EXPECT_EQ(AnswerControlDeviceRequest(short_output.request, driver).status, status::kBufferTooSmall);
  Request short_input(IOCTL_RAMDISK_QUERY_SAVE_STATE, 3, sizeof(RAMDISK_SAVE_STATE), 7);
  EXPECT_EQ(AnswerControlDeviceRequest(short_input.request, driver).status, status::kInvalidParameter);
}

// Both codes belong to the control device; a disk device answers kInvalidDeviceRequest even with
// room in both buffers.
TEST(PeriodicSaveCodes, DiskDevicesRefuseBoth) {
  DriverControlState driver{};
  DiskControlState disk{};
  disk.disk_size = 1 << 24;
  for (uint32_t code : {IOCTL_RAMDISK_SET_AUTOSAVE, IOCTL_RAMDISK_QUERY_SAVE_STATE}) {
    Request r(code, 4, 64, 1);
    const ControlAnswer a = AnswerDiskDeviceRequest(r.request, disk, driver);
    EXPECT_EQ(a.status, status::kInvalidDeviceRequest) << std::hex << code;
    EXPECT_EQ(a.action, ControlAction::kComplete);
  }
}

}  // namespace
}  // namespace mv
