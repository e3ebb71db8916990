// A save stopped by a crash at any point, for both image formats and for whole and
// in-place saves, leaves a file that loads as the image before that save or the image
// after it, byte for byte, never a mix.
#include "image/chunked_image.h"
#include "image/image_journal.h"
#include "image/image_load.h"
#include "image_test_support.h"

namespace mv {
namespace {

using namespace image_test;
using namespace status;
using Mode = ImageFileSystem::Mode;

// The disk's bytes as a loaded image gives them.
struct Loaded {
  NtStatus status;
  Bytes bytes;
};

class CrashSafeSaveTest : public ::testing::Test {
 protected:
  CrashSafeSaveTest() : path_(folder_.File("ValtorDisk2.img")), name_(Utf16(path_)) {}
  void TearDown() override { EXPECT_EQ(0u, host_.allocator.live_blocks()) << "memory leaked"; }

  // Recovers the image as the driver does at start, then loads it into a fresh disk.
  Loaded RecoverAndLoad(bool chunked, uint64_t size) {
    HostImageFileSystem files;
    Loaded loaded{RecoverImage(host_.ports, files, name_.data(), name_.size()), Bytes()};
    EXPECT_FALSE(SideFilesLeft(path_)) << "recovery leaves neither journal nor temporary file";
    if (!Succeeded(loaded.status)) return loaded;
    ImageFile* file = nullptr;
    loaded.status = files.Open(name_.data(), name_.size(), Mode::kRead, &file);
    if (!Succeeded(loaded.status)) return loaded;
    uint8_t progress = 0;
    if (chunked) {
      TableHolder table(host_.allocator, size);
      loaded.status = LoadChunkedImage(host_.ports, *file, 2, &progress, *table);
      loaded.bytes = Bytes(size, 0);
      for (uint64_t i : table.Present()) memcpy(loaded.bytes.data() + i * kChunkSize, table->chunks[i], ChunkLength(*table, i));
    } else {
      loaded.bytes = Bytes(size, 0);
      loaded.status = LoadPlainImage(host_.ports, *file, 2, &progress, loaded.bytes.data(), size, 0);
    }
    file->Close();
    return loaded;
  }

  HostPorts host_;
  TempFolder folder_;
  std::string path_;
  std::u16string name_;
};

// The disk before and after: block 1 rewritten, and for a dynamic disk a chunk taken.
struct Disk {
  Bytes plain;
  std::unique_ptr<TableHolder> table;
  DiskMemory memory;
  Bytes Content(uint64_t size) const {
    if (table == nullptr) return plain;
    Bytes bytes(size, 0);
    for (uint64_t i : table->Present()) memcpy(bytes.data() + i * kChunkSize, (*table)->chunks[i], ChunkLength(**table, i));
    return bytes;
  }
};

TEST_F(CrashSafeSaveTest, ACrashAtAnyStepLeavesTheOldImageOrTheNewOne) {
  struct Case {
    const char* what;
    bool chunked;
    bool in_place;  // the image matches the disk: only dirty blocks, through the journal
    uint64_t size;
  };
  // Two blocks: 16 MiB and a partial 3 MiB one, whose change takes several writes to apply.
  constexpr uint64_t kSize = 19 * kMiB;
  const Case cases[] = {
      {"plain, whole", false, false, kSize},
      {"plain, in place", false, true, kSize},
      {"chunked, whole", true, false, kSize},
      {"chunked, in place", true, true, kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    Disk disk;
    if (c.chunked) {
      disk.table = std::make_unique<TableHolder>(host_.allocator, c.size);
      disk.table->Fill(0, 0x10);
      disk.memory = {nullptr, &**disk.table, c.size};
    } else {
      disk.plain = Pattern(c.size, 0x20);
      disk.memory = {disk.plain.data(), nullptr, c.size};
    }
    HostImageFileSystem plain_files;
    ASSERT_EQ(kSuccess, SaveDisk(host_.ports, plain_files, name_, disk.memory, nullptr, false));
    const Bytes old_file = ReadWholeFile(path_);
    const Bytes old_content = disk.Content(c.size);
    // The change: block 1 rewritten (for a dynamic disk, a chunk that the image lacks).
    if (c.chunked) {
      disk.table->Fill(1, 0x31);
    } else {
      FillPattern(disk.plain.data() + kChunkSize, c.size - kChunkSize, 0x31);
    }
    const Bytes new_content = disk.Content(c.size);
    ASSERT_FALSE(old_content == new_content);
    const std::vector<uint8_t> dirty_after = {0, 1};

    // How many changes an uninterrupted save makes.
    uint64_t steps = 0;
    {
      FaultyImageFileSystem counting;
      std::vector<uint8_t> dirty = dirty_after;
      ASSERT_EQ(kSuccess, SaveDisk(host_.ports, counting, name_, disk.memory, dirty.data(), c.in_place));
      steps = counting.changes();
      ASSERT_TRUE(RecoverAndLoad(c.chunked, c.size).bytes == new_content);
    }
    ASSERT_GT(steps, 4u);
    int old_seen = 0;
    int new_seen = 0;
    // How a power cut treats what was not flushed: all of it lost, or all of it kept (the
    // last write torn or whole).
    struct Cut {
      bool keep_unflushed;
      uint32_t torn;
    };
    const Cut cuts[] = {{false, UINT32_MAX}, {true, UINT32_MAX}, {true, 7u}};
    for (uint64_t crash = 0; crash <= steps; ++crash) {
      for (const Cut& cut : cuts) {
        SCOPED_TRACE(testing::Message() << "crash after " << crash << " of " << steps << " changes, unflushed "
                                        << (cut.keep_unflushed ? "kept" : "lost") << ", torn " << cut.torn);
        WriteWholeFile(path_, old_file);
        std::filesystem::remove(path_ + ".jnl");
        std::filesystem::remove(path_ + ".new");
        FaultyImageFileSystem files;
        files.CrashAfter(crash, cut.torn, cut.keep_unflushed);
        std::vector<uint8_t> dirty = dirty_after;
        const NtStatus saved = SaveDisk(host_.ports, files, name_, disk.memory, dirty.data(), c.in_place);
        // A second crash, during the recovery at the next start, must change nothing either.
        {
          FaultyImageFileSystem again;
          again.CrashAfter(crash % 5, UINT32_MAX, false);
          RecoverImage(host_.ports, again, name_.data(), name_.size());
        }
        if (crash >= steps) {
          EXPECT_EQ(kSuccess, saved);
        }
        const Loaded loaded = RecoverAndLoad(c.chunked, c.size);
        ASSERT_EQ(kSuccess, loaded.status);
        const bool is_old = loaded.bytes == old_content;
        const bool is_new = loaded.bytes == new_content;
        EXPECT_TRUE(is_old || is_new) << "a mix of the two images";
        EXPECT_TRUE(is_new || !Succeeded(saved)) << "a save reported done is in the image";
        if (crash >= steps) {
          EXPECT_TRUE(is_new);
        }
        old_seen += is_old;
        new_seen += is_new;
      }
    }
    EXPECT_GT(old_seen, 0);
    EXPECT_GE(new_seen, 3);
    // In place, a crash after the commit record and before the journal is gone still
    // gives the new image.
    if (c.in_place) {
      EXPECT_GT(new_seen, 3) << "a committed save survives a crash before it finished";
    }
  }
}

// A journal is replayed only when its commit record checks out; anything else in its place
// is discarded and the image stays as it was.
TEST_F(CrashSafeSaveTest, OnlyACommittedJournalIsReplayed) {
  const Bytes image = Pattern(64 * 1024, 0x40);
  const std::string journal_path = path_ + ".jnl";
  // A committed journal of two entries, made by the journal's own writer.
  Bytes committed;
  {
    WriteWholeFile(path_, image);
    HostImageFileSystem files;
    SidePath journal;
    ASSERT_TRUE(JournalPathOf(name_.data(), name_.size(), &journal));
    JournalWriter writer;
    ASSERT_EQ(kSuccess, JournalCreate(files, journal, &writer));
    const Bytes first = Pattern(5000, 0x51);
    const Bytes second = Pattern(300, 0x52);
    ASSERT_EQ(kSuccess, JournalAppend(host_.ports, writer, 100, first.data(), first.size()));
    ASSERT_EQ(kSuccess, JournalAppend(host_.ports, writer, 70000, second.data(), second.size()));
    ASSERT_EQ(kSuccess, JournalCommit(host_.ports, writer));
    JournalClose(writer);
    committed = ReadWholeFile(journal_path);
  }
  Bytes applied = image.Resized(70300);
  FillPattern(applied.data() + 100, 5000, 0x51);
  FillPattern(applied.data() + 70000, 300, 0x52);
  struct Case {
    const char* what;
    Bytes journal;
    bool replayed;
  };
  auto spoiled = [&](uint64_t at, uint8_t value) {
    Bytes bytes = committed;
    bytes[at] = value;
    return bytes;
  };
  const uint64_t commit_at = committed.size() - 32;
  const Case cases[] = {
      {"committed", committed, true},
      {"commit record cut short", committed.Resized(committed.size() - 1), false},
      {"no commit record", committed.Resized(commit_at), false},
      {"entry count off", spoiled(commit_at + 8, 3), false},
      {"checksum off", spoiled(commit_at + 24, committed[commit_at + 24] ^ 1), false},
      {"a descriptor changed", spoiled(32 + 8, 101), false},
      {"unknown tag", spoiled(32, 'X'), false},
      {"not a journal", Pattern(4096, 0x66), false},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path_, image);
    WriteWholeFile(journal_path, c.journal);
    host_.log = RecordingLog();
    HostImageFileSystem files;
    EXPECT_EQ(kSuccess, RecoverImage(host_.ports, files, name_.data(), name_.size()));
    EXPECT_TRUE(ReadWholeFile(path_) == (c.replayed ? applied : image));
    EXPECT_FALSE(std::filesystem::exists(journal_path));
    EXPECT_TRUE(host_.log.Contains(c.replayed ? "RamDiskSaveImage - journal replayed"
                                              : "RamDiskSaveImage - unfinished journal discarded"));
  }

  // A committed journal whose image is gone makes no file of its changes alone.
  std::filesystem::remove(path_);
  WriteWholeFile(journal_path, committed);
  {
    HostImageFileSystem files;
    EXPECT_EQ(kSuccess, RecoverImage(host_.ports, files, name_.data(), name_.size()));
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(std::filesystem::exists(journal_path));

  // A journal that cannot be read is kept, and so is the image: nothing is known yet.
  WriteWholeFile(path_, image);
  WriteWholeFile(journal_path, committed);
  FaultyImageFileSystem failing;
  failing.FailRead(0, kAccessDenied);
  EXPECT_EQ(kAccessDenied, RecoverImage(host_.ports, failing, name_.data(), name_.size()));
  EXPECT_TRUE(ReadWholeFile(journal_path) == committed);
  EXPECT_TRUE(ReadWholeFile(path_) == image);
  std::filesystem::remove(journal_path);
}

TEST(ImageSidePaths, AreTheImagePathWithASuffixAndRefuseWhatDoesNotFit) {
  const std::u16string path = u"\\??\\C:\\Program Files (x86)\\Morvane\\Valtor RAMDisk\\ValtorDisk3.img";
  SidePath side;
  ASSERT_TRUE(JournalPathOf(path.data(), path.size(), &side));
  EXPECT_EQ(path + u".jnl", std::u16string(side.text, side.chars));
  ASSERT_TRUE(TemporaryPathOf(path.data(), path.size(), &side));
  EXPECT_EQ(path + u".new", std::u16string(side.text, side.chars));
  const std::u16string longest(kSidePathMaxChars - 4, u'a');
  EXPECT_TRUE(JournalPathOf(longest.data(), longest.size(), &side));
  EXPECT_FALSE(JournalPathOf(longest.data(), longest.size() + 1, &side));
  EXPECT_FALSE(TemporaryPathOf(path.data(), 0, &side));
}

}  // namespace
}  // namespace mv
