/*
 * Tests for TRIM handling on disks backed by a chunk table. TrimBuffer lays out a
 * data-set-management request, and CheckTrimRequest validates it against the disk size and sector
 * size, filling a TrimRequest. CoveredChunkRuns then turns that TrimRequest into runs of whole
 * chunks, reported through a ChunkRunSink, and returns how many chunks they hold. The last two
 * tests send the trim-property query and the trim request through AnswerDiskDeviceRequest and
 * check the status, the returned length and the action.
 */
#include "control/trim_request.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "control/buffer_fields.h"
#include "buffered_request.h"
#include "control/control_answer.h"
#include "memory/chunk_table.h"

namespace mv {
namespace {

constexpr uint64_t kMiB = 1 << 20;

struct Range {
  int64_t start;
  uint64_t length;
};

// A trim request as Windows lays it out: the header, then the ranges at offset 32.
std::vector<uint8_t> TrimBuffer(const std::vector<Range>& ranges, uint32_t flags = 0) {
  constexpr uint32_t kRangesAt = 32;
  std::vector<uint8_t> buffer(kRangesAt + ranges.size() * kDsmRangeBytes, 0);
  StoreField<uint32_t>(buffer.data(), 0, kDsmHeaderBytes);
  StoreField<uint32_t>(buffer.data(), kDsmActionOffset, kDsmActionTrim);
  StoreField<uint32_t>(buffer.data(), kDsmFlagsOffset, flags);
  StoreField<uint32_t>(buffer.data(), kDsmRangesOffsetOffset, ranges.empty() ? 0 : kRangesAt);
  StoreField<uint32_t>(buffer.data(), kDsmRangesLengthOffset, static_cast<uint32_t>(ranges.size() * kDsmRangeBytes));
  for (size_t i = 0; i < ranges.size(); ++i) {
    StoreField<int64_t>(buffer.data(), static_cast<uint32_t>(kRangesAt + i * 16), ranges[i].start);
    StoreField<uint64_t>(buffer.data(), static_cast<uint32_t>(kRangesAt + i * 16 + 8), ranges[i].length);
  }
  return buffer;
}

// Records each run as a half-open [first, end) pair of chunk indices, in the order
// CoveredChunkRuns reports them.
class Runs final : public ChunkRunSink {
 public:
  void Run(uint64_t first, uint64_t end) override { runs.emplace_back(first, end); }
  std::vector<std::pair<uint64_t, uint64_t>> runs;
};

TEST(TrimRequest, MalformedRequestsAreRefusedBeforeAnythingIsFreed) {
  // The comment's numbers imply a 16 MiB chunk, with the fifth chunk 4 MiB long.
  const uint64_t disk = 64 * kMiB + 4 * kMiB;  // 4 whole chunks and a 4 MiB one
  const std::vector<uint8_t> good = TrimBuffer({{0, kChunkSize}});
  struct Case {
    const char* name;
    std::vector<uint8_t> buffer;
    uint32_t input_length;
    NtStatus expected;
  };
  // Copies the well-formed buffer and overwrites one 32-bit header field, so each case breaks a
  // single rule.
  auto with = [&](uint32_t offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    StoreField<uint32_t>(b.data(), offset, value);
    return b;
  };
  auto one = [&](int64_t start, uint64_t length) { return TrimBuffer({{start, length}}); };
  const uint32_t n = static_cast<uint32_t>(good.size());
  // A range may end exactly at the disk end, and a zero-length one may start there, but starts or
  // ends past it fail, as do non-sector-aligned values and lengths whose end would wrap.
  const std::vector<Case> cases = {
      {"well formed", good, n, status::kSuccess},
      {"header cut short", good, kDsmHeaderBytes - 1, status::kInvalidParameter},
      {"size below the header", with(0, kDsmHeaderBytes - 4), n, status::kInvalidParameter},
      {"size past the input", with(0, n + 1), n, status::kInvalidParameter},
      {"another action", with(kDsmActionOffset, 2), n, status::kInvalidDeviceRequest},
      {"ranges past the input", with(kDsmRangesLengthOffset, 32), n, status::kInvalidParameter},
      {"ranges inside the header", with(kDsmRangesOffsetOffset, 8), n, status::kInvalidParameter},
      {"ranges offset near 4 GiB", with(kDsmRangesOffsetOffset, 0xFFFFFFF8), n, status::kInvalidParameter},
      {"ranges length not whole records", with(kDsmRangesLengthOffset, 8), n, status::kInvalidParameter},
      {"no ranges", with(kDsmRangesLengthOffset, 0), n, status::kInvalidParameter},
      {"parameter block past the input", with(kDsmParameterLengthOffset, 4), n, status::kInvalidParameter},
      {"negative start", one(-512, 512), n, status::kInvalidParameter},
      {"start past the end", one(static_cast<int64_t>(disk + 512), 0), n, status::kInvalidParameter},
      {"end past the end", one(static_cast<int64_t>(disk - 512), 1024), n, status::kInvalidParameter},
      {"length that wraps", one(512, UINT64_MAX - 511), n, status::kInvalidParameter},
      {"unaligned start", one(100, 512), n, status::kInvalidParameter},
      {"unaligned length", one(512, 100), n, status::kInvalidParameter},
      {"up to the very end", one(static_cast<int64_t>(disk - 512), 512), n, status::kSuccess},
      {"empty range at the end", one(static_cast<int64_t>(disk), 0), n, status::kSuccess},
  };
  for (Case c : cases) {
    TrimRequest request{};
    EXPECT_EQ(c.expected, CheckTrimRequest(c.buffer.data(), c.input_length, disk, 512, &request)) << c.name;
  }
  // One bad range among good ones refuses the whole request.
  std::vector<uint8_t> mixed = TrimBuffer({{0, kChunkSize}, {16 * kMiB, 16 * kMiB}, {1, 512}});
  TrimRequest request{};
  EXPECT_EQ(status::kInvalidParameter,
            CheckTrimRequest(mixed.data(), static_cast<uint32_t>(mixed.size()), disk, 512, &request));
  // 4096-byte sectors: a 512-byte aligned range is not aligned.
  std::vector<uint8_t> small = TrimBuffer({{512, 4096}});
  // The sector size argument governs alignment, so 512 is not a multiple of 4096 and is refused.
  EXPECT_EQ(status::kInvalidParameter,
            CheckTrimRequest(small.data(), static_cast<uint32_t>(small.size()), disk, 4096, &request));
}

// A chunk is freed only when the union of all ranges covers it completely. For example, c/2 with
// length 2c spans from mid chunk 0 to mid chunk 2, so only chunk 1 is whole. The overlapping
// pieces 0–10, 5–13 and 12–16 MiB join into 0–16 MiB, which is chunk 0. The 4 MiB last chunk
// counts once covered up to the disk end.
TEST(TrimRequest, OnlyWholeChunksCoveredByTheRangesTogetherAreFreed) {
  const uint64_t disk = 4 * kChunkSize + 4 * kMiB;  // chunks 0..3 whole, chunk 4 of 4 MiB
  const int64_t c = static_cast<int64_t>(kChunkSize);
  using Runs_ = std::vector<std::pair<uint64_t, uint64_t>>;
  struct Case {
    const char* name;
    std::vector<Range> ranges;
    Runs_ expected;
  };
  const std::vector<Case> cases = {
      {"exactly one chunk", {{c, kChunkSize}}, {{1, 2}}},
      {"one sector short", {{c, kChunkSize - 512}}, {}},
      {"starting a sector late", {{c + 512, kChunkSize - 512}}, {}},
      {"from the middle of one chunk to the middle of the third", {{c / 2, 2 * kChunkSize}}, {{1, 2}}},
      {"two halves, out of order", {{c + c / 2, kChunkSize / 2}, {c, kChunkSize / 2}}, {{1, 2}}},
      {"overlapping pieces", {{0, 10 * kMiB}, {5 * kMiB, 8 * kMiB}, {12 * kMiB, 4 * kMiB}}, {{0, 1}}},
      {"a gap of one sector", {{0, kChunkSize - 512}, {c, kChunkSize}}, {{1, 2}}},
      {"the partial last chunk", {{4 * c, 4 * kMiB}}, {{4, 5}}},
      {"the partial last chunk but its last sector", {{4 * c, 4 * kMiB - 512}}, {}},
      {"the whole disk in one", {{0, disk}}, {{0, 5}}},
      {"two separate runs", {{0, kChunkSize}, {2 * c, 2 * kChunkSize}}, {{0, 1}, {2, 4}}},
      {"zero-length ranges only", {{0, 0}, {c, 0}}, {}},
      {"duplicates", {{c, kChunkSize}, {c, kChunkSize}, {c, kChunkSize}}, {{1, 2}}},
  };
  for (Case test : cases) {
    std::vector<uint8_t> buffer = TrimBuffer(test.ranges);
    TrimRequest request{};
    ASSERT_EQ(status::kSuccess,
              CheckTrimRequest(buffer.data(), static_cast<uint32_t>(buffer.size()), disk, 512, &request))
        << test.name;
    Runs runs;
    uint64_t expected_count = 0;
    // The return value is the chunk count, the sum of end minus first over the expected runs.
    for (const auto& run : test.expected) expected_count += run.second - run.first;
    EXPECT_EQ(expected_count, CoveredChunkRuns(request, disk, runs)) << test.name;
    EXPECT_EQ(test.expected, runs.runs) << test.name;
  }
  // The whole-disk flag covers every chunk, whatever the ranges.
  std::vector<uint8_t> entire = TrimBuffer({}, kDsmFlagEntireDataSet);
  TrimRequest request{};
  ASSERT_EQ(status::kSuccess, CheckTrimRequest(entire.data(), static_cast<uint32_t>(entire.size()), disk, 512, &request));
  Runs runs;
  EXPECT_EQ(5u, CoveredChunkRuns(request, disk, runs));
  EXPECT_EQ((Runs_{{0, 5}}), runs.runs);
}

// Many ranges in reverse order, each one sector, that together cover two chunks: sorted
// and merged without taking memory.
TEST(TrimRequest, ManySmallRangesInAnyOrderMerge) {
  const uint64_t disk = 4 * kChunkSize;
  std::vector<Range> ranges;
  // 2 × 16 MiB in 64 KiB steps gives 512 ranges listed from the top down; the swap below breaks
  // the strict reverse order.
  for (uint64_t at = 2 * kChunkSize; at > 0; at -= 64 * 1024) ranges.push_back({static_cast<int64_t>(at - 65536), 65536});
  std::swap(ranges[3], ranges[400]);
  std::vector<uint8_t> buffer = TrimBuffer(ranges);
  TrimRequest request{};
  ASSERT_EQ(status::kSuccess, CheckTrimRequest(buffer.data(), static_cast<uint32_t>(buffer.size()), disk, 512, &request));
  Runs runs;
  EXPECT_EQ(2u, CoveredChunkRuns(request, disk, runs));
  EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{0, 2}}), runs.runs);
}

// The last argument 0xCD fills the buffer, so bytes the answer leaves alone can be told apart.
struct Request : BufferedRequest {
  Request(uint32_t code, std::vector<uint8_t> input, uint32_t output_length)
      : BufferedRequest(code, input, static_cast<uint32_t>(input.size()), output_length, 0xCD) {}
};

// A 64 MiB VM disk, number 2, with 512-byte sectors and a chunk table; the tests clear
// has_chunk_table for the contiguous case.
DiskControlState Dynamic64MiB() {
  DiskControlState disk{};
  disk.device_number = 2;
  disk.disk_size = 64 * kMiB;
  disk.bytes_per_sector = 512;
  disk.vm_disk = true;
  disk.has_chunk_table = true;
  return disk;
}

// A 12-byte property query with the property id at offset 0 and the query type at offset 4.
std::vector<uint8_t> PropertyQuery(uint32_t property, uint32_t type) {
  std::vector<uint8_t> query(12, 0);
  StoreField<uint32_t>(query.data(), 0, property);
  StoreField<uint32_t>(query.data(), 4, type);
  return query;
}

// The trim descriptor is 12 bytes: version and size, both 12, then TrimEnabled = 1 with padding.
// An 8-byte output gets only the header and 7 bytes is too small, while an exists query needs no
// output. Without a chunk table, or for another property, the request is refused.
TEST(TrimAnswers, OnlyADynamicDiskReportsTrim) {
  DriverControlState driver{};
  struct Case {
    const char* name;
    bool dynamic;
    uint32_t property, type, output;
    NtStatus status;
    uint32_t information;
  } cases[] = {
      {"dynamic, whole descriptor", true, kStorageDeviceTrimProperty, kPropertyStandardQuery, 64, status::kSuccess, 12},
      {"dynamic, header only", true, kStorageDeviceTrimProperty, kPropertyStandardQuery, 8, status::kSuccess, 8},
      {"dynamic, no room", true, kStorageDeviceTrimProperty, kPropertyStandardQuery, 7, status::kBufferTooSmall, 0},
      {"dynamic, exists", true, kStorageDeviceTrimProperty, kPropertyExistsQuery, 0, status::kSuccess, 0},
      {"dynamic, unknown query", true, kStorageDeviceTrimProperty, 2, 64, status::kInvalidParameter, 0},
      {"dynamic, another property", true, 0, kPropertyStandardQuery, 64, status::kInvalidDeviceRequest, 0},
      {"contiguous", false, kStorageDeviceTrimProperty, kPropertyStandardQuery, 64, status::kInvalidDeviceRequest, 0},
  };
  for (const Case& c : cases) {
    DiskControlState disk = Dynamic64MiB();
    disk.has_chunk_table = c.dynamic;
    Request r(code::kStorageQueryProperty, PropertyQuery(c.property, c.type), c.output);
    const ControlAnswer a = AnswerDiskDeviceRequest(r.request, disk, driver);
    EXPECT_EQ(c.status, a.status) << c.name;
    EXPECT_EQ(c.information, a.information) << c.name;
    EXPECT_EQ(ControlAction::kComplete, a.action) << c.name;
    if (c.information >= 8) {
      EXPECT_EQ(12u, LoadField<uint32_t>(r.bytes.data(), 0)) << c.name;  // Version
      EXPECT_EQ(12u, LoadField<uint32_t>(r.bytes.data(), 4)) << c.name;  // Size
    }
    if (c.information == 12) {
      EXPECT_EQ(1u, LoadField<uint32_t>(r.bytes.data(), 8)) << "TrimEnabled and zero padding";
      EXPECT_EQ(0xCD, r.bytes[12]) << "nothing past the descriptor";
    }
  }
  // Four bytes cannot hold the property and query type, so the request is refused as a bad
  // parameter.
  Request short_query(code::kStorageQueryProperty, std::vector<uint8_t>(4, 0), 64);
  DiskControlState disk = Dynamic64MiB();
  EXPECT_EQ(status::kInvalidParameter, AnswerDiskDeviceRequest(short_query.request, disk, driver).status);
}

// A sound trim on a dynamic disk is queued with kPending. Ranges past 64 MiB, a read-only disk or
// a disk without a chunk table complete at once, and information is 0 in every case.
TEST(TrimAnswers, ATrimRequestGoesToTheWorkerOnlyWhenItIsSound) {
  DriverControlState driver{};
  struct Case {
    const char* name;
    bool dynamic, read_only;
    std::vector<uint8_t> input;
    NtStatus status;
    ControlAction action;
  };
  const std::vector<Case> cases = {
      {"dynamic", true, false, TrimBuffer({{0, kChunkSize}}), status::kPending, ControlAction::kQueueToWorker},
      {"beyond the disk", true, false, TrimBuffer({{0, 65 * kMiB}}), status::kInvalidParameter,
       ControlAction::kComplete},
      {"read-only", true, true, TrimBuffer({{0, kChunkSize}}), status::kMediaWriteProtected, ControlAction::kComplete},
      {"contiguous", false, false, TrimBuffer({{0, kChunkSize}}), status::kInvalidDeviceRequest,
       ControlAction::kComplete},
  };
  for (const Case& c : cases) {
    DiskControlState disk = Dynamic64MiB();
    disk.has_chunk_table = c.dynamic;
    disk.read_only = c.read_only;
    Request r(code::kStorageManageDataSetAttributes, c.input, 0);
    const ControlAnswer a = AnswerDiskDeviceRequest(r.request, disk, driver);
    EXPECT_EQ(c.status, a.status) << c.name;
    EXPECT_EQ(c.action, a.action) << c.name;
    EXPECT_EQ(0u, a.information) << c.name;
  }
}

}  // namespace
}  // namespace mv
