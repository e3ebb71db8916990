#include <deque>
#include <memory>

#include "image/image_load.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;

// A file of `length` bytes whose every byte is its MiB number; reads can be told to fail.
// It records each read and the progress byte as the read began.
class ScriptedFile final : public ImageFile {
 public:
  struct Call {
    uint64_t offset;
    uint32_t length;
    uint8_t progress;
    const void* buffer;
  };

  ScriptedFile(uint64_t length, const uint8_t* progress) : length_(length), progress_(progress) {}

  NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override {
    calls.push_back({offset, length, *progress_, buffer});
    *bytes_read = 0;
    if (!failures.empty()) {
      NtStatus failure = failures.front();
      failures.pop_front();
      if (failure != kSuccess) return failure;
    }
    if (offset >= length_) return kEndOfFile;
    uint64_t count = std::min<uint64_t>(length, length_ - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < count;) {
      uint64_t mib = (offset + done) >> 20;
      uint64_t run = std::min<uint64_t>(count - done, ((mib + 1) << 20) - (offset + done));
      memset(out + done, static_cast<uint8_t>(mib + 1), run);
      done += run;
    }
    *bytes_read = static_cast<uint32_t>(count);
    return kSuccess;
  }
  NtStatus Write(uint64_t, const void*, uint32_t) override { return kAccessDenied; }
  NtStatus Flush() override { return kSuccess; }
  void Close() override {}

  std::vector<Call> calls;
  std::deque<NtStatus> failures;  // one per read, in order; kSuccess lets a read through

 private:
  uint64_t length_;
  const uint8_t* progress_;
};

class LoadPlainImageTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked"; }

  // Every byte of MiB m holds m + 1, as ScriptedFile gives it.
  static bool LoadedFromScript(const uint8_t* block, uint64_t begin, uint64_t end) {
    for (uint64_t at = begin; at < end; at += 4093) {
      if (block[at] != static_cast<uint8_t>((at >> 20) + 1)) return false;
    }
    return block[end - 1] == static_cast<uint8_t>(((end - 1) >> 20) + 1);
  }

  std::vector<uint32_t> Lengths(const ScriptedFile& file) {
    std::vector<uint32_t> lengths;
    for (const auto& call : file.calls) lengths.push_back(call.length);
    return lengths;
  }

  HostPorts host_;
  uint8_t progress_ = 77;
};

// Pieces go straight into the disk's block, with no buffer of their own.
TEST_F(LoadPlainImageTest, ReadsPiecesOfAtMost200MiBStraightIntoTheBlockAndReportsProgress) {
  const uint64_t size = 0xC800000 + kMiB;
  std::unique_ptr<uint8_t[]> block(new uint8_t[size]);  // left uninitialised: the load fills it
  ScriptedFile file(size, &progress_);
  EXPECT_EQ(kSuccess, LoadPlainImage(host_.ports, file, 3, &progress_, block.get(), size, 0));
  EXPECT_EQ((std::vector<uint32_t>{0xC800000, kMiB}), Lengths(file));
  EXPECT_EQ(block.get(), file.calls[0].buffer);
  EXPECT_EQ(block.get() + 0xC800000, file.calls[1].buffer);
  EXPECT_EQ(0u, host_.allocator.peak_bytes()) << "no intermediate buffer";
  EXPECT_EQ(0u, file.calls[0].progress);
  EXPECT_EQ(200 * 100 / 201, file.calls[1].progress);
  EXPECT_EQ(0xC800000u, file.calls[1].offset);
  EXPECT_EQ(100, progress_);
  EXPECT_TRUE(LoadedFromScript(block.get(), 0, size));
  EXPECT_TRUE(HasLine(host_.trace, "DeviceNumber [3]: (209715200 / 210763776 bytes)."));
  EXPECT_TRUE(HasLine(host_.trace, "DeviceNumber [3]: (210763776 / 210763776 bytes)."));
}

TEST_F(LoadPlainImageTest, ReadsFromTheImageOffset) {
  const uint64_t size = 3 * kMiB;
  Bytes block(size);
  ScriptedFile file(size + 2 * kMiB, &progress_);
  EXPECT_EQ(kSuccess, LoadPlainImage(host_.ports, file, 0, &progress_, block.data(), size, 2 * kMiB));
  ASSERT_EQ(1u, file.calls.size());
  EXPECT_EQ(2 * kMiB, file.calls[0].offset);
  EXPECT_EQ(3, block[0]);
  EXPECT_EQ(5, block[size - 1]);
}

// A file system that cannot take large reads (it could not lock so large a buffer) gets
// pieces a quarter the size until they pass, and later pieces keep the smaller size; the
// disk still loads whole, and no memory is needed for it.
TEST_F(LoadPlainImageTest, ShrinksThePieceWhenLargeReadsAreRefused) {
  const uint64_t size = 8 * kMiB + 512;
  TempFolder folder;
  std::string path = folder.File("disk.img");
  const Bytes content = Pattern(size, 3);
  WriteWholeFile(path, content);
  FaultyImageFileSystem files;
  ImageFile* file = nullptr;
  std::u16string name = Utf16(path);
  ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), ImageFileSystem::Mode::kProbe, &file));
  files.FailReadsOfAtLeast(4 * kMiB, kInsufficientResources);
  host_.allocator.GrantOnly(0);
  Bytes block(size, 0xEE);
  EXPECT_EQ(kSuccess, LoadPlainImage(host_.ports, *file, 1, &progress_, block.data(), size, 0));
  file->Close();
  EXPECT_TRUE(block == content);
  EXPECT_EQ(100, progress_);
  // 8 MiB + 512 refused, then four pieces of a quarter of that.
  EXPECT_EQ(5u, files.reads());
  EXPECT_TRUE(HasLine(host_.trace, "DeviceNumber [1]: (2097280 / 8389120 bytes)."));
  EXPECT_TRUE(HasLine(host_.trace, "DeviceNumber [1]: (8389120 / 8389120 bytes)."));
}

TEST_F(LoadPlainImageTest, ShrinksThePieceOnTheListedReadStatuses) {
  for (NtStatus failure : {kInvalidBufferSize, kWorkingSetQuota, kInsufficientResources, kInvalidParameter}) {
    SCOPED_TRACE(failure);
    const uint64_t size = 8 * kMiB;
    Bytes block(size);
    ScriptedFile file(size, &progress_);
    file.failures = {failure, kSuccess, failure};
    EXPECT_EQ(kSuccess, LoadPlainImage(host_.ports, file, 1, &progress_, block.data(), size, 0));
    // 8 fails, 2 succeeds, 2 fails, then 512 KiB pieces for the remaining 6 MiB.
    std::vector<uint32_t> expected = {8 * kMiB, 2 * kMiB, 2 * kMiB};
    expected.insert(expected.end(), 12, 512 * 1024);
    EXPECT_EQ(expected, Lengths(file));
    EXPECT_EQ(2 * kMiB, file.calls[2].offset) << "a failed read is retried where it began";
    EXPECT_TRUE(LoadedFromScript(block.data(), 0, size));
    EXPECT_EQ(100, progress_);
  }
}

TEST_F(LoadPlainImageTest, OtherReadFailuresEndTheLoadKeepingWhatWasRead) {
  const uint64_t size = 8 * kMiB;
  Bytes block(size, 0xEE);
  ScriptedFile file(size, &progress_);
  file.failures = {kInsufficientResources, kSuccess, kAccessDenied};  // 2 MiB pieces, then a failure
  EXPECT_EQ(kAccessDenied, LoadPlainImage(host_.ports, file, 2, &progress_, block.data(), size, 0));
  EXPECT_EQ(3u, file.calls.size());
  EXPECT_EQ(100, progress_);
  EXPECT_TRUE(LoadedFromScript(block.data(), 0, 2 * kMiB));
  EXPECT_EQ(0xEE, block[2 * kMiB]) << "nothing of the failed read reaches the disk";
  EXPECT_TRUE(
      HasLine(host_.trace, "DeviceNumber [2]: ERROR return LengthDone: 2097152, IoStatusBlock->Information: 0."));
}

// Real files shorter and longer than the disk: what the disk can hold of the file loads,
// memory past a short file stays as it was, and nothing lands past the disk's end. Only
// a file that filled the whole disk is a success; a short one says so.
TEST_F(LoadPlainImageTest, FilesOfOtherLengthsLoadWhatFitsAndAShortOneIsReported) {
  const uint64_t size = 4 * kMiB + 512;
  struct Case {
    uint64_t file_length;
    NtStatus expected;
    const char* line;  // in the trace, or nothing
  };
  const Case cases[] = {
      {size / 2, kEndOfFile, "Memvault: DeviceNumber [5]: image file ended after 2097408 of 4194816 bytes."},
      {size - 1, kEndOfFile, "Memvault: DeviceNumber [5]: image file ended after 4194815 of 4194816 bytes."},
      {0, kEndOfFile, "Memvault: DeviceNumber [5]: image file ended after 0 of 4194816 bytes."},
      {size, kSuccess, nullptr},
      {size + kMiB, kSuccess, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_length);
    TempFolder folder;
    std::string path = folder.File("disk.img");
    const Bytes content = Pattern(c.file_length, 9);
    WriteWholeFile(path, content);
    HostImageFileSystem files;
    ImageFile* file = nullptr;
    std::u16string name = Utf16(path);
    ASSERT_EQ(kSuccess, files.Open(name.data(), name.size(), ImageFileSystem::Mode::kProbe, &file));
    Bytes block(size + 4096, 0xEE);  // a canary page after the disk
    host_.trace = RecordingLog();
    EXPECT_EQ(c.expected, LoadPlainImage(host_.ports, *file, 5, &progress_, block.data(), size, 0));
    file->Close();
    EXPECT_EQ(100, progress_);
    const uint64_t loaded = std::min(size, c.file_length);
    EXPECT_EQ(0, memcmp(block.data(), content.data(), loaded));
    EXPECT_TRUE(std::all_of(block.begin() + loaded, block.end(), [](uint8_t b) { return b == 0xEE; }));
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(host_.trace, c.line));
    } else {
      EXPECT_FALSE(host_.trace.Contains("image file ended"));
    }
  }
}

// Reads refused at every size shrink the piece down to nothing, and the load ends.
TEST_F(LoadPlainImageTest, EndsWithoutLoopingWhenEveryReadIsRefused) {
  for (NtStatus failure : {kInvalidBufferSize, kWorkingSetQuota, kInsufficientResources, kInvalidParameter}) {
    SCOPED_TRACE(failure);
    Bytes block(kMiB, 0xEE);
    ScriptedFile file(kMiB, &progress_);
    file.failures.assign(64, failure);
    EXPECT_EQ(kInsufficientResources, LoadPlainImage(host_.ports, file, 0, &progress_, block.data(), kMiB, 0));
    EXPECT_EQ((std::vector<uint32_t>{kMiB, 256 * 1024, 64 * 1024, 16 * 1024, 4096, 1024, 256, 64, 16, 4, 1}),
              Lengths(file));
    EXPECT_EQ(100, progress_);
  }
}

TEST_F(LoadPlainImageTest, EmptyDiskOrBadOffsetReadNothing) {
  struct Case {
    uint64_t size;
    int64_t offset;
    NtStatus expected;
  };
  const Case cases[] = {
      {0, 0, kSuccess},
      {kMiB, -1, kInvalidParameter},
      {kMiB, INT64_MAX - 100, kInvalidParameter},
  };
  for (const Case& c : cases) {
    uint8_t block[1] = {};
    ScriptedFile file(kMiB, &progress_);
    progress_ = 50;
    EXPECT_EQ(c.expected, LoadPlainImage(host_.ports, file, 0, &progress_, block, c.size, c.offset)) << c.offset;
    EXPECT_TRUE(file.calls.empty());
    EXPECT_EQ(100, progress_);
  }
}

}  // namespace
}  // namespace mv
