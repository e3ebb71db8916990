#include "image/chunked_image.h"
#include "image/image_load.h"
#include "image_test_support.h"
#include "memory/marking_allocator.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;

constexpr uint64_t kDisk = 20 * kMiB;   // chunk 0: 16 MiB, chunk 1: 4 MiB
constexpr uint64_t kData = 32 + 2 * 8;  // where the data area of such an image starts

// A 20 MiB disk's image with the given slot entries and `data_bytes` of data area, where
// place k holds the pattern of seed 0x40 + k.
Bytes Image(uint64_t slot0, uint64_t slot1, uint64_t data_bytes) {
  Bytes bytes = ChunkedHeader(kDisk, 2, 1, 4 * kMiB).Resized(kData + data_bytes);
  PutLe64(bytes, 32, slot0);
  PutLe64(bytes, 40, slot1);
  for (uint64_t place = 0; place * kChunkSize < data_bytes; ++place) {
    uint64_t length = std::min<uint64_t>(kChunkSize, data_bytes - place * kChunkSize);
    FillPattern(bytes.data() + kData + place * kChunkSize, length, static_cast<uint8_t>(0x40 + place));
  }
  return bytes;
}

// Passes reads through, except read number `spoil`, which scribbles over the whole
// buffer and then fails, claiming half of it: bytes a failed read leaves are not data.
class SpoilingFile final : public ImageFile {
 public:
  SpoilingFile(ImageFile& inner, uint64_t spoil) : inner_(inner), spoil_(spoil) {}
  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    if (reads_++ != spoil_) return inner_.Read(offset, buffer, length, bytes_read);
    memset(buffer, 0xEE, length);
    *bytes_read = length / 2;
    return kUnsuccessful;
  }
  NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override {
    return inner_.Write(offset, buffer, length);
  }
  NtStatus Flush() override { return inner_.Flush(); }
  void Close() override {}

 private:
  ImageFile& inner_;
  uint64_t spoil_;
  uint64_t reads_ = 0;
};

class LoadChunkedImageTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked"; }

  NtStatus Load(const Bytes& image, TableHolder& table) { return Load(image, table, host_.ports, UINT64_MAX); }

  NtStatus Load(const Bytes& image, TableHolder& table, const CorePorts& ports, uint64_t spoil_read) {
    std::string path = folder_.File("disk.img");
    WriteWholeFile(path, image);
    std::u16string name = Utf16(path);
    ImageFile* file = nullptr;
    EXPECT_EQ(kSuccess, files_.Open(name.data(), name.size(), ImageFileSystem::Mode::kProbe, &file));
    if (file == nullptr) return kUnsuccessful;
    progress_ = 50;
    SpoilingFile spoiling(*file, spoil_read);
    NtStatus status = LoadChunkedImage(ports, spoiling, 4, &progress_, *table);
    EXPECT_EQ(100, progress_);
    EXPECT_EQ(1u, files_.open_files()) << "the caller closes the file";
    file->Close();
    return status;
  }

  static bool Holds(TableHolder& table, uint64_t index, uint8_t seed) {
    uint64_t length = ChunkLength(*table, index);
    Bytes expected = Pattern(length, seed);
    return memcmp(table->chunks[index], expected.data(), length) == 0;
  }

  HostPorts host_;
  TempFolder folder_;
  FaultyImageFileSystem files_;
  uint8_t progress_ = 0;
};

TEST_F(LoadChunkedImageTest, StoredChunksComeFromTheirPlacesOthersStayAbsent) {
  struct Case {
    uint64_t slot0, slot1, data;
    std::vector<uint64_t> present;
  };
  const Case cases[] = {
      {0, 1, kChunkSize + 4 * kMiB, {0, 1}},
      {1, 0, 2 * kChunkSize, {0, 1}},  // places need not follow chunk order
      {kSlotAbsent, 0, 4 * kMiB, {1}},
      {kSlotAbsent, kSlotAbsent, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot0 << "," << c.slot1);
    TableHolder table(host_.allocator, kDisk);
    EXPECT_EQ(kSuccess, Load(Image(c.slot0, c.slot1, c.data), table));
    EXPECT_EQ(c.present, table.Present());
    if (c.slot0 != kSlotAbsent) {
      EXPECT_TRUE(Holds(table, 0, static_cast<uint8_t>(0x40 + c.slot0)));
    }
    if (c.slot1 != kSlotAbsent) {
      EXPECT_TRUE(Holds(table, 1, static_cast<uint8_t>(0x40 + c.slot1)));
    }
  }
}

// Files that do not describe the disk, or whose slot table cannot be right, are refused
// before any chunk is taken; data cut short keeps what was read.
TEST_F(LoadChunkedImageTest, HostileOrMismatchedImagesNeverIndexOrReadAstray) {
  struct Case {
    const char* what;
    Bytes image;
    std::vector<uint64_t> present;
  };
  auto cut = [](const Bytes& bytes, uint64_t length) { return bytes.Resized(length); };
  const Case cases[] = {
      {"empty file", Bytes(), {}},
      {"header cut short", cut(Image(0, 1, 0), 20), {}},
      {"other disk size", ChunkedHeader(kDisk + 512, 2, 1, 4 * kMiB + 512), {}},
      {"chunk count beyond the table", ChunkedHeader(kDisk, uint64_t{1} << 61, 1, 4 * kMiB), {}},
      {"full chunks differ", ChunkedHeader(kDisk, 2, 2, 4 * kMiB), {}},
      {"remainder differs", ChunkedHeader(kDisk, 2, 1, 0), {}},
      {"slot table cut short", cut(Image(0, 1, 0), 32 + 12), {}},
      {"place beyond the chunk count", Image(0, 5, 2 * kChunkSize), {}},
      {"negative place other than -1", Image(0, uint64_t(-2), kChunkSize), {}},
      {"place whose offset overflows", Image(0, uint64_t{1} << 40, kChunkSize), {}},
      {"duplicate places", Image(0, 0, kChunkSize), {}},
      {"place left unused below it", Image(kSlotAbsent, 1, 2 * kChunkSize), {}},
      {"data area cut short", Image(0, 1, kChunkSize + kMiB), {0, 1}},
      {"place beyond the end of the file", Image(1, 0, 4 * kMiB), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableHolder table(host_.allocator, kDisk);
    EXPECT_EQ(kDiskCorruptError, Load(c.image, table));
    std::vector<uint64_t> present = c.present;
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, table.Present());
  }
}

TEST_F(LoadChunkedImageTest, AFailingReadStopsTheLoadAndReturnsItsStatus) {
  // Reads: header, slot table, chunk 0, chunk 1.
  TableHolder table(host_.allocator, kDisk);
  files_.FailRead(3, kAccessDenied);
  EXPECT_EQ(kAccessDenied, Load(Image(0, 1, kChunkSize + 4 * kMiB), table));
  EXPECT_TRUE(Holds(table, 0, 0x40));
  EXPECT_EQ(4u, files_.reads());
}

TEST_F(LoadChunkedImageTest, AChunkThatCannotBeHadEndsTheLoad) {
  TableHolder table(host_.allocator, kDisk);
  host_.allocator.RefuseAtLeast(kChunkSize);
  EXPECT_EQ(kInsufficientResources, Load(Image(0, 1, kChunkSize + 4 * kMiB), table));
  EXPECT_TRUE(table.Present().empty());
  EXPECT_EQ(2u, files_.reads()) << "no chunk read after the refusal";
}

TEST_F(LoadChunkedImageTest, APresentChunkIsZeroedBeforeItIsRead) {
  TableHolder table(host_.allocator, kDisk);
  table.Fill(1, 0x99);
  // Chunk 1 (4 MiB) is stored at place 0 but the file ends 1 MiB into it.
  EXPECT_EQ(kDiskCorruptError, Load(Image(kSlotAbsent, 0, kMiB), table));
  Bytes expected(4 * kMiB, 0);
  FillPattern(expected.data(), kMiB, 0x40);
  EXPECT_EQ(0, memcmp(table->chunks[1], expected.data(), expected.size()));
}

// A stored chunk is read without being zeroed first, so whatever its read leaves
// unfilled must be zeroed after it: neither stale pool memory (the marking allocator's
// 0xDB) nor the chunk's old bytes nor what a failed read scribbled may stay readable.
TEST_F(LoadChunkedImageTest, AShortOrFailedChunkReadLeavesNoStaleBytes) {
  // Reads: header, slot table, chunk 0 (place 0), chunk 1 (place 1, 4 MiB).
  struct Case {
    const char* what;
    uint64_t data;         // bytes of data area in the file
    uint64_t failing_read;  // through the faulty file system
    uint64_t spoiled_read;
    NtStatus expected;
    uint64_t filled;  // bytes of chunk 1 that hold its data
  };
  const Case cases[] = {
      {"file ends inside the chunk", kChunkSize + kMiB + 5, UINT64_MAX, UINT64_MAX, kDiskCorruptError, kMiB + 5},
      {"file ends before the chunk", kChunkSize, UINT64_MAX, UINT64_MAX, kDiskCorruptError, 0},
      {"the read fails", kChunkSize + 4 * kMiB, 3, UINT64_MAX, kAccessDenied, 0},
      {"the read scribbles and fails", kChunkSize + 4 * kMiB, UINT64_MAX, 3, kUnsuccessful, 0},
  };
  for (const Case& c : cases) {
    for (bool present : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (present ? ", chunk present" : ", chunk absent"));
      MarkingAllocator marking;
      CorePorts ports = host_.ports;
      ports.allocator = &marking;
      {
        TableHolder table(marking, kDisk);
        if (present) table.Fill(1, 0x99);
        files_ = FaultyImageFileSystem();
        files_.FailRead(c.failing_read, kAccessDenied);
        EXPECT_EQ(c.expected, Load(Image(0, 1, c.data), table, ports, c.spoiled_read));
        EXPECT_EQ((std::vector<uint64_t>{0, 1}), table.Present());
        EXPECT_TRUE(Holds(table, 0, 0x40));
        Bytes expected(4 * kMiB, 0);
        FillPattern(expected.data(), c.filled, 0x41);
        EXPECT_EQ(0, memcmp(table->chunks[1], expected.data(), expected.size()));
      }
      EXPECT_EQ(0u, marking.heap.live_blocks());
    }
  }
}

}  // namespace
}  // namespace mv
