// The save groups around a restart: records and images put back while the driver is
// stopped (Restore, HeldImage, LinkedImage), checked after the next start, and a save cut
// short by the death of the driver's process (CrashSave).
#include "save_support.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// ---- With the driver stopped: the records and images put back ----

constexpr uint32_t kCorruptSlot = 40;
constexpr uint32_t kHeldSlot = 41;
constexpr uint64_t kCorruptSize = 48 * kMiB;
constexpr uint64_t kHeldSize = 32 * kMiB;

std::wstring OwnImage(const wchar_t* name) { return std::wstring(kOwnFolder) + L"\\" + name; }

// A chunked image made for a 64 MiB disk, recorded for a 48 MiB one: it must not load.
std::vector<uint8_t> CorruptImage() {
  const uint64_t size = 64 * kMiB;
  std::vector<uint8_t> file(kChunkedHeaderBytes + 8 * 4, 0xFF);
  const uint64_t header[4] = {size, 4, 4, 0};
  memcpy(file.data(), header, sizeof(header));
  StoreU64(file, kChunkedHeaderBytes, 0);
  const std::vector<uint8_t> chunk = Pattern(0, kChunk, 50);
  file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

TEST(Restore, Prepare) {
  MakeImageFolder();
  DWORD records = 0;
  for (const DiskCase* c : kRestoredCases) {
    Record record;
    DWORD slot = 0;
    const std::wstring key = StashKey(*c);
    ASSERT_TRUE(ReadDword(key.c_str(), L"Slot", &slot) && ReadRecord(key.c_str(), L"", &record))
        << "SaveOnDemand left no record of " << c->name;
    const std::wstring image = Win32Path(record.file_name);
    EXPECT_FALSE(FileExists(image)) << "unload deleted the image";
    ASSERT_TRUE(CopyFileW(StashImage(*c).c_str(), image.c_str(), FALSE)) << GetLastError();
    WriteRecord(kParametersKey, std::to_wstring(slot), record);
    ++records;
  }
  CreateDirectoryW(kOwnFolder, nullptr);
  ASSERT_TRUE(WriteWholeFile(OwnImage(L"corrupt.img"), CorruptImage()));
  Record corrupt{kCorruptSlot, L"\\??\\" + OwnImage(L"corrupt.img"), kCorruptSize, 0x20210, L""};
  WriteRecord(kParametersKey, std::to_wstring(kCorruptSlot), corrupt);
  ASSERT_TRUE(WriteWholeFile(OwnImage(L"held.img"), Pattern(0, kHeldSize, 51)));
  Record held{kHeldSlot, L"\\??\\" + OwnImage(L"held.img"), kHeldSize, 0x210, L""};
  WriteRecord(kParametersKey, std::to_wstring(kHeldSlot), held);
  records += 2;
  WriteDword(kFlagsKey, L"ImageCounts", records);
  WriteDword(kParametersKey, L"LoadDevices", records);
}

// f. Runs while the driver starts, holding the image without sharing, so that the
// driver's open to read it fails. An image that is there but cannot be opened is not a
// missing one: the disk is not created, its record and image stay, and once the file is
// free the driver's next try loads it.
TEST(HeldImage, ImageThatCouldNotBeOpenedIsKeptAndLoadedLater) {
  const std::wstring image = OwnImage(L"held.img");
  const std::vector<uint8_t> bytes = Pattern(0, kHeldSize, 51);
  HeldFile held(image, 0);
  ASSERT_TRUE(held.held()) << GetLastError();
  ASSERT_TRUE(WriteWholeFile(OutputFolder() + L"\\held.ready", {1}));  // the harness starts the driver now

  Device control;
  for (int i = 0; i < 90 * 10 && !control.is_open(); ++i) {
    control = OpenControl();
    if (!control.is_open()) Sleep(100);
  }
  ASSERT_TRUE(control.is_open()) << "the driver did not start";
  // Long enough for a first try and a retry.
  Sleep(7000);
  EXPECT_EQ(QueryBitmap(control) & (uint64_t{1} << kHeldSlot), 0u) << "a disk came up without its image";
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Flags", kHeldSlot).c_str())) << "the record stays";
  EXPECT_FALSE(LogLinesWith({"cannot be opened", "41"}).empty()) << "the log says why";
  for (const std::string& line : LogLinesWith({"DeleteImageFile", "held.img"})) {
    ADD_FAILURE() << "the driver tried to delete the image it did not load: " << line;
  }
  held.Release();
  EXPECT_TRUE(FileHolds(image, bytes)) << "the driver dealt with the slot";

  bool up = false;
  for (int i = 0; i < 30 * 10 && !up; ++i) {
    up = (QueryBitmap(control) & (uint64_t{1} << kHeldSlot)) != 0;
    if (!up) Sleep(100);
  }
  ASSERT_TRUE(up) << "the disk did not come up once its image was free";
  ASSERT_TRUE(WaitForLoading(control, kLoadSeconds));
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(kHeldSlot), &status);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  EXPECT_TRUE(SameBytes(ReadWholeDisk(disk, kHeldSize), bytes)) << "loaded from the image";
}

// g. Images that are links: a second name made elsewhere (a hard link) and a symbolic link
// in the image's place (made by the harness, which knows the prefix's host path). The
// driver opens neither: their disks do not come up, their records stay, and the files the
// links point to are left as they were.
constexpr uint32_t kHardLinkedSlot = 44;
constexpr uint32_t kSymlinkedSlot = 45;
constexpr uint64_t kLinkedSize = 8 * kMiB;

TEST(LinkedImage, Prepare) {
  CreateDirectoryW(kOwnFolder, nullptr);
  const std::wstring target = OwnImage(L"hardlink-target.img");
  ASSERT_TRUE(WriteWholeFile(target, Pattern(0, kLinkedSize, 52)));
  ASSERT_TRUE(WriteWholeFile(OwnImage(L"symlink-target.img"), Pattern(0, kLinkedSize, 53)));
  DeleteFileW(OwnImage(L"hardlinked.img").c_str());
  ASSERT_TRUE(CreateHardLinkW(OwnImage(L"hardlinked.img").c_str(), target.c_str(), nullptr)) << GetLastError();
  Record hard{kHardLinkedSlot, L"\\??\\" + OwnImage(L"hardlinked.img"), kLinkedSize, 0x210, L""};
  WriteRecord(kParametersKey, std::to_wstring(kHardLinkedSlot), hard);
  Record symbolic{kSymlinkedSlot, L"\\??\\" + OwnImage(L"symlinked.img"), kLinkedSize, 0x210, L""};
  WriteRecord(kParametersKey, std::to_wstring(kSymlinkedSlot), symbolic);
  WriteDword(kFlagsKey, L"ImageCounts", 2);
  WriteDword(kParametersKey, L"LoadDevices", 2);
}

Device ControlOnceStarted() {
  Device control;
  for (int i = 0; i < 90 * 10 && !control.is_open(); ++i) {
    control = OpenControl();
    if (!control.is_open()) Sleep(100);
  }
  return control;
}

void ExpectNotLoaded(Device& control, uint32_t slot, const char* status) {
  EXPECT_EQ(QueryBitmap(control) & (uint64_t{1} << slot), 0u) << "a disk came up from a link";
  EXPECT_TRUE(ValueExists(kParametersKey, SlotValue(L"Flags", slot).c_str())) << "the record stays";
  EXPECT_FALSE(LogLinesWith({"cannot be opened", "disk " + std::to_string(slot), status}).empty())
      << "the log says why";
}

TEST(LinkedImage, CheckHardLinkIsNotLoaded) {
  Device control = ControlOnceStarted();
  ASSERT_TRUE(control.is_open()) << "the driver did not start";
  Sleep(3000);  // the slot's first try
  ExpectNotLoaded(control, kHardLinkedSlot, "C0000265");
  EXPECT_TRUE(FileHolds(OwnImage(L"hardlink-target.img"), Pattern(0, kLinkedSize, 52)));
  EXPECT_TRUE(FileExists(OwnImage(L"hardlinked.img")));
}

TEST(LinkedImage, CheckSymbolicLinkIsNotLoaded) {
  const DWORD attributes = GetFileAttributesW(OwnImage(L"symlinked.img").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << GetLastError();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system shows the symbolic link as the file it points to: no program can tell";
  }
  Device control = ControlOnceStarted();
  ASSERT_TRUE(control.is_open()) << "the driver did not start";
  Sleep(3000);
  ExpectNotLoaded(control, kSymlinkedSlot, "C0000280");
  EXPECT_TRUE(FileHolds(OwnImage(L"symlink-target.img"), Pattern(0, kLinkedSize, 53)));
}

// ---- After the restart ----

TEST(Restore, CheckDisksReadWhatWasSaved) {
  Device control = OpenControl();
  ASSERT_TRUE(control.is_open());
  ASSERT_TRUE(WaitForLoading(control, kLoadSeconds));
  for (const DiskCase* c : kRestoredCases) {
    SCOPED_TRACE(testing::Message() << "disk " << char(c->letter));
    DWORD slot = 0;
    Record record;
    const std::wstring key = StashKey(*c);
    ASSERT_TRUE(ReadDword(key.c_str(), L"Slot", &slot) && ReadRecord(key.c_str(), L"", &record));
    std::vector<uint8_t> image;
    ASSERT_TRUE(ReadWholeFile(StashImage(*c), &image));
    std::vector<uint8_t> expected;
    NTSTATUS status;
    Device disk = Device::Open(DiskPath(slot), &status);
    ASSERT_TRUE(disk.is_open()) << "a re-created disk has its slot's number; " << std::hex << status;
    const RAMDISK_CREATE_DATA query = QueryDisk(slot);
    EXPECT_EQ(query.DiskSize, static_cast<int64_t>(c->size));
    EXPECT_EQ(query.Flags & RAMDISK_OPTION_DYNAMIC, c->flags);
    if (c->flags & RAMDISK_OPTION_DYNAMIC) {
      std::vector<int64_t> slots;
      ASSERT_TRUE(ChunkedLayout(image, c->size, &slots));
      EXPECT_EQ(query.AllocatedSize, StoredBytes(c->size, slots)) << "only stored chunks are taken";
      expected = DiskOfChunkedImage(image, c->size, slots);
    } else {
      expected = image;
    }
    const std::vector<uint8_t> bytes = ReadWholeDisk(disk, c->size);
    EXPECT_TRUE(PiecesHeld(bytes, AllPieces(*c)));
    EXPECT_TRUE(SameBytes(bytes, expected));
    EXPECT_TRUE(FileExists(Win32Path(record.file_name))) << "loading keeps the image";
  }
}

// A disk whose image did not load stays up read-only without an image: no write reaches
// it, no save goes over the file, and its removal leaves the file.
TEST(Restore, CheckImageThatDidNotLoadIsNeitherSavedNorDeleted) {
  Device control = OpenControl();
  ASSERT_TRUE(control.is_open());
  ASSERT_TRUE(WaitForLoading(control, kLoadSeconds));
  const std::wstring image = OwnImage(L"corrupt.img");
  ASSERT_NE(QueryBitmap(control) & (uint64_t{1} << kCorruptSlot), 0u) << "the disk is up";
  {
    // Read-only: what it shows is what was read, and nothing written to it could be saved.
    NTSTATUS status;
    Device disk = Device::Open(DiskPath(kCorruptSlot), &status);
    ASSERT_TRUE(disk.is_open()) << std::hex << status;
    const std::vector<uint8_t> sector(512, 0x5A);
    EXPECT_EQ(disk.Write(0, sector.data(), 512).status, static_cast<NTSTATUS>(0xC00000A2));
    uint8_t back[512];
    EXPECT_EQ(disk.Read(0, back, 512).status, kSuccess);
  }
  EXPECT_EQ(Save(control, kCorruptSlot).status, kInvalidDeviceState);
  EXPECT_TRUE(FileHolds(image, CorruptImage()));
  uint32_t number = kCorruptSlot;
  EXPECT_EQ(control.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status, kSuccess);
  EXPECT_TRUE(WaitForDiskGone(control, kCorruptSlot, kGoneSeconds));
  EXPECT_TRUE(FileHolds(image, CorruptImage())) << "after the disk's removal";
  EXPECT_FALSE(ValueExists(kParametersKey, SlotValue(L"Flags", kCorruptSlot).c_str())) << "the record goes";
}

// ---- A save cut short by the death of the driver's process ----
// CrashSave.Prepare (driver running): a 256 MiB disk saved whole (image A), then every
// block rewritten (B); the disk's bytes before and after are kept in the output folder.
// CrashSave.SaveNow asks for the save; the harness kills the process that hosts the
// driver once the save's journal is committed, and starts the driver again.
// CrashSave.Check: the disk re-created from its record holds exactly B.

constexpr uint64_t kCrashSize = 256 * kMiB;
constexpr wchar_t kCrashLetter = L'K';

std::wstring CrashFile(const wchar_t* name) { return OutputFolder() + L"\\" + name; }

TEST(CrashSave, Prepare) {
  MakeImageFolder();
  Device control = OpenControl();
  ASSERT_TRUE(control.is_open());
  std::vector<uint8_t> record = CreateRecord(kCrashSize, 0, kCrashLetter);
  ASSERT_EQ(control.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(), record.size())
                .status,
            kSuccess);
  const uint32_t number = RecordHeader(record).DeviceNumber;
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(number), &status);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  const std::vector<uint8_t> before = Pattern(0, kCrashSize, 61);
  for (uint64_t offset = 0; offset < kCrashSize; offset += 4 * kMiB) {
    ASSERT_EQ(disk.Write(offset, before.data() + offset, 4 * kMiB).status, kSuccess);
  }
  ASSERT_EQ(Save(control, number).status, kSuccess);
  const std::vector<uint8_t> after = Pattern(0, kCrashSize, 62);
  for (uint64_t offset = 0; offset < kCrashSize; offset += 4 * kMiB) {
    ASSERT_EQ(disk.Write(offset, after.data() + offset, 4 * kMiB).status, kSuccess);
  }
  ASSERT_TRUE(WriteWholeFile(CrashFile(L"crash.before"), before));
  ASSERT_TRUE(WriteWholeFile(CrashFile(L"crash.after"), after));
  ASSERT_TRUE(WriteWholeFile(CrashFile(L"crash.number"), {static_cast<uint8_t>(number)}));
}

// Runs while the harness kills the driver's process: its outcome is not the point.
TEST(CrashSave, SaveNow) {
  std::vector<uint8_t> number;
  ASSERT_TRUE(ReadWholeFile(CrashFile(L"crash.number"), &number) && number.size() == 1);
  Device control = OpenControl();
  ASSERT_TRUE(control.is_open());
  ASSERT_TRUE(WriteWholeFile(CrashFile(L"crash.saving"), {1}));
  Save(control, number[0]);
}

TEST(CrashSave, Check) {
  std::vector<uint8_t> number;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  ASSERT_TRUE(ReadWholeFile(CrashFile(L"crash.number"), &number) && number.size() == 1);
  ASSERT_TRUE(ReadWholeFile(CrashFile(L"crash.before"), &before));
  ASSERT_TRUE(ReadWholeFile(CrashFile(L"crash.after"), &after));
  Device control;
  for (int i = 0; i < 60 * 10 && !control.is_open(); ++i) {
    control = OpenControl();
    if (!control.is_open()) Sleep(100);
  }
  ASSERT_TRUE(control.is_open());
  ASSERT_TRUE(WaitForLoading(control, kLoadSeconds));
  NTSTATUS status;
  Device disk = Device::Open(DiskPath(number[0]), &status);
  ASSERT_TRUE(disk.is_open()) << "the disk was not re-created: " << std::hex << status;
  const std::vector<uint8_t> bytes = ReadWholeDisk(disk, kCrashSize);
  const bool is_before = bytes == before;
  const bool is_after = bytes == after;
  std::cout << "the re-created disk holds the image " << (is_after ? "after" : (is_before ? "before" : "of neither"))
            << " the interrupted save" << std::endl;
  // The kill came after the journal's commit record: the save counts, whatever it had
  // applied to the image when it died.
  EXPECT_TRUE(is_after) << "the disk does not hold the image of the committed save";
  Record record;
  ASSERT_TRUE(FindRecord(kCrashLetter, &record));
  const std::wstring image = Win32Path(record.file_name);
  EXPECT_FALSE(FileExists(image + L".jnl")) << "the journal is replayed or discarded at load";
  EXPECT_FALSE(FileExists(image + L".new")) << "an unfinished new image is deleted at load";
}

}  // namespace
}  // namespace e2e
