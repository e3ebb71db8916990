#include "image/chunked_image.h"
#include "image/image_load.h"
#include "image/image_save.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;
using Mode = ImageFileSystem::Mode;

constexpr uint64_t kFourChunks = 64 * kMiB;
constexpr uint64_t kData = 32 + 4 * 8;  // data area of a four-chunk image
const char kWhole[] = "RamDiskSaveImage - save whole image";

class SaveChunkedImageTest : public ::testing::Test {
 protected:
  SaveChunkedImageTest() : path_(folder_.File("ValtorDisk1.img")), name_(Utf16(path_)) {}
  void TearDown() override {
    EXPECT_EQ(0u, files_.open_files()) << "a file was left open";
    EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked";
  }

  void Save(TableHolder& table, const std::vector<uint8_t>& dirty) {
    SaveChunkedImage(host_.ports, files_, name_.data(), name_.size(), *table, dirty.empty() ? nullptr : dirty.data());
  }

  // Loads the file into a fresh table of `size` bytes and returns it.
  std::unique_ptr<TableHolder> Reload(uint64_t size, NtStatus expected = kSuccess) {
    auto table = std::make_unique<TableHolder>(host_.allocator, size);
    ImageFile* file = nullptr;
    EXPECT_EQ(kSuccess, files_.Open(name_.data(), name_.size(), Mode::kProbe, &file));
    uint8_t progress = 0;
    if (file != nullptr) {
      EXPECT_EQ(expected, LoadChunkedImage(host_.ports, *file, 1, &progress, **table));
      file->Close();
    }
    return table;
  }

  static bool SameChunk(TableHolder& a, TableHolder& b, uint64_t index) {
    return a->chunks[index] != nullptr && b->chunks[index] != nullptr &&
           memcmp(a->chunks[index], b->chunks[index], ChunkLength(*a, index)) == 0;
  }

  HostPorts host_;
  TempFolder folder_;
  FaultyImageFileSystem files_;
  std::string path_;
  std::u16string name_;
};

// Four chunks, only 0 and 3 present: the new file holds the header, the slot table
// 0, -1, -1, 1 and two places; writing chunk 1 later gives it place 2 and rewrites
// nothing else.
TEST_F(SaveChunkedImageTest, NewFileThenOnlyDirtyChunksIntoIt) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  disk.Fill(3, 0x13);
  Save(disk, {1, 0, 0, 1});
  EXPECT_EQ((std::vector<std::string>{kWhole}), host_.log.lines());
  Bytes file = ReadWholeFile(path_);
  ASSERT_EQ(32 + 4 * 8 + 2 * kChunkSize, file.size());
  EXPECT_EQ((std::vector<uint64_t>{kFourChunks, 4, 4, 0}),
            (std::vector<uint64_t>{Le64(file, 0), Le64(file, 8), Le64(file, 16), Le64(file, 24)}));
  EXPECT_EQ((std::vector<uint64_t>{0, kSlotAbsent, kSlotAbsent, 1}),
            (std::vector<uint64_t>{Le64(file, 32), Le64(file, 40), Le64(file, 48), Le64(file, 56)}));
  EXPECT_EQ(0, memcmp(file.data() + kData, disk->chunks[0], kChunkSize));
  EXPECT_EQ(0, memcmp(file.data() + kData + kChunkSize, disk->chunks[3], kChunkSize));

  // Mark places 0 and 1 behind the saver's back: a rewrite would wipe the marks.
  Bytes marked = file;
  marked[kData + 5] = 0xA5;
  marked[kData + kChunkSize + 5] = 0x5A;
  WriteWholeFile(path_, marked);
  disk.Fill(1, 0x11);
  files_.ClearRecords();
  host_.log = RecordingLog();
  Save(disk, {0, 1, 0, 0});
  EXPECT_TRUE(host_.log.lines().empty());

  file = ReadWholeFile(path_);
  ASSERT_EQ(32 + 4 * 8 + 3 * kChunkSize, file.size());
  EXPECT_EQ(2u, Le64(file, 40));
  EXPECT_EQ(0xA5, file[kData + 5]);
  EXPECT_EQ(0x5A, file[kData + kChunkSize + 5]);
  EXPECT_EQ(0, memcmp(file.data() + kData + 2 * kChunkSize, disk->chunks[1], kChunkSize));
  ASSERT_EQ(2u, files_.writes().size()) << "the chunk at its place, then its slot entry";
  EXPECT_EQ(kData + 2 * kChunkSize, files_.writes()[0].offset);
  EXPECT_EQ(40u, files_.writes()[1].offset);
  EXPECT_EQ(8u, files_.writes()[1].length);
}

TEST_F(SaveChunkedImageTest, DirtyStoredChunksAreRewrittenInPlaceAndCleanOnesNeverStored) {
  TableHolder disk(host_.allocator, 20 * kMiB);  // a 16 MiB and a 4 MiB chunk
  disk.Fill(1, 0x21);
  Save(disk, {0, 1});
  disk.Fill(1, 0x31);
  // Chunk 0 is taken by a read only: present but clean, so it needs no place.
  ASSERT_NE(nullptr, ChunkTake(host_.allocator, *disk, 0));
  Save(disk, {0, 1});
  Bytes file = ReadWholeFile(path_);
  ASSERT_EQ(32 + 2 * 8 + 4 * kMiB, file.size());
  EXPECT_EQ(kSlotAbsent, Le64(file, 32));
  EXPECT_EQ(0u, Le64(file, 40));
  auto back = Reload(20 * kMiB);
  EXPECT_EQ((std::vector<uint64_t>{1}), back->Present());
  EXPECT_TRUE(SameChunk(disk, *back, 1));
}

// An existing file that cannot be right is not trusted: the disk is written whole, and
// loads back complete.
TEST_F(SaveChunkedImageTest, AnExistingFileThatDoesNotDescribeTheDiskIsWrittenWhole) {
  const uint64_t size = 32 * kMiB + kMiB;  // chunks of 16, 16 and 1 MiB
  struct Case {
    const char* what;
    uint64_t offset;  // of the 8 bytes to spoil in a good image
    uint64_t value;
  };
  const Case cases[] = {
      {"other disk size", 0, size + 512},
      {"other chunk count", 8, 2},
      {"slot entry beyond the table", 32 + 2 * 8, 9},
      {"duplicate place", 32 + 2 * 8, 0},
      {"place that leaves a gap", 32 + 2 * 8, 2},
      {"negative place", 32 + 2 * 8, uint64_t(-5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    TableHolder disk(host_.allocator, size);
    disk.Fill(0, 0x10);
    disk.Fill(2, 0x12);
    Save(disk, {});
    Bytes file = ReadWholeFile(path_);
    PutLe64(file, c.offset, c.value);
    WriteWholeFile(path_, file);
    disk.Fill(1, 0x11);
    host_.log = RecordingLog();
    Save(disk, {0, 1, 0});
    EXPECT_EQ((std::vector<std::string>{kWhole}), host_.log.lines());
    EXPECT_TRUE(host_.trace.Contains("image does not describe the disk"));
    auto back = Reload(size);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2}), back->Present());
    for (uint64_t i : {0, 1, 2}) EXPECT_TRUE(SameChunk(disk, *back, i)) << i;
  }
}

TEST_F(SaveChunkedImageTest, AnUnreadableSlotTableLeavesTheFileAsItWas) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  Save(disk, {});
  Bytes before = ReadWholeFile(path_);
  disk.Fill(1, 0x11);
  files_.ClearRecords();
  files_.FailRead(1, kAccessDenied);  // after the header: the slot table
  Save(disk, {1, 1, 0, 0});
  EXPECT_TRUE(files_.writes().empty());
  EXPECT_TRUE(ReadWholeFile(path_) == before);
  EXPECT_TRUE(host_.trace.Contains("slot table unreadable, status C0000022"));
}

// A chunk whose bytes could not be written gets no slot entry, so the file never names
// a place that holds something else.
TEST_F(SaveChunkedImageTest, AChunkThatFailsToWriteIsNotEntered) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  disk.Fill(1, 0x11);
  disk.Fill(3, 0x13);
  files_.FailWritesTouching(kData + kChunkSize, kChunkSize, kUnsuccessful);  // place 1
  Save(disk, {});
  Bytes file = ReadWholeFile(path_);
  EXPECT_EQ((std::vector<uint64_t>{0, kSlotAbsent, kSlotAbsent, kSlotAbsent}),
            (std::vector<uint64_t>{Le64(file, 32), Le64(file, 40), Le64(file, 48), Le64(file, 56)}));
  EXPECT_TRUE(host_.log.Contains("ZwWriteFileOver4G - ZwWriteFile failed with code:C0000001"));
  auto back = Reload(kFourChunks);
  EXPECT_EQ((std::vector<uint64_t>{0}), back->Present());
  EXPECT_TRUE(SameChunk(disk, *back, 0));
}

TEST_F(SaveChunkedImageTest, OpenFailuresAreLoggedAndWriteNothing) {
  struct Case {
    bool exists;
    Mode failing;
    const char* line;
  };
  const Case cases[] = {
      {true, Mode::kOpenForWrite, "[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:C0000022"},
      {false, Mode::kCreate, "[SaveData...save whole image failed with code:C0000022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultyImageFileSystem files;
    std::filesystem::remove(path_);
    if (c.exists) WriteWholeFile(path_, Bytes(64, 0));
    files.FailOpen(c.failing, kAccessDenied);
    host_.log = RecordingLog();
    TableHolder disk(host_.allocator, 20 * kMiB);
    disk.Fill(1, 0x21);
    SaveChunkedImage(host_.ports, files, name_.data(), name_.size(), *disk, nullptr);
    EXPECT_EQ((std::vector<std::string>{c.line}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(0u, files.open_files());
  }
}

}  // namespace
}  // namespace mv
