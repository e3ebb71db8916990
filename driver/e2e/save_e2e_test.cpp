// Round trips of disks through their image files, driven by the private save request:
// Wine never delivers the shutdown request, so this is where the driver's save path
// meets a real file system. The harness (run_save_e2e.sh) starts and stops the driver
// between the groups:
//   SaveOnDemand.*   driver running: disks created, written and saved, their files checked
//                    byte for byte; the records and images of the disks to re-create are
//                    copied aside, because `sc stop` deletes every disk, record and image
//   Restore.Prepare  driver stopped: records and images put back, plus an image that does
//                    not describe its disk and one that HeldImage holds open
//   HeldImage.*      runs while the driver starts, holding an image so that its load fails
//   Restore.Check*   the re-created disks read back what was saved
//   AutoSave.*       the periodic save at a one-minute interval, beside the re-created disks
#include "save_support.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

TEST_F(SaveOnDemand, AllWithNoDiskSucceeds) {
  ASSERT_EQ(QueryBitmap(control_), 0u) << "runs first, on a driver without disks";
  EXPECT_EQ(SaveDisk(RAMDISK_SAVE_ALL_DISKS), kSuccess);
}

TEST_F(SaveOnDemand, RefusalsAnswerTheirStatus) {
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(16 * kMiB, RAMDISK_OPTION_DYNAMIC, L'Q', false, &disk));
  uint32_t number = disk.number;
  for (uint32_t length = 0; length < 4; ++length) {
    const Reply reply = control_.Control(IOCTL_RAMDISK_SAVE_IMAGE, &number, length, nullptr, 0);
    EXPECT_EQ(reply.status, kInvalidParameter) << length << "-byte input";
    EXPECT_EQ(reply.information, 0u);
  }
  for (uint32_t missing : {uint32_t{63}, uint32_t{64}, uint32_t{0x7FFFFFFF}, uint32_t{0xFFFFFFFE}}) {
    EXPECT_EQ(SaveDisk(missing), kNameNotFound) << missing;
  }
  EXPECT_EQ(disk.device.Control(IOCTL_RAMDISK_SAVE_IMAGE, &number, 4, nullptr, 0).status, kInvalidDeviceRequest)
      << "the control device's request";
  EXPECT_FALSE(FileExists(disk.image)) << "no save so far";

  // An open handle keeps a disk whose removal has begun.
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status, kSuccess);
  EXPECT_EQ(SaveDisk(number), kNoMedia) << "a disk being removed";
  EXPECT_FALSE(FileExists(disk.image));
  disk.device.Close();
}

// a. A plain disk: its image is the whole disk; after the restart it reads the same.
TEST_F(SaveOnDemand, PlainImageIsTheWholeDisk) {
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(kPlainCase, true, &disk));
  WritePieces(disk.device, kPlainCase.first);
  ASSERT_FALSE(FileExists(disk.image));
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  ExpectPlainImageIsTheDisk(disk, kPlainCase.size, kPlainCase.first);
  EXPECT_NE(QueryDisk(disk.number).Flags & RAMDISK_IMAGE_MODIFIED, 0u) << "the disk stays as it was";
  ASSERT_NO_FATAL_FAILURE(Stash(kPlainCase, disk));
}

// b. A dynamic disk: a chunked image of the chunks it holds, in order, and nothing else.
TEST_F(SaveOnDemand, ChunkedImageHoldsThePresentChunks) {
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(kChunkedCase, true, &disk));
  WritePieces(disk.device, kChunkedCase.first);
  const uint64_t allocated = Allocated(disk.number);
  ASSERT_LT(allocated, kChunkedCase.size) << "some chunks absent, so the image must leave them out";
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(disk, kChunkedCase.size, kChunkedCase.first, &slots, &file));
  // Reading a disk takes its absent chunks, so the allocation was measured before.
  EXPECT_EQ(StoredBytes(kChunkedCase.size, slots), allocated) << "every present chunk is stored, no other";
  int64_t next = 0;
  for (uint64_t i = 0; i < slots.size(); ++i) {
    if (slots[i] != kNoPlace) {
      EXPECT_EQ(slots[i], next++) << "a new file gives places in chunk order; chunk " << i;
    }
  }
  for (const Piece& p : kChunkedCase.first) EXPECT_NE(slots[p.offset / kChunk], kNoPlace) << p.offset;
  ASSERT_NO_FATAL_FAILURE(Stash(kChunkedCase, disk));
}

// A chunk given back by a trim leaves the image at the next save, so that a later start
// does not take its memory again (a save of the changed blocks could only zero its place).
TEST_F(SaveOnDemand, TrimmedChunkLeavesTheImage) {
  const std::vector<Piece> kept = {{kMiB, 4096, 70}};
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(3 * kChunk, RAMDISK_OPTION_DYNAMIC, L'R', false, &disk));
  WritePieces(disk.device, {kept[0], {kChunk + kMiB, 4096, 71}});
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(disk, 3 * kChunk, {}, &slots, &file));
  ASSERT_NE(slots[1], kNoPlace) << "chunk 1 was stored by the first save";

  ASSERT_EQ(Trim(disk.device, {{kChunk, kChunk}}).status, kSuccess);
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(disk, 3 * kChunk, kept, &slots, &file));
  EXPECT_NE(slots[0], kNoPlace);
  EXPECT_EQ(slots[1], kNoPlace) << "the trimmed chunk is stored as absent";
  EXPECT_EQ(StoredBytes(3 * kChunk, slots), Allocated(disk.number)) << "every present chunk is stored, no other";
}

// c. A second save after more writes: the file has both; a chunked file keeps the places
// it gave and gives new chunks the next ones.
// The image holds the raw volume: whoever may read it reads the disk past the volume's own
// permissions. A whole save (a new file renamed over the image) and a save of the changed
// blocks (the image updated in place, after a journal) both leave it to the system and
// administrators, also an image that was readable by everyone before.
TEST_F(SaveOnDemand, ImageIsForTheSystemAndAdministratorsOnly) {
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(16 * kMiB, 0, L'Q', false, &disk));
  WritePieces(disk.device, {{kMiB, 4096, 60}});
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  FileDacl dacl;
  ASSERT_TRUE(ReadFileDacl(disk.image, &dacl)) << GetLastError();
  EXPECT_TRUE(OnlySystemAndAdministrators(dacl)) << "after a whole save";

  ASSERT_TRUE(SetFileDacl(disk.image, L"D:(A;;FA;;;WD)")) << GetLastError();
  ASSERT_TRUE(ReadFileDacl(disk.image, &dacl));
  ASSERT_TRUE(std::any_of(dacl.entries.begin(), dacl.entries.end(),
                          [](const std::string& entry) { return entry.rfind("S-1-1-0=", 0) == 0; }))
      << "the older image's DACL did not take";
  WritePieces(disk.device, {{2 * kMiB, 4096, 61}});
  ASSERT_EQ(SaveDisk(disk.number), kSuccess);
  ASSERT_TRUE(ReadFileDacl(disk.image, &dacl));
  EXPECT_TRUE(OnlySystemAndAdministrators(dacl)) << "after a save of the changed blocks";
  ExpectPlainImageIsTheDisk(disk, 16 * kMiB, {{kMiB, 4096, 60}, {2 * kMiB, 4096, 61}});
}

TEST_F(SaveOnDemand, SecondSaveAddsWhatWasWrittenSince) {
  Disk plain;
  ASSERT_NO_FATAL_FAILURE(Create(kIncrementalPlainCase, true, &plain));
  WritePieces(plain.device, kIncrementalPlainCase.first);
  ASSERT_EQ(SaveDisk(plain.number), kSuccess);
  ExpectPlainImageIsTheDisk(plain, kIncrementalPlainCase.size, kIncrementalPlainCase.first);
  WritePieces(plain.device, kIncrementalPlainCase.second);
  ASSERT_EQ(SaveDisk(plain.number), kSuccess);
  ExpectPlainImageIsTheDisk(plain, kIncrementalPlainCase.size, AllPieces(kIncrementalPlainCase));
  ASSERT_NO_FATAL_FAILURE(Stash(kIncrementalPlainCase, plain));

  const DiskCase& c = kIncrementalChunkedCase;
  Disk chunked;
  ASSERT_NO_FATAL_FAILURE(Create(c, true, &chunked));
  WritePieces(chunked.device, c.first);
  const uint64_t allocated = Allocated(chunked.number);
  ASSERT_EQ(SaveDisk(chunked.number), kSuccess);
  std::vector<int64_t> before;
  std::vector<uint8_t> first_file;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(chunked, c.size, c.first, &before, &first_file));
  EXPECT_EQ(StoredBytes(c.size, before), allocated);
  const int64_t used = static_cast<int64_t>(std::count_if(before.begin(), before.end(),
                                                          [](int64_t place) { return place != kNoPlace; }));
  std::vector<bool> written(before.size(), false);
  for (const Piece& p : c.second) written[p.offset / kChunk] = written[(p.offset + p.length - 1) / kChunk] = true;
  bool any_new = false;
  for (uint64_t i = 0; i < before.size(); ++i) any_new |= written[i] && before[i] == kNoPlace;
  ASSERT_TRUE(any_new) << "the second writes must reach a chunk that the first save did not store";

  WritePieces(chunked.device, c.second);
  ASSERT_EQ(SaveDisk(chunked.number), kSuccess);
  std::vector<uint8_t> file;
  std::vector<int64_t> after;
  ASSERT_TRUE(ReadWholeFile(chunked.image, &file));
  ASSERT_TRUE(ChunkedLayout(file, c.size, &after));
  int64_t next = used;
  for (uint64_t i = 0; i < before.size(); ++i) {
    if (before[i] != kNoPlace) {
      EXPECT_EQ(after[i], before[i]) << "chunk " << i << " keeps its place";
      // The place of a chunk that the second round left alone keeps its bytes.
      if (!written[i] && after[i] == before[i]) {
        const uint64_t from = PlaceOffset(before.size(), before[i]);
        EXPECT_TRUE(std::equal(file.begin() + from, file.begin() + from + ChunkLength(c.size, i),
                               first_file.begin() + from))
            << "chunk " << i;
      }
    } else if (written[i]) {
      EXPECT_EQ(after[i], next++) << "chunk " << i << " gets the next place";
    } else {
      EXPECT_EQ(after[i], kNoPlace) << "chunk " << i << " was never written";
    }
  }
  const std::vector<uint8_t> described = DiskOfChunkedImage(file, c.size, after);
  EXPECT_TRUE(PiecesHeld(described, AllPieces(c)));
  EXPECT_TRUE(SameBytes(described, ReadWholeDisk(chunked.device, c.size)));
  ASSERT_NO_FATAL_FAILURE(Stash(c, chunked));
}

// d. A file left at the image path by someone else is not trusted: the first save
// replaces it whole, and no byte of it survives.
TEST_F(SaveOnDemand, StaleFileIsReplacedWhole) {
  const std::vector<Piece> pieces = {{kChunk + 8 * kMiB, kMiB, 20}, {36 * kMiB - 4096, 4096, 21}};

  Disk plain;
  ASSERT_NO_FATAL_FAILURE(Create(40 * kMiB, 0, L'W', false, &plain));
  ASSERT_TRUE(WriteWholeFile(plain.image, Pattern(0, 40 * kMiB, 0xEE)));
  WritePieces(plain.device, pieces);
  ASSERT_EQ(SaveDisk(plain.number), kSuccess);
  ExpectPlainImageIsTheDisk(plain, 40 * kMiB, pieces);

  // A stale chunked file that looks right for the disk: every chunk stored, all garbage.
  const uint64_t size = 72 * kMiB;
  const uint64_t count = ChunkCount(size);
  Disk chunked;
  ASSERT_NO_FATAL_FAILURE(Create(size, RAMDISK_OPTION_DYNAMIC, L'X', false, &chunked));
  std::vector<uint8_t> stale = Pattern(0, PlaceOffset(count, count - 1) + ChunkLength(size, count - 1), 0xEF);
  const uint64_t header[4] = {size, count, size >> 24, size & 0xFFFFFF};
  for (int i = 0; i < 4; ++i) StoreU64(stale, 8 * i, header[i]);
  for (uint64_t i = 0; i < count; ++i) StoreU64(stale, kChunkedHeaderBytes + 8 * i, i);
  ASSERT_TRUE(WriteWholeFile(chunked.image, stale));
  WritePieces(chunked.device, pieces);
  const uint64_t allocated = Allocated(chunked.number);
  ASSERT_LT(allocated, size);
  ASSERT_EQ(SaveDisk(chunked.number), kSuccess);
  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(chunked, size, pieces, &slots, &file));
  EXPECT_EQ(StoredBytes(size, slots), allocated) << "no stale chunk is kept";

  plain.device.Close();
  chunked.device.Close();
  RemoveDisks();
  EXPECT_FALSE(FileExists(plain.image)) << "removal deletes the image";
  EXPECT_FALSE(FileExists(chunked.image));
}

// e. A save that cannot write its file says so; the next save that can writes it whole.
TEST_F(SaveOnDemand, FailedSavesAreReported) {
  const std::wstring folder = ImageFolder();
  const std::wstring aside = folder + L".aside";
  enum class Block { kFolderMissing, kFolderIsAFile, kImageHeldOpen };
  struct Case {
    Block block;
    wchar_t letter;
    uint32_t flags;
  };
  for (const Case& c : {Case{Block::kFolderMissing, L'M', 0}, Case{Block::kFolderIsAFile, L'N', 0},
                        Case{Block::kImageHeldOpen, L'O', RAMDISK_OPTION_DYNAMIC}}) {
    SCOPED_TRACE(testing::Message() << "disk " << char(c.letter));
    const uint64_t size = 24 * kMiB;
    Disk disk;
    ASSERT_NO_FATAL_FAILURE(Create(size, c.flags, c.letter, false, &disk));
    WritePieces(disk.device, {{kMiB, kMiB, 30}});
    std::unique_ptr<HeldFile> held;
    {
      Undo put_back([&] {
        if (c.block == Block::kFolderIsAFile) DeleteFileW(folder.c_str());
        if (c.block != Block::kImageHeldOpen) MoveFileW(aside.c_str(), folder.c_str());
      });
      if (c.block == Block::kImageHeldOpen) {
        ASSERT_EQ(SaveDisk(disk.number), kSuccess);
        held = std::make_unique<HeldFile>(disk.image, 0);
        ASSERT_TRUE(held->held());
      } else {
        ASSERT_TRUE(MoveFileW(folder.c_str(), aside.c_str())) << GetLastError();
        if (c.block == Block::kFolderIsAFile) {
          ASSERT_TRUE(WriteWholeFile(folder, {1, 2, 3}));
        }
      }
      WritePieces(disk.device, {{kChunk + kMiB, kMiB, 31}});
      const NTSTATUS status = SaveDisk(disk.number);
      EXPECT_FALSE(NT_SUCCESS(status)) << std::hex << status;
      if (c.block == Block::kFolderIsAFile) {
        EXPECT_TRUE(FileHolds(folder, {1, 2, 3})) << "the file in the folder's place is left alone";
      }
      if (held) held->Release();
    }
    ASSERT_EQ(SaveDisk(disk.number), kSuccess);
    const std::vector<Piece> pieces = {{kMiB, kMiB, 30}, {kChunk + kMiB, kMiB, 31}};
    if (c.flags & RAMDISK_OPTION_DYNAMIC) {
      std::vector<int64_t> slots;
      std::vector<uint8_t> file;
      ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(disk, size, pieces, &slots, &file));
    } else {
      ExpectPlainImageIsTheDisk(disk, size, pieces);
    }
  }
}

// A save asked for while a disk still reads its image must not write what is read so far.
// The image ends before the disk does, so its load fails after a while: the save waits for
// the load and is refused, and the disk's own image is never written. (The save is sent as
// soon as the create returns, which is before the load of 176 MiB ends on this machine: the
// driver before the fix wrote the partial disk here.)
TEST_F(SaveOnDemand, ASaveDuringALoadThatFailsWritesNothing) {
  constexpr uint64_t kSize = 192 * kMiB;
  CreateDirectoryW(kOwnFolder, nullptr);
  const std::wstring source = std::wstring(kOwnFolder) + L"\\short-source.img";
  ASSERT_TRUE(WriteWholeFile(source, std::vector<uint8_t>(kSize - kChunk, 0x3C)));
  struct RemoveSource {
    const std::wstring& path;
    ~RemoveSource() { DeleteFileW(path.c_str()); }
  } remove_source{source};
  std::vector<uint8_t> record = CreateRecord(kSize, RAMDISK_TYPE_VM, L'J', L"\\??\\" + source);
  const Reply reply =
      control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(), record.size());
  ASSERT_EQ(reply.status, kSuccess);
  const uint32_t number = RecordHeader(record).DeviceNumber;
  remove_.push_back(number);
  Record recorded;
  ASSERT_TRUE(FindRecord(L'J', &recorded));
  const std::wstring image = Win32Path(recorded.file_name);
  EXPECT_EQ(SaveDisk(number), kInvalidDeviceState);
  EXPECT_FALSE(FileExists(image)) << "a partial load was saved";
  RemoveDisks();
}

// e. Saving every disk saves each one, and a disk that cannot be saved does not keep the
// others from their files.
TEST_F(SaveOnDemand, AllSavesEveryDisk) {
  const uint64_t size = 40 * kMiB;
  Disk plain;
  ASSERT_NO_FATAL_FAILURE(Create(size, 0, L'K', false, &plain));
  Disk chunked;
  ASSERT_NO_FATAL_FAILURE(Create(size, RAMDISK_OPTION_DYNAMIC, L'L', false, &chunked));
  const std::vector<Piece> first = {{2 * kMiB, kMiB, 40}, {2 * kChunk + kMiB, 4096, 41}};
  WritePieces(plain.device, first);
  WritePieces(chunked.device, first);
  EXPECT_EQ(SaveDisk(RAMDISK_SAVE_ALL_DISKS), kSuccess);
  ExpectPlainImageIsTheDisk(plain, size, first);
  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(chunked, size, first, &slots, &file));

  const std::vector<Piece> second = {{kChunk + 3 * kMiB, kMiB, 42}};
  WritePieces(plain.device, second);
  WritePieces(chunked.device, second);
  std::vector<Piece> both = first;
  both.insert(both.end(), second.begin(), second.end());
  HeldFile held(plain.image, 0);
  ASSERT_TRUE(held.held());
  const NTSTATUS status = SaveDisk(RAMDISK_SAVE_ALL_DISKS);
  EXPECT_FALSE(NT_SUCCESS(status)) << std::hex << status;
  ASSERT_NO_FATAL_FAILURE(ExpectChunkedImageIsTheDisk(chunked, size, both, &slots, &file));
  held.Release();
  EXPECT_EQ(SaveDisk(RAMDISK_SAVE_ALL_DISKS), kSuccess);
  ExpectPlainImageIsTheDisk(plain, size, both);
}

// g. A save is one instant. A large read and pairs of writes (counter i into the first
// block, then into the fourth) are in flight on an asynchronous handle when the save is
// asked for: every image must be a state the disk had, so the fourth block's counter is
// never newer than the first's. Memory disks serve them in the caller's thread as they
// arrive; a worker kept busy is covered by the periodic save's writer below.
TEST_F(SaveOnDemand, EachSaveIsOneInstant) {
  constexpr uint64_t kSize = 64 * kMiB;
  constexpr uint64_t kCounterAt = 4096;
  constexpr int kPairs = 24;
  constexpr int kRounds = 6;
  for (uint32_t flags : {0u, RAMDISK_OPTION_DYNAMIC}) {
    SCOPED_TRACE(flags != 0 ? "dynamic" : "fixed");
    Disk disk;
    Create(kSize, flags, flags != 0 ? L'P' : L'Q', false, &disk);
    const std::wstring path = DiskPath(disk.number);
    UNICODE_STRING name;
    name.Buffer = const_cast<PWSTR>(path.c_str());
    name.Length = name.MaximumLength = static_cast<USHORT>(path.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK open_io{};
    HANDLE async = nullptr;
    // No synchronous-I/O option: requests come back pending and queue in the driver.
    ASSERT_EQ(NtOpenFile(&async, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &open_io,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, 0),
              kSuccess);
    std::vector<uint8_t> big(32 * kMiB);
    uint64_t counter = 0;
    for (int round = 0; round < kRounds; ++round) {
      struct Request {
        IO_STATUS_BLOCK io{};
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        alignas(512) uint8_t sector[512] = {};
      };
      std::vector<Request> requests(1 + 2 * kPairs);
      LARGE_INTEGER at;
      at.QuadPart = 0;
      NTSTATUS status = NtReadFile(async, requests[0].done, nullptr, nullptr, &requests[0].io, big.data(),
                                   static_cast<ULONG>(big.size()), &at, nullptr);
      ASSERT_TRUE(status == STATUS_PENDING || status == kSuccess) << std::hex << status;
      for (int pair = 0; pair < kPairs; ++pair) {
        ++counter;
        for (int half = 0; half < 2; ++half) {
          Request& r = requests[1 + 2 * pair + half];
          memcpy(r.sector, &counter, sizeof(counter));
          at.QuadPart = static_cast<LONGLONG>((half == 0 ? 0 : 3 * kChunk) + kCounterAt);
          status = NtWriteFile(async, r.done, nullptr, nullptr, &r.io, r.sector, sizeof(r.sector), &at, nullptr);
          ASSERT_TRUE(status == STATUS_PENDING || status == kSuccess) << std::hex << status;
        }
      }
      EXPECT_EQ(SaveDisk(disk.number), kSuccess) << "round " << round;
      for (Request& r : requests) {
        EXPECT_EQ(WaitForSingleObject(r.done, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(r.io.Status, kSuccess);
        CloseHandle(r.done);
      }
      std::vector<uint8_t> file;
      ASSERT_TRUE(ReadWholeFile(disk.image, &file));
      std::vector<uint8_t> image = file;
      if (flags != 0) {
        std::vector<int64_t> slots;
        ASSERT_TRUE(ChunkedLayout(file, kSize, &slots));
        image = DiskOfChunkedImage(file, kSize, slots);
      }
      ASSERT_EQ(image.size(), kSize);
      uint64_t first = 0;
      uint64_t fourth = 0;
      memcpy(&first, image.data() + kCounterAt, sizeof(first));
      memcpy(&fourth, image.data() + 3 * kChunk + kCounterAt, sizeof(fourth));
      EXPECT_LE(fourth, first) << "round " << round << ": a fourth block newer than the first";
      EXPECT_LE(first, fourth + 1) << "round " << round;
    }
    NtClose(async);
    RAMDISK_IO_PATHS paths{};
    EXPECT_TRUE(QueryIoPaths(disk.number, &paths));
    EXPECT_GT(paths.FastWrites, 0u) << "the writes took the fast path";
  }
}

}  // namespace
}  // namespace e2e
