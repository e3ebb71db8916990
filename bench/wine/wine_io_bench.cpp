// Sequential and random reads and writes of 4 KiB and 1 MiB through a disk device, timed,
// for the Wine benchmark. Each round of a pattern runs on memvault.sys and on the floor
// driver in short alternating slices. The report gives, per pattern, the median of the
// rounds' own ratios (memvault / floor, the goal's measure) and the ratio of the best rates,
// and how memvault.sys served the requests (in the caller's thread or by its worker).
//   wine_io_bench.exe DISK_DEVICE FLOOR_DEVICE SPAN_MIB ROUNDS
#include <windows.h>
#include <winternl.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memvault_protocol.h"
#include "bench_clock.h"

extern "C" {
NTSTATUS NTAPI NtReadFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, PLARGE_INTEGER,
                          PULONG);
NTSTATUS NTAPI NtWriteFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, const void*, ULONG,
                           PLARGE_INTEGER, PULONG);
}

namespace {

constexpr uint32_t kLarge = 1u << 20;
constexpr uint32_t kSmall = 4096;
// Requests per pattern and round: 16 MiB of 4 KiB requests, the span in 1 MiB requests.
constexpr uint64_t kSmallCount = 4096;

HANDLE OpenDevice(const std::wstring& path) {
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(path.c_str());
  name.Length = static_cast<USHORT>(path.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = NtOpenFile(&handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &io,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SYNCHRONOUS_IO_NONALERT);
  return NT_SUCCESS(status) ? handle : nullptr;
}

bool Transfer(HANDLE device, bool write, uint64_t offset, void* buffer, uint32_t length) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  const NTSTATUS status = write ? NtWriteFile(device, nullptr, nullptr, nullptr, &io, buffer, length, &position, nullptr)
                                : NtReadFile(device, nullptr, nullptr, nullptr, &io, buffer, length, &position, nullptr);
  return NT_SUCCESS(status) && io.Information == length;
}

double Now() { return SecondsNow(); }

struct Pattern {
  const char* name;
  bool write;
  bool random;
  uint32_t size;
};

uint64_t RequestsPerRound(const Pattern& p, uint64_t span) { return p.size == kSmall ? kSmallCount : span / p.size; }

// Where one device is in a pattern's sequence of offsets; both devices walk the same one.
struct Cursor {
  uint32_t seed = 12345;
  uint64_t index = 0;
};

// Seconds for the next `count` requests of the pattern; negative when a transfer failed.
double RunSlice(HANDLE device, const Pattern& p, uint64_t span, uint64_t count, Cursor& cursor,
                std::vector<uint8_t>& buffer) {
  const uint64_t slots = span / p.size;
  const double start = Now();
  for (uint64_t i = 0; i < count; ++i, ++cursor.index) {
    cursor.seed = cursor.seed * 1103515245u + 12345u;
    const uint64_t slot = p.random ? static_cast<uint64_t>(cursor.seed >> 4) % slots : cursor.index % slots;
    if (!Transfer(device, p.write, slot * p.size, buffer.data(), p.size)) return -1;
  }
  return Now() - start;
}

// One round of a pattern on both devices, in short slices that alternate between them (and
// which goes first), so that a change in the machine's load lands on both alike. Bytes per
// second of each; false when a transfer failed.
constexpr uint64_t kSlices = 16;

bool RunRound(HANDLE disk, HANDLE floor, const Pattern& p, uint64_t span, std::vector<uint8_t>& buffer,
              double* disk_rate, double* floor_rate) {
  const uint64_t total = RequestsPerRound(p, span);
  Cursor disk_cursor;
  Cursor floor_cursor;
  double disk_time = 0;
  double floor_time = 0;
  for (uint64_t slice = 0; slice < kSlices; ++slice) {
    const uint64_t count = total * (slice + 1) / kSlices - total * slice / kSlices;
    for (int turn = 0; turn < 2; ++turn) {
      const bool floor_turn = (turn == 0) == (slice % 2 == 0);
      const double t = floor_turn ? RunSlice(floor, p, span, count, floor_cursor, buffer)
                                  : RunSlice(disk, p, span, count, disk_cursor, buffer);
      if (t < 0) return false;
      (floor_turn ? floor_time : disk_time) += t;
    }
  }
  const double bytes = static_cast<double>(total) * p.size;
  *disk_rate = bytes / disk_time;
  *floor_rate = bytes / floor_time;
  return true;
}

// Bytes per second of one pass of a pattern on one device; 0 when a transfer failed.
double RunAlone(HANDLE device, const Pattern& p, uint64_t span, std::vector<uint8_t>& buffer) {
  Cursor cursor;
  const double t = RunSlice(device, p, span, RequestsPerRound(p, span), cursor, buffer);
  return t > 0 ? static_cast<double>(RequestsPerRound(p, span)) * p.size / t : 0;
}

bool QueryPaths(HANDLE device, RAMDISK_IO_PATHS* paths) {
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtDeviceIoControlFile(device, nullptr, nullptr, nullptr, &io, IOCTL_RAMDISK_QUERY_IO_PATHS,
                                                nullptr, 0, paths, sizeof(*paths));
  return NT_SUCCESS(status) && io.Information == sizeof(*paths);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: wine_io_bench DISK_DEVICE FLOOR_DEVICE SPAN_MIB ROUNDS\n");
    return 1;
  }
  HANDLE disk = OpenDevice(argv[1]);
  HANDLE floor = OpenDevice(argv[2]);
  if (disk == nullptr || floor == nullptr) {
    fprintf(stderr, "wine_io_bench: cannot open %ls or %ls\n", argv[1], argv[2]);
    return 2;
  }
  const uint64_t span = static_cast<uint64_t>(_wtoi(argv[3])) << 20;
  const int rounds = _wtoi(argv[4]);
  if (span < kLarge || rounds < 1) {
    fprintf(stderr, "wine_io_bench: SPAN_MIB and ROUNDS must be at least 1\n");
    return 1;
  }
  std::vector<uint8_t> buffer(kLarge, 0x5A);
  // Touch every chunk first, so that taking memory is not part of what is measured.
  const Pattern touch{"touch", true, false, kLarge};
  RunAlone(disk, touch, span, buffer);
  RunAlone(floor, touch, span, buffer);
  RAMDISK_IO_PATHS before{};
  const bool paths_known = QueryPaths(disk, &before);

  const Pattern patterns[] = {
      {"sequential 4 KiB read", false, false, kSmall}, {"sequential 4 KiB write", true, false, kSmall},
      {"random 4 KiB read", false, true, kSmall},      {"random 4 KiB write", true, true, kSmall},
      {"sequential 1 MiB read", false, false, kLarge}, {"sequential 1 MiB write", true, false, kLarge},
      {"random 1 MiB read", false, true, kLarge},      {"random 1 MiB write", true, true, kLarge}};
  constexpr double kGoal = 0.95;
  int below_goal = 0;
  int best_below_goal = 0;
  printf("%-24s %14s %14s %8s %8s\n", "pattern", "memvault", "floor", "ratio", "median");
  std::vector<double> ratios(static_cast<size_t>(rounds));
  for (const Pattern& p : patterns) {
    double best_disk = 0;
    double best_floor = 0;
    for (int round = 0; round < rounds; ++round) {
      double d = 0;
      double f = 0;
      if (!RunRound(disk, floor, p, span, buffer, &d, &f)) {
        fprintf(stderr, "wine_io_bench: %s failed\n", p.name);
        return 3;
      }
      if (f > best_floor) best_floor = f;
      if (d > best_disk) best_disk = d;
      ratios[static_cast<size_t>(round)] = d / f;
    }
    // The goal is judged on the median of the rounds' own ratios: within a round both
    // devices ran in the same stretches of time, while the two best rounds may come from
    // different rounds and a different load. The ratio of the best rates is shown too.
    std::sort(ratios.begin(), ratios.end());
    const double median = rounds % 2 == 1 ? ratios[static_cast<size_t>(rounds / 2)]
                                          : (ratios[static_cast<size_t>(rounds / 2 - 1)] +
                                             ratios[static_cast<size_t>(rounds / 2)]) / 2;
    const double ratio = best_disk / best_floor;
    if (median < kGoal) ++below_goal;
    if (ratio < kGoal) ++best_below_goal;
    if (p.size == kSmall) {
      printf("%-24s %10.0f op/s %10.0f op/s %7.2fx %7.2fx\n", p.name, best_disk / kSmall, best_floor / kSmall, ratio,
             median);
    } else {
      printf("%-24s %9.1f MB/s %9.1f MB/s %7.2fx %7.2fx\n", p.name, best_disk / 1e6, best_floor / 1e6, ratio,
             median);
    }
  }
  printf("goal: memvault at %.2fx the floor or better (median of the rounds); %d pattern(s) below; %d by the best rounds\n",
         kGoal, below_goal, best_below_goal);
  RAMDISK_IO_PATHS after{};
  if (paths_known && QueryPaths(disk, &after)) {
    printf("memvault requests served: %llu in the caller's thread, %llu by the worker\n",
           static_cast<unsigned long long>(after.FastReads + after.FastWrites - before.FastReads - before.FastWrites),
           static_cast<unsigned long long>(after.WorkerReads + after.WorkerWrites - before.WorkerReads -
                                           before.WorkerWrites));
  } else {
    printf("memvault requests served: the driver does not tell\n");
  }
  NtClose(disk);
  NtClose(floor);
  return 0;
}
