// Stress and hostile-input tests of memvault.sys loaded as the service Memvault under
// Wine. Every call that reaches the driver is watched: a call that has not returned
// after the limit (MV_STRESS_CALL_LIMIT seconds, default 20) names itself and ends the
// program, so a deadlocked driver fails the run instead of hanging it. The harness
// (run_stress_e2e.sh) runs the groups in order:
//   Stress.*     several threads creating, removing, querying, formatting, reading and
//                writing at once (MV_STRESS_SECONDS, default 25)
//   Hostile.*    requests a caller should not be able to hurt the driver with
//   Unload.*     sc stop while disks are created and formatted, then the next start
//   AfterStop.*  after the last sc stop: nothing left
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
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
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

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  return strtoull(text, nullptr, 0);
}

// ---- Every driver call bounded ----

// One slot per thread: the call under way and when it began (0: none).
struct WatchSlot {
  std::atomic<uint64_t> since{0};
  char what[160];
};
constexpr int kWatchSlots = 256;
WatchSlot g_watch[kWatchSlots];
std::atomic<int> g_next_slot{0};
thread_local int t_slot = -1;
thread_local const char* t_role = "main";
// Printed before the program ends on a hang, so that the counts of a stress run survive.
std::atomic<void (*)()> g_on_hang{nullptr};

// The longest call that returned, and the number that took a second or more.
std::atomic<uint64_t> g_longest_ms{0};
std::atomic<uint64_t> g_slow_calls{0};
std::mutex g_longest_mutex;
char g_longest_what[160];

void PrintLongestCall() {
  std::lock_guard<std::mutex> lock(g_longest_mutex);
  printf("  longest call %llu ms: %s; calls of 1 s or more: %llu\n",
         static_cast<unsigned long long>(g_longest_ms.load()), g_longest_what,
         static_cast<unsigned long long>(g_slow_calls.load()));
}

class Watch {
 public:
  Watch(const char* what, uint32_t number) {
    if (t_slot < 0) t_slot = g_next_slot.fetch_add(1) % kWatchSlots;
    WatchSlot& slot = g_watch[t_slot];
    if (number == kControlNumber) {
      snprintf(slot.what, sizeof(slot.what), "[%s] %s (control device)", t_role, what);
    } else {
      snprintf(slot.what, sizeof(slot.what), "[%s] %s (disk %u)", t_role, what, number);
    }
    slot.since.store(GetTickCount64(), std::memory_order_release);
  }
  ~Watch() {
    WatchSlot& slot = g_watch[t_slot];
    const uint64_t took = GetTickCount64() - slot.since.load(std::memory_order_relaxed);
    if (took >= 1000) g_slow_calls.fetch_add(1, std::memory_order_relaxed);
    if (took > g_longest_ms.load(std::memory_order_relaxed)) {
      std::lock_guard<std::mutex> lock(g_longest_mutex);
      if (took > g_longest_ms.load()) {
        g_longest_ms.store(took);
        snprintf(g_longest_what, sizeof(g_longest_what), "%s", slot.what);
      }
    }
    slot.since.store(0, std::memory_order_release);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

DWORD WINAPI WatchdogThread(void*) {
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
  Dev(Dev&& other) noexcept : device_(std::move(other.device_)), number_(other.number_) {}
  Dev& operator=(Dev&& other) noexcept {
    Close();
    device_ = std::move(other.device_);
    number_ = other.number_;
    return *this;
  }
  ~Dev() { Close(); }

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
  static Dev Disk(uint32_t number, NTSTATUS* status, ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE) {
    return Open(DiskPath(number), number, access, status);
  }

  bool is_open() const { return device_.is_open(); }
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

uint64_t Bitmap(Dev& control) {
  uint64_t bitmap = 0;
  control.Control("query-driver", IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, sizeof(bitmap));
  return bitmap;
}

bool WaitBitmap(Dev& control, uint64_t expected, int seconds, uint64_t* last) {
  for (int i = 0; i < seconds * 20; ++i) {
    *last = Bitmap(control);
    if (*last == expected) return true;
    Sleep(50);
  }
  return false;
}

bool WaitGone(Dev& control, uint32_t number, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if ((Bitmap(control) & (uint64_t{1} << number)) == 0) return true;
    Sleep(50);
  }
  return false;
}

NTSTATUS CreateDisk(Dev& control, uint64_t size, uint32_t flags, wchar_t letter, uint32_t* number,
                    uint32_t fixed_number = mv::kAnyDeviceNumber) {
  std::vector<uint8_t> record = CreateRecord(static_cast<int64_t>(size), flags, letter, L"", fixed_number);
  const uint32_t length = static_cast<uint32_t>(record.size());
  const Reply reply = control.Control("create", IOCTL_RAMDISK_CREATE_DEVICE, record.data(), length, record.data(),
                                      length);
  *number = NT_SUCCESS(reply.status) ? RecordHeader(record).DeviceNumber : kControlNumber;
  return reply.status;
}

NTSTATUS RemoveDisk(Dev& control, uint32_t number) {
  return control.Control("remove", IOCTL_RAMDISK_REMOVE_DEVICE, &number, 4, nullptr, 0).status;
}

// The query-device answer of disk `number` through an open handle.
NTSTATUS QueryDevice(Dev& disk, RAMDISK_CREATE_DATA* header) {
  std::vector<uint8_t> answer(1104, 0);
  const Reply reply = disk.Control("query-device", IOCTL_RAMDISK_QUERY_DEVICE, nullptr, 0, answer.data(),
                                   static_cast<uint32_t>(answer.size()));
  *header = RAMDISK_CREATE_DATA{};
  if (NT_SUCCESS(reply.status)) memcpy(header, answer.data(), offsetof(RAMDISK_CREATE_DATA, FileName));
  return reply.status;
}

bool DriverAnswers(uint32_t* version, uint64_t* bitmap) {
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

std::wstring SlotValue(const wchar_t* name, uint32_t slot) { return name + std::to_wstring(slot); }

// Which record slots hold any of the four values, and the disk count.
struct Records {
  uint64_t slots = 0;
  DWORD image_counts = 0;
  bool operator==(const Records& other) const {
    return slots == other.slots && image_counts == other.image_counts;
  }
};

Records ReadRecords() {
  Records records;
  for (uint32_t slot = 0; slot < 64; ++slot) {
    for (const wchar_t* value : {L"FileName", L"Size", L"Flags", L"DriveLetter"}) {
      if (ValueExists(kParametersKey, SlotValue(value, slot).c_str())) records.slots |= uint64_t{1} << slot;
    }
  }
  if (!ReadDword(kFlagsKey, L"ImageCounts", &records.image_counts)) records.image_counts = 0;
  return records;
}

std::string Hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof(text), "%#llx", static_cast<unsigned long long>(value));
  return text;
}

// The slot whose Size value is `size` (sizes are unique within a test), or -1.
int SlotOfSize(uint64_t size) {
  for (uint32_t slot = 0; slot < 64; ++slot) {
    uint64_t value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kParametersKey, SlotValue(L"Size", slot).c_str(), RRF_RT_ANY, &type,
                     &value, &bytes) == ERROR_SUCCESS &&
        value == size) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

// Words that carry their own disk offset and the generation that wrote them.
void FillPattern(uint8_t* out, uint64_t offset, uint32_t length, uint16_t generation) {
  for (uint32_t i = 0; i + 8 <= length; i += 8) {
    const uint64_t word = ((offset + i) << 16) | generation;
    memcpy(out + i, &word, 8);
  }
}

bool LetterLinked(wchar_t letter, std::wstring* target) {
  wchar_t name[3] = {letter, L':', 0};
  wchar_t buffer[512] = {};
  if (QueryDosDeviceW(name, buffer, 512) == 0) return false;
  *target = buffer;
  return true;
}

// A fresh driver has nothing from earlier groups; each group checks it leaves nothing.
class DriverGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    NTSTATUS status;
    control_ = Dev::Control(&status);
    ASSERT_TRUE(control_.is_open()) << std::hex << status;
    start_bitmap_ = Bitmap(control_);
    start_records_ = ReadRecords();
  }

  // Removes what the test made and checks that the bitmap and the records are as before.
  void ExpectNothingLeft(const std::vector<uint32_t>& made) {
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

// ---- Stress: everything at once ----

enum Kind {
  kCreated, kCreateRefused, kRemoved, kRemoveNotFound, kQueriedDriver, kQueriedDevice, kQueryRefused,
  kQueriedPercent, kFormattedOwn, kFormattedChurned, kFormatRefused, kRead, kWritten, kIoRefused, kOpenRefused,
  kPatternWritten, kPatternVerified, kKinds
};
const char* const kKindNames[kKinds] = {
    "create ok", "create refused (number race)", "remove ok", "remove not found", "query-driver", "query-device ok",
    "query-device refused (going)", "mount-percent", "format own disk", "format churned disk",
    "format refused (going)", "churned read", "churned write", "churned read/write refused (going)",
    "churned open refused (going)", "writer pattern writes", "writer range verifies"};

struct ChurnedDisk {
  uint32_t number;
  uint64_t size;
};

class StressRun {
 public:
  explicit StressRun(uint64_t seed) : seed_(seed) {}

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> counts[kKinds] = {};

  void Count(Kind kind) { counts[kind].fetch_add(1, std::memory_order_relaxed); }

  // A status the driver should not give here, or a wrong answer.
  void Problem(const char* what, uint32_t number, NTSTATUS status, const std::string& detail = "") {
    unexpected_.fetch_add(1);
    std::lock_guard<std::mutex> lock(problems_mutex_);
    if (problems_.size() < 25) {
      char text[200];
      snprintf(text, sizeof(text), "[%s] %s disk %u: status %#lx %s", t_role, what, number,
               static_cast<unsigned long>(status), detail.c_str());
      problems_.push_back(text);
    }
  }
  uint64_t unexpected() const { return unexpected_.load(); }
  std::string ProblemList() {
    std::lock_guard<std::mutex> lock(problems_mutex_);
    std::string all;
    for (const std::string& line : problems_) all += line + "\n";
    return all;
  }

  std::mt19937_64 Random(int thread) const { return std::mt19937_64(seed_ * 1000003 + thread); }

  void Add(ChurnedDisk disk) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    pool_.push_back(disk);
  }
  size_t PoolSize() {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    return pool_.size();
  }
  // Takes a disk out of the pool (to remove it).
  bool Take(std::mt19937_64& random, ChurnedDisk* disk) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (pool_.empty()) return false;
    const size_t index = random() % pool_.size();
    *disk = pool_[index];
    pool_.erase(pool_.begin() + static_cast<ptrdiff_t>(index));
    return true;
  }
  // Some disk of the pool, left in it (it may go at any moment).
  bool Pick(std::mt19937_64& random, ChurnedDisk* disk) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (pool_.empty()) return false;
    *disk = pool_[random() % pool_.size()];
    return true;
  }
  std::vector<ChurnedDisk> TakeAll() {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    std::vector<ChurnedDisk> all;
    all.swap(pool_);
    return all;
  }

  void PrintCounts() {
    printf("stress counts (seed %llu):\n", static_cast<unsigned long long>(seed_));
    for (int kind = 0; kind < kKinds; ++kind) {
      printf("  %-36s %8llu\n", kKindNames[kind], static_cast<unsigned long long>(counts[kind].load()));
    }
    printf("  %-36s %8llu\n", "unexpected answers", static_cast<unsigned long long>(unexpected()));
    PrintLongestCall();
    fflush(stdout);
  }

 private:
  const uint64_t seed_;
  std::atomic<uint64_t> unexpected_{0};
  std::mutex problems_mutex_;
  std::vector<std::string> problems_;
  std::mutex pool_mutex_;
  std::vector<ChurnedDisk> pool_;
};

StressRun* g_stress = nullptr;

constexpr size_t kMinPool = 2;
constexpr size_t kMaxPool = 8;
constexpr wchar_t kStressLetters[] = {L'M', L'N', L'O'};
constexpr uint64_t kFormatterDiskSize = 32 * kMiB;
constexpr uint64_t kWriterDiskSize = 24 * kMiB;  // a chunk of 16 MiB and one of 8

// Answers for a disk that is going away. Wine hands out a handle even when the driver
// refused the open (DELETE_PENDING); once the device is deleted, Wine itself answers
// requests on that handle with STATUS_FILE_DELETED.
bool GoneStatus(NTSTATUS status) { return status == kNoMedia || status == kDeletePending || status == kFileDeleted; }

// Creates and removes disks: fixed and dynamic, 8 to 64 MiB, some with letters.
void ChurnThread(StressRun& run, int index) {
  t_role = index == 0 ? "churn-0" : "churn-1";
  std::mt19937_64 random = run.Random(index);
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  if (!control.is_open()) {
    run.Problem("open control", kControlNumber, status);
    return;
  }
  while (!run.stop.load()) {
    const size_t pool = run.PoolSize();
    if (pool < kMinPool || (pool < kMaxPool && random() % 2 == 0)) {
      const uint64_t size = (8 + random() % 57) * kMiB;
      const uint32_t flags = random() % 2 == 0 ? RAMDISK_OPTION_DYNAMIC : 0;
      const wchar_t letter = random() % 3 == 0 ? kStressLetters[random() % 3] : 0;
      uint32_t number;
      status = CreateDisk(control, size, flags, letter, &number);
      if (status == kSuccess) {
        run.Count(kCreated);
        if (number >= 64) run.Problem("create answered number", number, status);
        run.Add({number, size});
      } else if (status == kNameCollision) {
        run.Count(kCreateRefused);
      } else {
        run.Problem("create", kControlNumber, status);
      }
    } else {
      ChurnedDisk disk;
      if (!run.Take(random, &disk)) continue;
      status = RemoveDisk(control, disk.number);
      if (status == kSuccess) {
        run.Count(kRemoved);
      } else {
        run.Problem("remove", disk.number, status);
      }
    }
    // Creating and formatting take most of the CPU; a pause leaves the others their share.
    Sleep(static_cast<DWORD>(random() % 40));
  }
}

// Queries the driver and every disk there is.
void QueryThread(StressRun& run) {
  t_role = "query";
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  if (!control.is_open()) {
    run.Problem("open control", kControlNumber, status);
    return;
  }
  while (!run.stop.load()) {
    uint32_t version = 0;
    Reply reply = control.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4);
    if (reply.status != kSuccess || version != mv::kDriverVersion) run.Problem("query-version", kControlNumber, reply.status);
    uint64_t bitmap = 0;
    reply = control.Control("query-driver", IOCTL_RAMDISK_QUERY_DRIVER, nullptr, 0, &bitmap, 8);
    if (reply.status != kSuccess || reply.information != 8) run.Problem("query-driver", kControlNumber, reply.status);
    run.Count(kQueriedDriver);
    for (uint32_t number = 0; number < 64 && !run.stop.load(); ++number) {
      if ((bitmap & (uint64_t{1} << number)) == 0) continue;
      Dev disk = Dev::Disk(number, &status);
      if (!disk.is_open()) {
        if (!GoneStatus(status) && status != kNameNotFound && status != kPathNotFound) {
          run.Problem("open", number, status);
        }
        continue;
      }
      RAMDISK_CREATE_DATA header;
      status = QueryDevice(disk, &header);
      if (status == kSuccess) {
        run.Count(kQueriedDevice);
        const bool size_ok = header.DiskSize >= static_cast<int64_t>(8 * kMiB) &&
                             header.DiskSize <= static_cast<int64_t>(64 * kMiB);
        if (header.DeviceNumber != number || !size_ok || header.BytesPerSector != 512) {
          run.Problem("query-device answer", number, status,
                      "number " + std::to_string(header.DeviceNumber) + " size " + std::to_string(header.DiskSize));
        }
      } else if (GoneStatus(status)) {
        run.Count(kQueryRefused);
      } else {
        run.Problem("query-device", number, status);
      }
    }
    uint64_t percent = 0;
    reply = control.Control("mount-percent", IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    if (reply.status != kSuccess || percent != 100) {
      run.Problem("mount-percent", kControlNumber, reply.status, "percent " + std::to_string(percent));
    }
    run.Count(kQueriedPercent);
  }
}

// Formats a dynamic disk of its own again and again (checking that a new volume replaced
// what it wrote), and in between whatever churned disk it finds.
void FormatThread(StressRun& run, uint32_t own_number) {
  t_role = "format";
  std::mt19937_64 random = run.Random(10);
  NTSTATUS status;
  Dev own = Dev::Disk(own_number, &status);
  if (!own.is_open()) {
    run.Problem("open own disk", own_number, status);
    return;
  }
  std::vector<uint8_t> format(24, 0);  // FORMAT_PARAMETERS and more; the driver ignores its content
  std::vector<uint8_t> junk(512, 0xA5);
  std::vector<uint8_t> sector(512);
  bool turn_own = true;
  while (!run.stop.load()) {
    if (turn_own) {
      Reply reply = own.Write(0, junk.data(), 512);
      if (reply.status != kSuccess) run.Problem("write own", own_number, reply.status);
      reply = own.Control("format", IOCTL_DISK_FORMAT_TRACKS, format.data(), 24, nullptr, 0);
      if (reply.status != kSuccess) run.Problem("format own", own_number, reply.status);
      reply = own.Read(0, sector.data(), 512);
      if (reply.status != kSuccess || memcmp(sector.data() + 3, "NTFS    ", 8) != 0) {
        run.Problem("boot sector after format", own_number, reply.status, "no NTFS boot sector");
      }
      run.Count(kFormattedOwn);
    } else {
      ChurnedDisk churned;
      if (run.Pick(random, &churned)) {
        Dev disk = Dev::Disk(churned.number, &status);
        if (disk.is_open()) {
          const Reply reply = disk.Control("format", IOCTL_DISK_FORMAT_TRACKS, format.data(), 24, nullptr, 0);
          if (reply.status == kSuccess) {
            run.Count(kFormattedChurned);
          } else if (GoneStatus(reply.status)) {
            run.Count(kFormatRefused);
          } else {
            run.Problem("format churned", churned.number, reply.status);
          }
        } else if (!GoneStatus(status) && status != kNameNotFound) {
          run.Problem("open churned", churned.number, status);
        }
      }
    }
    turn_own = !turn_own;
    Sleep(50);
  }
}

// Reads and writes random sectors of churned disks while they come and go.
void IoThread(StressRun& run, int index) {
  t_role = index == 0 ? "io-0" : "io-1";
  std::mt19937_64 random = run.Random(20 + index);
  std::vector<uint8_t> buffer(64 * 1024);
  NTSTATUS status;
  while (!run.stop.load()) {
    ChurnedDisk churned;
    if (!run.Pick(random, &churned)) {
      Sleep(5);
      continue;
    }
    Dev disk = Dev::Disk(churned.number, &status);
    if (!disk.is_open()) {
      if (GoneStatus(status) || status == kNameNotFound) {
        run.Count(kOpenRefused);
      } else {
        run.Problem("open churned", churned.number, status);
      }
      continue;
    }
    uint64_t length = 0;
    const Reply info = disk.Control("length-info", IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, 8);
    if (!NT_SUCCESS(info.status)) {
      if (GoneStatus(info.status)) {
        run.Count(kIoRefused);
      } else {
        run.Problem("length-info", churned.number, info.status);
      }
      continue;
    }
    for (int op = 0; op < 8 && !run.stop.load(); ++op) {
      const uint32_t bytes = static_cast<uint32_t>(512 * (1 + random() % 128));
      const uint64_t offset = (random() % ((length - bytes) / 512 + 1)) * 512;
      const bool write = random() % 2 == 0;
      if (write) std::fill(buffer.begin(), buffer.begin() + bytes, static_cast<uint8_t>(random()));
      const Reply reply = write ? disk.Write(offset, buffer.data(), bytes) : disk.Read(offset, buffer.data(), bytes);
      if (reply.status == kSuccess && reply.information == bytes) {
        run.Count(write ? kWritten : kRead);
      } else if (GoneStatus(reply.status)) {
        run.Count(kIoRefused);
        break;
      } else {
        run.Problem(write ? "write" : "read", churned.number, reply.status,
                    "at " + std::to_string(offset) + " got " + std::to_string(reply.information) + " of " +
                        std::to_string(bytes));
        break;
      }
    }
  }
}

struct WriterResult {
  uint64_t mismatches = 0;
  std::string first_mismatch;
};

void CompareWithShadow(const std::vector<uint8_t>& shadow, uint64_t offset, const uint8_t* got, uint32_t length,
                       WriterResult* result) {
  if (memcmp(shadow.data() + offset, got, length) == 0) return;
  for (uint32_t i = 0; i < length; i += 8) {
    if (memcmp(shadow.data() + offset + i, got + i, 8) == 0) continue;
    if (result->mismatches++ == 0) {
      uint64_t expected;
      uint64_t actual;
      memcpy(&expected, shadow.data() + offset + i, 8);
      memcpy(&actual, got + i, 8);
      result->first_mismatch = "at " + std::to_string(offset + i) + ": expected " + Hex(expected) + " got " + Hex(actual);
    }
  }
}

// Writes an offset-encoded pattern over its own disk, which nobody else touches, and
// checks ranges of it against a copy kept here; at the end the whole disk.
void WriterThread(StressRun& run, uint32_t number, WriterResult* result) {
  t_role = "writer";
  std::mt19937_64 random = run.Random(30);
  NTSTATUS status;
  Dev disk = Dev::Disk(number, &status);
  if (!disk.is_open()) {
    run.Problem("open writer disk", number, status);
    return;
  }
  std::vector<uint8_t> shadow(kWriterDiskSize);
  std::vector<uint8_t> buffer(kMiB);
  for (uint64_t offset = 0; offset < kWriterDiskSize; offset += kMiB) {
    FillPattern(shadow.data() + offset, offset, kMiB, 0);
    const Reply reply = disk.Write(offset, shadow.data() + offset, kMiB);
    if (reply.status != kSuccess || reply.information != kMiB) run.Problem("writer first fill", number, reply.status);
  }
  uint16_t generation = 0;
  while (!run.stop.load()) {
    const uint32_t bytes = static_cast<uint32_t>(512 * (1 + random() % 512));
    uint64_t offset = (random() % ((kWriterDiskSize - bytes) / 512 + 1)) * 512;
    FillPattern(buffer.data(), offset, bytes, ++generation);
    Reply reply = disk.Write(offset, buffer.data(), bytes);
    if (reply.status != kSuccess || reply.information != bytes) {
      run.Problem("writer write", number, reply.status);
      continue;
    }
    memcpy(shadow.data() + offset, buffer.data(), bytes);
    run.Count(kPatternWritten);
    // Half the time the range just written, else anywhere.
    if (random() % 2 != 0) offset = (random() % ((kWriterDiskSize - bytes) / 512 + 1)) * 512;
    reply = disk.Read(offset, buffer.data(), bytes);
    if (reply.status != kSuccess || reply.information != bytes) {
      run.Problem("writer read", number, reply.status);
      continue;
    }
    CompareWithShadow(shadow, offset, buffer.data(), bytes, result);
    run.Count(kPatternVerified);
  }
  for (uint64_t offset = 0; offset < kWriterDiskSize; offset += kMiB) {
    const Reply reply = disk.Read(offset, buffer.data(), kMiB);
    if (reply.status != kSuccess || reply.information != kMiB) run.Problem("writer final read", number, reply.status);
    CompareWithShadow(shadow, offset, buffer.data(), kMiB, result);
  }
}

class Stress : public DriverGroup {};

TEST_F(Stress, ConcurrentCreateRemoveQueryFormatReadWrite) {
  const uint64_t seconds = EnvNumber("MV_STRESS_SECONDS", 25);
  const uint64_t seed = EnvNumber("MV_STRESS_SEED", GetTickCount64());
  StressRun run(seed);
  g_stress = &run;
  g_on_hang.store([] { g_stress->PrintCounts(); });
  for (wchar_t letter : kStressLetters) {
    std::wstring target;
    ASSERT_FALSE(LetterLinked(letter, &target)) << char(letter) << ": is in use before the run";
  }

  uint32_t formatter_disk;
  uint32_t writer_disk;
  ASSERT_EQ(CreateDisk(control_, kFormatterDiskSize, RAMDISK_OPTION_DYNAMIC, 0, &formatter_disk), kSuccess);
  ASSERT_EQ(CreateDisk(control_, kWriterDiskSize, RAMDISK_OPTION_DYNAMIC, 0, &writer_disk), kSuccess);

  WriterResult writer;
  std::vector<std::thread> threads;
  threads.emplace_back(ChurnThread, std::ref(run), 0);
  threads.emplace_back(ChurnThread, std::ref(run), 1);
  threads.emplace_back(QueryThread, std::ref(run));
  threads.emplace_back(FormatThread, std::ref(run), formatter_disk);
  threads.emplace_back(IoThread, std::ref(run), 0);
  threads.emplace_back(IoThread, std::ref(run), 1);
  threads.emplace_back(WriterThread, std::ref(run), writer_disk, &writer);
  const uint64_t end = GetTickCount64() + seconds * 1000;
  while (GetTickCount64() < end) Sleep(100);
  run.stop.store(true);
  for (std::thread& thread : threads) thread.join();
  run.PrintCounts();
  // The writer's requests were served in its own thread, beside the worker-side work of
  // the other disks; the formatter's disk also had requests handed to its worker.
  RAMDISK_IO_PATHS writer_paths{};
  EXPECT_TRUE(QueryIoPaths(writer_disk, &writer_paths));
  printf("writer disk: %llu fast reads, %llu fast writes, %llu worker reads, %llu worker writes\n",
         static_cast<unsigned long long>(writer_paths.FastReads), static_cast<unsigned long long>(writer_paths.FastWrites),
         static_cast<unsigned long long>(writer_paths.WorkerReads),
         static_cast<unsigned long long>(writer_paths.WorkerWrites));
  EXPECT_GT(writer_paths.FastReads, 0u);
  EXPECT_GT(writer_paths.FastWrites, 0u);

  std::vector<uint32_t> made = {formatter_disk, writer_disk};
  for (const ChurnedDisk& disk : run.TakeAll()) made.push_back(disk.number);
  ExpectNothingLeft(made);
  for (wchar_t letter : kStressLetters) {
    std::wstring target;
    EXPECT_FALSE(LetterLinked(letter, &target)) << char(letter) << ": still linked to " << std::string(target.begin(), target.end());
  }
  uint32_t version = 0;
  uint64_t bitmap = 0;
  EXPECT_TRUE(DriverAnswers(&version, &bitmap)) << "the driver's host is gone or the driver does not answer";

  EXPECT_EQ(writer.mismatches, 0u) << "the writer's own disk lost data: " << writer.first_mismatch;
  EXPECT_EQ(run.unexpected(), 0u) << run.ProblemList();
  // Every kind of work really ran.
  for (Kind kind : {kCreated, kRemoved, kQueriedDriver, kQueriedDevice, kQueriedPercent, kFormattedOwn, kRead,
                    kWritten, kPatternWritten, kPatternVerified}) {
    EXPECT_GT(run.counts[kind].load(), 0u) << kKindNames[kind];
  }
  g_on_hang.store(nullptr);
  g_stress = nullptr;
}

// ---- Hostile input ----

class Hostile : public DriverGroup {};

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
  for (uint64_t value = 4; value <= 0x400; value += 4) values.push_back(value);
  std::mt19937_64 random(8);
  for (int i = 0; i < 64; ++i) values.push_back(random());

  // Too short an input or output is refused before any handle is looked at.
  struct Short { uint32_t input; uint32_t output; } shorts[] = {{4, 8}, {8, 4}, {0, 8}, {8, 0}};
  for (const Short& s : shorts) {
    uint64_t buffer = 0x10;
    const Reply reply = control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, s.input,
                                         &buffer, s.output);
    EXPECT_EQ(reply.status, kInvalidParameter) << s.input << "/" << s.output;
  }

  int own_files = 0;
  for (uint64_t value : values) {
    const bool own_file = IsOwnFileHandle(value);
    own_files += own_file;
    uint64_t buffer = value;
    const Reply reply =
        control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, 8, &buffer, 8);
    uint32_t version = 0;
    ASSERT_EQ(control_.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4).status,
              kSuccess)
        << "the driver stopped answering after reference-handle " << Hex(value) << " (status "
        << Hex(static_cast<uint32_t>(reply.status)) << ")";
    if (own_file) continue;
    EXPECT_FALSE(NT_SUCCESS(reply.status)) << "handle " << Hex(value) << " is not a file of this process";
    EXPECT_EQ(reply.information, 0u) << Hex(value);
  }

  // A file this process opened may be referenced or refused, but must not hurt the driver.
  const std::wstring path = OutputFolder() + L"\\reference-handle.bin";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  uint64_t buffer = reinterpret_cast<uint64_t>(file);
  const Reply own = control_.Control("reference-handle", IOCTL_RAMDISK_REFERENCE_HANDLE, &buffer, 8, &buffer, 8);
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
  EXPECT_TRUE(DriverAnswers(&version, &bitmap)) << "the driver's host is gone or the driver does not answer";
  EXPECT_EQ(bitmap, start_bitmap_);
}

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
    const uint32_t record_end = 62 + static_cast<uint32_t>(name.size() * sizeof(wchar_t));
    // Leave bytes of an earlier request of the same size in the host's free memory.
    std::vector<uint8_t> bait(c.output, 0x5A);
    uint32_t version = 0;
    control_.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, bait.data(), c.output, &version, 4);

    std::vector<uint8_t> answer(std::max(input, c.output), 0xCC);
    memcpy(answer.data(), record.data(), input);
    const Reply reply = control_.Control("create", IOCTL_RAMDISK_CREATE_DEVICE, answer.data(), input, answer.data(),
                                         c.output);
    ASSERT_EQ(reply.status, kSuccess) << c.output;
    const RAMDISK_CREATE_DATA header = RecordHeader(answer);
    if (name.empty()) made.push_back(header.DeviceNumber);
    EXPECT_EQ(reply.information, c.output);
    EXPECT_LT(header.DeviceNumber, 64u);
    EXPECT_EQ(header.BytesPerSector, 512u);
    EXPECT_EQ(header.FileNameLength, name.size() * sizeof(wchar_t));
    size_t stale = 0;
    size_t first = 0;
    for (size_t i = record_end; i < c.output; ++i) {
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

NTSTATUS OpenThroughLink(const std::wstring& link, uint32_t* number) {
  NTSTATUS status;
  Dev disk = Dev::Open(link, kControlNumber, GENERIC_READ | GENERIC_WRITE, &status);
  if (!disk.is_open()) return status;
  RAMDISK_CREATE_DATA header;
  status = QueryDevice(disk, &header);
  *number = header.DeviceNumber;
  return status;
}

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
    uint32_t number = kControlNumber;
    EXPECT_EQ(OpenThroughLink(link, &number), kSuccess) << std::string(link, link + wcslen(link));
    EXPECT_EQ(number, first) << std::string(link, link + wcslen(link));
  }

  EXPECT_EQ(RemoveDisk(control_, first), kSuccess);
  ASSERT_TRUE(WaitGone(control_, first, 30));
  EXPECT_FALSE(LetterLinked(L'Q', &target)) << "left linked to " << std::string(target.begin(), target.end());
  for (const wchar_t* link : {L"\\??\\Q:", L"\\DosDevices\\Global\\Q:"}) {
    uint32_t number = kControlNumber;
    EXPECT_FALSE(NT_SUCCESS(OpenThroughLink(link, &number))) << std::string(link, link + wcslen(link));
  }
  ExpectNothingLeft({});
}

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
    for (uint64_t offset = 0; offset < c.size; offset += 8 * kMiB) {
      FillPattern(pattern.data(), offset, kMiB, 0x77);
      ASSERT_EQ(disk.Write(offset, pattern.data(), kMiB).status, kSuccess);
    }
    const uint64_t bitmap = Bitmap(control_);
    const Records records = ReadRecords();

    uint64_t odd_bitmap = 0;
    for (int i = 0; i < 50; ++i) {
      uint64_t answer = 0;
      const Reply reply = control_.Control("mount-disk", IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &answer, 8);
      EXPECT_EQ(reply.status, kSuccess);
      const uint64_t now = Bitmap(control_);
      if (now != bitmap && odd_bitmap == 0) odd_bitmap = now;
    }
    // Disks of a mount come up asynchronously: watch a while longer.
    for (int i = 0; i < 40; ++i) {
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
      FillPattern(pattern.data(), offset, kMiB, 0x77);
      EXPECT_TRUE(back == pattern) << "the live disk's data at " << offset;
    }
    uint64_t percent = 0;
    control_.Control("mount-percent", IOCTL_RAMDISK_QUERY_MOUNT_PERCENT, nullptr, 0, &percent, 8);
    EXPECT_EQ(percent, 100u);
    // Nothing has built up: a large disk can still be made.
    uint32_t large;
    EXPECT_EQ(CreateDisk(control_, 64 * kMiB, 0, 0, &large), kSuccess);
    disk.Close();
    std::vector<uint32_t> made = {number};
    if (large < 64) made.push_back(large);
    ExpectNothingLeft(made);
  }
}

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
  Dev query = Dev::Disk(number, &status);
  ASSERT_TRUE(query.is_open()) << std::hex << status;
  Dev disk = Dev::Disk(number, &status, access);
  ASSERT_TRUE(disk.is_open()) << std::hex << status;
  uint32_t version = 0;
  EXPECT_EQ(disk.Control("query-version", IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, 4).status, kSuccess)
      << "the handle itself works";
  RAMDISK_CREATE_DATA before;
  ASSERT_EQ(QueryDevice(query, &before), kSuccess);
  const uint32_t wanted = (before.Flags & RAMDISK_REMOVABLE) ^ RAMDISK_REMOVABLE;
  uint32_t flags[2] = {RAMDISK_REMOVABLE, wanted};
  Reply reply = disk.Control("set-flags", IOCTL_RAMDISK_SET_DEVICE_FLAGS, flags, 8, flags, 8);
  EXPECT_EQ(reply.status, expected) << "set-flags";
  RAMDISK_CREATE_DATA after;
  ASSERT_EQ(QueryDevice(query, &after), kSuccess);
  EXPECT_EQ(after.Flags & RAMDISK_REMOVABLE, expected == kSuccess ? wanted : before.Flags & RAMDISK_REMOVABLE);
  if (expected == kSuccess) {
    EXPECT_EQ(reply.information, 8u);
    uint32_t back[2] = {RAMDISK_REMOVABLE, before.Flags & RAMDISK_REMOVABLE};
    EXPECT_EQ(disk.Control("set-flags", IOCTL_RAMDISK_SET_DEVICE_FLAGS, back, 8, back, 8).status, kSuccess);
  }
  uint64_t bitmap = 0;
  reply = disk.Control("mount-disk", IOCTL_RAMDISK_MOUNT_DISK, nullptr, 0, &bitmap, 8);
  EXPECT_EQ(reply.status, expected) << "mount-disk";
  if (expected == kSuccess) {
    EXPECT_EQ(reply.information, 8u);
    EXPECT_NE(bitmap & (uint64_t{1} << number), 0u);
  } else {
    EXPECT_EQ(reply.information, 0u);
  }
  query.Close();
  disk.Close();
  RemoveDisk(control, number);
  EXPECT_TRUE(WaitGone(control, number, 30));
}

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

// ---- Unload while busy ----

class ServiceControl {
 public:
  ServiceControl() {
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager_ != nullptr) service_ = OpenServiceW(manager_, L"Memvault", SERVICE_ALL_ACCESS);
  }
  ~ServiceControl() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  bool ok() const { return service_ != nullptr; }
  DWORD State() {
    SERVICE_STATUS status{};
    Watch watch("service status", kControlNumber);
    return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }
  void Stop() {
    SERVICE_STATUS status{};
    Watch watch("sc stop", kControlNumber);
    ControlService(service_, SERVICE_CONTROL_STOP, &status);
  }
  void Start() {
    Watch watch("sc start", kControlNumber);
    StartServiceW(service_, 0, nullptr);
  }
  // Polls for `state` up to `seconds`; the time it took in *elapsed_ms.
  bool WaitFor(DWORD state, int seconds, uint64_t* elapsed_ms) {
    const uint64_t start = GetTickCount64();
    while (GetTickCount64() - start < static_cast<uint64_t>(seconds) * 1000) {
      if (State() == state) {
        *elapsed_ms = GetTickCount64() - start;
        return true;
      }
      Sleep(100);
    }
    *elapsed_ms = GetTickCount64() - start;
    return false;
  }

 private:
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// The processes that host drivers; one of them hosts memvault.sys.
std::vector<HANDLE> DriverHosts() {
  std::vector<HANDLE> hosts;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return hosts;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"winedevice.exe") != 0) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process != nullptr) hosts.push_back(process);
  }
  CloseHandle(snapshot);
  return hosts;
}

struct BusyCounts {
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::atomic<int> removed{0};
  std::atomic<int> formats{0};
  std::atomic<NTSTATUS> create_end{0};
  std::atomic<NTSTATUS> format_end{0};
};

// Opens the control device for each create, so that nothing of this thread keeps the
// driver from unloading; stops at the first refused create, as a caller would.
void CreateLoop(BusyCounts& counts) {
  t_role = "create-loop";
  for (int i = 0; !counts.stop.load(); ++i) {
    NTSTATUS status;
    Dev control = Dev::Control(&status);
    if (!control.is_open()) {
      counts.create_end.store(status);
      return;
    }
    uint32_t number;
    status = CreateDisk(control, (8 + i % 8) * kMiB, i % 2 == 0 ? RAMDISK_OPTION_DYNAMIC : 0, 0, &number);
    if (status != kSuccess) {
      counts.create_end.store(status);
      return;
    }
    counts.created.fetch_add(1);
    // Every other disk is removed at once, so that removals are under way too; the rest
    // are left for the unload.
    if (i % 2 == 0 && RemoveDisk(control, number) == kSuccess) counts.removed.fetch_add(1);
  }
}

void FormatLoop(BusyCounts& counts) {
  t_role = "format-loop";
  uint32_t number;
  {
    NTSTATUS status;
    Dev control = Dev::Control(&status);
    if (!control.is_open() || CreateDisk(control, 4096 * kMiB, RAMDISK_OPTION_DYNAMIC, 0, &number) != kSuccess) return;
  }
  NTSTATUS status;
  Dev disk = Dev::Disk(number, &status);
  std::vector<uint8_t> format(20, 0);
  while (disk.is_open() && !counts.stop.load()) {
    const Reply reply = disk.Control("format", IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0);
    if (reply.status != kSuccess) {
      counts.format_end.store(reply.status);
      break;
    }
    counts.formats.fetch_add(1);
  }
}

TEST(Unload, StopWhileCreatingAndFormattingThenStartAgain) {
  ServiceControl service;
  ASSERT_TRUE(service.ok()) << GetLastError();
  ASSERT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  std::vector<HANDLE> hosts = DriverHosts();
  ASSERT_FALSE(hosts.empty()) << "no winedevice.exe";

  BusyCounts counts;
  std::thread creator(CreateLoop, std::ref(counts));
  std::thread formatter(FormatLoop, std::ref(counts));
  for (int i = 0; i < 100 && (counts.created.load() < 4 || counts.formats.load() < 1); ++i) Sleep(50);
  const int created_before_stop = counts.created.load();
  const int formats_before_stop = counts.formats.load();
  printf("unload: stopping the service after %d creates and %d formats\n", created_before_stop, formats_before_stop);
  fflush(stdout);
  service.Stop();
  uint64_t stop_ms = 0;
  const bool stopped = service.WaitFor(SERVICE_STOPPED, 60, &stop_ms);
  const int created_until_stopped = counts.created.load();
  counts.stop.store(true);
  creator.join();
  formatter.join();
  if (!stopped) {
    uint64_t late_ms = 0;
    const bool late = service.WaitFor(SERVICE_STOPPED, 30, &late_ms);
    printf("unload: the service %s %llu ms after the loops were told to end\n", late ? "stopped" : "still not stopped",
           static_cast<unsigned long long>(late_ms));
  }
  printf("unload: %d disks created (%d removed at once, %d after the stop request until STOPPED), %d formats of a "
         "4 GiB dynamic disk; sc stop took %llu ms; the loops ended with %#lx and %#lx\n",
         counts.created.load(), counts.removed.load(), created_until_stopped - created_before_stop,
         counts.formats.load(),
         static_cast<unsigned long long>(stop_ms), static_cast<unsigned long>(counts.create_end.load()),
         static_cast<unsigned long>(counts.format_end.load()));
  PrintLongestCall();
  EXPECT_TRUE(stopped) << "the service did not stop within 60 s";
  EXPECT_GE(created_before_stop, 1) << "the create loop ran before the stop";
  EXPECT_GE(formats_before_stop, 1) << "the format loop ran before the stop";
  for (HANDLE host : hosts) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(host, &code);
    EXPECT_TRUE(code == STILL_ACTIVE || code == 0) << "a driver host ended with " << Hex(code);
    CloseHandle(host);
  }
  if (!stopped) return;

  service.Start();
  uint64_t start_ms = 0;
  ASSERT_TRUE(service.WaitFor(SERVICE_RUNNING, 30, &start_ms)) << "the next start";
  NTSTATUS status = 0;
  Dev control;
  for (int i = 0; i < 100 && !control.is_open(); ++i) {
    control = Dev::Control(&status);
    if (!control.is_open()) Sleep(100);
  }
  ASSERT_TRUE(control.is_open()) << std::hex << status;
  EXPECT_EQ(Bitmap(control), 0u) << "a disk came back";
  const Records records = ReadRecords();
  EXPECT_EQ(Hex(records.slots), Hex(0)) << "records left";
  EXPECT_EQ(records.image_counts, 0u);
  uint32_t number;
  EXPECT_EQ(CreateDisk(control, 16 * kMiB, RAMDISK_OPTION_DYNAMIC, 0, &number), kSuccess);
  EXPECT_EQ(RemoveDisk(control, number), kSuccess);
  EXPECT_TRUE(WaitGone(control, number, 30));
}

// ---- after the last sc stop ----

TEST(AfterStop, NothingLeft) {
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  EXPECT_FALSE(control.is_open()) << "the control device outlived the driver";
  for (uint32_t number = 0; number < 64; ++number) {
    Dev disk = Dev::Disk(number, &status);
    EXPECT_FALSE(disk.is_open()) << number;
  }
  const Records records = ReadRecords();
  EXPECT_EQ(Hex(records.slots), Hex(0)) << "records left";
  EXPECT_EQ(records.image_counts, 0u);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  HANDLE watchdog = CreateThread(nullptr, 0, e2e::WatchdogThread, nullptr, 0, nullptr);
  if (watchdog != nullptr) CloseHandle(watchdog);
  return RUN_ALL_TESTS();
}
