// What the save groups share: the pattern a case writes, chunked image files read back,
// files, records and DACLs, the driver requests, and the fixture that makes, saves and
// stashes disks.
#pragma once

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

inline std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Every 8-byte word holds a mix of its own disk offset and the salt, so a block or chunk
// put back at another place, even 16 MiB away, no longer matches.
inline uint64_t PatternWord(uint64_t offset, uint8_t salt) {
  uint64_t x = (offset + 1) * 0x9E3779B97F4A7C15ull ^ (uint64_t{salt} << 56 | uint64_t{salt} * 0x0101010101ull);
  x ^= x >> 29;
  return x * 0xBF58476D1CE4E5B9ull;
}

inline std::vector<uint8_t> Pattern(uint64_t offset, uint64_t length, uint8_t salt) {
  std::vector<uint8_t> bytes(length);
  for (uint64_t i = 0; i < length; ++i) {
    const uint64_t at = offset + i;
    bytes[i] = static_cast<uint8_t>(PatternWord(at & ~uint64_t{7}, salt) >> ((at & 7) * 8));
  }
  return bytes;
}

inline ::testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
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

inline ::testing::AssertionResult PiecesHeld(const std::vector<uint8_t>& disk, const std::vector<Piece>& pieces) {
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

inline std::vector<Piece> AllPieces(const DiskCase& c) {
  std::vector<Piece> pieces = c.first;
  pieces.insert(pieces.end(), c.second.begin(), c.second.end());
  return pieces;
}

// ---- Chunked image files ----

inline uint64_t ChunkCount(uint64_t size) { return (size >> 24) + ((size & 0xFFFFFF) != 0 ? 1 : 0); }
inline uint64_t ChunkLength(uint64_t size, uint64_t chunk) { return chunk < (size >> 24) ? kChunk : size & 0xFFFFFF; }
inline uint64_t PlaceOffset(uint64_t count, int64_t place) {
  return kChunkedHeaderBytes + 8 * count + static_cast<uint64_t>(place) * kChunk;
}

inline uint64_t LoadU64(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint64_t value = 0;
  memcpy(&value, bytes.data() + at, 8);
  return value;
}

inline void StoreU64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value) { memcpy(bytes.data() + at, &value, 8); }

// Checks that `file` is a chunked image of a disk of `size` bytes, with nothing beyond
// its last stored chunk, and returns its slot table.
inline ::testing::AssertionResult ChunkedLayout(const std::vector<uint8_t>& file, uint64_t size,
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
inline std::vector<uint8_t> DiskOfChunkedImage(const std::vector<uint8_t>& file, uint64_t size,
                                        const std::vector<int64_t>& slots) {
  std::vector<uint8_t> disk(size, 0);
  for (uint64_t i = 0; i < slots.size(); ++i) {
    if (slots[i] == kNoPlace) continue;
    const uint64_t from = PlaceOffset(slots.size(), slots[i]);
    std::copy_n(file.begin() + from, ChunkLength(size, i), disk.begin() + i * kChunk);
  }
  return disk;
}

inline uint64_t StoredBytes(uint64_t size, const std::vector<int64_t>& slots) {
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < slots.size(); ++i) bytes += slots[i] != kNoPlace ? ChunkLength(size, i) : 0;
  return bytes;
}

// ---- Files and the registry ----

inline bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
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

inline ::testing::AssertionResult FileHolds(const std::wstring& path, const std::vector<uint8_t>& want) {
  std::vector<uint8_t> got;
  if (!ReadWholeFile(path, &got)) return ::testing::AssertionFailure() << "cannot read the file";
  return SameBytes(got, want);
}

inline bool ReadQword(const wchar_t* key, const wchar_t* value, uint64_t* data) {
  DWORD type = 0;
  DWORD size = sizeof(*data);
  return RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_ANY, &type, data, &size) == ERROR_SUCCESS &&
         type == REG_QWORD;
}

// The driver's image folder, as it builds it at start.
inline std::wstring ImageFolder() {
  return ReadString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir (x86)") +
         L"\\Morvane\\Valtor RAMDisk";
}

// What an installer does: the driver writes images into the folder but does not make it.
inline void MakeImageFolder() {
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

inline std::wstring Win32Path(const std::wstring& native) {
  return native.rfind(L"\\??\\", 0) == 0 ? native.substr(4) : native;
}

inline bool ReadRecord(const wchar_t* key, const std::wstring& suffix, Record* record) {
  auto name = [&](const wchar_t* value) { return std::wstring(value) + suffix; };
  record->file_name = ReadString(key, name(L"FileName").c_str());
  record->letter = ReadString(key, name(L"DriveLetter").c_str());
  return ReadQword(key, name(L"Size").c_str(), &record->size) &&
         ReadDword(key, name(L"Flags").c_str(), &record->flags) && record->file_name != L"<missing>" &&
         record->letter != L"<missing>";
}

inline void WriteRecord(const wchar_t* key, const std::wstring& suffix, const Record& record) {
  auto name = [&](const wchar_t* value) { return std::wstring(value) + suffix; };
  WriteString(key, name(L"FileName").c_str(), record.file_name);
  WriteQword(key, name(L"Size").c_str(), record.size);
  WriteDword(key, name(L"Flags").c_str(), record.flags);
  WriteString(key, name(L"DriveLetter").c_str(), record.letter);
}

// The record of the disk with drive letter `letter` (the slot need not be its number).
inline bool FindRecord(wchar_t letter, Record* record) {
  for (uint32_t slot = 0; slot < mv::kMaxDevices; ++slot) {
    if (ReadString(kParametersKey, SlotValue(L"DriveLetter", slot).c_str()) != std::wstring(1, letter)) continue;
    record->slot = slot;
    return ReadRecord(kParametersKey, std::to_wstring(slot), record);
  }
  return false;
}

inline std::wstring StashKey(const DiskCase& c) { return std::wstring(kStashKey) + L"\\" + c.name; }
inline std::wstring StashImage(const DiskCase& c) { return OutputFolder() + L"\\" + c.name + L".img"; }

// The lines of the driver's log file that hold every one of `words`.
inline std::vector<std::string> LogLinesWith(const std::vector<std::string>& words) {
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

inline std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string copy(text);
  LocalFree(text);
  return copy;
}

inline bool ReadFileDacl(const std::wstring& path, FileDacl* dacl) {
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
inline bool SetFileDacl(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  const bool set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  LocalFree(descriptor);
  return set;
}

inline bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The image's DACL is the system's and the administrators' alone. Wine keeps no descriptor
// on a file: it turns the one given into the file's mode bits and shows those as entries
// for the system and the owner (its one user, an administrator), with one for everyone
// when others may use the file; so under Wine the test sees that nobody else may.
inline ::testing::AssertionResult OnlySystemAndAdministrators(const FileDacl& dacl) {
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

inline Reply Save(Device& control, uint32_t number) {
  return control.Control(IOCTL_RAMDISK_SAVE_IMAGE, &number, sizeof(number), nullptr, 0);
}

inline Device OpenControl() {
  NTSTATUS status;
  return Device::Open(L"\\Device\\MemvaultCtl", &status);
}

// Waits until every recorded disk has been dealt with (the loading reaches 100%).
inline bool WaitForLoading(Device& control, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    uint64_t percent = 0;
    control.Control(IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    if (percent == 100) return true;
    Sleep(50);
  }
  return false;
}

inline std::vector<uint8_t> ReadWholeDisk(Device& disk, uint64_t size) {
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

inline void WritePieces(Device& disk, const std::vector<Piece>& pieces) {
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

}  // namespace e2e
