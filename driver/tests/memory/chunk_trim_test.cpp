// Trimming a serving disk: whole chunks are given back, later reads give zeros, the dirty
// map says so, and a save under way still writes each chunk as it was at its instant.
#include "memory/chunk_trim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_snapshot_sync.h"
#include "image/image_load.h"
#include "image/save_image.h"
#include "control/request_checks.h"
#include "image/image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace std::chrono_literals;

class ChunkTrimTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked"; }
  HostPorts host_;
  HostSnapshotSync sync_;
};

TEST_F(ChunkTrimTest, FreesPresentChunksGivesMemoryBackAndMarksThem) {
  MemoryLimit limit;
  MemoryLimitInit(limit, UINT64_MAX);
  ChunkTable* table = ChunkTableCreate(host_.allocator, 3 * kChunkSize + 4 * kMiB, &limit);
  ASSERT_NE(nullptr, table);
  DiskMemory memory{nullptr, table, table->size, nullptr};
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, host_.allocator, sync_, memory);
  for (uint64_t i : {0, 1, 3}) ASSERT_NE(nullptr, ChunkTake(host_.allocator, *table, i));
  table->chunks[1][5] = 0x55;
  uint8_t dirty[4] = {0, 0, 0, 0};

  // Chunks 1 to 3: 1 and the 4 MiB last one are present, 2 is absent and stays unmarked.
  EXPECT_EQ(kChunkSize + 4 * kMiB, ChunkTrim(host_.allocator, *table, snapshot, dirty, 4, 1, 4));
  EXPECT_EQ(nullptr, table->chunks[1]);
  EXPECT_EQ(nullptr, table->chunks[3]);
  EXPECT_NE(nullptr, table->chunks[0]);
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 1}), std::vector<uint8_t>(dirty, dirty + 4));
  EXPECT_EQ(kChunkSize, MemoryLimitHeld(limit));
  EXPECT_EQ(kChunkSize, ChunkTableAllocatedSize(*table));
  std::vector<uint8_t> back(4096, 0xAA);
  ASSERT_TRUE(ChunkRead(host_.allocator, *table, kChunkSize, back.data(), back.size()));
  EXPECT_EQ(0, back[5]) << "a trimmed chunk reads as zeros";
  // A range past the table is cut to it; trimming again frees nothing.
  EXPECT_EQ(0u, ChunkTrim(host_.allocator, *table, snapshot, dirty, 4, 1, 100));
  ChunkTableFree(host_.allocator, table);
  EXPECT_EQ(0u, MemoryLimitHeld(limit));
}

// The save is writing chunk 0 straight from memory when the trim comes: the trim waits for
// it, so the save never reads freed memory. Chunk 1 is written and then trimmed before the
// save reaches it: the save gets its bytes of the instant from the copy.
TEST_F(ChunkTrimTest, ATrimWaitsForTheChunkBeingSavedAndLeavesACopyOfAnother) {
  TableHolder table(host_.allocator, 3 * kChunkSize);
  for (uint64_t i = 0; i < 3; ++i) table.Fill(i, static_cast<uint8_t>(0x20 + i));
  DiskMemory memory{nullptr, &*table, table->size, nullptr};
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, host_.allocator, sync_, memory);
  ASSERT_EQ(status::kSuccess, SnapshotPrepare(snapshot));
  uint8_t dirty[3] = {0, 0, 0};
  SnapshotBegin(snapshot, dirty, true);

  const uint8_t* block0 = SnapshotBeginBlock(snapshot, 0);
  ASSERT_EQ(table->chunks[0], block0);
  std::atomic<bool> trimmed{false};
  std::thread worker([&] {
    const Bytes news = Pattern(4096, 0x99);
    SnapshotBeforeWrite(snapshot, kChunkSize, news.size());
    ASSERT_EQ(status::kSuccess, DiskMemoryWrite(host_.allocator, memory, kChunkSize, news.data(), news.size()));
    ChunkTrim(host_.allocator, *table, snapshot, dirty, 3, 0, 2);
    trimmed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(trimmed.load()) << "the trim did not wait for the chunk being saved";
  EXPECT_TRUE(memcmp(block0, Pattern(kChunkSize, 0x20).data(), kChunkSize) == 0);
  SnapshotEndBlock(snapshot, 0);
  worker.join();
  EXPECT_EQ(nullptr, table->chunks[0]);
  EXPECT_EQ(nullptr, table->chunks[1]);

  const uint8_t* block1 = SnapshotBeginBlock(snapshot, 1);
  ASSERT_NE(nullptr, block1) << "a chunk present at the instant is saved although trimmed since";
  EXPECT_TRUE(memcmp(block1, Pattern(kChunkSize, 0x21).data(), kChunkSize) == 0);
  SnapshotEndBlock(snapshot, 1);
  SnapshotEnd(snapshot, dirty, true);
  EXPECT_EQ((std::vector<uint8_t>{1, 1, 0}), std::vector<uint8_t>(dirty, dirty + 3))
      << "the trimmed chunks are left for the next save";
  SnapshotRelease(snapshot);
}

// Starts the save's snapshot and then lets the worker write into chunks and trim them while
// the save runs, in whatever order the threads take.
class RacingWorker final : public SnapshotStarter {
 public:
  RacingWorker(DiskMemory& memory, Allocator& allocator, uint8_t* dirty) : memory_(memory), allocator_(allocator), dirty_(dirty) {}

  bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) override {
    SnapshotBegin(snapshot, dirty_, whole);
    thread_ = std::thread([this, &snapshot] {
      for (uint64_t chunk : {1, 2, 3}) {
        const Bytes news = Pattern(65536, static_cast<uint8_t>(0x70 + chunk));
        const uint64_t offset = chunk * kChunkSize + 8192;
        MarkDirtyBlocks(dirty_, 4, offset, news.size());
        SnapshotBeforeWrite(snapshot, offset, news.size());
        ASSERT_EQ(status::kSuccess, DiskMemoryWrite(allocator_, memory_, offset, news.data(), news.size()));
        ChunkTrim(allocator_, *memory_.chunks, snapshot, dirty_, 4, chunk, chunk + 1);
      }
    });
    return true;
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  DiskMemory& memory_;
  Allocator& allocator_;
  uint8_t* dirty_;
  std::thread thread_;
};

Bytes LoadImage(HostPorts& host, ImageFileSystem& files, const std::u16string& name, uint64_t size,
                uint64_t* present) {
  TableHolder loaded(host.allocator, size);
  ImageFile* file = nullptr;
  Bytes image(size, 0xEE);
  EXPECT_EQ(status::kSuccess, files.Open(name.data(), name.size(), ImageFileSystem::Mode::kRead, &file));
  if (file == nullptr) return image;
  uint8_t progress = 0;
  EXPECT_EQ(status::kSuccess, LoadChunkedImage(host.ports, *file, 4, &progress, *loaded));
  file->Close();
  ChunkRead(host.allocator, *loaded, 0, image.data(), size);
  *present = loaded.Present().size();
  return image;
}

TEST_F(ChunkTrimTest, TrimRacingASaveAndAWriteToTheSameChunk) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole save" : "save of the changes");
    TempFolder folder;
    const std::u16string name = Utf16(folder.File("ValtorDisk2.img"));
    TableHolder table(host_.allocator, 4 * kChunkSize);
    for (uint64_t i = 0; i < 4; ++i) table.Fill(i, static_cast<uint8_t>(0x30 + i));
    DiskMemory memory{nullptr, &*table, table->size, nullptr};
    Bytes instant(4 * kChunkSize, 0);
    ChunkRead(host_.allocator, *table, 0, instant.data(), instant.size());
    HostImageFileSystem files;
    uint8_t dirty[4] = {1, 1, 1, 1};
    SaveSnapshot snapshot;
    SnapshotInit(&snapshot, host_.allocator, sync_, memory);
    if (!whole) {
      // An image of the disk before, so that this save writes only the changes.
      ASSERT_EQ(status::kSuccess, SaveDisk(host_.ports, files, name, memory, dirty, false));
      dirty[1] = dirty[2] = dirty[3] = 1;
    }
    RacingWorker worker(memory, host_.allocator, dirty);
    const NtStatus saved =
        SaveImageNow(host_.ports, files, name.data(), static_cast<uint32_t>(name.size()), snapshot, worker, dirty, !whole);
    worker.Join();
    ASSERT_EQ(status::kSuccess, saved);
    uint64_t present = 0;
    EXPECT_TRUE(LoadImage(host_, files, name, 4 * kChunkSize, &present) == instant)
        << "the image is not the disk at the instant of the save";
    EXPECT_EQ(4u, present);

    // The next save records what the trims left: chunks 1 to 3 read as zeros.
    EXPECT_EQ((std::vector<uint64_t>{0}), table.Present());
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 1, 1}), std::vector<uint8_t>(dirty, dirty + 4));
    ASSERT_EQ(status::kSuccess, SaveDisk(host_.ports, files, name, memory, dirty, !whole));
    Bytes after = instant;
    memset(after.data() + kChunkSize, 0, 3 * kChunkSize);
    EXPECT_TRUE(LoadImage(host_, files, name, 4 * kChunkSize, &present) == after);
    // A whole save leaves them out of the file; a save of the changes zeroes their places.
    EXPECT_EQ(whole ? 1u : 4u, present);
  }
}

}  // namespace
}  // namespace mv
