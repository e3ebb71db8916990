/*
 * Computes the figures of the disk page: the largest size the slider may offer, the memory chart's
 * bytes, megabytes, percents and pie angles, the size the user typed after checking, and the drive
 * letters a new disk may take. Each function works only on the values it is given.
 */
#include "disk/page/disk_page_math.h"

#include <limits>

#include "junction/junction_manager.h"

namespace disk_page {

namespace {

// trunc(0.8 x megabytes), toward zero.
int64_t FourFifths(uint64_t megabytes) { return static_cast<int64_t>(0.8 * static_cast<double>(megabytes)); }

}  // namespace

// limit1 keeps a new disk within 80% of available memory. limit2 keeps all memory in use within
// 80% of the total, counting disks at their full size rather than at what they have allocated.
// With Megabytes values of 1000 available, 4000 total and 2500 committed, limit1 is 800, limit2 is
// 3200 - 2500 = 700, and the limit is 700.
SizeLimit ComputeSizeLimit(const MemoryFigures& memory, const DiskTotals& disks) {
  SizeLimit result;
  result.limit1 = FourFifths(Megabytes(memory.avail_phys));
  result.committed = Megabytes(memory.total_phys - memory.avail_phys - disks.allocated + disks.sizes);
  result.limit2 = FourFifths(Megabytes(memory.total_phys)) - static_cast<int64_t>(result.committed);
  result.limit = result.limit1 < result.limit2 ? result.limit1 : result.limit2;
  return result;
}

int32_t InitialSliderMaximum(const MemoryFigures& memory) {
  return ClampToSlider(FourFifths(Megabytes(memory.avail_phys)));
}

// Saturates instead of wrapping, because the slider takes 32-bit positions.
int32_t ClampToSlider(int64_t megabytes) {
  if (megabytes > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (megabytes < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(megabytes);
}

MemoryChart ComputeMemoryChart(const MemoryFigures& memory, const DiskTotals& disks, uint64_t planned) {
  MemoryChart chart;
  // Memory in use minus what the disks have allocated, that is, what everything other than the
  // disks uses.
  const uint64_t system = memory.total_phys - memory.avail_phys - disks.allocated;
  const uint64_t ramdisks = disks.sizes + planned;
  chart.system_bytes = static_cast<int64_t>(system);
  chart.ramdisk_bytes = static_cast<int64_t>(ramdisks);
  chart.free_bytes = static_cast<int64_t>(memory.avail_phys - planned);
  chart.system_mb = chart.system_bytes / 1024 / 1024;
  chart.ramdisk_mb = chart.ramdisk_bytes / 1024 / 1024;
  chart.free_mb = chart.free_bytes / 1024 / 1024;
  // With a total of zero, the percents keep their initial values, which avoids a division by zero.
  if (memory.total_phys != 0) {
    chart.system_percent = system * 100 / memory.total_phys;
    chart.ramdisk_percent = ramdisks * 100 / memory.total_phys;
  }
  return chart;
}

PieSweeps ComputePieSweeps(uint64_t system_percent, uint64_t ramdisk_percent) {
  const uint64_t a = system_percent < 100 ? system_percent : 100;
  const uint64_t b = ramdisk_percent < 100 ? ramdisk_percent : 100;
  // The system sweep keeps its fraction while the disk sweep is truncated: 33 and 33 give 118.8
  // and 118 degrees.
  return PieSweeps{static_cast<double>(a) * 360 * 0.01, static_cast<int>(b * 360 / 100)};
}

std::wstring LegendText(const std::wstring& name, int64_t megabytes) {
  return name + L": " + std::to_wstring(megabytes) + L"MB";
}

// Empty text returns the default ParsedSize, and any non-digit returns kInvalid. Values past the
// uint64_t range saturate at its maximum instead of wrapping.
ParsedSize ParseSizeText(const std::wstring& text) {
  ParsedSize result;
  if (text.empty()) return result;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return ParsedSize{ParsedSize::kInvalid, 0};
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return ParsedSize{ParsedSize::kNumber, value};
}

// Returns nothing for text that is not a number, or for a limit below kMinSizeMb. Otherwise the
// value is clamped between kMinSizeMb and the clamped limit; with a limit of 700, "900" becomes
// 700.
std::optional<int32_t> CheckedSizeMb(const std::wstring& text, int64_t limit) {
  const ParsedSize size = ParseSizeText(text);
  if (size.kind != ParsedSize::kNumber || limit < kMinSizeMb) return std::nullopt;
  if (size.value < static_cast<uint64_t>(kMinSizeMb)) return kMinSizeMb;
  const int32_t top = ClampToSlider(limit);
  if (size.value > static_cast<uint64_t>(top)) return top;
  return static_cast<int32_t>(size.value);
}

std::vector<FreeLetter> FreeDriveLetters(uint32_t recorded, uint32_t logical) {
  const uint32_t used = recorded | logical;
  std::vector<FreeLetter> letters;
  // k runs from 2 to 24, offering C: through Y:, so A:, B: and Z: are never offered. Bit k stands
  // for letter 'A' + k, as in RecordedLetterBit.
  for (int k = 2; k <= 24; ++k) {
    if ((used & (1u << k)) == 0) letters.push_back(FreeLetter{static_cast<wchar_t>(L'A' + k), k});
  }
  return letters;
}

std::wstring DriveText(char16_t drive_letter) {
  if (drive_letter == 0) return std::wstring();
  return std::wstring(1, static_cast<wchar_t>(drive_letter)) + L":";
}

// 1073741824 bytes gives "1024MB".
std::wstring SizeText(int64_t disk_size) { return std::to_wstring(disk_size / 1024 / 1024) + L"MB"; }


// A plain substring test: "E:\Temp" is on drive "E:", and an empty drive matches nothing.
bool OnDrive(const std::wstring& value, const std::wstring& drive) {
  return !drive.empty() && value.find(drive) != std::wstring::npos;
}

bool LetterStillFree(wchar_t letter, uint32_t recorded, uint32_t logical) {
  for (const FreeLetter& free : FreeDriveLetters(recorded, logical)) {
    if (free.letter == letter) return true;
  }
  return false;
}

// True only when the status is none of those listed below and no entry is left on the drive.
bool JunctionsReleased(JunctionStatus status, size_t left_on_drive) {
  // These statuses leave the folder's entry in the list: it still lives on the disk.
  using js = JunctionStatus;
  switch (status) {
    case js::kJunctionNotDeleted:
    case js::kCopyBackFailed:
    case js::kJunctionNotRestored:
    case js::kBackupNotDeleted:
    case js::kBusy:
      return false;
    default:
      break;
  }
  return left_on_drive == 0;
}

}  // namespace disk_page
