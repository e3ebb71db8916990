// How the formatter meets the disk's memory: which chunks a dynamic disk takes, the same
// bytes in a block and a chunk table, what it leaves alone, randomness, and memory on
// every failure path.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "format_fixture.h"
#include "memory/chunk_table.h"
#include "volume_reader.h"

namespace mv::ntfs {
namespace {

using testing::FormatRun;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kGiB = 1 << 30;

std::set<uint64_t> PresentChunks(const ChunkTable& table) {
  std::set<uint64_t> present;
  for (uint64_t i = 0; i < table.chunk_count; ++i) {
    if (table.chunks[i] != nullptr) present.insert(i);
  }
  return present;
}

// Chunk of a byte position.
uint64_t ChunkOf(uint64_t byte) { return byte >> kChunkShift; }

TEST(FormatDynamicDisk, TakesOnlyTheChunksThatHoldMetadata) {
  struct Case {
    uint64_t size;
    std::set<uint64_t> chunks;
  };
  const Case cases[] = {
      // Boot file, MFT and the data clusters above the zone end (byte 8 MiB) in chunk 0;
      // the mirror ends chunk 1 (LCN 65535); the log file starts chunk 2; the backup boot
      // sector is in chunk 3.
      {64 * kMiB, {0, 1, 2, 3}},
      // 16 GiB: zone end at LCN 4194335 (byte 2 GiB + 16 KiB, chunk 128) with the 4 MiB
      // cluster bitmap behind it; the mirror at the last sector before 8 GiB (chunk 511);
      // 64 MiB of log file from 8 GiB on (chunks 512 to 516); the backup in chunk 1023.
      {16 * kGiB, {0, 128, 511, 512, 513, 514, 515, 516, 1023}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    FormatRun run;
    ChunkTable* table = ChunkTableCreate(run.allocator, c.size);
    ASSERT_NE(nullptr, table);
    EXPECT_TRUE(PresentChunks(*table).empty());
    ASSERT_TRUE(run.Format(DriverFormatParameters(nullptr, table, static_cast<int64_t>(c.size))));
    EXPECT_EQ(c.chunks, PresentChunks(*table));
    // The hand-worked chunks agree with the layout the format reports.
    EXPECT_TRUE(c.chunks.count(ChunkOf(run.layout.mft_zone_end * 512)));
    EXPECT_TRUE(c.chunks.count(ChunkOf(run.layout.mirror_lcn * 512)));
    EXPECT_TRUE(c.chunks.count(ChunkOf(run.layout.logfile_lcn * 512 + run.layout.logfile_size - 1)));
    ChunkTableFree(run.allocator, table);
  }
}

TEST(FormatDynamicDisk, BlockAndChunkTableGetTheSameBytes) {
  const uint64_t size = 64 * kMiB + 3 * 512;  // a partial last chunk too
  std::vector<uint8_t> block(size, 0);
  FormatRun block_run;
  ASSERT_TRUE(block_run.Format(DriverFormatParameters(block.data(), nullptr, static_cast<int64_t>(size))));

  FormatRun chunk_run;
  ChunkTable* table = ChunkTableCreate(chunk_run.allocator, size);
  ASSERT_NE(nullptr, table);
  ASSERT_TRUE(chunk_run.Format(DriverFormatParameters(nullptr, table, static_cast<int64_t>(size))));
  std::vector<uint8_t> chunked(size);
  ASSERT_TRUE(ChunkRead(chunk_run.allocator, *table, 0, chunked.data(), size));
  EXPECT_TRUE(block == chunked) << "the two targets differ";
  EXPECT_EQ(block_run.layout.serial_number, chunk_run.layout.serial_number);
  ChunkTableFree(chunk_run.allocator, table);
}

// A reformat must not wipe the clusters outside the metadata.
TEST(FormatDynamicDisk, LeavesClustersOutsideTheMetadataAlone) {
  testing::FormattedBlock volume(64 * kMiB, 0xAB);
  ASSERT_TRUE(volume.run->formatted);
  const std::vector<uint8_t>& disk = volume.disk;
  // Between the boot file and the MFT bitmap's cluster nothing lies except sector 16.
  EXPECT_EQ(0xAB, disk[17 * 512]);
  // Far above the zone's data and below the mirror.
  EXPECT_EQ(0xAB, disk[30 * kMiB]);
  // Behind the log file.
  EXPECT_EQ(0xAB, disk[(65543 + 4096) * 512]);
  // The MFT itself is fully written.
  reader::Boot boot = reader::ParseBoot(disk);
  EXPECT_EQ(0, memcmp(disk.data() + boot.mft_lcn * 512 + 16 * 1024, "FILE", 4));
}

TEST(FormatSerialNumber, FirstRandomValueIsTheHighHalfAndFormatsDiffer) {
  class Sequence final : public RandomSource {
   public:
    uint32_t Next() override { return values_[next_++ % 2]; }

   private:
    uint32_t values_[2] = {0x11223344, 0x55667788};
    int next_ = 0;
  };
  FormatRun run;
  Sequence sequence;
  CorePorts ports = run.Ports();
  ports.random = &sequence;
  FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
  parameters.no_action = true;
  FormatLayout layout{};
  ASSERT_TRUE(FormatVolume(parameters, ports, &layout));
  EXPECT_EQ(0x1122334455667788u, layout.serial_number);

  std::vector<uint8_t> disk(16 * kMiB, 0);
  FormatRun twice;
  std::set<uint64_t> serials;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(twice.Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(disk.size()))));
    serials.insert(reader::ParseBoot(disk).serial);
  }
  EXPECT_EQ(2u, serials.size()) << "two formats gave the same serial number";
}

TEST(FormatNoAction, ComputesTheLayoutAndWritesNothing) {
  FormatRun run;
  std::vector<uint8_t> block(8 * kMiB, 0);
  ChunkTable* table = ChunkTableCreate(run.allocator, 8 * kMiB);
  ASSERT_NE(nullptr, table);
  FormatParameters on_block = DriverFormatParameters(block.data(), nullptr, static_cast<int64_t>(block.size()));
  on_block.no_action = true;
  FormatParameters on_chunks = DriverFormatParameters(nullptr, table, static_cast<int64_t>(block.size()));
  on_chunks.no_action = true;
  EXPECT_TRUE(run.Format(on_block));
  EXPECT_TRUE(run.Format(on_chunks));
  EXPECT_EQ(std::vector<uint8_t>(block.size(), 0), block);
  EXPECT_TRUE(PresentChunks(*table).empty());
  EXPECT_EQ(16383u, run.layout.cluster_count);
  ChunkTableFree(run.allocator, table);
}

// Refusing the n-th allocation, for every n the format makes, must end each format
// with false, a logged reason and no memory kept.
TEST(FormatFailures, EveryRefusedAllocationEndsTheFormatCleanly) {
  std::vector<uint8_t> disk(4 * kMiB, 0);
  FormatRun full;
  ASSERT_TRUE(full.Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(disk.size()))));
  uint64_t allocations = 0;
  for (uint64_t grants = 0;; ++grants) {
    SCOPED_TRACE(grants);
    FormatRun run;
    run.allocator.GrantOnly(grants);
    bool formatted = run.Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(disk.size())));
    if (formatted) {
      allocations = grants;
      break;
    }
    EXPECT_EQ(1u, run.allocator.refused());
    EXPECT_FALSE(run.log.lines().empty()) << "a failure without a log line";
    ASSERT_LT(grants, 1000u);
  }
  EXPECT_GT(allocations, 10u) << "the loop never reached the later steps";
}

TEST(FormatFailures, RefusedChunkIsLoggedAsAFailedWrite) {
  FormatRun run;
  ChunkTable* table = ChunkTableCreate(run.allocator, 64 * kMiB);
  ASSERT_NE(nullptr, table);
  run.allocator.RefuseAtLeast(kChunkSize);
  EXPECT_FALSE(run.Format(DriverFormatParameters(nullptr, table, static_cast<int64_t>(64 * kMiB))));
  EXPECT_TRUE(run.log.Contains("Error writing non-resident attribute value."));
  EXPECT_TRUE(PresentChunks(*table).empty());
  ChunkTableFree(run.allocator, table);
}

TEST(FormatFailures, WritesNeverLeaveTheDisk) {
  // A sector count larger than the disk: the writes that would land past the disk's end
  // are refused instead of running off the block.
  std::vector<uint8_t> disk(4 * kMiB, 0);
  FormatRun run;
  FormatParameters parameters = DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(disk.size()));
  parameters.sector_count *= 2;
  EXPECT_FALSE(run.Format(parameters));
  EXPECT_TRUE(run.log.Contains("unknown error") || run.log.Contains("Error writing"));
}

}  // namespace
}  // namespace mv::ntfs
