// AutoSave.*: the periodic save at a one-minute interval, beside the re-created disks.
#include "save_support.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// ---- The periodic save, beside the re-created disks ----

constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
// The first pass comes a minute after the interval is set; this leaves room for a busy
// machine.
constexpr int kPassSeconds = 150;

Reply SetAutoSave(Device& control, uint32_t minutes) {
  return control.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, sizeof(minutes), nullptr, 0);
}

RAMDISK_SAVE_STATE SaveState(Device& control, uint32_t number) {
  RAMDISK_SAVE_STATE state{};
  memcpy(&state, &number, sizeof(number));
  const Reply reply = control.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, sizeof(number), &state, sizeof(state));
  EXPECT_EQ(reply.status, kSuccess) << "disk " << number;
  EXPECT_EQ(reply.information, sizeof(state));
  EXPECT_EQ(state.DeviceNumber, number);
  return state;
}

uint64_t LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

class AutoSave : public SaveOnDemand {};

TEST_F(AutoSave, RefusalsAnswerTheirStatus) {
  uint32_t minutes = 1;
  for (uint32_t length = 0; length < 4; ++length) {
    EXPECT_EQ(control_.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, length, nullptr, 0).status, kInvalidParameter)
        << length;
  }
  RAMDISK_SAVE_STATE state{};
  uint32_t number = 63;
  memcpy(&state, &number, sizeof(number));
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state)).status, kNameNotFound);
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state) - 1).status,
            kBufferTooSmall);
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(16 * kMiB, 0, L'Q', false, &disk));
  EXPECT_EQ(disk.device.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, 4, nullptr, 0).status, kInvalidDeviceRequest);
  EXPECT_EQ(disk.device.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state)).status,
            kInvalidDeviceRequest);
}

// One pass at a one-minute interval: a written disk never saved, and a disk written after
// its last save, are saved without a request; a disk saved and not written since is not
// saved again, and neither is any other disk (the re-created ones, saved by mvctl before).
TEST_F(AutoSave, PassSavesOnlyDisksChangedSinceTheirLastSave) {
  ASSERT_EQ(SetAutoSave(control_, 0).status, kSuccess);
  DWORD setting = 99;
  EXPECT_TRUE(ReadDword(kParametersKey, L"AutoSaveMinutes", &setting));
  EXPECT_EQ(setting, 0u);

  const std::vector<Piece> written = {{kMiB, kMiB, 60}, {24 * kMiB - 4096, 4096, 61}};
  const std::vector<Piece> before = {{2 * kMiB, kMiB, 62}};
  const std::vector<Piece> after = {{17 * kMiB, 8192, 63}};
  Disk fresh, unchanged, rewritten;
  ASSERT_NO_FATAL_FAILURE(Create(24 * kMiB, 0, L'W', true, &fresh));
  ASSERT_NO_FATAL_FAILURE(Create(24 * kMiB, 0, L'X', true, &unchanged));
  ASSERT_NO_FATAL_FAILURE(Create(40 * kMiB, RAMDISK_OPTION_DYNAMIC, L'Y', true, &rewritten));
  WritePieces(fresh.device, written);
  WritePieces(unchanged.device, before);
  WritePieces(rewritten.device, before);
  ASSERT_EQ(SaveDisk(unchanged.number), kSuccess);
  ASSERT_EQ(SaveDisk(rewritten.number), kSuccess);
  WritePieces(rewritten.device, after);

  RAMDISK_SAVE_STATE state = SaveState(control_, fresh.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED);
  EXPECT_EQ(state.LastSavedTime, 0u);
  EXPECT_EQ(state.LastAttemptTime, 0u);
  const RAMDISK_SAVE_STATE unchanged_before = SaveState(control_, unchanged.number);
  EXPECT_EQ(unchanged_before.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE) << "saved, not written since";
  EXPECT_NE(unchanged_before.LastSavedTime, 0u);
  EXPECT_EQ(unchanged_before.LastSaveStatus, kSuccess);
  const uint64_t unchanged_mtime = LastWriteTime(unchanged.image);
  ASSERT_NE(unchanged_mtime, 0u);
  state = SaveState(control_, rewritten.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED) << "written after its save";
  const uint64_t rewritten_saved = state.LastSavedTime;
  EXPECT_FALSE(FileExists(fresh.image));

  // Every other disk's last attempt, which no pass may change.
  std::vector<std::pair<uint32_t, uint64_t>> others;
  for (uint32_t number = 0; number < mv::kMaxDevices; ++number) {
    if ((QueryBitmap(control_) & (uint64_t{1} << number)) == 0) continue;
    if (number == fresh.number || number == unchanged.number || number == rewritten.number) continue;
    const RAMDISK_SAVE_STATE other = SaveState(control_, number);
    EXPECT_EQ(other.Flags & RAMDISK_SAVE_STATE_CHANGED, 0u) << "disk " << number << " is not written here";
    others.emplace_back(number, other.LastAttemptTime);
  }

  // A disk written without pause while the pass saves it: counter i into its first block,
  // then into its fourth. The writes are served in the writer's thread until they meet the
  // save's snapshot, which sends them to the worker for copy-on-write; the image is still
  // one instant.
  constexpr uint64_t kCounterAt = 4096;
  Disk busy;
  ASSERT_NO_FATAL_FAILURE(Create(64 * kMiB, 0, L'R', false, &busy));
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> pairs{0};
  std::thread writer([&] {
    alignas(512) uint8_t sector[512] = {};
    for (uint64_t counter = 1; !stop.load(); ++counter) {
      memcpy(sector, &counter, sizeof(counter));
      if (busy.device.Write(kCounterAt, sector, sizeof(sector)).status != kSuccess) break;
      if (busy.device.Write(3 * kChunk + kCounterAt, sector, sizeof(sector)).status != kSuccess) break;
      pairs.store(counter);
    }
  });
  Undo stop_writer([&] {
    stop.store(true);
    writer.join();
  });

  ASSERT_EQ(SetAutoSave(control_, 1).status, kSuccess);
  EXPECT_TRUE(ReadDword(kParametersKey, L"AutoSaveMinutes", &setting));
  EXPECT_EQ(setting, 1u);
  EXPECT_EQ(SaveState(control_, RAMDISK_SAVE_ALL_DISKS).AutoSaveMinutes, 1u);
  // Undone at the end, whatever happens: the next groups run without a pass.
  Undo off([this] { SetAutoSave(control_, 0); });

  bool saved = false;
  for (int i = 0; i < kPassSeconds * 4 && !saved; ++i) {
    saved = SaveState(control_, fresh.number).LastSavedTime != 0 &&
            SaveState(control_, rewritten.number).LastSavedTime != rewritten_saved &&
            SaveState(control_, busy.number).LastSavedTime != 0;
    if (!saved) Sleep(250);
  }
  ASSERT_TRUE(saved) << "no pass within " << kPassSeconds << " s";

  stop.store(true);
  const uint64_t pairs_written = pairs.load();
  EXPECT_GT(pairs_written, 0u) << "the busy disk's writer failed at once";
  std::vector<uint8_t> busy_image;
  ASSERT_TRUE(ReadWholeFile(busy.image, &busy_image));
  ASSERT_EQ(busy_image.size(), 64 * kMiB);
  uint64_t first = 0;
  uint64_t fourth = 0;
  memcpy(&first, busy_image.data() + kCounterAt, sizeof(first));
  memcpy(&fourth, busy_image.data() + 3 * kChunk + kCounterAt, sizeof(fourth));
  EXPECT_LE(fourth, first) << "the busy disk's image has a fourth block newer than its first";
  EXPECT_LE(first, fourth + 1);
  EXPECT_GT(first, 0u) << "saved before the writer began";
  RAMDISK_IO_PATHS paths{};
  EXPECT_TRUE(QueryIoPaths(busy.number, &paths));
  std::cout << "busy disk: " << pairs_written << " pairs; counters " << first << "/" << fourth << " in the image; "
            << paths.FastWrites << " fast writes, " << paths.WorkerWrites << " worker writes" << std::endl;
  EXPECT_GT(paths.FastWrites, 0u);
  EXPECT_GT(paths.WorkerWrites, 0u) << "no write met the save's snapshot";

  state = SaveState(control_, fresh.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE) << "saved: no longer changed";
  EXPECT_EQ(state.LastSaveStatus, kSuccess);
  EXPECT_EQ(state.LastAttemptTime, state.LastSavedTime);
  ExpectPlainImageIsTheDisk(fresh, 24 * kMiB, written);

  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  std::vector<Piece> both = before;
  both.insert(both.end(), after.begin(), after.end());
  ExpectChunkedImageIsTheDisk(rewritten, 40 * kMiB, both, &slots, &file);
  EXPECT_EQ(SaveState(control_, rewritten.number).Flags, RAMDISK_SAVE_STATE_HAS_IMAGE);

  const RAMDISK_SAVE_STATE unchanged_after = SaveState(control_, unchanged.number);
  EXPECT_EQ(unchanged_after.LastAttemptTime, unchanged_before.LastAttemptTime) << "saved again";
  EXPECT_EQ(unchanged_after.LastSavedTime, unchanged_before.LastSavedTime);
  EXPECT_EQ(LastWriteTime(unchanged.image), unchanged_mtime);
  for (const auto& [number, attempt] : others) {
    EXPECT_EQ(SaveState(control_, number).LastAttemptTime, attempt) << "disk " << number << " saved again";
  }

  // Each save of the pass is in the log with its result, and only those.
  for (const Disk* disk : {&fresh, &rewritten}) {
    EXPECT_EQ(LogLinesWith({"AutoSave - disk " + std::to_string(disk->number) + " ", "saved"}).size(), 1u)
        << "disk " << disk->number;
  }
  EXPECT_TRUE(LogLinesWith({"AutoSave - disk " + std::to_string(unchanged.number) + " "}).empty());
}

}  // namespace
}  // namespace e2e
