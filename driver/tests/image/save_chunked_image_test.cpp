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
    EXPECT_FALSE(SideFilesLeft(path_)) << "a temporary file or journal was left";
  }

  NtStatus Save(TableHolder& table, std::vector<uint8_t> dirty, bool file_matches_memory,
                ImageFileSystem* files = nullptr) {
    DiskMemory memory{nullptr, &*table, table->size};
    return SaveDisk(host_.ports, files != nullptr ? *files : files_, name_, memory,
                    dirty.empty() ? nullptr : dirty.data(), file_matches_memory);
  }

  // Loads the file into a fresh table of `size` bytes and returns it.
  std::unique_ptr<TableHolder> Reload(uint64_t size, NtStatus expected = kSuccess) {
    auto table = std::make_unique<TableHolder>(host_.allocator, size);
    ImageFile* file = nullptr;
    EXPECT_EQ(kSuccess, files_.Open(name_.data(), name_.size(), Mode::kRead, &file));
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
// nothing else of the image.
TEST_F(SaveChunkedImageTest, NewFileThenOnlyDirtyChunksIntoIt) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  disk.Fill(3, 0x13);
  EXPECT_EQ(kSuccess, Save(disk, {1, 0, 0, 1}, false));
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
  host_.log = RecordingLog();
  EXPECT_EQ(kSuccess, Save(disk, {0, 1, 0, 0}, true));
  EXPECT_EQ((std::vector<std::string>{}), host_.log.lines());

  file = ReadWholeFile(path_);
  ASSERT_EQ(32 + 4 * 8 + 3 * kChunkSize, file.size());
  EXPECT_EQ(2u, Le64(file, 40));
  EXPECT_EQ(0xA5, file[kData + 5]);
  EXPECT_EQ(0x5A, file[kData + kChunkSize + 5]);
  EXPECT_EQ(0, memcmp(file.data() + kData + 2 * kChunkSize, disk->chunks[1], kChunkSize));
}

TEST_F(SaveChunkedImageTest, DirtyStoredChunksAreRewrittenInPlaceAndCleanOnesNeverStored) {
  TableHolder disk(host_.allocator, 20 * kMiB);  // a 16 MiB and a 4 MiB chunk
  disk.Fill(1, 0x21);
  EXPECT_EQ(kSuccess, Save(disk, {0, 1}, false));
  disk.Fill(1, 0x31);
  // Chunk 0 is taken by a read only: present but clean, so it needs no place.
  ASSERT_NE(nullptr, ChunkTake(host_.allocator, *disk, 0));
  EXPECT_EQ(kSuccess, Save(disk, {0, 1}, true));
  Bytes file = ReadWholeFile(path_);
  ASSERT_EQ(32 + 2 * 8 + 4 * kMiB, file.size());
  EXPECT_EQ(kSlotAbsent, Le64(file, 32));
  EXPECT_EQ(0u, Le64(file, 40));
  auto back = Reload(20 * kMiB);
  EXPECT_EQ((std::vector<uint64_t>{1}), back->Present());
  EXPECT_TRUE(SameChunk(disk, *back, 1));
}

// An existing file said to match, but that cannot be right, is not trusted: the disk is
// written whole at once, and loads back complete.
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
    EXPECT_EQ(kSuccess, Save(disk, {}, false));
    Bytes file = ReadWholeFile(path_);
    PutLe64(file, c.offset, c.value);
    WriteWholeFile(path_, file);
    disk.Fill(1, 0x11);
    host_.log = RecordingLog();
    EXPECT_EQ(kSuccess, Save(disk, {0, 1, 0}, true));
    EXPECT_EQ((std::vector<std::string>{"RamDiskSaveImage - save failed with code:C0000032", kWhole}),
              host_.log.lines());
    EXPECT_TRUE(host_.trace.Contains("image does not describe the disk"));
    auto back = Reload(size);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2}), back->Present());
    for (uint64_t i : {0, 1, 2}) EXPECT_TRUE(SameChunk(disk, *back, i)) << i;
  }
}

// Said to match, but its slot table cannot be read: the file may hold chunks this run
// never loaded, so it is left as it was, the save fails and the chunks stay dirty.
TEST_F(SaveChunkedImageTest, AnUnreadableSlotTableLeavesTheFileAsItWas) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  EXPECT_EQ(kSuccess, Save(disk, {}, false));
  Bytes before = ReadWholeFile(path_);
  disk.Fill(1, 0x11);
  files_.ClearRecords();
  host_.log = RecordingLog();
  files_.FailRead(1, kAccessDenied);  // after the header: the slot table
  std::vector<uint8_t> dirty = {1, 1, 0, 0};
  DiskMemory memory{nullptr, &*disk, disk->size};
  EXPECT_EQ(kAccessDenied, SaveDisk(host_.ports, files_, name_, memory, dirty.data(), true));
  EXPECT_TRUE(files_.writes().empty());
  EXPECT_TRUE(ReadWholeFile(path_) == before);
  EXPECT_EQ((std::vector<std::string>{"RamDiskSaveImage - save failed with code:C0000022"}), host_.log.lines());
  EXPECT_EQ((std::vector<uint8_t>{1, 1, 0, 0}), dirty);
}

TEST_F(SaveChunkedImageTest, OpenFailuresAreLoggedAndWriteNothing) {
  struct Case {
    bool exists;
    bool matches;
    const char* line;
  };
  const char kOpenFailed[] = "[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:C0000022";
  const char kCreateFailed[] = "[SaveData...save whole image failed with code:C0000022";
  const char kSaveFailed[] = "RamDiskSaveImage - save failed with code:C0000022";
  TableHolder disk(host_.allocator, 20 * kMiB);
  disk.Fill(1, 0x21);
  ASSERT_EQ(kSuccess, Save(disk, {}, false));
  const Bytes good = ReadWholeFile(path_);
  const Case cases[] = {
      {true, true, kOpenFailed},  // the journal cannot be made
      {false, true, kCreateFailed},
      {true, false, kCreateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultyImageFileSystem files;
    std::filesystem::remove(path_);
    if (c.exists) WriteWholeFile(path_, good);
    files.FailOpen(Mode::kCreate, kAccessDenied);
    host_.log = RecordingLog();
    EXPECT_EQ(kAccessDenied, Save(disk, {1, 1}, c.matches, &files));
    EXPECT_EQ((std::vector<std::string>{c.line, kSaveFailed}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(0u, files.open_files());
    EXPECT_EQ(c.exists, std::filesystem::exists(path_));
  }
}

// A file not known to hold this disk is never updated chunk by chunk, whatever it holds:
// it is replaced by the whole disk, byte for byte what a save into a fresh path gives,
// and not even read.
TEST_F(SaveChunkedImageTest, AFileNotKnownToMatchIsReplacedWhole) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  disk.Fill(2, 0x12);
  const std::string fresh_path = folder_.File("fresh.img");
  HostImageFileSystem plain_files;
  DiskMemory memory{nullptr, &*disk, disk->size};
  ASSERT_EQ(kSuccess, SaveDisk(host_.ports, plain_files, Utf16(fresh_path), memory, nullptr, false));
  const Bytes fresh = ReadWholeFile(fresh_path);

  // The image of this disk before a reformat: same geometry, other chunks and places.
  Bytes before_reformat;
  {
    TableHolder old(host_.allocator, kFourChunks);
    for (uint64_t i : {3, 2, 1, 0}) old.Fill(i, static_cast<uint8_t>(0x70 + i));
    DiskMemory old_memory{nullptr, &*old, old->size};
    ASSERT_EQ(kSuccess, SaveDisk(host_.ports, plain_files, name_, old_memory, nullptr, false));
    before_reformat = ReadWholeFile(path_);
  }
  Bytes spoiled = before_reformat;
  PutLe64(spoiled, 32, 3);  // a duplicate place
  struct Case {
    const char* what;
    Bytes stale;
  };
  const Case cases[] = {
      {"the disk's image before a reformat", before_reformat},
      {"a spoiled slot table", spoiled},
      {"another disk's image", ChunkedHeader(kFourChunks + kChunkSize, 5, 5, 0).Resized(32 + 5 * 8 + kChunkSize)},
      {"a few stray bytes", Pattern(100, 0x55)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, c.stale);
    files_.ClearRecords();
    host_.log = RecordingLog();
    EXPECT_EQ(kSuccess, Save(disk, {0, 0, 0, 0}, false));
    EXPECT_EQ(0u, files_.reads());
    EXPECT_TRUE(ReadWholeFile(path_) == fresh);
    EXPECT_EQ((std::vector<std::string>{kWhole}), host_.log.lines());
  }
}

// Every write of a chunked save is checked: a failure anywhere (the header, a chunk, the
// slot table of a new image; the journal of an update) fails the save, is never logged as
// "save whole image", and leaves the image exactly as it was before the save.
TEST_F(SaveChunkedImageTest, AFailingWriteFailsTheSaveAndLeavesTheImageAsItWas) {
  struct Case {
    const char* what;
    bool matches;
    uint64_t failing_write;
  };
  const Case cases[] = {
      {"new image: header", false, 0},       {"new image: first chunk", false, 1},
      {"new image: last chunk", false, 2},   {"new image: slot table", false, 3},
      {"update: journal header", true, 0},   {"update: first entry", true, 1},
      {"update: first entry's bytes", true, 2}, {"update: a later entry", true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    TableHolder disk(host_.allocator, kFourChunks);
    disk.Fill(0, 0x10);
    disk.Fill(3, 0x13);
    std::vector<uint8_t> dirty = {1, 0, 0, 1};
    if (c.matches) {
      ASSERT_EQ(kSuccess, Save(disk, dirty, false));
      disk.Fill(1, 0x21);
      disk.Fill(3, 0x23);
      dirty = {0, 1, 0, 1};
    } else {
      WriteWholeFile(path_, Pattern(4096, 0x44));
    }
    const Bytes before = ReadWholeFile(path_);
    files_.ClearRecords();
    files_.FailWrite(c.failing_write, kUnsuccessful);
    host_.log = RecordingLog();
    DiskMemory memory{nullptr, &*disk, disk->size};
    EXPECT_EQ(kUnsuccessful, SaveDisk(host_.ports, files_, name_, memory, dirty.data(), c.matches));
    files_.FailWrite(UINT64_MAX, kSuccess);
    EXPECT_FALSE(host_.log.Contains(kWhole));
    EXPECT_TRUE(host_.log.Contains("RamDiskSaveImage - save failed with code:C0000001"));
    EXPECT_TRUE(ReadWholeFile(path_) == before);
    EXPECT_EQ(c.matches ? (std::vector<uint8_t>{0, 1, 0, 1}) : (std::vector<uint8_t>{1, 0, 0, 1}), dirty);
  }
}

}  // namespace
}  // namespace mv
