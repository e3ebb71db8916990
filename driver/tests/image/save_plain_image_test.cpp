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
const char kWriteFailed[] = "ZwWriteFileOver4G - ZwWriteFile failed with code:C0000022";
const char kSaveFailed[] = "RamDiskSaveImage - save failed with code:C0000022";

class SavePlainImageTest : public ::testing::Test {
 protected:
  SavePlainImageTest() : path_(folder_.File("ValtorDisk0.img")), name_(Utf16(path_)), disk_(Pattern(kDisk, 1)) {}
  void TearDown() override {
    EXPECT_EQ(0u, files_.open_files()) << "a file was left open";
    EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked";
  }

  NtStatus Save(const uint8_t* dirty_map, bool file_matches_memory) {
    return SavePlainImage(host_.ports, files_, name_.data(), name_.size(), disk_.data(), disk_.size(), dirty_map,
                          file_matches_memory);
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
    const uint8_t clean[3] = {0, 0, 0};
    EXPECT_EQ(kSuccess, Save(clean, matches));
    EXPECT_TRUE(ReadWholeFile(path_) == disk_);
    EXPECT_EQ((std::vector<std::string>{kStart, kWhole, kEnd}), host_.log.lines());
  }
}

// The file is changed behind the saver's back first: blocks it must not write keep the
// marker, the others carry the disk.
TEST_F(SavePlainImageTest, AMatchingFileGetsOnlyTheDirtyBlocks) {
  struct Case {
    std::vector<uint8_t> dirty;  // empty: no map
    std::vector<bool> written;   // per block
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {{0, 0, 0}, {false, false, false}, {}},
      {{1, 0, 0}, {true, false, false}, {"RamDiskSaveImage - Save Part 0"}},
      {{0, 1, 1}, {false, true, true}, {"RamDiskSaveImage - Save Part 1"}},
      {{0, 0, 1}, {false, false, true}, {}},
      {{}, {true, true, true}, {"RamDiskSaveImage - Save Part 0", "RamDiskSaveImage - Save Part 1"}},
  };
  const uint64_t starts[] = {0, kChunkSize, 2 * kChunkSize, kDisk};
  const Bytes old = Pattern(kDisk, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with " << c.parts.size() << " parts, map " << !c.dirty.empty());
    WriteWholeFile(path_, old);
    host_.log = RecordingLog();
    EXPECT_EQ(kSuccess, Save(c.dirty.empty() ? nullptr : c.dirty.data(), true));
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
  }
}

// A file not known to hold this disk (a stale image of a disk that was formatted anew,
// a file left by a failed load or delete) is never written into: it is replaced by the
// whole disk, byte for byte what a save into a fresh path gives, even with nothing dirty.
TEST_F(SavePlainImageTest, AFileNotKnownToMatchIsReplacedWhole) {
  const std::string fresh_path = folder_.File("fresh.img");
  const std::u16string fresh_name = Utf16(fresh_path);
  HostImageFileSystem plain_files;
  ASSERT_EQ(kSuccess, SavePlainImage(host_.ports, plain_files, fresh_name.data(), fresh_name.size(), disk_.data(),
                                     disk_.size(), nullptr, false));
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
  const uint8_t clean[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, c.stale);
    host_.log = RecordingLog();
    EXPECT_EQ(kSuccess, Save(clean, false));
    EXPECT_TRUE(ReadWholeFile(path_) == fresh);
    EXPECT_EQ((std::vector<std::string>{kStart, kWhole, kEnd}), host_.log.lines());
  }
}

// Any failing write fails the save: its status comes back, the failed block is not
// logged as saved, no "save whole image" is logged, and the other dirty blocks are still
// written.
TEST_F(SavePlainImageTest, EveryFailingWriteFailsTheSave) {
  struct Case {
    const char* what;
    bool matches;
    uint64_t failing_offset;
    std::vector<std::string> lines;  // between start and end
    std::vector<bool> written;       // per block, where the file is read back
  };
  const char kPart0[] = "RamDiskSaveImage - Save Part 0";
  const char kPart1[] = "RamDiskSaveImage - Save Part 1";
  const Case cases[] = {
      {"block 0", true, 0, {kWriteFailed, kPart1, kSaveFailed}, {false, true, true}},
      {"block 1", true, kChunkSize + 7, {kPart0, kWriteFailed, kSaveFailed}, {true, false, true}},
      {"partial last block", true, kDisk - 1, {kPart0, kPart1, kWriteFailed, kSaveFailed}, {true, true, false}},
      {"whole image", false, kDisk - 1, {kWriteFailed, kSaveFailed}, {false, false, false}},
  };
  const uint64_t starts[] = {0, kChunkSize, 2 * kChunkSize, kDisk};
  const Bytes old = Pattern(kDisk, 0x80);
  const uint8_t dirty[3] = {1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, old);
    files_.FailWritesTouching(c.failing_offset, 1, kAccessDenied);
    host_.log = RecordingLog();
    EXPECT_EQ(kAccessDenied, Save(dirty, c.matches));
    std::vector<std::string> lines = {kStart};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back(kEnd);
    EXPECT_EQ(lines, host_.log.lines());
    if (c.matches) {
      Bytes file = ReadWholeFile(path_);
      for (int block = 0; block < 3; ++block) {
        if (c.written[block]) {
          EXPECT_TRUE(file.SameRange(disk_, starts[block], starts[block + 1])) << block;
        }
      }
    }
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
      {true, true, Mode::kOpenForWrite, open_failed},
      {false, true, Mode::kCreate, create_failed},
      {true, false, Mode::kCreate, create_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultyImageFileSystem files;
    std::filesystem::remove(path_);
    if (c.exists) WriteWholeFile(path_, Pattern(kMiB, 0x80));
    files.FailOpen(c.failing, kAccessDenied);
    host_.log = RecordingLog();
    EXPECT_EQ(kAccessDenied, SavePlainImage(host_.ports, files, name_.data(), name_.size(), disk_.data(),
                                            disk_.size(), nullptr, c.matches));
    EXPECT_EQ((std::vector<std::string>{kStart, c.line, kSaveFailed, kEnd}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(c.exists, std::filesystem::exists(path_));
    EXPECT_EQ(0u, files.open_files());
  }
}

}  // namespace
}  // namespace mv
