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
#include "stress_support.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  HANDLE watchdog = CreateThread(nullptr, 0, e2e::WatchdogThread, nullptr, 0, nullptr);
  if (watchdog != nullptr) CloseHandle(watchdog);
  return RUN_ALL_TESTS();
}
