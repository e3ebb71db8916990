// Hostile.*: requests a caller should not be able to hurt the driver with.
#include "stress_support.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// ---- Hostile input ----

class Hostile : public DriverGroup {};

// Asks the kernel for the type of whatever object `value` names in this process; a value that is
// not a handle here fails the query and gives false, and only an object whose type name reads
// "File" gives true. The 8-aligned buffer holds the type record, whose name length is in bytes,
// hence the division by sizeof(wchar_t).
bool IsOwnFileHandle(uint64_t value) {
  alignas(8) uint8_t buffer[1024];
  ULONG length = 0;
  const NTSTATUS status = NtQueryObject(reinterpret_cast<HANDLE>(value), ObjectTypeInformation, buffer,
                                        sizeof(buffer), &length);
  if (!NT_SUCCESS(status)) return false;
  const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
  return std::wstring(type->TypeName.Buffer, type->TypeName.Length / sizeof(wchar_t)) == L"File";
}

TEST_F(Hostile, ReferenceHandleOfArbitraryValuesFails) {
  std::vector<uint64_t> values = {0, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFEull, 0x80000000,
                                  0xFFFFFFFF80000004ull, 0xFFFFFFFF80000010ull, 0x7FFFFFFFFFFFFFFFull};
  // Every multiple of 4 from 4 to 0x400 adds 256 small values, so with the 8 fixed ones and the 64
  // random ones 328 values are sent.
  for (uint64_t value = 4; value <= 0x400; value += 4) values.push_back(value);
  // A fixed seed gives the same 64 values on each run, so a failure repeats.
  std::mt19937_64 random(8);
  for (int i = 0; i < 64; ++i) values.push_back(random());

  // Too short an input or output is refused before any handle is looked at.
  struct Short { uint32_t input; uint32_t output; } shorts[] = {{4, 8}, {8, 4}, {0, 8}, {8, 0}};
  // Every pair has one length below 8, the size of a handle value, so each must give
  // invalid-parameter whatever the buffer holds.
  for (const Short& s : shorts) {
    uint64_t buffer = 0x10;
    const Reply reply = control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, s.input,
                                         &buffer, s.output);
    EXPECT_EQ(reply.status, kInvalidParameter) << s.input << "/" << s.output;
  }

  int own_files = 0;
  for (uint64_t value : values) {
    // Values that are this process's own file handles are counted but left out of the failure
    // checks below, as the driver may reference them.
    const bool own_file = IsOwnFileHandle(value);
    own_files += own_file;
    uint64_t buffer = value;
    const Reply reply =
        control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, 8, &buffer, 8);
    uint32_t version = 0;
    // A query-version after each value proves the driver still answers; the ASSERT stops the loop
    // at the first value after which it does not, naming that value and its status.
    ASSERT_EQ(control_.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4).status,
              kSuccess)
        << "the driver stopped answering after reference-handle " << Hex(value) << " (status "
        << Hex(static_cast<uint32_t>(reply.status)) << ")";
    if (own_file) continue;
    EXPECT_FALSE(NT_SUCCESS(reply.status)) << "handle " << Hex(value) << " is not a file of this process";
    // A refused reference must report no bytes written.
    EXPECT_EQ(reply.information, 0u) << Hex(value);
  }

  // A file this process opened may be referenced or refused, but must not hurt the driver.
  const std::wstring path = OutputFolder() + L"\\reference-handle.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The handle's own value is sent, so the driver sees a real file handle of the calling process.
  uint64_t buffer = reinterpret_cast<uint64_t>(file);
  const Reply own = control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, 8, &buffer, 8);
  // Either outcome passes, but the information field must match it: 8 bytes on success, 0 on
  // refusal.
  if (NT_SUCCESS(own.status)) {
    EXPECT_EQ(own.information, 8u);
  } else {
    EXPECT_EQ(own.information, 0u);
  }
  CloseHandle(file);
  DeleteFileW(path.c_str());
  printf("reference-handle: %zu values, %d of them files of this process; own file: %#lx\n", values.size(),
         own_files, static_cast<unsigned long>(own.status));

  uint32_t version = 0;
  uint64_t bitmap = 0;
  // DriverAnswers opens a fresh control handle, so this checks the driver as a new caller sees it;
  // an unchanged bitmap shows that no value made a disk appear.
  EXPECT_TRUE(DriverAnswers(&version, &bitmap)) << "the driver's host is gone or the driver does not answer";
  EXPECT_EQ(bitmap, start_bitmap_);
}

// Each case creates a disk and gives an output buffer longer than the record; every byte past the
// record must come back zero, whether it held the caller's 0xCC fill or memory the host used
// before.
TEST_F(Hostile, CreateAnswerPastTheRecordIsZero) {
  struct Case {
    const wchar_t* name;  // an image that does not exist: the disk goes again at once
    uint32_t output;
  } cases[] = {{L"", 4096}, {L"", 65}, {L"", 64}, {L"\\??\\C:\\mv-stress\\absent.img", 4096}};
  std::vector<uint32_t> made;
  for (const Case& c : cases) {
    const std::wstring name = c.name;
    std::vector<uint8_t> record = CreateRecord(24 * kMiB, RAMDISK_TYPE_VM | RAMDISK_OPTION_DYNAMIC, 0, name);
    const uint32_t input = static_cast<uint32_t>(record.size());
    // The name's bytes are added to a fixed 62: an empty name gives 62, so output 64 checks bytes
    // 62 and 63, output 65 also byte 64, and 4096 checks 62 through 4095.
    const uint32_t record_end = 62 + static_cast<uint32_t>(name.size() * sizeof(wchar_t));
    // Leave bytes of an earlier request of the same size in the host's free memory.
    std::vector<uint8_t> bait(c.output, 0x5A);
    uint32_t version = 0;
    // Its status is ignored: only the size and the fill of the input buffer matter.
    control_.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, bait.data(), c.output, &version, 4);

    // The buffer is at least the output length, with the record copied to its front and the rest
    // 0xCC, so any byte the driver leaves unwritten past the record shows up as nonzero.
    std::vector<uint8_t> answer(std::max(input, c.output), 0xCC);
    memcpy(answer.data(), record.data(), input);
    const Reply reply = control_.Control("create", IOCTL_RAMDISK_CREATE_DEVICE, answer.data(), input, answer.data(),
                                         c.output);
    ASSERT_EQ(reply.status, kSuccess) << c.output;
    const RAMDISK_CREATE_DATA header = RecordHeader(answer);
    // Only the unnamed disks stay; a disk with a missing image goes on its own and is waited for
    // below, so it is not handed to ExpectNothingLeft.
    if (name.empty()) made.push_back(header.DeviceNumber);
    EXPECT_EQ(reply.information, c.output);
    EXPECT_LT(header.DeviceNumber, 64u);
    EXPECT_EQ(header.BytesPerSector, 512u);
    EXPECT_EQ(header.FileNameLength, name.size() * sizeof(wchar_t));
    size_t stale = 0;
    size_t first = 0;
    for (size_t i = record_end; i < c.output; ++i) {
      // stale++ == 0 holds only for the first nonzero byte, so `first` keeps that index while
      // `stale` counts them all.
      if (answer[i] != 0 && stale++ == 0) first = i;
    }
    EXPECT_EQ(stale, 0u) << "output " << c.output << ": " << stale << " bytes past the record are not 0, first at "
                         << first << " (" << Hex(answer[first]) << ")";
    if (!name.empty()) {
      EXPECT_TRUE(WaitGone(control_, header.DeviceNumber, 30)) << "a disk whose image is missing goes again";
    }
  }
  ExpectNothingLeft(made);
}

// Opens `link` as a device, labelled with kControlNumber for the watch since no disk number is
// known yet, and reads the disk number from query-device. A failed open returns its status and
// leaves *number untouched; a failed query leaves it 0, as QueryDevice clears the header.
NTSTATUS OpenThroughLink(const std::wstring& link, uint32_t* number) {
  NTSTATUS status;
  Dev disk = Dev::Open(link, kControlNumber, GENERIC_READ | GENERIC_WRITE, &status);
  if (!disk.is_open()) return status;
  RAMDISK_CREATE_DATA header;
  status = QueryDevice(disk, &header);
  *number = header.DeviceNumber;
  return status;
}

// Both disks ask for Q: the second create must still succeed, the letter must stay with the first
// disk, and removing the second must not take it away.
TEST_F(Hostile, RemovingADiskKeepsTheLetterOfAnother) {
  uint32_t first;
  uint32_t second;
  ASSERT_EQ(CreateDisk(control_, 16 * kMiB, RAMDISK_OPTION_DYNAMIC, L'Q', &first), kSuccess);
  std::wstring target;
  ASSERT_TRUE(LetterLinked(L'Q', &target));
  EXPECT_EQ(target, DiskPath(first));
  ASSERT_EQ(CreateDisk(control_, 16 * kMiB, RAMDISK_OPTION_DYNAMIC, L'Q', &second), kSuccess)
      << "a letter already linked does not fail the create";
  ASSERT_TRUE(LetterLinked(L'Q', &target));
  EXPECT_EQ(target, DiskPath(first)) << "the letter stays with the first disk";

  EXPECT_EQ(RemoveDisk(control_, second), kSuccess);
  ASSERT_TRUE(WaitGone(control_, second, 30));
  ASSERT_TRUE(LetterLinked(L'Q', &target)) << "the second disk's removal deleted the first disk's letter";
  EXPECT_EQ(target, DiskPath(first));
  for (const wchar_t* link : {L"\\??\\Q:", L"\\DosDevices\\Global\\Q:"}) {
    // Starting at kControlNumber, a number no disk has, makes a failed open show as a mismatch as
    // well.
    uint32_t number = kControlNumber;
    EXPECT_EQ(OpenThroughLink(link, &number), kSuccess) << std::string(link, link + wcslen(link));
    EXPECT_EQ(number, first) << std::string(link, link + wcslen(link));
  }

  EXPECT_EQ(RemoveDisk(control_, first), kSuccess);
  ASSERT_TRUE(WaitGone(control_, first, 30));
  // QueryDosDeviceW fails once no link for Q: is left; otherwise the target it still names is
  // printed.
  EXPECT_FALSE(LetterLinked(L'Q', &target)) << "left linked to " << std::string(target.begin(), target.end());
  for (const wchar_t* link : {L"\\??\\Q:", L"\\DosDevices\\Global\\Q:"}) {
    uint32_t number = kControlNumber;
    EXPECT_FALSE(NT_SUCCESS(OpenThroughLink(link, &number))) << std::string(link, link + wcslen(link));
  }
  ExpectNothingLeft({});
}

// Mount-disk, sent 50 times beside a live disk, must neither bring up a device nor change that
// disk's record, number or data; the loop runs once for each kind of disk.
TEST_F(Hostile, MountDiskSkipsLiveDisks) {
  // A disk whose number is its record's slot, and one whose number is not.
  struct Case { uint32_t fixed_number; uint64_t size; } cases[] = {{mv::kAnyDeviceNumber, 24 * kMiB}, {9, 40 * kMiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed_number == mv::kAnyDeviceNumber ? "any number" : "fixed number 9");
    uint32_t number;
    ASSERT_EQ(CreateDisk(control_, c.size, RAMDISK_OPTION_DYNAMIC, 0, &number, c.fixed_number), kSuccess);
    const int slot = SlotOfSize(c.size);
    ASSERT_GE(slot, 0) << "the disk's record";
    NTSTATUS status;
    Dev disk = Dev::Disk(number, &status);
    ASSERT_TRUE(disk.is_open()) << std::hex << status;
    std::vector<uint8_t> pattern(kMiB);
    // One 1 MiB pattern every 8 MiB: 3 writes for the 24 MiB disk, at 0, 8 and 16 MiB, and 5 for
    // the 40 MiB one.
    for (uint64_t offset = 0; offset < c.size; offset += 8 * kMiB) {
      FillPattern(pattern.data(), offset, kMiB, 0x77);
      ASSERT_EQ(disk.Write(offset, pattern.data(), kMiB).status, kSuccess);
    }
    // The bitmap and records are taken after the writes, as the baseline every mount-disk is
    // compared with.
    const uint64_t bitmap = Bitmap(control_);
    const Records records = ReadRecords();

    uint64_t odd_bitmap = 0;
    for (int i = 0; i < 50; ++i) {
      uint64_t answer = 0;
      const Reply reply = control_.Control("mount-disk", IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &answer, 8);
      EXPECT_EQ(reply.status, kSuccess);
      const uint64_t now = Bitmap(control_);
      // Only the first differing bitmap is kept, which is enough to fail and to show what
      // appeared.
      if (now != bitmap && odd_bitmap == 0) odd_bitmap = now;
    }
    // Disks of a mount come up asynchronously: watch a while longer.
    for (int i = 0; i < 40; ++i) {
      // 40 rounds of 50 ms watch for about 2 s more.
      const uint64_t now = Bitmap(control_);
      if (now != bitmap && odd_bitmap == 0) odd_bitmap = now;
      Sleep(50);
    }
    EXPECT_EQ(odd_bitmap, 0u) << "a device appeared: bitmap " << Hex(odd_bitmap) << " instead of " << Hex(bitmap);
    EXPECT_EQ(Bitmap(control_), bitmap);
    const Records after = ReadRecords();
    EXPECT_EQ(Hex(after.slots), Hex(records.slots)) << "records";
    EXPECT_EQ(after.image_counts, records.image_counts);
    EXPECT_EQ(SlotOfSize(c.size), slot) << "the live disk's record";
    RAMDISK_CREATE_DATA header;
    EXPECT_EQ(QueryDevice(disk, &header), kSuccess);
    EXPECT_EQ(header.DeviceNumber, number);
    for (uint64_t offset = 0; offset < c.size; offset += 8 * kMiB) {
      std::vector<uint8_t> back(kMiB);
      EXPECT_EQ(disk.Read(offset, back.data(), kMiB).status, kSuccess);
      // The pattern buffer still holds the last offset written, so it is rebuilt for each offset
      // before the compare.
      FillPattern(pattern.data(), offset, kMiB, 0x77);
      EXPECT_TRUE(back == pattern) << "the live disk's data at " << offset;
    }
    uint64_t percent = 0;
    // The status is not checked: a failure leaves percent 0, which fails the check below.
    control_.Control("mount-percent", IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    EXPECT_EQ(percent, 100u);
    // Nothing has built up: a large disk can still be made.
    uint32_t large;
    EXPECT_EQ(CreateDisk(control_, 64 * kMiB, 0, 0, &large), kSuccess);
    disk.Close();
    std::vector<uint32_t> made = {number};
    // CreateDisk gives kControlNumber on failure, so only a created disk's number, below 64, is
    // added for removal.
    if (large < 64) made.push_back(large);
    ExpectNothingLeft(made);
  }
}

// Runs `a` and `b` on two threads released together, so that both requests are in the
// driver at once.
template <typename A, typename B>
void AtOnce(A a, B b) {
  // `ready` counts the threads that have reached the start; each spins until both have, so neither
  // request is sent before the other thread is running.
  std::atomic<int> ready{0};
  auto together = [&ready](auto job) {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    job();
  };
  std::thread first(together, a);
  std::thread second(together, b);
  first.join();
  second.join();
}

// Each call opens its own control handle, so the two threads never share a Dev; if the open fails
// its status is returned and *number is not set.
NTSTATUS CreateOnOwnHandle(uint64_t size, uint32_t* number) {
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  return control.is_open() ? CreateDisk(control, size, RAMDISK_OPTION_DYNAMIC, 0, number) : status;
}

// The removal's status is dropped; callers check the outcome through the bitmap.
void RemoveOnOwnHandle(uint32_t number) {
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  if (control.is_open()) RemoveDisk(control, number);
}

int Popcount(uint64_t value) {
  int count = 0;
  // value & (value - 1) clears the lowest set bit, so the loop runs once per set bit: 0b1011 takes
  // three rounds.
  for (; value != 0; value &= value - 1) ++count;
  return count;
}

// Each disk's worker chooses and fills a record slot: two at once must not take the same
// one, and "ImageCounts" must stay the number of records while creates and removals overlap.
// Wine hands a driver its requests one at a time, so only Windows overlaps them; here the
// test checks the bookkeeping of requests sent together.
TEST_F(Hostile, RecordsOfDisksCreatedAndRemovedAtOnceStayApart) {
  std::vector<uint32_t> made;
  for (uint64_t round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Sizes step by 3 MiB per round, with b and c 1 and 2 MiB above a (round 0: 16, 17, 18 MiB;
    // round 1: 19, 20, 21), so no two disks of the test share a size and SlotOfSize finds each
    // one's record.
    const uint64_t size_a = (16 + 3 * round) * kMiB;
    const uint64_t size_b = size_a + kMiB;
    const uint64_t size_c = size_a + 2 * kMiB;
    uint32_t a = 64, b = 64, c = 64;
    NTSTATUS status_a = 0, status_b = 0, status_c = 0;
    AtOnce([&] { status_a = CreateOnOwnHandle(size_a, &a); }, [&] { status_b = CreateOnOwnHandle(size_b, &b); });
    ASSERT_EQ(status_a, kSuccess);
    ASSERT_EQ(status_b, kSuccess);
    const int slot_a = SlotOfSize(size_a);
    const int slot_b = SlotOfSize(size_b);
    EXPECT_GE(slot_a, 0);
    EXPECT_GE(slot_b, 0);
    EXPECT_NE(slot_a, slot_b) << "two disks in one record";
    Records records = ReadRecords();
    // Two creates at once must add exactly two records and raise ImageCounts by two; equal slots
    // or a rise of one would mean they collided.
    EXPECT_EQ(records.image_counts, start_records_.image_counts + 2);
    EXPECT_EQ(Popcount(records.slots), Popcount(start_records_.slots) + 2);

    // One disk goes while another is made, so the record count is lowered and raised by
    // overlapping requests.
    AtOnce([&] { RemoveOnOwnHandle(a); }, [&] { status_c = CreateOnOwnHandle(size_c, &c); });
    ASSERT_EQ(status_c, kSuccess);
    // The new disk may take the number the removed one leaves.
    uint64_t last = 0;
    // The wanted bitmap is the start plus b and c, without a; if c takes a's number, that bit is
    // set again through c.
    EXPECT_TRUE(WaitBitmap(control_, start_bitmap_ | (uint64_t{1} << b) | (uint64_t{1} << c), 30, &last))
        << Hex(last);
    records = ReadRecords();
    EXPECT_EQ(records.image_counts, start_records_.image_counts + 2) << "a create and a removal at once";
    EXPECT_EQ(Popcount(records.slots), Popcount(start_records_.slots) + 2);
    EXPECT_EQ(SlotOfSize(size_b), slot_b) << "the other disk's record";
    EXPECT_GE(SlotOfSize(size_c), 0);
    RemoveDisk(control_, b);
    RemoveDisk(control_, c);
    EXPECT_TRUE(WaitBitmap(control_, start_bitmap_, 30, &last)) << Hex(last);
    // After a failure the round's disks may still exist, so they are handed to ExpectNothingLeft
    // and no further round runs.
    if (HasFailure()) {
      made = {b, c};
      break;
    }
  }
  ExpectNothingLeft(made);
}

// Wine's ntdll exports wine_get_version and Windows' does not, so finding that export identifies
// Wine.
bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Set-flags (toggling RAMDISK_REMOVABLE) and mount-disk through a disk handle opened with
// `access`: both answer `expected`, and a refused set-flags changes nothing.
void CheckStateChangingCodes(Dev& control, ACCESS_MASK access, NTSTATUS expected) {
  uint32_t number;
  ASSERT_EQ(CreateDisk(control, 16 * kMiB, RAMDISK_OPTION_DYNAMIC, 0, &number), kSuccess);
  NTSTATUS status;
  // A second handle with full access reads the disk's state, so the checks after a refused request
  // do not depend on the handle under test.
  Dev query = Dev::Disk(number, &status);
  ASSERT_TRUE(query.is_open()) << std::hex << status;
  Dev disk = Dev::Disk(number, &status, access);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  uint32_t version = 0;
  EXPECT_EQ(disk.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4).status, kSuccess)
      << "the handle itself works";
  RAMDISK_CREATE_DATA before;
  ASSERT_EQ(QueryDevice(query, &before), kSuccess);
  // The removable bit flipped: if it is set this gives 0, if clear it gives RAMDISK_REMOVABLE.
  const uint32_t wanted = (before.Flags & RAMDISK_REMOVABLE) ^ RAMDISK_REMOVABLE;
  // The first word names RAMDISK_REMOVABLE, the second its wanted state; the restore below sends
  // the same shape.
  uint32_t flags[2] = {RAMDISK_REMOVABLE, wanted};
  Reply reply = disk.Control("set-flags", IOCTL_RAMDISK_SET_DEVICE_FLAGS, flags, 8, flags, 8);
  EXPECT_EQ(reply.status, expected) << "set-flags";
  RAMDISK_CREATE_DATA after;
  ASSERT_EQ(QueryDevice(query, &after), kSuccess);
  // A refused set-flags must leave the bit as it was.
  EXPECT_EQ(after.Flags & RAMDISK_REMOVABLE, expected == kSuccess ? wanted : before.Flags & RAMDISK_REMOVABLE);
  if (expected == kSuccess) {
    EXPECT_EQ(reply.information, 8u);
    // The bit is put back so the disk is removed in the state it was made in.
    uint32_t back[2] = {RAMDISK_REMOVABLE, before.Flags & RAMDISK_REMOVABLE};
    EXPECT_EQ(disk.Control("set-flags", IOCTL_RAMDISK_SET_DEVICE_FLAGS, back, 8, back, 8).status, kSuccess);
  }
  uint64_t bitmap = 0;
  reply = disk.Control("mount-disk", IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &bitmap, 8);
  EXPECT_EQ(reply.status, expected) << "mount-disk";
  if (expected == kSuccess) {
    EXPECT_EQ(reply.information, 8u);
    // A successful mount-disk answers a bitmap that includes this disk's own bit.
    EXPECT_NE(bitmap & (uint64_t{1} << number), 0u);
  } else {
    EXPECT_EQ(reply.information, 0u);
  }
  // Both disk handles are closed before the removal and the wait for it.
  query.Close();
  disk.Close();
  RemoveDisk(control, number);
  EXPECT_TRUE(WaitGone(control, number, 30));
}

// A read-write handle must be allowed both codes, with the same check the refusal test uses.
TEST_F(Hostile, StateChangingCodesWorkWithWriteAccess) {
  CheckStateChangingCodes(control_, GENERIC_READ | GENERIC_WRITE, kSuccess);
  ExpectNothingLeft({});
}

TEST_F(Hostile, StateChangingCodesRefuseAReadAttributesHandle) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine gives a driver no security context at open, so the driver cannot see that a handle "
                    "was opened for reading attributes only";
  }
  CheckStateChangingCodes(control_, FILE_READ_ATTRIBUTES, kAccessDenied);
  ExpectNothingLeft({});
}

}  // namespace
}  // namespace e2e
