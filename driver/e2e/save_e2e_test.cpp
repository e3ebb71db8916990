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
#include "driver_client.h"

#include <sddl.h>

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kChunk = 16 * kMiB;
constexpr uint32_t kChunkedHeaderBytes = 32;
constexpr int64_t kNoPlace = -1;

constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS kNoMedia = static_cast<NTSTATUS>(0xC0000013);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kInvalidDeviceState = static_cast<NTSTATUS>(0xC0000184);

// Images of the records that the tests write themselves (outside the driver's folder).
const wchar_t* const kOwnFolder = L"C:\\mv-save";
// Where SaveOnDemand leaves the records of the disks that Restore puts back.
const wchar_t* const kStashKey = L"Software\\MemvaultSaveE2E";

constexpr int kLoadSeconds = 120;
constexpr int kGoneSeconds = 30;

std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Every 8-byte word holds a mix of its own disk offset and the salt, so a block or chunk
// put back at another place, even 16 MiB away, no longer matches.
uint64_t PatternWord(uint64_t offset, uint8_t salt) {
  uint64_t x = (offset + 1) * 0x9E3779B97F4A7C15ull ^ (uint64_t{salt} << 56 | uint64_t{salt} * 0x0101010101ull);
  x ^= x >> 29;
  return x * 0xBF58476D1CE4E5B9ull;
}

std::vector<uint8_t> Pattern(uint64_t offset, uint64_t length, uint8_t salt) {
  std::vector<uint8_t> bytes(length);
  for (uint64_t i = 0; i < length; ++i) {
    const uint64_t at = offset + i;
    bytes[i] = static_cast<uint8_t>(PatternWord(at & ~uint64_t{7}, salt) >> ((at & 7) * 8));
  }
  return bytes;
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size();
  }
  const auto at = std::mismatch(got.begin(), got.end(), want.begin());
  if (at.first != got.end()) {
    const uint64_t offset = static_cast<uint64_t>(at.first - got.begin());
    return ::testing::AssertionFailure() << "first difference at byte " << offset << " (16 MiB block "
                                         << offset / kChunk << ")";
  }
  return ::testing::AssertionSuccess();
}

// ---- What a case writes into a disk ----

struct Piece {
  uint64_t offset;
  uint32_t length;
  uint8_t salt;
};

::testing::AssertionResult PiecesHeld(const std::vector<uint8_t>& disk, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    if (p.offset + p.length > disk.size()) return ::testing::AssertionFailure() << "piece past the end";
    const std::vector<uint8_t> got(disk.begin() + p.offset, disk.begin() + p.offset + p.length);
    if (got != Pattern(p.offset, p.length, p.salt)) {
      return ::testing::AssertionFailure() << "the piece written at " << p.offset << " is not there";
    }
  }
  return ::testing::AssertionSuccess();
}

// The disks that are saved, then re-created from their saved images after a restart.
struct DiskCase {
  const wchar_t* name;
  wchar_t letter;
  uint64_t size;
  uint32_t flags;
  std::vector<Piece> first;   // written before the first save
  std::vector<Piece> second;  // written after it, before a second save
};

const DiskCase kPlainCase{L"plain", L'S', 56 * kMiB, 0,  // three blocks and an 8 MiB one
                          {{kChunk + 4096, kMiB, 1},
                           {2 * kChunk - 64 * 1024, 128 * 1024, 2},  // across blocks 1 and 2
                           {3 * kChunk + 512, 256 * 1024, 3},
                           {56 * kMiB - 4096, 4096, 4}},
                          {}};
const DiskCase kChunkedCase{L"chunked", L'T', 136 * kMiB, RAMDISK_OPTION_DYNAMIC,  // nine chunks, the last 8 MiB
                            {{2 * kChunk + 5 * kMiB, kMiB, 5},
                             {6 * kChunk - 512, 1024, 6},  // across chunks 5 and 6
                             {8 * kChunk + 7 * kMiB, kMiB, 7}},
                            {}};
const DiskCase kIncrementalChunkedCase{L"incremental-chunked", L'U', 104 * kMiB, RAMDISK_OPTION_DYNAMIC,
                                       {{kChunk + kMiB, kMiB, 8}},
                                       {{kChunk + 9 * kMiB, 4096, 9},  // a chunk already saved
                                        {3 * kChunk, kMiB, 10},
                                        {5 * kChunk + 3 * kMiB, 512 * 1024, 11}}};
const DiskCase kIncrementalPlainCase{L"incremental-plain", L'V', 40 * kMiB, 0,
                                     {{kMiB, kMiB, 12}},
                                     {{kChunk + 2 * kMiB, kMiB, 13}, {40 * kMiB - 512, 512, 14}}};

const DiskCase* const kRestoredCases[] = {&kPlainCase, &kChunkedCase, &kIncrementalChunkedCase,
                                          &kIncrementalPlainCase};

std::vector<Piece> AllPieces(const DiskCase& c) {
  std::vector<Piece> pieces = c.first;
  pieces.insert(pieces.end(), c.second.begin(), c.second.end());
  return pieces;
}

// ---- Chunked image files ----

uint64_t ChunkCount(uint64_t size) { return (size >> 24) + ((size & 0xFFFFFF) != 0 ? 1 : 0); }
uint64_t ChunkLength(uint64_t size, uint64_t chunk) { return chunk < (size >> 24) ? kChunk : size & 0xFFFFFF; }
uint64_t PlaceOffset(uint64_t count, int64_t place) {
  return kChunkedHeaderBytes + 8 * count + static_cast<uint64_t>(place) * kChunk;
}

uint64_t LoadU64(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint64_t value = 0;
  memcpy(&value, bytes.data() + at, 8);
  return value;
}

void StoreU64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value) { memcpy(bytes.data() + at, &value, 8); }

// Checks that `file` is a chunked image of a disk of `size` bytes, with nothing beyond
// its last stored chunk, and returns its slot table.
::testing::AssertionResult ChunkedLayout(const std::vector<uint8_t>& file, uint64_t size,
                                         std::vector<int64_t>* slots) {
  const uint64_t count = ChunkCount(size);
  if (file.size() < kChunkedHeaderBytes + 8 * count) {
    return ::testing::AssertionFailure() << "file of " << file.size() << " bytes is shorter than its slot table";
  }
  const uint64_t header[4] = {size, count, size >> 24, size & 0xFFFFFF};
  for (int i = 0; i < 4; ++i) {
    if (LoadU64(file, 8 * i) != header[i]) {
      return ::testing::AssertionFailure() << "header field " << i << " reads " << LoadU64(file, 8 * i)
                                           << " instead of " << header[i];
    }
  }
  slots->assign(count, kNoPlace);
  std::vector<bool> taken(count, false);
  uint64_t end = kChunkedHeaderBytes + 8 * count;
  uint64_t stored = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const int64_t place = static_cast<int64_t>(LoadU64(file, kChunkedHeaderBytes + 8 * i));
    (*slots)[i] = place;
    if (place == kNoPlace) continue;
    if (place < 0 || static_cast<uint64_t>(place) >= count || taken[place]) {
      return ::testing::AssertionFailure() << "chunk " << i << " has place " << place;
    }
    taken[place] = true;
    ++stored;
    end = std::max(end, PlaceOffset(count, place) + ChunkLength(size, i));
  }
  for (uint64_t place = 0; place < stored; ++place) {
    if (!taken[place]) return ::testing::AssertionFailure() << "place " << place << " is skipped";
  }
  if (file.size() != end) {
    return ::testing::AssertionFailure() << "file of " << file.size() << " bytes; its chunks end at " << end;
  }
  return ::testing::AssertionSuccess();
}

// The disk a chunked image describes: its stored chunks, zeros elsewhere.
std::vector<uint8_t> DiskOfChunkedImage(const std::vector<uint8_t>& file, uint64_t size,
                                        const std::vector<int64_t>& slots) {
  std::vector<uint8_t> disk(size, 0);
  for (uint64_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == kNoPlace) continue;
    const uint64_t from = PlaceOffset(slots.size(), slots[i]);
    std::copy_n(file.begin() + from, ChunkLength(size, i), disk.begin() + i * kChunk);
  }
  return disk;
}

uint64_t StoredBytes(uint64_t size, const std::vector<int64_t>& slots) {
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < slots.size(); ++i) bytes += slots[i] != kNoPlace ? ChunkLength(size, i) : 0;
  return bytes;
}

// ---- Files and the registry ----

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok) bytes->resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (ok && done < bytes->size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 64 * kMiB));
    DWORD read = 0;
    ok = ReadFile(file, bytes->data() + done, piece, &read, nullptr) && read == piece;
    done += read;
  }
  CloseHandle(file);
  return ok;
}

::testing::AssertionResult FileHolds(const std::wstring& path, const std::vector<uint8_t>& want) {
  std::vector<uint8_t> got;
  if (!ReadWholeFile(path, &got)) return ::testing::AssertionFailure() << "cannot read the file";
  return SameBytes(got, want);
}

bool ReadQword(const wchar_t* key, const wchar_t* value, uint64_t* data) {
  DWORD type = 0;
  DWORD size = sizeof(*data);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_ANY, &type, data, &size) == ERROR_SUCCESS &&
         type == REG_QWORD;
}

// The driver's image folder, as it builds it at start.
std::wstring ImageFolder() {
  return ReadString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir (x86)") +
         L"\\Morvane\\Valtor RAMDisk";
}

// What an installer does: the driver writes images into the folder but does not make it.
void MakeImageFolder() {
  const std::wstring folder = ImageFolder();
  CreateDirectoryW(folder.substr(0, folder.rfind(L'\\')).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
}

// A disk record as the registry holds it; `file_name` is a native \??\ path.
struct Record {
  uint32_t slot = 0;
  std::wstring file_name;
  uint64_t size = 0;
  DWORD flags = 0;
  std::wstring letter;
};

std::wstring Win32Path(const std::wstring& native) {
  return native.rfind(L"\\??\\", 0) == 0 ? native.substr(4) : native;
}

bool ReadRecord(const wchar_t* key, const std::wstring& suffix, Record* record) {
  auto name = [&](const wchar_t* value) { return std::wstring(value) + suffix; };
  record->file_name = ReadString(key, name(L"FileName").c_str());
  record->letter = ReadString(key, name(L"DriveLetter").c_str());
  return ReadQword(key, name(L"Size").c_str(), &record->size) &&
         ReadDword(key, name(L"Flags").c_str(), &record->flags) && record->file_name != L"<missing>" &&
         record->letter != L"<missing>";
}

void WriteRecord(const wchar_t* key, const std::wstring& suffix, const Record& record) {
  auto name = [&](const wchar_t* value) { return std::wstring(value) + suffix; };
  WriteString(key, name(L"FileName").c_str(), record.file_name);
  WriteQword(key, name(L"Size").c_str(), record.size);
  WriteDword(key, name(L"Flags").c_str(), record.flags);
  WriteString(key, name(L"DriveLetter").c_str(), record.letter);
}

// The record of the disk with drive letter `letter` (the slot need not be its number).
bool FindRecord(wchar_t letter, Record* record) {
  for (uint32_t slot = 0; slot < mv::kMaxDevices; ++slot) {
    if (ReadString(kParametersKey, SlotValue(L"DriveLetter", slot).c_str()) != std::wstring(1, letter)) continue;
    record->slot = slot;
    return ReadRecord(kParametersKey, std::to_wstring(slot), record);
  }
  return false;
}

std::wstring StashKey(const DiskCase& c) { return std::wstring(kStashKey) + L"\\" + c.name; }
std::wstring StashImage(const DiskCase& c) { return OutputFolder() + L"\\" + c.name + L".img"; }

// The lines of the driver's log file that hold every one of `words`.
std::vector<std::string> LogLinesWith(const std::vector<std::string>& words) {
  std::vector<uint8_t> log;
  std::vector<std::string> found;
  if (!ReadWholeFile(L"C:\\debug.log", &log)) return found;
  const std::string text(log.begin(), log.end());
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const auto in_line = [&](const std::string& word) { return line.find(word) != std::string::npos; };
    if (std::all_of(words.begin(), words.end(), in_line)) found.push_back(line);
    start = end + 1;
  }
  return found;
}

// A file's DACL as "SID=access" entries of allowed ACEs ("other" for any other kind), in
// order, whether it is protected from the folder's inheritable entries, and the owner.
struct FileDacl {
  bool is_protected = false;
  std::vector<std::string> entries;
  std::string owner;
};

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string copy(text);
  LocalFree(text);
  return copy;
}

bool ReadFileDacl(const std::wstring& path, FileDacl* dacl) {
  const SECURITY_INFORMATION wanted = DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<uint8_t> descriptor(needed);
  if (!GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed)) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  PSID owner = nullptr;
  if (!GetSecurityDescriptorControl(descriptor.data(), &control, &revision) ||
      !GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present || acl == nullptr ||
      !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || owner == nullptr) {
    return false;
  }
  dacl->is_protected = (control & SE_DACL_PROTECTED) != 0;
  dacl->owner = SidText(owner);
  dacl->entries.clear();
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) return false;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      dacl->entries.push_back("other");
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char mask[16];
    snprintf(mask, sizeof mask, "%#lx", static_cast<unsigned long>(allowed->Mask));
    dacl->entries.push_back(SidText(&allowed->SidStart) + "=" + mask);
  }
  return true;
}

// Gives a file the DACL of `sddl`, as the folder gave image files made before they were
// protected.
bool SetFileDacl(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  const bool set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  LocalFree(descriptor);
  return set;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The image's DACL is the system's and the administrators' alone. Wine keeps no descriptor
// on a file: it turns the one given into the file's mode bits and shows those as entries
// for the system and the owner (its one user, an administrator), with one for everyone
// when others may use the file; so under Wine the test sees that nobody else may.
::testing::AssertionResult OnlySystemAndAdministrators(const FileDacl& dacl) {
  std::vector<std::string> expected = {"S-1-5-18=0x1f01ff", "S-1-5-32-544=0x1f01ff"};
  if (UnderWine()) expected = {"S-1-5-18=0x1f01ff", dacl.owner + "=0x1f01ff"};
  if (dacl.entries != expected) {
    auto failure = ::testing::AssertionFailure() << "DACL:";
    for (const std::string& entry : dacl.entries) failure << " " << entry;
    return failure;
  }
  if (!UnderWine() && !dacl.is_protected) {
    return ::testing::AssertionFailure() << "not protected: the folder's entries would be added to it";
  }
  return ::testing::AssertionSuccess();
}

// ---- The driver ----

Reply Save(Device& control, uint32_t number) {
  return control.Control(IOCTL_RAMDISK_SAVE_IMAGE, &number, sizeof(number), nullptr, 0);
}

Device OpenControl() {
  NTSTATUS status;
  return Device::Open(L"\\Device\\MemvaultCtl", &status);
}

// Waits until every recorded disk has been dealt with (the loading reaches 100%).
bool WaitForLoading(Device& control, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    uint64_t percent = 0;
    control.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    if (percent == 100) return true;
    Sleep(50);
  }
  return false;
}

std::vector<uint8_t> ReadWholeDisk(Device& disk, uint64_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint64_t offset = 0; offset < size; offset += kMiB) {
    const uint32_t length = static_cast<uint32_t>(std::min(kMiB, size - offset));
    const Reply reply = disk.Read(offset, bytes.data() + offset, length);
    if (reply.status != kSuccess || reply.information != length) {
      ADD_FAILURE() << "read at " << offset << ": " << std::hex << reply.status;
      break;
    }
  }
  return bytes;
}

void WritePieces(Device& disk, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    const std::vector<uint8_t> data = Pattern(p.offset, p.length, p.salt);
    const Reply reply = disk.Write(p.offset, data.data(), p.length);
    EXPECT_EQ(reply.status, kSuccess) << p.offset;
    EXPECT_EQ(reply.information, p.length) << p.offset;
  }
}

// Holds a file open with the given sharing for as long as it lives.
class HeldFile {
 public:
  HeldFile(const std::wstring& path, DWORD share)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Runs `undo` when the scope ends, so a failed assertion cannot leave the image folder
// moved away for the tests that follow.
class Undo {
 public:
  explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~Undo() { undo_(); }
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;

 private:
  std::function<void()> undo_;
};

// ---- With the driver running ----

class SaveOnDemand : public ::testing::Test {
 protected:
  struct Disk {
    uint32_t number = 0xFFFFFFFF;
    Record record;
    Device device;
    std::wstring image;  // Win32 path of the image file
  };

  void SetUp() override {
    control_ = OpenControl();
    ASSERT_TRUE(control_.is_open());
    MakeImageFolder();
  }

  void TearDown() override { RemoveDisks(); }

  // Removes the disks of the test; those whose images go into a restart stay until `sc stop`.
  void RemoveDisks() {
    for (uint32_t number : remove_) {
      control_.Control(IOCTL_RAMDISK_REMOVE_DEVICE, &number, sizeof(number), nullptr, 0);
      EXPECT_TRUE(WaitForDiskGone(control_, number, kGoneSeconds)) << number;
    }
    remove_.clear();
  }

  // A disk made as the manager makes one (its 64-byte record), with its record and image path.
  void Create(uint64_t size, uint32_t flags, wchar_t letter, bool keep, Disk* disk) {
    std::vector<uint8_t> record = CreateRecord(size, flags, letter);
    const Reply reply = control_.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(),
                                         record.size());
    ASSERT_EQ(reply.status, kSuccess) << char(letter);
    disk->number = RecordHeader(record).DeviceNumber;
    if (!keep) remove_.push_back(disk->number);
    ASSERT_TRUE(FindRecord(letter, &disk->record)) << "no record with the letter " << char(letter);
    EXPECT_EQ(disk->record.size, size);
    EXPECT_EQ(disk->record.file_name,
              L"\\??\\" + ImageFolder() + L"\\ValtorDisk" + std::to_wstring(disk->record.slot) + L".img");
    disk->image = Win32Path(disk->record.file_name);
    NTSTATUS status;
    disk->device = Device::Open(DiskPath(disk->number), &status);
    ASSERT_TRUE(disk->device.is_open()) << std::hex << status;
  }

  void Create(const DiskCase& c, bool keep, Disk* disk) { Create(c.size, c.flags, c.letter, keep, disk); }

  NTSTATUS SaveDisk(uint32_t number) {
    const Reply reply = Save(control_, number);
    EXPECT_EQ(reply.information, 0u);
    return reply.status;
  }

  uint64_t Allocated(uint32_t number) { return QueryDisk(number).AllocatedSize; }

  // The plain image is the whole disk, byte for byte.
  void ExpectPlainImageIsTheDisk(Disk& disk, uint64_t size, const std::vector<Piece>& pieces) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(disk.image, &file));
    EXPECT_TRUE(PiecesHeld(file, pieces));
    EXPECT_TRUE(SameBytes(file, ReadWholeDisk(disk.device, size)));
  }

  // The chunked image describes the disk: its stored chunks hold the disk's bytes, and
  // the chunks it leaves out read as zeros.
  void ExpectChunkedImageIsTheDisk(Disk& disk, uint64_t size, const std::vector<Piece>& pieces,
                                   std::vector<int64_t>* slots, std::vector<uint8_t>* file) {
    ASSERT_TRUE(ReadWholeFile(disk.image, file));
    ASSERT_TRUE(ChunkedLayout(*file, size, slots));
    const std::vector<uint8_t> described = DiskOfChunkedImage(*file, size, *slots);
    EXPECT_TRUE(PiecesHeld(described, pieces));
    EXPECT_TRUE(SameBytes(described, ReadWholeDisk(disk.device, size)));
  }

  // Copies the record and the image aside for Restore: `sc stop` deletes both.
  void Stash(const DiskCase& c, const Disk& disk) {
    ASSERT_TRUE(CopyFileW(disk.image.c_str(), StashImage(c).c_str(), FALSE)) << GetLastError();
    const std::wstring key = StashKey(c);
    WriteDword(key.c_str(), L"Slot", disk.record.slot);
    WriteRecord(key.c_str(), L"", disk.record);
  }

  Device control_;
  std::vector<uint32_t> remove_;
};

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

// ---- The periodic save, beside the re-created disks ----

constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);
// The first pass comes a minute after the interval is set; this leaves room for a busy
// machine.
constexpr int kPassSeconds = 150;

Reply SetAutoSave(Device& control, uint32_t minutes) {
  return control.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, sizeof(minutes), nullptr, 0);
}

RAMDISK_SAVE_STATE SaveState(Device& control, uint32_t number) {
  RAMDISK_SAVE_STATE state{};
  memcpy(&state, &number, sizeof(number));
  const Reply reply = control.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, sizeof(number), &state, sizeof(state));
  EXPECT_EQ(reply.status, kSuccess) << "disk " << number;
  EXPECT_EQ(reply.information, sizeof(state));
  EXPECT_EQ(state.DeviceNumber, number);
  return state;
}

uint64_t LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

class AutoSave : public SaveOnDemand {};

TEST_F(AutoSave, RefusalsAnswerTheirStatus) {
  uint32_t minutes = 1;
  for (uint32_t length = 0; length < 4; ++length) {
    EXPECT_EQ(control_.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, length, nullptr, 0).status, kInvalidParameter)
        << length;
  }
  RAMDISK_SAVE_STATE state{};
  uint32_t number = 63;
  memcpy(&state, &number, sizeof(number));
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state)).status, kNameNotFound);
  EXPECT_EQ(control_.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state) - 1).status,
            kBufferTooSmall);
  Disk disk;
  ASSERT_NO_FATAL_FAILURE(Create(16 * kMiB, 0, L'Q', false, &disk));
  EXPECT_EQ(disk.device.Control(IOCTL_RAMDISK_SET_AUTOSAVE, &minutes, 4, nullptr, 0).status, kInvalidDeviceRequest);
  EXPECT_EQ(disk.device.Control(IOCTL_RAMDISK_QUERY_SAVE_STATE, &state, 4, &state, sizeof(state)).status,
            kInvalidDeviceRequest);
}

// One pass at a one-minute interval: a written disk never saved, and a disk written after
// its last save, are saved without a request; a disk saved and not written since is not
// saved again, and neither is any other disk (the re-created ones, saved by mvctl before).
TEST_F(AutoSave, PassSavesOnlyDisksChangedSinceTheirLastSave) {
  ASSERT_EQ(SetAutoSave(control_, 0).status, kSuccess);
  DWORD setting = 99;
  EXPECT_TRUE(ReadDword(kParametersKey, L"AutoSaveMinutes", &setting));
  EXPECT_EQ(setting, 0u);

  const std::vector<Piece> written = {{kMiB, kMiB, 60}, {24 * kMiB - 4096, 4096, 61}};
  const std::vector<Piece> before = {{2 * kMiB, kMiB, 62}};
  const std::vector<Piece> after = {{17 * kMiB, 8192, 63}};
  Disk fresh, unchanged, rewritten;
  ASSERT_NO_FATAL_FAILURE(Create(24 * kMiB, 0, L'W', true, &fresh));
  ASSERT_NO_FATAL_FAILURE(Create(24 * kMiB, 0, L'X', true, &unchanged));
  ASSERT_NO_FATAL_FAILURE(Create(40 * kMiB, RAMDISK_OPTION_DYNAMIC, L'Y', true, &rewritten));
  WritePieces(fresh.device, written);
  WritePieces(unchanged.device, before);
  WritePieces(rewritten.device, before);
  ASSERT_EQ(SaveDisk(unchanged.number), kSuccess);
  ASSERT_EQ(SaveDisk(rewritten.number), kSuccess);
  WritePieces(rewritten.device, after);

  RAMDISK_SAVE_STATE state = SaveState(control_, fresh.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED);
  EXPECT_EQ(state.LastSavedTime, 0u);
  EXPECT_EQ(state.LastAttemptTime, 0u);
  const RAMDISK_SAVE_STATE unchanged_before = SaveState(control_, unchanged.number);
  EXPECT_EQ(unchanged_before.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE) << "saved, not written since";
  EXPECT_NE(unchanged_before.LastSavedTime, 0u);
  EXPECT_EQ(unchanged_before.LastSaveStatus, kSuccess);
  const uint64_t unchanged_mtime = LastWriteTime(unchanged.image);
  ASSERT_NE(unchanged_mtime, 0u);
  state = SaveState(control_, rewritten.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE | RAMDISK_SAVE_STATE_CHANGED) << "written after its save";
  const uint64_t rewritten_saved = state.LastSavedTime;
  EXPECT_FALSE(FileExists(fresh.image));

  // Every other disk's last attempt, which no pass may change.
  std::vector<std::pair<uint32_t, uint64_t>> others;
  for (uint32_t number = 0; number < mv::kMaxDevices; ++number) {
    if ((QueryBitmap(control_) & (uint64_t{1} << number)) == 0) continue;
    if (number == fresh.number || number == unchanged.number || number == rewritten.number) continue;
    const RAMDISK_SAVE_STATE other = SaveState(control_, number);
    EXPECT_EQ(other.Flags & RAMDISK_SAVE_STATE_CHANGED, 0u) << "disk " << number << " is not written here";
    others.emplace_back(number, other.LastAttemptTime);
  }

  // A disk written without pause while the pass saves it: counter i into its first block,
  // then into its fourth. The writes are served in the writer's thread until they meet the
  // save's snapshot, which sends them to the worker for copy-on-write; the image is still
  // one instant.
  constexpr uint64_t kCounterAt = 4096;
  Disk busy;
  ASSERT_NO_FATAL_FAILURE(Create(64 * kMiB, 0, L'R', false, &busy));
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> pairs{0};
  std::thread writer([&] {
    alignas(512) uint8_t sector[512] = {};
    for (uint64_t counter = 1; !stop.load(); ++counter) {
      memcpy(sector, &counter, sizeof(counter));
      if (busy.device.Write(kCounterAt, sector, sizeof(sector)).status != kSuccess) break;
      if (busy.device.Write(3 * kChunk + kCounterAt, sector, sizeof(sector)).status != kSuccess) break;
      pairs.store(counter);
    }
  });
  Undo stop_writer([&] {
    stop.store(true);
    writer.join();
  });

  ASSERT_EQ(SetAutoSave(control_, 1).status, kSuccess);
  EXPECT_TRUE(ReadDword(kParametersKey, L"AutoSaveMinutes", &setting));
  EXPECT_EQ(setting, 1u);
  EXPECT_EQ(SaveState(control_, RAMDISK_SAVE_ALL_DISKS).AutoSaveMinutes, 1u);
  // Undone at the end, whatever happens: the next groups run without a pass.
  Undo off([this] { SetAutoSave(control_, 0); });

  bool saved = false;
  for (int i = 0; i < kPassSeconds * 4 && !saved; ++i) {
    saved = SaveState(control_, fresh.number).LastSavedTime != 0 &&
            SaveState(control_, rewritten.number).LastSavedTime != rewritten_saved &&
            SaveState(control_, busy.number).LastSavedTime != 0;
    if (!saved) Sleep(250);
  }
  ASSERT_TRUE(saved) << "no pass within " << kPassSeconds << " s";

  stop.store(true);
  const uint64_t pairs_written = pairs.load();
  EXPECT_GT(pairs_written, 0u) << "the busy disk's writer failed at once";
  std::vector<uint8_t> busy_image;
  ASSERT_TRUE(ReadWholeFile(busy.image, &busy_image));
  ASSERT_EQ(busy_image.size(), 64 * kMiB);
  uint64_t first = 0;
  uint64_t fourth = 0;
  memcpy(&first, busy_image.data() + kCounterAt, sizeof(first));
  memcpy(&fourth, busy_image.data() + 3 * kChunk + kCounterAt, sizeof(fourth));
  EXPECT_LE(fourth, first) << "the busy disk's image has a fourth block newer than its first";
  EXPECT_LE(first, fourth + 1);
  EXPECT_GT(first, 0u) << "saved before the writer began";
  RAMDISK_IO_PATHS paths{};
  EXPECT_TRUE(QueryIoPaths(busy.number, &paths));
  std::cout << "busy disk: " << pairs_written << " pairs; counters " << first << "/" << fourth << " in the image; "
            << paths.FastWrites << " fast writes, " << paths.WorkerWrites << " worker writes" << std::endl;
  EXPECT_GT(paths.FastWrites, 0u);
  EXPECT_GT(paths.WorkerWrites, 0u) << "no write met the save's snapshot";

  state = SaveState(control_, fresh.number);
  EXPECT_EQ(state.Flags, RAMDISK_SAVE_STATE_HAS_IMAGE) << "saved: no longer changed";
  EXPECT_EQ(state.LastSaveStatus, kSuccess);
  EXPECT_EQ(state.LastAttemptTime, state.LastSavedTime);
  ExpectPlainImageIsTheDisk(fresh, 24 * kMiB, written);

  std::vector<int64_t> slots;
  std::vector<uint8_t> file;
  std::vector<Piece> both = before;
  both.insert(both.end(), after.begin(), after.end());
  ExpectChunkedImageIsTheDisk(rewritten, 40 * kMiB, both, &slots, &file);
  EXPECT_EQ(SaveState(control_, rewritten.number).Flags, RAMDISK_SAVE_STATE_HAS_IMAGE);

  const RAMDISK_SAVE_STATE unchanged_after = SaveState(control_, unchanged.number);
  EXPECT_EQ(unchanged_after.LastAttemptTime, unchanged_before.LastAttemptTime) << "saved again";
  EXPECT_EQ(unchanged_after.LastSavedTime, unchanged_before.LastSavedTime);
  EXPECT_EQ(LastWriteTime(unchanged.image), unchanged_mtime);
  for (const auto& [number, attempt] : others) {
    EXPECT_EQ(SaveState(control_, number).LastAttemptTime, attempt) << "disk " << number << " saved again";
  }

  // Each save of the pass is in the log with its result, and only those.
  for (const Disk* disk : {&fresh, &rewritten}) {
    EXPECT_EQ(LogLinesWith({"AutoSave - disk " + std::to_string(disk->number) + " ", "saved"}).size(), 1u)
        << "disk " << disk->number;
  }
  EXPECT_TRUE(LogLinesWith({"AutoSave - disk " + std::to_string(unchanged.number) + " "}).empty());
}

}  // namespace
}  // namespace e2e
