// The disk page's arithmetic, free of Win32 so that the host tests it: the creatable limit,
// the memory chart's shares and legend figures, the size box's text
// and the free drive letters.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

// JunctionManager's status (junction/junction_manager.h).
enum class JunctionStatus : int32_t;

namespace disk_page {

constexpr int kMinSizeMb = 16;
constexpr int kSizeStepMb = 16;

// The physical-memory figures of the memory status, in bytes.
struct MemoryFigures {
  uint64_t total_phys = 0;
  uint64_t avail_phys = 0;
};

// What the RAM disks hold: the sum of their sizes and of the memory they have taken.
struct DiskTotals {
  uint64_t sizes = 0;
  uint64_t allocated = 0;
};

// MB(x): two unsigned divisions by 1024.
constexpr uint64_t Megabytes(uint64_t bytes) { return bytes / 1024 / 1024; }

struct SizeLimit {
  int64_t limit1 = 0;     // 0.8 of the available memory
  uint64_t committed = 0;  // memory in use outside the disks plus every disk's full size
  int64_t limit2 = 0;     // 0.8 of all memory less what is committed
  int64_t limit = 0;      // the smaller of the two
};
SizeLimit ComputeSizeLimit(const MemoryFigures& memory, const DiskTotals& disks);

// The slider's first maximum: 0.8 of the available memory in MB.
int32_t InitialSliderMaximum(const MemoryFigures& memory);

// A 64-bit MB figure as the slider's 32-bit range takes it.
int32_t ClampToSlider(int64_t megabytes);

struct MemoryChart {
  int64_t system_bytes = 0;
  int64_t ramdisk_bytes = 0;
  int64_t free_bytes = 0;
  // The legend's figures in MB (signed divisions).
  int64_t system_mb = 0;
  int64_t ramdisk_mb = 0;
  int64_t free_mb = 0;
  // Percentages of all memory for the two slices.
  uint64_t system_percent = 0;
  uint64_t ramdisk_percent = 0;
};
// `planned` is the size being chosen, in bytes. A total of 0 (a failed status query) gives
// empty slices instead of a division by zero.
MemoryChart ComputeMemoryChart(const MemoryFigures& memory, const DiskTotals& disks, uint64_t planned);

// The two slices of the pie in degrees: the first from twelve o'clock, the second behind it.
struct PieSweeps {
  double first = 0;
  int second = 0;
};
PieSweeps ComputePieSweeps(uint64_t system_percent, uint64_t ramdisk_percent);

// "System: 1234MB" and its like.
std::wstring LegendText(const std::wstring& name, int64_t megabytes);

// The size box's text: empty, not a number (a paste can bring anything), or a number of MB
// (a number too large for 64 bits reads as the largest value).
struct ParsedSize {
  enum Kind { kEmpty, kInvalid, kNumber } kind = kEmpty;
  uint64_t value = 0;
};
ParsedSize ParseSizeText(const std::wstring& text);

// The size the typed text asks for, held within minimum and limit; nothing when the text
// is empty or not a number, or when nothing at all may be created (limit below minimum).
std::optional<int32_t> CheckedSizeMb(const std::wstring& text, int64_t limit);

// The bytes of a size in MB, in 64 bits.
constexpr uint64_t SizeInBytes(int32_t megabytes) { return static_cast<uint64_t>(megabytes) * 1024 * 1024; }

// A character typed into the size box that is kept: digits and backspace.
constexpr bool SizeKeyPasses(wchar_t key) { return (key >= L'0' && key <= L'9') || key == 8; }

// The size box's new text when the wheel turns: down (negative delta) adds a step.
constexpr int32_t WheelPosition(int32_t position, int wheel_delta) {
  return wheel_delta < 0 ? position + kSizeStepMb : position - kSizeStepMb;
}

// One free letter of the letter box: its text and its index (2 for C ... 24 for Y).
struct FreeLetter {
  wchar_t letter;
  int index;
};
// The letters C to Y whose bits are clear in both masks (bit k = 'A' + k).
std::vector<FreeLetter> FreeDriveLetters(uint32_t recorded, uint32_t logical);
// Whether `letter` is still one of the free letters now: a drive may have come since the
// list was filled.
bool LetterStillFree(wchar_t letter, uint32_t recorded, uint32_t logical);
// The item selected after a fill: the middle one, or -1 for none.
constexpr int MiddleItem(int count) { return count > 0 ? count / 2 : -1; }

// A row's drive text: the letter and ":", or empty for a disk without a letter.
std::wstring DriveText(char16_t drive_letter);
// A row's size text: whole MB of the disk size and "MB".
std::wstring SizeText(int64_t disk_size);


// True when `value` (TEMP or TMP as stored) lies on the drive: a case-sensitive search for
// the drive text, never true for a disk without a letter.
bool OnDrive(const std::wstring& value, const std::wstring& drive);

// Whether the moved folders of a disk all came back: none is left in the list on the drive
// and the release reported no step that left one behind.
bool JunctionsReleased(JunctionStatus status, size_t left_on_drive);

}  // namespace disk_page
