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

class SavePlainImageTest : public ::testing::Test {
 protected:
  SavePlainImageTest() : path_(folder_.File("ValtorDisk0.img")), name_(Utf16(path_)), disk_(Pattern(kDisk, 1)) {}
  void TearDown() override {
    EXPECT_EQ(0u, files_.open_files()) << "a file was left open";
    EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked";
  }

  void Save(const uint8_t* dirty_map) {
    SavePlainImage(host_.ports, files_, name_.data(), name_.size(), disk_.data(), disk_.size(), dirty_map);
  }

  HostPorts host_;
  TempFolder folder_;
  FaultyImageFileSystem files_;
  std::string path_;
  std::u16string name_;
  Bytes disk_;
};

TEST_F(SavePlainImageTest, ANewFileGetsTheWholeDisk) {
  const uint8_t clean[3] = {0, 0, 0};
  Save(clean);
  EXPECT_TRUE(ReadWholeFile(path_) == disk_);
  EXPECT_EQ((std::vector<std::string>{kStart, "RamDiskSaveImage - save whole image", kEnd}), host_.log.lines());
}

// The file is changed behind the saver's back first: blocks it must not write keep the
// marker, the others carry the disk.
TEST_F(SavePlainImageTest, AnExistingFileGetsOnlyTheDirtyBlocks) {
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
    Save(c.dirty.empty() ? nullptr : c.dirty.data());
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

TEST_F(SavePlainImageTest, AFailingBlockIsLoggedAndTheOthersAreStillWritten) {
  WriteWholeFile(path_, Pattern(kDisk, 0x80));
  files_.FailWritesTouching(0, 1, kAccessDenied);
  const uint8_t dirty[3] = {1, 1, 1};
  Save(dirty);
  EXPECT_EQ((std::vector<std::string>{kStart, "ZwWriteFileOver4G - ZwWriteFile failed with code:C0000022",
                                      "RamDiskSaveImage - Save Part 1", kEnd}),
            host_.log.lines());
  Bytes file = ReadWholeFile(path_);
  EXPECT_TRUE(file.SameRange(disk_, kChunkSize, kDisk));
}

TEST_F(SavePlainImageTest, OpenFailuresAreLoggedAndLeaveTheFileAlone) {
  struct Case {
    bool exists;
    Mode failing;
    std::string line;
  };
  const Case cases[] = {
      {true, Mode::kOpenForWrite, "[SaveData... ZwOpenFile == STATUS_SUCCESS failed with code:C0000022"},
      {false, Mode::kCreate, "[SaveData...save whole image failed with code:C0000022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FaultyImageFileSystem files;
    std::filesystem::remove(path_);
    if (c.exists) WriteWholeFile(path_, Pattern(kMiB, 0x80));
    files.FailOpen(c.failing, kAccessDenied);
    host_.log = RecordingLog();
    SavePlainImage(host_.ports, files, name_.data(), name_.size(), disk_.data(), disk_.size(), nullptr);
    EXPECT_EQ((std::vector<std::string>{kStart, c.line, kEnd}), host_.log.lines());
    EXPECT_TRUE(files.writes().empty());
    EXPECT_EQ(c.exists, std::filesystem::exists(path_));
    EXPECT_EQ(0u, files.open_files());
  }
}

}  // namespace
}  // namespace mv
