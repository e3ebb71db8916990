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
const char kSaveFailed[] = "RamDiskSaveImage - save failed with code:C0000022";

class SaveChunkedImageTest : public ::testing::Test {
 protected:
  SaveChunkedImageTest() : path_(folder_.File("ValtorDisk1.img")), name_(Utf16(path_)) {}
  void TearDown() override {
    EXPECT_EQ(0u, files_.open_files()) << "a file was left open";
    EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked";
  }

  NtStatus Save(TableHolder& table, const std::vector<uint8_t>& dirty, bool file_matches_memory) {
    return SaveChunkedImage(host_.ports, files_, name_.data(), name_.size(), *table,
                            dirty.empty() ? nullptr : dirty.data(), file_matches_memory);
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
  static bool Holds(TableHolder& table, uint64_t index, uint8_t seed) {
    if (table->chunks[index] == nullptr) return false;
    Bytes expected = Pattern(ChunkLength(*table, index), seed);
    return memcmp(table->chunks[index], expected.data(), expected.size()) == 0;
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
  files_.ClearRecords();
  host_.log = RecordingLog();
  EXPECT_EQ(kSuccess, Save(disk, {0, 1, 0, 0}, true));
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
// written whole, and loads back complete.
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
    EXPECT_EQ((std::vector<std::string>{kWhole}), host_.log.lines());
    EXPECT_TRUE(host_.trace.Contains("image does not describe the disk"));
    auto back = Reload(size);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2}), back->Present());
    for (uint64_t i : {0, 1, 2}) EXPECT_TRUE(SameChunk(disk, *back, i)) << i;
  }
}

// Said to match, but its slot table cannot be read: the file may hold chunks this run
// never loaded, so it is left as it was, and the save fails.
TEST_F(SaveChunkedImageTest, AnUnreadableSlotTableLeavesTheFileAsItWas) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  EXPECT_EQ(kSuccess, Save(disk, {}, false));
  Bytes before = ReadWholeFile(path_);
  disk.Fill(1, 0x11);
  files_.ClearRecords();
  host_.log = RecordingLog();
  files_.FailRead(1, kAccessDenied);  // after the header: the slot table
  EXPECT_EQ(kAccessDenied, Save(disk, {1, 1, 0, 0}, true));
  EXPECT_TRUE(files_.writes().empty());
  EXPECT_TRUE(ReadWholeFile(path_) == before);
  EXPECT_TRUE(host_.trace.Contains("slot table unreadable, status C0000022"));
  EXPECT_EQ((std::vector<std::string>{kSaveFailed}), host_.log.lines());
}

// A chunk whose bytes could not be written gets no slot entry, so the file never names
// a place that holds something else.
TEST_F(SaveChunkedImageTest, AChunkThatFailsToWriteIsNotEntered) {
  TableHolder disk(host_.allocator, kFourChunks);
  disk.Fill(0, 0x10);
  disk.Fill(1, 0x11);
  disk.Fill(3, 0x13);
  files_.FailWritesTouching(kData + kChunkSize, kChunkSize, kUnsuccessful);  // place 1
  EXPECT_EQ(kUnsuccessful, Save(disk, {}, false));
  EXPECT_FALSE(host_.log.Contains(kWhole));
  EXPECT_TRUE(host_.log.Contains("RamDiskSaveImage - save failed with code:C0000001"));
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
    bool matches;
    Mode failing;
    const char* line;
  };
  const char kOpenFailed[] = "[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:C0000022";
  const char kCreateFailed[] = "[SaveData...save whole image failed with code:C0000022";
  const Case cases[] = {
      {true, true, Mode::kOpenForWrite, kOpenFailed},
      {false, true, Mode::kCreate, kCreateFailed},
      {true, false, Mode::kCreate, kCreateFailed},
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
    EXPECT_EQ(kAccessDenied, SaveChunkedImage(host_.ports, files, name_.data(), name_.size(), *disk, nullptr, c.matches));
    EXPECT_EQ((std::vector<std::string>{c.line, kSaveFailed}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(0u, files.open_files());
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
  const std::u16string fresh_name = Utf16(fresh_path);
  HostImageFileSystem plain_files;
  ASSERT_EQ(kSuccess,
            SaveChunkedImage(host_.ports, plain_files, fresh_name.data(), fresh_name.size(), *disk, nullptr, false));
  const Bytes fresh = ReadWholeFile(fresh_path);

  // The image of this disk before a reformat: same geometry, other chunks and places.
  Bytes before_reformat;
  {
    TableHolder old(host_.allocator, kFourChunks);
    for (uint64_t i : {3, 2, 1, 0}) old.Fill(i, static_cast<uint8_t>(0x70 + i));
    ASSERT_EQ(kSuccess, SaveChunkedImage(host_.ports, plain_files, name_.data(), name_.size(), *old, nullptr, false));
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

// Every write of a chunked save is checked: the header, the slot table, each chunk's
// bytes and each slot entry. A failure comes back as the save's status, is logged as a
// failed save and never as "save whole image", and the file never names a place that
// holds anything but its chunk. A failed header or slot table ends a whole save at once
// (such a file cannot be loaded); a failed chunk leaves its place to the next one.
TEST_F(SaveChunkedImageTest, EveryFailingWriteFailsTheSave) {
  struct Case {
    const char* what;
    bool matches;
    uint64_t failing_write;
    uint64_t writes;                   // writes tried in all
    NtStatus reload;                   // what loading the file gives afterwards
    std::vector<uint64_t> present;     // chunks the file holds
    std::vector<uint64_t> now;         // of those, the ones that hold this save's bytes
  };
  // A whole save of chunks 0 and 3 writes: header, slot table, chunk 0, entry 0, chunk 3,
  // entry 3. A save into that file after chunk 1 was taken and chunk 3 rewritten writes:
  // chunk 1 at place 2, entry 1, chunk 3 in its place 1.
  const Case cases[] = {
      {"header", false, 0, 1, kDiskCorruptError, {}, {}},
      {"slot table", false, 1, 2, kDiskCorruptError, {}, {}},
      {"chunk bytes", false, 2, 5, kSuccess, {3}, {3}},
      {"slot entry", false, 3, 6, kSuccess, {3}, {3}},
      {"last chunk bytes", false, 4, 5, kSuccess, {0}, {0}},
      {"last slot entry", false, 5, 6, kSuccess, {0}, {0}},
      {"new chunk's bytes", true, 0, 2, kSuccess, {0, 3}, {0, 3}},
      {"new chunk's slot entry", true, 1, 3, kSuccess, {0, 3}, {0, 3}},
      {"chunk rewritten in place", true, 2, 3, kSuccess, {0, 1, 3}, {0, 1}},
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
    }
    files_.ClearRecords();
    files_.FailWrite(c.failing_write, kUnsuccessful);
    host_.log = RecordingLog();
    EXPECT_EQ(kUnsuccessful, Save(disk, dirty, c.matches));
    files_.FailWrite(UINT64_MAX, kSuccess);
    EXPECT_EQ(c.writes, files_.writes().size());
    EXPECT_FALSE(host_.log.Contains(kWhole));
    EXPECT_TRUE(host_.log.Contains("RamDiskSaveImage - save failed with code:C0000001"));

    auto back = Reload(kFourChunks, c.reload);
    EXPECT_EQ(c.present, back->Present());
    for (uint64_t i : c.present) {
      bool now = std::find(c.now.begin(), c.now.end(), i) != c.now.end();
      EXPECT_EQ(now, SameChunk(disk, *back, i)) << "chunk " << i;
      if (!now) {
        EXPECT_TRUE(Holds(*back, i, static_cast<uint8_t>(0x10 + i))) << "chunk " << i << " as saved before";
      }
    }
  }
}

}  // namespace
}  // namespace mv
