// A save writes the disk as it was at one instant, while a writer goes on beside it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "image/image_load.h"
#include "image/save_snapshot.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;
using namespace std::chrono_literals;

class SaveSnapshotTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked"; }
  HostPorts host_;
  HostSnapshotSync sync_;
};

// The writer, as the disk's worker does it: copy-on-write first, then the bytes.
void Write(SaveSnapshot& snapshot, DiskMemory& memory, Allocator& allocator, uint64_t offset, const void* bytes,
           uint64_t length) {
  SnapshotBeforeWrite(snapshot, offset, length);
  ASSERT_EQ(kSuccess, DiskMemoryWrite(allocator, memory, offset, bytes, length));
}

TEST_F(SaveSnapshotTest, AWrittenBlockIsSavedAsItWasAndABlockBeingWrittenOutMakesTheWriterWait) {
  Bytes disk = Pattern(4 * kChunkSize, 0x01);
  const Bytes at_instant = disk;
  DiskMemory memory{disk.data(), nullptr, disk.size()};
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, host_.allocator, sync_, memory);
  ASSERT_EQ(kSuccess, SnapshotPrepare(snapshot));
  uint8_t dirty[4] = {0, 1, 1, 0};
  SnapshotBegin(snapshot, dirty, false);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(dirty, dirty + 4)) << "the marks are taken";

  // Block 2 changes before the save reaches it: the save gets its bytes of the instant.
  const Bytes news = Pattern(4096, 0x77);
  Write(snapshot, memory, host_.allocator, 2 * kChunkSize + 8192, news.data(), news.size());
  dirty[2] = 1;
  // Block 0 is not in the save: writing it keeps nothing.
  Write(snapshot, memory, host_.allocator, 0, news.data(), news.size());

  EXPECT_EQ(1u, SnapshotNextBlock(snapshot));
  const uint8_t* block1 = SnapshotBeginBlock(snapshot, 1);
  EXPECT_EQ(disk.data() + kChunkSize, block1) << "an unchanged block is written from the disk itself";
  // A write to the block being written out waits until the save is done with it.
  std::atomic<bool> written{false};
  std::thread writer([&] {
    Write(snapshot, memory, host_.allocator, kChunkSize, news.data(), news.size());
    written = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(written.load());
  EXPECT_EQ(0, memcmp(block1, at_instant.data() + kChunkSize, kChunkSize));
  SnapshotEndBlock(snapshot, 1);
  writer.join();
  EXPECT_TRUE(written.load());

  EXPECT_EQ(2u, SnapshotNextBlock(snapshot));
  const uint8_t* block2 = SnapshotBeginBlock(snapshot, 2);
  EXPECT_NE(disk.data() + 2 * kChunkSize, block2) << "a changed block is written from its copy";
  EXPECT_EQ(0, memcmp(block2, at_instant.data() + 2 * kChunkSize, kChunkSize));
  SnapshotEndBlock(snapshot, 2);
  EXPECT_EQ(kNoBlock, SnapshotNextBlock(snapshot));
  SnapshotEnd(snapshot, dirty, true);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0}), std::vector<uint8_t>(dirty, dirty + 4))
      << "only the write made during the save is left for the next one";
  SnapshotRelease(snapshot);
}

// Past the bound on copies the writer does not take memory: it asks for its block to be
// written next and waits for it.
TEST_F(SaveSnapshotTest, PastTheCopyBoundTheWritersBlockIsSavedNextAndTheWriterWaits) {
  Bytes disk = Pattern(4 * kChunkSize, 0x02);
  DiskMemory memory{disk.data(), nullptr, disk.size()};
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, host_.allocator, sync_, memory);
  ASSERT_EQ(kSuccess, SnapshotPrepare(snapshot));
  snapshot.copies_limit = 1;
  SnapshotBegin(snapshot, nullptr, true);
  const Bytes news = Pattern(512, 0x78);
  Write(snapshot, memory, host_.allocator, 0, news.data(), news.size());  // takes the one copy
  std::atomic<bool> written{false};
  std::thread writer([&] {
    Write(snapshot, memory, host_.allocator, 3 * kChunkSize, news.data(), news.size());
    written = true;
  });
  uint64_t next = 0;
  for (int i = 0; i < 200 && (next = SnapshotNextBlock(snapshot)) != 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(3u, next) << "the block the writer waits for comes first";
  EXPECT_FALSE(written.load());
  EXPECT_NE(nullptr, SnapshotBeginBlock(snapshot, 3));
  SnapshotEndBlock(snapshot, 3);
  writer.join();
  EXPECT_EQ(0u, SnapshotNextBlock(snapshot)) << "then the walk goes on in order";
  SnapshotEnd(snapshot, nullptr, false);
  SnapshotRelease(snapshot);
}

// A chunk absent at the instant is saved as absent, even when a write takes it later; an
// unsaved snapshot gives its marks back.
TEST_F(SaveSnapshotTest, AChunkAbsentAtTheInstantStaysAbsentAndAFailedSaveGivesTheMarksBack) {
  TableHolder table(host_.allocator, 3 * kChunkSize);
  table.Fill(0, 0x10);
  DiskMemory memory{nullptr, &*table, table->size};
  SaveSnapshot snapshot;
  SnapshotInit(&snapshot, host_.allocator, sync_, memory);
  ASSERT_EQ(kSuccess, SnapshotPrepare(snapshot));
  uint8_t dirty[3] = {1, 1, 0};
  SnapshotBegin(snapshot, dirty, false);
  const Bytes news = Pattern(4096, 0x79);
  Write(snapshot, memory, host_.allocator, kChunkSize, news.data(), news.size());
  ASSERT_NE(nullptr, table->chunks[1]);
  EXPECT_NE(nullptr, SnapshotBeginBlock(snapshot, 0));
  SnapshotEndBlock(snapshot, 0);
  EXPECT_EQ(nullptr, SnapshotBeginBlock(snapshot, 1));
  SnapshotEndBlock(snapshot, 1);
  SnapshotEnd(snapshot, dirty, false);
  EXPECT_EQ((std::vector<uint8_t>{1, 1, 0}), std::vector<uint8_t>(dirty, dirty + 3));
  SnapshotRelease(snapshot);
}

// The writer of the image: counter i into the first block, then into the fourth, again
// and again, serving "begin a snapshot" between two of its writes. Every saved image must
// be a state the disk had: the fourth block never newer than the first.
class CountingWriter final : public SnapshotStarter {
 public:
  CountingWriter(DiskMemory& memory, Allocator& allocator) : memory_(memory), allocator_(allocator) {}

  void Run(SaveSnapshot& snapshot) {
    uint64_t counter = 0;
    while (!stop_) {
      ++counter;
      for (uint64_t block : {0, 3}) {
        ServeBegin();
        SnapshotBeforeWrite(snapshot, block * kChunkSize + 4096, sizeof counter);
        ASSERT_EQ(status::kSuccess, DiskMemoryWrite(allocator_, memory_, block * kChunkSize + 4096, &counter, sizeof counter));
        MarkDirty(block);
      }
    }
    ServeBegin();
  }

  bool BeginBetweenRequests(SaveSnapshot& snapshot, bool whole) override {
    std::unique_lock<std::mutex> held(mutex_);
    wanted_ = &snapshot;
    whole_ = whole;
    done_.wait(held, [&] { return wanted_ == nullptr; });
    return true;
  }

  void Stop() { stop_ = true; }
  uint8_t* dirty() { return dirty_; }

 private:
  void ServeBegin() {
    std::lock_guard<std::mutex> held(mutex_);
    if (wanted_ == nullptr) return;
    SnapshotBegin(*wanted_, dirty_, whole_);
    wanted_ = nullptr;
    done_.notify_all();
  }
  void MarkDirty(uint64_t block) { __atomic_store_n(&dirty_[block], uint8_t{1}, __ATOMIC_RELAXED); }

  DiskMemory& memory_;
  Allocator& allocator_;
  std::mutex mutex_;
  std::condition_variable done_;
  SaveSnapshot* wanted_ = nullptr;
  bool whole_ = false;
  std::atomic<bool> stop_{false};
  uint8_t dirty_[4] = {};
};

uint64_t CounterAt(const Bytes& image, uint64_t block) {
  uint64_t value = 0;
  memcpy(&value, image.data() + block * kChunkSize + 4096, sizeof value);
  return value;
}

TEST_F(SaveSnapshotTest, SavesBesideABusyWriterAreEachAStateTheDiskHad) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "dynamic disk" : "contiguous disk");
    TempFolder folder;
    const std::string path = folder.File("ValtorDisk4.img");
    const std::u16string name = Utf16(path);
    Bytes block = Bytes(4 * kChunkSize, 0);
    TableHolder table(host_.allocator, 4 * kChunkSize);
    DiskMemory memory = chunked ? DiskMemory{nullptr, &*table, 4 * kChunkSize}
                                : DiskMemory{block.data(), nullptr, 4 * kChunkSize};
    CountingWriter writer(memory, host_.allocator);
    SaveSnapshot snapshot;
    SnapshotInit(&snapshot, host_.allocator, sync_, memory);
    std::thread thread([&] { writer.Run(snapshot); });
    HostImageFileSystem files;
    bool matches = false;
    int saves = 0;
    for (; saves < 6; ++saves) {
      const NtStatus status =
          SaveImageNow(host_.ports, files, name.data(), name.size(), snapshot, writer, writer.dirty(), matches);
      ASSERT_EQ(kSuccess, status);
      matches = true;
      Bytes image;
      if (chunked) {
        TableHolder loaded(host_.allocator, 4 * kChunkSize);
        ImageFile* file = nullptr;
        ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), ImageFileSystem::Mode::kRead, &file));
        uint8_t progress = 0;
        ASSERT_EQ(kSuccess, LoadChunkedImage(host_.ports, *file, 4, &progress, *loaded));
        file->Close();
        image = Bytes(4 * kChunkSize, 0);
        for (uint64_t i : loaded.Present()) memcpy(image.data() + i * kChunkSize, loaded->chunks[i], kChunkSize);
      } else {
        image = ReadWholeFile(path);
      }
      const uint64_t first = CounterAt(image, 0);
      const uint64_t fourth = CounterAt(image, 3);
      EXPECT_LE(fourth, first) << "save " << saves << ": the fourth block is newer than the first";
      EXPECT_LE(first, fourth + 1) << "save " << saves;
    }
    writer.Stop();
    thread.join();
  }
}

}  // namespace
}  // namespace mv
