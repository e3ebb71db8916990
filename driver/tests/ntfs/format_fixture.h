// Formats disks for the formatter's tests with deterministic ports and checks that every
// byte the formatter allocated is given back.
#pragma once

#include <stdint.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "heap_allocator.h"
#include "host_ports.h"
#include "ntfs/format.h"

namespace mv::ntfs::testing {

struct FormatRun {
  HeapAllocator allocator;
  RecordingLog log;
  RecordingLog trace;
  FixedClock clock;
  SeededRandom random{7};
  FormatLayout layout{};
  bool formatted = false;

  CorePorts Ports() { return CorePorts{&allocator, &log, &trace, &clock, &random}; }

  // Formats and checks that the formatter kept no memory beyond the chunks it took for
  // the disk (which belong to the disk).
  bool Format(const FormatParameters& parameters) {
    const ChunkTable* chunks = parameters.chunk_table;
    uint64_t live_before = allocator.live_bytes();
    uint64_t disk_before = chunks != nullptr ? ChunkTableAllocatedSize(*chunks) : 0;
    formatted = FormatVolume(parameters, Ports(), &layout);
    uint64_t disk_after = chunks != nullptr ? ChunkTableAllocatedSize(*chunks) : 0;
    EXPECT_EQ(live_before + (disk_after - disk_before), allocator.live_bytes()) << "the formatter leaked";
    return formatted;
  }
};

// A contiguous disk of `size` bytes formatted with the driver's parameters.
struct FormattedBlock {
  std::vector<uint8_t> disk;
  std::unique_ptr<FormatRun> run = std::make_unique<FormatRun>();

  explicit FormattedBlock(uint64_t size, uint8_t fill = 0) : disk(size, fill) {
    run->Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(size)));
  }
};

}  // namespace mv::ntfs::testing
