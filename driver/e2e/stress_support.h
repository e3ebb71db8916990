// What every stress group shares: the watched driver calls (a call that does not return
// in time ends the program), the requests every group sends and the fixture that checks a
// group leaves nothing behind.
#pragma once

#include "driver_client.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

constexpr uint64_t kMiB = 1024 * 1024;
// Serves as the watch label of the control device and as the number CreateDisk gives when a create
// fails; disk numbers are below 64.
constexpr uint32_t kControlNumber = 0xFFFFFFFF;
constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kNoMedia = static_cast<NTSTATUS>(0xC0000013);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kFileDeleted = static_cast<NTSTATUS>(0xC0000123);
const wchar_t* const kControlPath = L"\\Device\\MemvaultCtl";

// Unset or empty gives `fallback`; strtoull with base 0 reads decimal, 0x hex and 0-prefixed
// octal, and text with no number in it gives 0.
inline uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  return strtoull(text, nullptr, 0);
}

// ---- Every driver call bounded ----

// One slot per thread: the call under way and when it began (0: none).
struct WatchSlot {
  std::atomic<uint64_t> since{0};
  // The label of the call, written before `since` is set.
  char what[160];
};
// Past 256 threads the slots wrap round and are shared, t_slot being g_next_slot modulo 256.
constexpr int kWatchSlots = 256;
inline WatchSlot g_watch[kWatchSlots];
inline std::atomic<int> g_next_slot{0};
// Set on the thread's first Watch and kept for the thread's life.
inline thread_local int t_slot = -1;
// Names the thread in every label; the loops set their own role, other threads print "main".
inline thread_local const char* t_role = "main";
// Printed before the program ends on a hang, so that the counts of a stress run survive.
inline std::atomic<void (*)()> g_on_hang{nullptr};

// The longest call that returned, and the number that took a second or more.
inline std::atomic<uint64_t> g_longest_ms{0};
inline std::atomic<uint64_t> g_slow_calls{0};
// Guards g_longest_what together with updates of g_longest_ms, so the time and label printed
// belong to the same call.
inline std::mutex g_longest_mutex;
inline char g_longest_what[160];

inline void PrintLongestCall() {
  std::lock_guard<std::mutex> lock(g_longest_mutex);
  printf("  longest call %llu ms: %s; calls of 1 s or more: %llu\n",
         static_cast<unsigned long long>(g_longest_ms.load()), g_longest_what,
         static_cast<unsigned long long>(g_slow_calls.load()));
}

// Marks one driver call: construction publishes a label and start time in the thread's slot for
// WatchdogThread to see, destruction records the duration and clears the slot.
class Watch {
 public:
  Watch(const char* what, uint32_t number) {
    if (t_slot < 0) t_slot = g_next_slot.fetch_add(1) % kWatchSlots;
    WatchSlot& slot = g_watch[t_slot];
    // Control-device calls are labelled as such; disk calls carry their number.
    if (number == kControlNumber) {
      snprintf(slot.what, sizeof(slot.what), "[%s] %s (control device)", t_role, what);
    } else {
      snprintf(slot.what, sizeof(slot.what), "[%s] %s (disk %u)", t_role, what, number);
    }
    // The release store comes after the label is written, so the watchdog's acquire load that sees
    // a start time also sees the label.
    slot.since.store(GetTickCount64(), std::memory_order_release);
  }
  ~Watch() {
    WatchSlot& slot = g_watch[t_slot];
    const uint64_t took = GetTickCount64() - slot.since.load(std::memory_order_relaxed);
    // Calls of a second or more count as slow.
    if (took >= 1000) g_slow_calls.fetch_add(1, std::memory_order_relaxed);
    // Checked without the lock first and again under it, so most calls skip the mutex and two
    // threads cannot mix their time and label.
    if (took > g_longest_ms.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(g_longest_mutex);
      if (took > g_longest_ms.load()) {
        g_longest_ms.store(took);
        snprintf(g_longest_what, sizeof(g_longest_what), "%s", slot.what);
      }
    }
    // Zero marks the slot idle again.
    slot.since.store(0, std::memory_order_release);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

// Scans every slot each 200 ms; the first call older than MV_STRESS_CALL_LIMIT seconds (20 if
// unset) is reported with every other call waiting 1 s or more, the hang hook runs, output is
// flushed, and the process ends with exit code 3 instead of waiting on the driver without end.
inline DWORD WINAPI WatchdogThread(void*) {
  const uint64_t limit_ms = EnvNumber("MV_STRESS_CALL_LIMIT", 20) * 1000;
  for (;;) {
    Sleep(200);
    const uint64_t now = GetTickCount64();
    for (WatchSlot& slot : g_watch) {
      const uint64_t since = slot.since.load(std::memory_order_acquire);
      if (since == 0 || now - since < limit_ms) continue;
      fprintf(stderr, "\nHANG: %s has not returned after %llu s; the driver is stuck. Ending the test program.\n",
              slot.what, static_cast<unsigned long long>((now - since) / 1000));
      for (WatchSlot& other : g_watch) {
        const uint64_t other_since = other.since.load(std::memory_order_acquire);
        // Skips the hung slot itself, idle slots and calls younger than a second.
        if (&other == &slot || other_since == 0 || now - other_since < 1000) continue;
        fprintf(stderr, "  also waiting: %s for %llu ms\n", other.what,
                static_cast<unsigned long long>(now - other_since));
      }
      if (auto report = g_on_hang.load()) report();
      fflush(stdout);
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

// A device handle whose opening, requests and closing are all watched (a close reaches
// the driver too).
class Dev {
 public:
  Dev() = default;
  // Moves the device and its label; the move assignment closes the current handle first, through a
  // watched close.
  Dev(Dev&& other) noexcept : device_(std::move(other.device_)), number_(other.number_) {}
  Dev& operator=(Dev&& other) noexcept {
    Close();
    device_ = std::move(other.device_);
    number_ = other.number_;
    return *this;
  }
  ~Dev() { Close(); }

  // Builds a counted UNICODE_STRING over `path`, whose lengths are in bytes, and opens it
  // case-insensitively. On failure the status is in *status and the returned Dev is closed;
  // `number` only labels the watches.
  static Dev Open(const std::wstring& path, uint32_t number, ACCESS_MASK access, NTSTATUS* status) {
    UNICODE_STRING name;
    name.Buffer = const_cast<PWSTR>(path.c_str());
    name.Length = static_cast<USHORT>(path.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    {
      // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE access, so it is added to every `access`;
      // only the open itself is timed, as the Watch ends with this scope.
      Watch watch("open", number);
      *status = NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           FILE_SYNCHRONOUS_IO_NONALERT);
    }
    Dev dev;
    dev.number_ = number;
    if (NT_SUCCESS(*status)) dev.device_ = Device(handle);
    return dev;
  }
  static Dev Control(NTSTATUS* status) {
    return Open(kControlPath, kControlNumber, GENERIC_READ | GENERIC_WRITE, status);
  }
  // Read and write by default; tests pass narrower masks to check refusals.
  static Dev Disk(uint32_t number, NTSTATUS* status, ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE) {
    return Open(DiskPath(number), number, access, status);
  }

  bool is_open() const { return device_.is_open(); }
  // An unopened Dev returns at once without a watch, so destroying one sends nothing to the
  // driver.
  void Close() {
    if (!device_.is_open()) return;
    Watch watch("close", number_);
    device_.Close();
  }
  Reply Control(const char* what, uint32_t code, const void* input, uint32_t input_length, void* output,
                uint32_t output_length) {
    Watch watch(what, number_);
    return device_.Control(code, input, input_length, output, output_length);
  }
  Reply Read(uint64_t offset, void* buffer, uint32_t length) {
    Watch watch("read", number_);
    return device_.Read(offset, buffer, length);
  }
  Reply Write(uint64_t offset, const void* buffer, uint32_t length) {
    Watch watch("write", number_);
    return device_.Write(offset, buffer, length);
  }

 private:
  Device device_;
  uint32_t number_ = kControlNumber;
};

// ---- Driver requests used by every group ----

inline uint64_t Bitmap(Dev& control) {
  // The status is ignored: a failed query-driver leaves 0, an empty bitmap, in which bit n stands
  // for disk n.
  uint64_t bitmap = 0;
  control.Control("query-driver", IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, sizeof(bitmap));
  return bitmap;
}

// Polls every 50 ms, seconds × 20 times (30 s is 600 polls); *last keeps the final bitmap read for
// the failure message.
inline bool WaitBitmap(Dev& control, uint64_t expected, int seconds, uint64_t* last) {
  for (int i = 0; i < seconds * 20; ++i) {
    *last = Bitmap(control);
    if (*last == expected) return true;
    Sleep(50);
  }
  return false;
}

inline bool WaitGone(Dev& control, uint32_t number, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    // Done as soon as bit `number` is clear.
    if ((Bitmap(control) & (uint64_t{1} << number)) == 0) return true;
    Sleep(50);
  }
  return false;
}

inline NTSTATUS CreateDisk(Dev& control, uint64_t size, uint32_t flags, wchar_t letter, uint32_t* number,
                    uint32_t fixed_number = mv::kAnyDeviceNumber) {
  // The record serves as input and output: on success the driver writes the new disk's number into
  // its header, read back here; a failure gives kControlNumber.
  std::vector<uint8_t> record = CreateRecord(static_cast<int64_t>(size), flags, letter, L"", fixed_number);
  const uint32_t length = static_cast<uint32_t>(record.size());
  const Reply reply = control.Control("create", IOCTL_RAMDISK_CREATE_DEVICE, record.data(), length, record.data(),
                                      length);
  *number = NT_SUCCESS(reply.status) ? RecordHeader(record).DeviceNumber : kControlNumber;
  return reply.status;
}

inline NTSTATUS RemoveDisk(Dev& control, uint32_t number) {
  // The input is just the 4-byte disk number; there is no output.
  return control.Control("remove", IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status;
}

// The query-device answer of disk `number` through an open handle.
inline NTSTATUS QueryDevice(Dev& disk, RAMDISK_CREATE_DATA* header) {
  std::vector<uint8_t> answer(1104, 0);
  const Reply reply = disk.Control("query-device", IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(),
                                   static_cast<uint32_t>(answer.size()));
  *header = RAMDISK_CREATE_DATA{};
  // Only the fixed part before FileName is copied, and the header is cleared first, so a failure
  // leaves it all zero.
  if (NT_SUCCESS(reply.status)) memcpy(header, answer.data(), offsetof(RAMDISK_CREATE_DATA, FileName));
  return reply.status;
}

// Uses a control handle of its own, so the caller's handle plays no part. True only if the version
// equals mv::kDriverVersion and query-driver answers all 8 bytes; *bitmap is set either way.
inline bool DriverAnswers(uint32_t* version, uint64_t* bitmap) {
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  if (!control.is_open()) return false;
  *version = 0;
  const Reply reply = control.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, version, 4);
  uint64_t value = 0;
  const Reply driver = control.Control("query-driver", IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &value, 8);
  *bitmap = value;
  return reply.status == kSuccess && *version == mv::kDriverVersion && driver.status == kSuccess &&
         driver.information == 8;
}

// L"Size" and 3, for example, give L"Size3", the registry value name of that slot.
inline std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Which record slots hold any of the four values, and the disk count.
struct Records {
  uint64_t slots = 0;
  DWORD image_counts = 0;
  bool operator==(const Records& other) const {
    return slots == other.slots && image_counts == other.image_counts;
  }
};

inline Records ReadRecords() {
  Records records;
  // A slot counts as used if any of its four values exists, so a record with only some values left
  // still shows.
  for (uint32_t slot = 0; slot < 64; ++slot) {
    for (const wchar_t* value : {L"FileName", L"Size", L"Flags", L"DriveLetter"}) {
      if (ValueExists(kParametersKey, SlotValue(value, slot).c_str())) records.slots |= uint64_t{1} << slot;
    }
  }
  // A missing ImageCounts reads as 0.
  if (!ReadDword(kFlagsKey, L"ImageCounts", &records.image_counts)) records.image_counts = 0;
  return records;
}

inline std::string Hex(uint64_t value) {
  char text[24];
  // The # flag adds 0x except for zero, which prints as "0"; tests compare these strings, so a
  // mismatch is printed in hex.
  snprintf(text, sizeof(text), "%#llx", static_cast<unsigned long long>(value));
  return text;
}

// The slot whose Size value is `size` (sizes are unique within a test), or -1.
inline int SlotOfSize(uint64_t size) {
  for (uint32_t slot = 0; slot < 64; ++slot) {
    uint64_t value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    // RRF_RT_ANY accepts any type; `value` starts at 0, so a 4-byte value leaves the upper half
    // zero, and one longer than 8 bytes fails and is skipped. The first matching slot wins.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kParametersKey, SlotValue(L"Size", slot).c_str(), RRF_RT_ANY, &type,
                     &value, &bytes) == ERROR_SUCCESS &&
        value == size) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

// Words that carry their own disk offset and the generation that wrote them.
inline void FillPattern(uint8_t* out, uint64_t offset, uint32_t length, uint16_t generation) {
  for (uint32_t i = 0; i + 8 <= length; i += 8) {
    // Offset 8 MiB (0x800000), i 0 and generation 0x77 give 0x80000000077. A length that is not a
    // multiple of 8 leaves its last bytes untouched.
    const uint64_t word = ((offset + i) << 16) | generation;
    memcpy(out + i, &word, 8);
  }
}

inline bool LetterLinked(wchar_t letter, std::wstring* target) {
  wchar_t name[3] = {letter, L':', 0};
  wchar_t buffer[512] = {};
  // QueryDosDeviceW returns 0 when the letter is not linked; the first string in the buffer is its
  // current target.
  if (QueryDosDeviceW(name, buffer, 512) == 0) return false;
  *target = buffer;
  return true;
}

// A fresh driver has nothing from earlier groups; each group checks it leaves nothing.
class DriverGroup : public ::testing::Test {
 protected:
  // The bitmap and records seen at the start are the baseline ExpectNothingLeft compares with, so
  // disks that existed before the test do not fail it.
  void SetUp() override {
    NTSTATUS status;
    control_ = Dev::Control(&status);
    ASSERT_TRUE(control_.is_open()) << std::hex << status;
    start_bitmap_ = Bitmap(control_);
    start_records_ = ReadRecords();
  }

  // Removes what the test made and checks that the bitmap and the records are as before.
  void ExpectNothingLeft(const std::vector<uint32_t>& made) {
    // Removal statuses are ignored; up to 60 s is allowed for the disks to go.
    for (uint32_t number : made) RemoveDisk(control_, number);
    uint64_t last = 0;
    EXPECT_TRUE(WaitBitmap(control_, start_bitmap_, 60, &last))
        << "bitmap " << Hex(last) << " instead of " << Hex(start_bitmap_);
    const Records records = ReadRecords();
    EXPECT_EQ(Hex(records.slots), Hex(start_records_.slots)) << "record slots left";
    EXPECT_EQ(records.image_counts, start_records_.image_counts) << "ImageCounts";
  }

  Dev control_;
  uint64_t start_bitmap_ = 0;
  Records start_records_;
};

}  // namespace e2e
