// Parameter checks and derived sizes of the formatter. Layout-only cases run with the
// no-action flag, so large volumes cost no disk memory.
#include <gtest/gtest.h>

#include <string>

#include "format_fixture.h"

namespace mv::ntfs {
namespace {

using testing::FormatRun;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kGiB = 1 << 30;

// Each row traces the layout from the disk size. The volume is one sector short of the disk, the
// mirror sits at half the sector count and the log file starts 8 clusters after it. The zone ends
// one eighth of the clusters, truncated, above the MFT at 32. For 1000 MiB the volume is 2047999 *
// 512 = 1048575488 bytes; divided by 200 that is 5242877, and rounded down to 512 it gives
// 5242368.
TEST(FormatLayout, PlacesTheMetadataByTheVolumeSize) {
  struct Case {
    uint64_t disk_size;
    uint64_t sectors, mft_lcn, mft_bitmap_lcn, mirror_lcn, logfile_lcn, logfile_size, zone_end;
  };
  const Case cases[] = {
      {64 * kMiB, 131071, 32, 16, 65535, 65543, 2 * kMiB, 32 + 16383},
      // Below 2 MiB of volume: 256 KiB of log file.
      {2 * kMiB, 4095, 32, 16, 2047, 2055, 256 * 1024, 32 + 511},
      // Below 4000000 bytes: 512 KiB.
      {3 * kMiB, 6143, 32, 16, 3071, 3079, 512 * 1024, 32 + 767},
      // Up to 200 MiB inclusive: 2 MiB; the volume is one sector short of 200 MiB here.
      {200 * kMiB, 409599, 32, 16, 204799, 204807, 2 * kMiB, 32 + 51199},
      // Between 200 MiB and 12 GiB: volume / 200 rounded down to a cluster.
      {1000 * kMiB, 2047999, 32, 16, 1023999, 1024007, 5242368, 32 + 255999},
      // From 12 GiB on: 64 MiB.
      {16 * kGiB, 33554431, 32, 16, 16777215, 16777223, 64 * kMiB, 32 + 4194303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk_size);
    FormatRun run;
    FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(c.disk_size));
    parameters.no_action = true;
    ASSERT_TRUE(run.Format(parameters));
    EXPECT_EQ(c.sectors, run.layout.sector_count);
    // With 512-byte clusters the cluster count equals the sector count.
    EXPECT_EQ(512u, run.layout.cluster_size);
    EXPECT_EQ(c.sectors, run.layout.cluster_count);
    EXPECT_EQ(c.mft_lcn, run.layout.mft_lcn);
    EXPECT_EQ(c.mft_bitmap_lcn, run.layout.mft_bitmap_lcn);
    EXPECT_EQ(c.mirror_lcn, run.layout.mirror_lcn);
    EXPECT_EQ(c.logfile_lcn, run.layout.logfile_lcn);
    EXPECT_EQ(c.logfile_size, run.layout.logfile_size);
    EXPECT_EQ(c.zone_end, run.layout.mft_zone_end);
  }
}

TEST(FormatLayout, LargerClustersMoveTheFixedAreas) {
  FormatRun run;
  FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
  parameters.no_action = true;
  parameters.cluster_size = 4096;
  // 131073 sectors leave 131072 for the volume after the backup sector: 16384 clusters of eight
  // sectors.
  parameters.sector_count = 64 * kMiB / 512 + 1;  // whole clusters after the backup sector
  ASSERT_TRUE(run.Format(parameters));
  EXPECT_EQ(16384u, run.layout.cluster_count);
  EXPECT_EQ(2u, run.layout.mft_bitmap_lcn);  // ceil(8192 / 4096)
  EXPECT_EQ(4u, run.layout.mft_lcn);         // byte 16384
  EXPECT_EQ(8192u, run.layout.mirror_lcn);
  EXPECT_EQ(8193u, run.layout.logfile_lcn);  // the mirror takes one cluster
  // 4 + 16384 / 8 = 2052.
  EXPECT_EQ(4u + 16384 / 8, run.layout.mft_zone_end);
}

TEST(FormatLayout, ZoneMultiplierWidensTheMftZone) {
  // The zone spans multiplier / 8 of the 131071 clusters, truncated: 16383, 32767, 49151 and
  // 65535. Each is counted from the MFT at LCN 32.
  const std::pair<int32_t, uint64_t> cases[] = {{1, 131071 / 8}, {2, 131071 / 4}, {3, 131071 * 3 / 8}, {4, 131071 / 2}};
  for (auto [multiplier, zone] : cases) {
    FormatRun run;
    FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
    parameters.no_action = true;
    parameters.mft_zone_multiplier = multiplier;
    ASSERT_TRUE(run.Format(parameters));
    EXPECT_EQ(32 + zone, run.layout.mft_zone_end) << multiplier;
  }
}

TEST(FormatParameters, RefusesWhatNtfsCannotHoldWithItsMessage) {
  struct Case {
    const char* what;
    void (*change)(FormatParameters&);
    const char* message;
  };
  // Every case starts from the 64 MiB driver values and breaks one rule. Each one expects the
  // message that rule produces.
  const Case cases[] = {
      {"sector size 768", [](FormatParameters& p) { p.sector_size = 768; },
       "The sector size is invalid.  It must be a power of two, e.g. 512, 1024."},
      {"sector size 128", [](FormatParameters& p) { p.sector_size = 128; },
       "The sector size is invalid.  The minimum size is 256 bytes and the maximum is 4096 bytes."},
      {"sector size 8192", [](FormatParameters& p) { p.sector_size = 8192; },
       "The sector size is invalid.  The minimum size is 256 bytes and the maximum is 4096 bytes."},
      {"no sectors", [](FormatParameters& p) { p.sector_count = 0; },
       "Couldn't determine the size.  Please specify the number of sectors manually."},
      {"1 MiB disk",
       [](FormatParameters& p) {
         // 2048 sectors leave 2047 for the volume, 1047552 bytes, which the message rounds down to
         // 1023 KiB.
         p.disk_size = 1 << 20;
         p.sector_count = 2048;
       },
       "Device is too small (1023kiB).  Minimum NTFS volume size is 1MiB."},
      {"cluster 1536", [](FormatParameters& p) { p.cluster_size = 1536; },
       "The cluster size is invalid.  It must be a power of two, e.g. 1024, 4096."},
      {"cluster below sector", [](FormatParameters& p) { p.cluster_size = 256; },
       "The cluster size is invalid.  It must be equal to, or larger than, the sector size."},
      {"cluster 256 sectors",
       [](FormatParameters& p) {
         // 65536 / 256 = 256 sectors per cluster, above the 128 allowed.
         p.sector_size = 256;
         p.sector_count = 2 * 131072;
         p.cluster_size = 65536;
       },
       "The cluster size is invalid.  It cannot be more that 128 times the size of the sector size."},
      {"cluster 128 KiB",
       [](FormatParameters& p) {
         // 131072 / 4096 = 32 sectors per cluster is within range, so only the 128 KiB size itself
         // is refused.
         p.sector_size = 4096;
         p.sector_count = 16384;
         p.cluster_size = 131072;
       },
       "The cluster size is invalid.  The maximum cluster size is 65536 bytes (64kiB)."},
      {"compression with 8 KiB clusters",
       [](FormatParameters& p) {
         // 8 KiB clusters are valid on their own. Asking for compression with them, without force,
         // is what is refused.
         p.cluster_size = 8192;
         p.enable_compression = true;
       },
       "Windows cannot use compression when the cluster size is larger than 4096 bytes."},
      {"odd sectors for 1 KiB clusters", [](FormatParameters& p) { p.cluster_size = 1024; },
       "Illegal combination of volume/cluster/sector size and/or cluster/sector number."},
      {"2^32 clusters", [](FormatParameters& p) { p.sector_count = (int64_t{1} << 32) + 1; },
       "Number of clusters exceeds 32 bits.  Please try again with a larger\ncluster size"},
      {"2^32 clusters of 64 KiB",
       [](FormatParameters& p) {
         // 2^36 + 1 sectors of 4096 bytes leave 2^36 for the volume: 2^48 bytes, or 2^32 clusters
         // of 64 KiB. The expected message is the 256 TiB limit.
         p.sector_size = 4096;
         p.cluster_size = 65536;
         p.sector_count = (int64_t{1} << 36) + 1;
       },
       "Device is too large to hold an NTFS volume (maximum size is 256TiB)."},
      {"label beyond 7 bits", [](FormatParameters& p) { p.volume_label = "R\xC4MDISK"; }, "Could not copy volume name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormatRun run;
    FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
    parameters.no_action = true;
    c.change(parameters);
    EXPECT_FALSE(run.Format(parameters));
    // On a miss, the last log line is printed to show which message came instead.
    EXPECT_TRUE(run.log.Contains(c.message)) << (run.log.lines().empty() ? "" : run.log.lines().back());
  }
}

TEST(FormatParameters, ForcedCompressionIsSwitchedOffAndLogged) {
  FormatRun run;
  FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
  parameters.no_action = true;
  parameters.sector_count = 64 * kMiB / 512 + 1;  // whole 8 KiB clusters after the backup sector
  parameters.cluster_size = 8192;
  parameters.enable_compression = true;
  // With force, the compression refusal becomes a log line and the format goes on.
  parameters.force = true;
  EXPECT_TRUE(run.Format(parameters));
  EXPECT_TRUE(run.log.Contains("Compression has been disabled for this volume."));
}

TEST(FormatParameters, DefaultedBootGeometryWarnsAndGoesOn) {
  FormatRun run;
  FormatParameters parameters = DriverFormatParameters(nullptr, nullptr, static_cast<int64_t>(64 * kMiB));
  parameters.no_action = true;
  // A negative head count draws a boot warning rather than a refusal.
  parameters.heads = -1;
  parameters.sector_size = -1;  // below 0: 512
  parameters.cluster_size = 0;  // the formatter chooses: 512
  EXPECT_TRUE(run.Format(parameters));
  EXPECT_EQ(512u, run.layout.cluster_size);
  EXPECT_TRUE(run.log.Contains("Windows will not be able to boot from this device."));
}

TEST(FormatParameters, DriverValuesAreTheDocumentedOnes) {
  uint8_t block[1];
  // Only the pointer values are compared below, so any address can stand for the table.
  ChunkTable* chunks = reinterpret_cast<ChunkTable*>(block);
  FormatParameters p = DriverFormatParameters(block, chunks, 64 * 1024 * 1024 + 100);
  EXPECT_EQ(block, p.target_block);
  EXPECT_EQ(chunks, p.chunk_table);
  // 64 MiB + 100 bytes floors to 131072 sectors; the trailing 100 bytes are dropped.
  EXPECT_EQ(131072, p.sector_count);
  EXPECT_EQ(512, p.sector_size);
  EXPECT_EQ(512, p.cluster_size);
  EXPECT_EQ(63, p.sectors_per_track);
  EXPECT_EQ(4, p.heads);
  EXPECT_EQ(1, p.partition_start_sector);
  EXPECT_EQ(1, p.mft_zone_multiplier);
  EXPECT_FALSE(p.enable_compression || p.force || p.no_action || p.disable_content_indexing);
  EXPECT_STREQ("RAMDISK", p.volume_label);
}

// The smallest disk that can be formatted, and the largest that cannot, both with the
// driver's values.
TEST(FormatParameters, OneMebibyteIsRefusedAndOneSectorMoreIsFormatted) {
  // One sector larger than 1 MiB, so the same buffer serves both the refused 1 MiB format and the
  // 2049-sector one.
  std::vector<uint8_t> disk(kMiB + 512, 0);
  FormatRun refused;
  EXPECT_FALSE(refused.Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(kMiB))));
  EXPECT_TRUE(refused.log.Contains("Device is too small (1023kiB)."));
  // The whole buffer must still be zero, so the refusal comes before any write.
  EXPECT_EQ(std::vector<uint8_t>(disk.size(), 0), disk) << "a refused format wrote to the disk";
  ChunkTable* table = ChunkTableCreate(refused.allocator, kMiB);
  ASSERT_NE(nullptr, table);
  EXPECT_FALSE(refused.Format(DriverFormatParameters(nullptr, table, static_cast<int64_t>(kMiB))));
  EXPECT_EQ(0u, ChunkTablePresentCount(*table)) << "a refused format took a chunk";
  ChunkTableFree(refused.allocator, table);

  FormatRun smallest;
  EXPECT_TRUE(smallest.Format(DriverFormatParameters(disk.data(), nullptr, static_cast<int64_t>(disk.size()))));
  // 2049 sectors leave 2048 for the volume, one 512-byte cluster each.
  EXPECT_EQ(2048u, smallest.layout.cluster_count);
}

// The driver asks this before it formats a new disk: a size no volume fits gives a disk
// left unformatted, while a format that fails for memory refuses the disk.
TEST(FormatParameters, SizeCheckAgreesWithTheFormatAndWritesNothing) {
  // 3 TiB is 6442450944 sectors, far more than 2^32 clusters of 512 bytes.
  struct Case { int64_t size; const char* refusal; } cases[] = {
      {static_cast<int64_t>(kMiB), "Device is too small"}, {static_cast<int64_t>(kMiB) + 512, nullptr},
      {static_cast<int64_t>(64 * kMiB), nullptr}, {int64_t{3} << 40, "Number of clusters exceeds 32 bits"}};
  for (const Case& c : cases) {
    FormatRun run;
    const uint64_t live_before = run.allocator.live_bytes();
    // The check must return true exactly for the sizes without a refusal message, and log that
    // message otherwise.
    EXPECT_EQ(VolumeSizeFormattable(DriverFormatParameters(nullptr, nullptr, c.size), run.Ports()),
              c.refusal == nullptr) << c.size;
    EXPECT_EQ(run.allocator.live_bytes(), live_before) << "the check kept memory";
    if (c.refusal != nullptr) EXPECT_TRUE(run.log.Contains(c.refusal)) << c.size;
  }
}

}  // namespace
}  // namespace mv::ntfs
