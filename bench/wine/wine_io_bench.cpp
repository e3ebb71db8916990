// Sequential and random reads and writes of 4 KiB and 1 MiB through a disk device, timed,
// for the Wine benchmark. Each pattern runs on memvault.sys and on the floor driver in
// alternation; the best of the rounds counts, and the report is the ratio of the two,
// with how memvault.sys served the requests (in the caller's thread or by its worker).
//   wine_io_bench.exe DISK_DEVICE FLOOR_DEVICE SPAN_MIB ROUNDS
#include <windows.h>
#include <winternl.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "memvault_protocol.h"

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

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Bytes per second of one pattern; 0 when a transfer failed.
double Run(HANDLE device, bool write, bool random, uint32_t size, uint64_t span, std::vector<uint8_t>& buffer) {
  const uint64_t slots = span / size;
  const uint64_t count = size == kSmall ? kSmallCount : slots;
  uint32_t seed = 12345;
  const double start = Now();
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint64_t slot = random ? static_cast<uint64_t>(seed >> 4) % slots : i % slots;
    if (!Transfer(device, write, slot * size, buffer.data(), size)) return 0;
    bytes += size;
  }
  return static_cast<double>(bytes) / (Now() - start);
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
  std::vector<uint8_t> buffer(kLarge, 0x5A);
  // Touch every chunk first, so that taking memory is not part of what is measured.
  Run(disk, true, false, kLarge, span, buffer);
  Run(floor, true, false, kLarge, span, buffer);
  RAMDISK_IO_PATHS before{};
  const bool paths_known = QueryPaths(disk, &before);

  struct Pattern { const char* name; bool write; bool random; uint32_t size; } patterns[] = {
      {"sequential 4 KiB read", false, false, kSmall}, {"sequential 4 KiB write", true, false, kSmall},
      {"random 4 KiB read", false, true, kSmall},      {"random 4 KiB write", true, true, kSmall},
      {"sequential 1 MiB read", false, false, kLarge}, {"sequential 1 MiB write", true, false, kLarge},
      {"random 1 MiB read", false, true, kLarge},      {"random 1 MiB write", true, true, kLarge}};
  constexpr double kGoal = 0.95;
  int below_goal = 0;
  printf("%-24s %14s %14s %8s\n", "pattern", "memvault", "floor", "ratio");
  for (const Pattern& p : patterns) {
    double best_disk = 0;
    double best_floor = 0;
    for (int round = 0; round < rounds; ++round) {
      const double f = Run(floor, p.write, p.random, p.size, span, buffer);
      const double d = Run(disk, p.write, p.random, p.size, span, buffer);
      if (f > best_floor) best_floor = f;
      if (d > best_disk) best_disk = d;
    }
    if (best_disk == 0 || best_floor == 0) {
      fprintf(stderr, "wine_io_bench: %s failed\n", p.name);
      return 3;
    }
    const double ratio = best_disk / best_floor;
    if (ratio < kGoal) ++below_goal;
    if (p.size == kSmall) {
      printf("%-24s %10.0f op/s %10.0f op/s %7.2fx\n", p.name, best_disk / kSmall, best_floor / kSmall, ratio);
    } else {
      printf("%-24s %9.1f MB/s %9.1f MB/s %7.2fx\n", p.name, best_disk / 1e6, best_floor / 1e6, ratio);
    }
  }
  printf("goal: memvault at %.2fx the floor or better; %d pattern(s) below\n", kGoal, below_goal);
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
