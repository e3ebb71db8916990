#include "image/image_save.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;
using Mode = ImageFileSystem::Mode;

constexpr uint64_t kDisk = 40 * kMiB;  // blocks of 16, 16 and a partial 8 MiB
const char kStart[] = "RamDiskSaveImage - Start - 12:34:56 0789";
const char kEnd[] = "RamDiskSaveImage - End - 12:34:56 0789";

const char kWhole[] = "RamDiskSaveImage - save whole image";
const char kSaveFailed[] = "RamDiskSaveImage - save failed with code:C0000022";

class SavePlainImageTest : public ::testing::Test {
 protected:
  SavePlainImageTest() : path_(folder_.File("ValtorDisk0.img")), name_(Utf16(path_)), disk_(Pattern(kDisk, 1)) {}
  void TearDown() override {
    EXPECT_EQ(0u, files_.open_files()) << "a file was left open";
    EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked";
    EXPECT_FALSE(SideFilesLeft(path_)) << "a temporary file or journal was left";
  }

  NtStatus Save(uint8_t* dirty_map, bool file_matches_memory, ImageFileSystem* files = nullptr) {
    DiskMemory memory{disk_.data(), nullptr, disk_.size()};
    return SaveDisk(host_.ports, files != nullptr ? *files : files_, name_, memory, dirty_map, file_matches_memory);
  }

  HostPorts host_;
  TempFolder folder_;
  FaultyImageFileSystem files_;
  std::string path_;
  std::u16string name_;
  Bytes disk_;
};

TEST_F(SavePlainImageTest, ANewFileGetsTheWholeDisk) {
  for (bool matches : {true, false}) {
    SCOPED_TRACE(matches);
    std::filesystem::remove(path_);
    host_.log = RecordingLog();
    uint8_t clean[3] = {0, 0, 0};
    EXPECT_EQ(kSuccess, Save(clean, matches));
    EXPECT_TRUE(ReadWholeFile(path_) == disk_);
    EXPECT_EQ((std::vector<std::string>{kStart, kWhole, kEnd}), host_.log.lines());
  }
}

// The file is changed behind the saver's back first: blocks it must not write keep the
// marker, the others carry the disk. A saved block's mark is taken; the others keep theirs.
TEST_F(SavePlainImageTest, AMatchingFileGetsOnlyTheDirtyBlocks) {
  struct Case {
    std::vector<uint8_t> dirty;  // empty: no map
    std::vector<bool> written;   // per block
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {{0, 0, 0}, {false, false, false}, {}},
      {{1, 0, 0}, {true, false, false}, {"RamDiskSaveImage - Save Part 0"}},
      {{0, 1, 1}, {false, true, true}, {"RamDiskSaveImage - Save Part 1", "RamDiskSaveImage - Save Part 2"}},
      {{0, 0, 1}, {false, false, true}, {"RamDiskSaveImage - Save Part 2"}},
      {{}, {true, true, true},
       {"RamDiskSaveImage - Save Part 0", "RamDiskSaveImage - Save Part 1", "RamDiskSaveImage - Save Part 2"}},
  };
  const uint64_t starts[] = {0, kChunkSize, 2 * kChunkSize, kDisk};
  const Bytes old = Pattern(kDisk, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with " << c.parts.size() << " parts, map " << !c.dirty.empty());
    WriteWholeFile(path_, old);
    host_.log = RecordingLog();
    std::vector<uint8_t> dirty = c.dirty;
    EXPECT_EQ(kSuccess, Save(dirty.empty() ? nullptr : dirty.data(), true));
    Bytes file = ReadWholeFile(path_);
    ASSERT_EQ(kDisk, file.size());
    for (int block = 0; block < 3; ++block) {
      const Bytes& expected = c.written[block] ? disk_ : old;
      EXPECT_TRUE(file.SameRange(expected, starts[block], starts[block + 1])) << "block " << block;
    }
    std::vector<std::string> lines = {kStart};
    lines.insert(lines.end(), c.parts.begin(), c.parts.end());
    lines.push_back(kEnd);
    EXPECT_EQ(lines, host_.log.lines());
    if (!dirty.empty()) {
      EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), dirty);
    }
  }
}

// A file not known to hold this disk (a stale image of a disk that was formatted anew,
// a file left by a failed load or delete) is never written into: it is replaced by the
// whole disk, byte for byte what a save into a fresh path gives, even with nothing dirty.
TEST_F(SavePlainImageTest, AFileNotKnownToMatchIsReplacedWhole) {
  const std::string fresh_path = folder_.File("fresh.img");
  HostImageFileSystem plain_files;
  DiskMemory memory{disk_.data(), nullptr, disk_.size()};
  ASSERT_EQ(kSuccess, SaveDisk(host_.ports, plain_files, Utf16(fresh_path), memory, nullptr, false));
  const Bytes fresh = ReadWholeFile(fresh_path);
  ASSERT_TRUE(fresh == disk_);
  struct Case {
    const char* what;
    Bytes stale;
  };
  const Case cases[] = {
      {"same length, other bytes", Pattern(kDisk, 0x80)},
      {"longer", Pattern(kDisk + 3 * kMiB, 0x80)},
      {"shorter", Pattern(kMiB, 0x80)},
      {"empty", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, c.stale);
    host_.log = RecordingLog();
    uint8_t clean[3] = {0, 0, 0};
    EXPECT_EQ(kSuccess, Save(clean, false));
    EXPECT_TRUE(ReadWholeFile(path_) == fresh);
    EXPECT_EQ((std::vector<std::string>{kStart, kWhole, kEnd}), host_.log.lines());
  }
}

// Any failing write fails the whole save: its status comes back, no "save whole image" is
// logged, the image is exactly what it was (a save is all or nothing), and the blocks are
// marked dirty again for the next save.
TEST_F(SavePlainImageTest, AFailingWriteFailsTheSaveAndLeavesTheImageAsItWas) {
  struct Case {
    const char* what;
    bool matches;
    uint64_t failing_offset;  // in the journal for a matching file, in the new file otherwise
  };
  const Case cases[] = {
      {"journal header", true, 0},
      {"first journal entry", true, 40},
      {"a later journal entry", true, kChunkSize + 200},  // block 2's bytes, after block 0's
      {"new image, first block", false, 0},
      {"new image, partial last block", false, kDisk - 1},
  };
  const Bytes old = Pattern(kDisk, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, old);
    files_.FailWritesTouching(c.failing_offset, 1, kAccessDenied);
    host_.log = RecordingLog();
    uint8_t dirty[3] = {1, 0, 1};
    EXPECT_EQ(kAccessDenied, Save(dirty, c.matches));
    files_.FailWritesTouching(0, 0, kSuccess);
    EXPECT_TRUE(ReadWholeFile(path_) == old);
    EXPECT_FALSE(host_.log.Contains(kWhole));
    EXPECT_TRUE(host_.log.Contains(kSaveFailed));
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 1}), std::vector<uint8_t>(dirty, dirty + 3)) << c.what;
  }
}

TEST_F(SavePlainImageTest, OpenFailuresAreLoggedAndLeaveTheFileAlone) {
  struct Case {
    bool exists;
    bool matches;
    Mode failing;
    std::string line;
  };
  const std::string open_failed = "[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:C0000022";
  const std::string create_failed = "[SaveData...save whole image failed with code:C0000022";
  const Case cases[] = {
      {true, true, Mode::kCreate, open_failed},  // the journal cannot be made
      {false, true, Mode::kCreate, create_failed},
      {true, false, Mode::kCreate, create_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultyImageFileSystem files;
    std::filesystem::remove(path_);
    const Bytes before = Pattern(kMiB, 0x80);
    if (c.exists) WriteWholeFile(path_, before);
    files.FailOpen(c.failing, kAccessDenied);
    host_.log = RecordingLog();
    EXPECT_EQ(kAccessDenied, Save(nullptr, c.matches, &files));
    EXPECT_EQ((std::vector<std::string>{kStart, c.line, kSaveFailed, kEnd}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(c.exists, std::filesystem::exists(path_));
    if (c.exists) {
      EXPECT_TRUE(ReadWholeFile(path_) == before);
    }
    EXPECT_EQ(0u, files.open_files());
  }
}

// A journal that was committed but could not be applied (the image would not open) stays,
// so the change is not lost: the next save applies it first, then saves on top.
TEST_F(SavePlainImageTest, ACommittedJournalThatCouldNotBeAppliedIsAppliedByTheNextSave) {
  const Bytes old = Pattern(kDisk, 0x80);
  WriteWholeFile(path_, old);
  files_.FailOpen(Mode::kUpdate, kAccessDenied);
  uint8_t dirty[3] = {0, 1, 0};
  EXPECT_EQ(kAccessDenied, Save(dirty, true));
  EXPECT_TRUE(ReadWholeFile(path_) == old);
  EXPECT_TRUE(std::filesystem::exists(path_ + ".jnl"));
  EXPECT_TRUE(host_.log.Contains("RamDiskSaveImage - journal not applied, code:C0000022"));

  files_.FailOpen(Mode::kUpdate, kSuccess);
  host_.log = RecordingLog();
  uint8_t clean[3] = {0, 0, 0};
  EXPECT_EQ(kSuccess, Save(clean, true));
  EXPECT_TRUE(host_.log.Contains("RamDiskSaveImage - journal replayed"));
  Bytes file = ReadWholeFile(path_);
  EXPECT_TRUE(file.SameRange(old, 0, kChunkSize));
  EXPECT_TRUE(file.SameRange(disk_, kChunkSize, 2 * kChunkSize));
  EXPECT_TRUE(file.SameRange(old, 2 * kChunkSize, kDisk));
}

}  // namespace
}  // namespace mv
