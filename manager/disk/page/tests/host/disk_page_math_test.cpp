#include <gtest/gtest.h>

#include <limits>

#include "disk/page/disk_page_math.h"
#include "junction/junction_manager.h"

namespace {

using namespace disk_page;

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

struct LimitCase {
  const char* name;
  uint64_t total;
  uint64_t avail;
  uint64_t sizes;
  uint64_t allocated;
  int64_t limit1;
  uint64_t committed;
  int64_t limit2;
  int64_t limit;
};

TEST(SizeLimit, Table) {
  const LimitCase cases[] = {
      // 8 GB of which 4 GB available, no disks: the smaller of 3276 and 6553 - 4096.
      {"8G/4G no disks", 8 * kGiB, 4 * kGiB, 0, 0, 3276, 4096, 2457, 2457},
      // A dynamic 1024 MB disk holding 32 MB counts 1024 MB in the committed memory.
      {"dynamic 1024 holding 32", 8 * kGiB, 4 * kGiB, 1024 * kMiB, 32 * kMiB, 3276, 4096 - 32 + 1024, 6553 - 5088,
       1465},
      // A fixed disk holds all its memory: committed is unchanged by it.
      {"fixed 2048", 8 * kGiB, 2 * kGiB, 2048 * kMiB, 2048 * kMiB, 1638, 6144, 409, 409},
      // Little available: limit2 goes below zero long before limit1 does.
      {"little available", 16 * kGiB, 100 * kMiB, 0, 0, 80, 16284, 13107 - 16284, 13107 - 16284},
      // More committed than 0.8 of all memory: a negative limit (signed).
      {"over-committed", 4 * kGiB, 3 * kGiB, 3 * kGiB, 0, 2457, 4096, 3276 - 4096, -820},
      // Large machines: MB figures beyond 32 bits of bytes.
      {"1 TiB", 1024 * kGiB, 1000 * kGiB, 0, 0, 819200, 24576, 838860 - 24576, 814284},
      // A failed status query leaves zeros; nothing may be created.
      {"zeros", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SizeLimit limit = ComputeSizeLimit(MemoryFigures{c.total, c.avail}, DiskTotals{c.sizes, c.allocated});
    EXPECT_EQ(limit.limit1, c.limit1);
    EXPECT_EQ(limit.committed, c.committed);
    EXPECT_EQ(limit.limit2, c.limit2);
    EXPECT_EQ(limit.limit, c.limit);
  }
}

TEST(SizeLimit, SliderMaximumAndClamp) {
  EXPECT_EQ(InitialSliderMaximum(MemoryFigures{8 * kGiB, 4 * kGiB}), 3276);
  EXPECT_EQ(InitialSliderMaximum(MemoryFigures{0, 0}), 0);
  EXPECT_EQ(ClampToSlider(5000), 5000);
  EXPECT_EQ(ClampToSlider(-820), -820);
  EXPECT_EQ(ClampToSlider(int64_t{1} << 40), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ClampToSlider(-(int64_t{1} << 40)), std::numeric_limits<int32_t>::min());
}

struct ChartCase {
  const char* name;
  uint64_t total, avail, sizes, allocated, planned;
  int64_t system_mb, ramdisk_mb, free_mb;
  uint64_t system_percent, ramdisk_percent;
};

TEST(MemoryChart, Table) {
  const ChartCase cases[] = {
      {"no disks", 8 * kGiB, 4 * kGiB, 0, 0, 0, 4096, 0, 4096, 50, 0},
      // The System share leaves out only the 32 MB the dynamic disk really holds.
      {"dynamic 1024 holding 32", 8 * kGiB, 4 * kGiB, 1024 * kMiB, 32 * kMiB, 0, 4064, 1024, 4096, 49, 12},
      // A planned size moves from Free to RAM disks.
      {"planned 2048", 8 * kGiB, 4 * kGiB, 0, 0, 2048 * kMiB, 4096, 2048, 2048, 50, 25},
      // Planned above what is available: Free goes negative (signed), not wrapping.
      {"planned beyond free", 8 * kGiB, 1 * kGiB, 0, 0, 2 * kGiB, 7168, 2048, -1024, 87, 25},
      {"failed query", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const ChartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryChart chart =
        ComputeMemoryChart(MemoryFigures{c.total, c.avail}, DiskTotals{c.sizes, c.allocated}, c.planned);
    EXPECT_EQ(chart.system_mb, c.system_mb);
    EXPECT_EQ(chart.ramdisk_mb, c.ramdisk_mb);
    EXPECT_EQ(chart.free_mb, c.free_mb);
    EXPECT_EQ(chart.system_percent, c.system_percent);
    EXPECT_EQ(chart.ramdisk_percent, c.ramdisk_percent);
  }
}

TEST(MemoryChart, PieSweepsAndLegend) {
  struct {
    uint64_t a, b;
    double first;
    int second;
  } cases[] = {{50, 25, 180.0, 90}, {0, 0, 0.0, 0}, {33, 33, 118.8, 118}, {100, 100, 360.0, 360}, {250, 400, 360.0, 360},
               {1, 1, 3.6, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
    const PieSweeps sweeps = ComputePieSweeps(c.a, c.b);
    EXPECT_NEAR(sweeps.first, c.first, 1e-9);
    EXPECT_EQ(sweeps.second, c.second);
  }
  EXPECT_EQ(LegendText(L"System", 4064), L"System: 4064MB");
  EXPECT_EQ(LegendText(L"Free", -1024), L"Free: -1024MB");
}

TEST(SizeText, Parsing) {
  EXPECT_EQ(ParseSizeText(L"").kind, ParsedSize::kEmpty);
  for (const wchar_t* text : {L"12a", L"-16", L" 16", L"1e3", L"0x10", L"\x0661\x0662"}) {
    SCOPED_TRACE(testing::Message() << "invalid #" << static_cast<int>(text[0]));
    EXPECT_EQ(ParseSizeText(text).kind, ParsedSize::kInvalid);
  }
  const ParsedSize plain = ParseSizeText(L"2048");
  EXPECT_EQ(plain.kind, ParsedSize::kNumber);
  EXPECT_EQ(plain.value, 2048u);
  EXPECT_EQ(ParseSizeText(L"0016").value, 16u);
  EXPECT_EQ(ParseSizeText(L"18446744073709551615").value, std::numeric_limits<uint64_t>::max());
  // Beyond 64 bits it reads as the largest value, never wrapping to something small.
  EXPECT_EQ(ParseSizeText(L"18446744073709551616").value, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ParseSizeText(L"99999999999999999999999999").value, std::numeric_limits<uint64_t>::max());
}

TEST(SizeText, CheckedSize) {
  struct {
    const wchar_t* text;
    int64_t limit;
    std::optional<int32_t> size;
  } cases[] = {
      {L"10", 3000, 16},           // below the minimum: 16
      {L"16", 3000, 16},
      {L"2048", 3000, 2048},
      {L"4096", 3000, 3000},       // above the limit: the limit
      {L"4294967312", 3000, 3000},  // 2^32 + 16 would be 16 in 32 bits
      {L"99999999999999999999999", 3000, 3000},
      {L"", 3000, std::nullopt},
      {L"abc", 3000, std::nullopt},
      {L"64", 15, std::nullopt},   // nothing can be created
      {L"64", -820, std::nullopt},
      {L"99999", int64_t{1} << 40, 99999},
      {L"3000000000", int64_t{1} << 40, std::numeric_limits<int32_t>::max()},  // the slider's 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    EXPECT_EQ(CheckedSizeMb(c.text, c.limit), c.size);
  }
}

TEST(SizeText, BytesIn64Bits) {
  EXPECT_EQ(SizeInBytes(16), 16u * kMiB);
  EXPECT_EQ(SizeInBytes(2048), 2048u * kMiB);  // 2^31: overflows 32 bits
  EXPECT_EQ(SizeInBytes(4096), 4096u * kMiB);
  EXPECT_EQ(SizeInBytes(std::numeric_limits<int32_t>::max()),
            static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) * kMiB);
}

TEST(SizeText, KeysAndWheel) {
  for (wchar_t c = L'0'; c <= L'9'; ++c) EXPECT_TRUE(SizeKeyPasses(c));
  EXPECT_TRUE(SizeKeyPasses(8));
  for (wchar_t c : {L'a', L'-', L'+', L' ', L'.', wchar_t(22), wchar_t(13), wchar_t(0x0661)}) {
    EXPECT_FALSE(SizeKeyPasses(c)) << int(c);
  }
  EXPECT_EQ(WheelPosition(64, -120), 80);
  EXPECT_EQ(WheelPosition(64, 120), 48);
  EXPECT_EQ(WheelPosition(64, 0), 48);
}

TEST(Letters, FromMasks) {
  const auto text = [](const std::vector<FreeLetter>& letters) {
    std::wstring s;
    for (const FreeLetter& l : letters) {
      s += l.letter;
      EXPECT_EQ(l.index, l.letter - L'A');
    }
    return s;
  };
  EXPECT_EQ(text(FreeDriveLetters(0, 0)), L"CDEFGHIJKLMNOPQRSTUVWXY");
  // A, B and Z are never offered, whatever the masks say.
  EXPECT_EQ(text(FreeDriveLetters(0, 0x3)), L"CDEFGHIJKLMNOPQRSTUVWXY");
  // C in use, R recorded (a disk that may come back), E both.
  const uint32_t c = 1u << 2, e = 1u << 4, r = 1u << 17;
  EXPECT_EQ(text(FreeDriveLetters(r | e, c | e)), L"DFGHIJKLMNOPQSTUVWXY");
  // Every letter from C to Y used or recorded: nothing to offer.
  EXPECT_TRUE(FreeDriveLetters(0x1555554u, 0x0AAAAA8u).empty());
  EXPECT_TRUE(FreeDriveLetters(0xFFFFFFFFu, 0).empty());
  EXPECT_EQ(text(FreeDriveLetters(0xFFFFFFFFu & ~(1u << 24), 0)), L"Y");
  EXPECT_EQ(MiddleItem(0), -1);
  EXPECT_EQ(MiddleItem(1), 0);
  EXPECT_EQ(MiddleItem(20), 10);
  EXPECT_EQ(MiddleItem(23), 11);
}

TEST(RowTexts, DriveAndSize) {
  EXPECT_EQ(DriveText(u'R'), L"R:");
  // No letter: no "\0:" text, so nothing is mounted or searched for by it.
  EXPECT_EQ(DriveText(0), L"");
  EXPECT_EQ(SizeText(64 * int64_t(kMiB)), L"64MB");
  EXPECT_EQ(SizeText(int64_t{5} * int64_t(kGiB)), L"5120MB");
  EXPECT_EQ(SizeText(64 * int64_t(kMiB) + 1), L"64MB");
}


TEST(Temp, OnDrive) {
  EXPECT_TRUE(OnDrive(L"R:\\Temp", L"R:"));
  EXPECT_FALSE(OnDrive(L"r:\\Temp", L"R:"));  // case-sensitive
  EXPECT_FALSE(OnDrive(L"%SystemRoot%\\TEMP", L"R:"));
  EXPECT_FALSE(OnDrive(L"", L"R:"));
  // A disk without a letter holds nothing by name.
  EXPECT_FALSE(OnDrive(L"R:\\Temp", L""));
  EXPECT_FALSE(OnDrive(L"", L""));
}

TEST(Letters, StillFreeIsCheckedAgainstTheMasksOfNow) {
  constexpr uint32_t kE = 1u << 4;
  EXPECT_TRUE(LetterStillFree(L'E', 0, 0));
  EXPECT_FALSE(LetterStillFree(L'E', 0, kE)) << "a drive came after the fill";
  EXPECT_FALSE(LetterStillFree(L'E', kE, 0)) << "recorded for another disk";
  EXPECT_TRUE(LetterStillFree(L'F', kE, kE));
  EXPECT_FALSE(LetterStillFree(L'Z', 0, 0)) << "never offered";
}

TEST(Junctions, Released) {
  using js = JunctionStatus;
  EXPECT_TRUE(JunctionsReleased(js::kSuccess, 0));
  // Folders that came back although a step complained.
  EXPECT_TRUE(JunctionsReleased(js::kRamFolderNotDeleted, 0));
  // Left behind on the disk.
  EXPECT_FALSE(JunctionsReleased(js::kSuccess, 1));
  // A failed copy back keeps the newest copy on the disk, whatever the list says.
  for (js status : {js::kJunctionNotDeleted, js::kCopyBackFailed, js::kJunctionNotRestored, js::kBackupNotDeleted,
                    js::kBusy}) {
    EXPECT_FALSE(JunctionsReleased(status, 0)) << JunctionStatusCode(status);
    EXPECT_FALSE(JunctionsReleased(status, 2)) << JunctionStatusCode(status);
  }
}

}  // namespace
