// mvctl: RAM disks from the command line, on the manager's driver control library.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "args.h"
#include "control/driver_control.h"
#include "report.h"

namespace {

using mvctl::kExitFailed;
using mvctl::kExitNoDriver;
using mvctl::kExitNoSuchDisk;
using mvctl::kExitOk;

// Removal is polled every kPollMs up to kRemovalWaitMs, so 100 polls of 100 ms and then one last
// check. Loading fails only after kLoadStallMs (1200 polls) pass with no change in the reported
// percent.
constexpr DWORD kRemovalWaitMs = 10000;
constexpr DWORD kLoadStallMs = 120000;
constexpr DWORD kPollMs = 100;

// Converts in two calls: the first only measures the UTF-8 length, the second fills a string of
// that size. A failed measure (0) yields an empty string instead of a negative size.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  }
  return out;
}

// The system's text for an error code, without its line end.
std::string SystemText(DWORD error) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, so the pointer's address is passed and the buffer is released with LocalFree.
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text != nullptr ? Utf8(text) : std::string();
  if (text != nullptr) LocalFree(text);
  // The system's texts end in a line break and sometimes a space, and these would split the
  // one-line error output.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  char code[32];
  snprintf(code, sizeof code, "error %lu", static_cast<unsigned long>(error));
  // For example, error 5 gives "<system text> (error 5)", or just "error 5" when the system has no
  // text for the code.
  return message.empty() ? std::string(code) : message + " (" + code + ")";
}

// Prints "mvctl: what: system text" to stderr and returns the given exit code, so a caller can end
// with `return Fail(...)`.
int Fail(int exitCode, const std::string& what, DWORD error) {
  fprintf(stderr, "mvctl: %s: %s\n", what.c_str(), SystemText(error).c_str());
  return exitCode;
}

// Starts the driver's service when needed and checks its version.
bool ReachDriver() {
  // The handle only proves the driver can be reached and is closed at once. On failure, main reads
  // GetLastError for the reason.
  HANDLE control = ConnectToDriver(nullptr);
  if (control == INVALID_HANDLE_VALUE) return false;
  CloseDeviceHandle(control);
  return true;
}

bool QueryRecord(uint32_t number, RAMDISK_CREATE_DATA& record) {
  // Zeroed and 8-byte aligned so the parser reads a defined buffer. The record is valid only when
  // both the query and the parse succeed.
  alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
  return QueryDevice(number, answer, sizeof answer) && control::ParseQueryAnswer(answer, sizeof answer, record);
}

// Removal completes in the driver after the request returns; wait until the device is gone
// so that a script sees the state it asked for.
bool WaitUntilGone(uint64_t devices) {
  // `devices` is a bit mask with one bit per disk number, so the wait ends once none of the
  // asked-for bits is in the driver's list.
  for (DWORD waited = 0; waited < kRemovalWaitMs; waited += kPollMs) {
    if ((QueryDeviceList() & devices) == 0) return true;
    Sleep(kPollMs);
  }
  return (QueryDeviceList() & devices) == 0;
}

// A system time (100 ns since 1601, UTC) as local "YYYY-MM-DD HH:MM:SS".
std::string LocalTimeText(uint64_t systemTime) {
  FILETIME utc;
  // The 64-bit count is split into the two 32-bit halves of a FILETIME.
  utc.dwLowDateTime = static_cast<DWORD>(systemTime);
  utc.dwHighDateTime = static_cast<DWORD>(systemTime >> 32);
  SYSTEMTIME universal;
  SYSTEMTIME local;
  // A null time zone converts with the zone currently in effect. If either conversion fails, the
  // column shows "?".
  if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return "?";
  }
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
           local.wMinute, local.wSecond);
  return text;
}

int List() {
  const uint64_t devices = QueryDeviceList();
  printf("%-6s %-6s %-12s %-12s %-7s %-7s %s\n", "Number", "Letter", "Size", "Allocated", "Dynamic", "Changed",
         "Last saved");
  for (uint32_t number : control::DeviceNumbers(devices)) {
    RAMDISK_CREATE_DATA record;
    // A disk removed between reading the list and this query gets no row.
    if (!QueryRecord(number, record)) continue;
    // A disk without a drive letter shows "-".
    const std::string letter = record.DriveLetter != 0 ? std::string(1, static_cast<char>(record.DriveLetter)) + ":"
                                                       : std::string("-");
    RAMDISK_SAVE_STATE state = {};
    std::string changed = "-";
    std::string saved = "-";
    // When the save state cannot be read, both the "Changed" and "Last saved" columns keep "-".
    if (QuerySaveState(number, state)) {
      changed = (state.Flags & RAMDISK_SAVE_STATE_CHANGED) ? "yes" : "no";
      saved = mvctl::LastSavedText(state.Flags, state.LastSavedTime, LocalTimeText(state.LastSavedTime));
    }
    printf("%-6u %-6s %-12s %-12s %-7s %-7s %s\n", number, letter.c_str(),
           mvctl::FormatSize(static_cast<uint64_t>(record.DiskSize)).c_str(),
           mvctl::FormatSize(record.AllocatedSize).c_str(), (record.Flags & RAMDISK_OPTION_DYNAMIC) ? "yes" : "no",
           changed.c_str(), saved.c_str());
  }
  RAMDISK_SAVE_STATE driver = {};
  // RAMDISK_SAVE_ALL_DISKS asks for the driver-wide state, whose interval is printed under the
  // table only if that query succeeds.
  if (QuerySaveState(RAMDISK_SAVE_ALL_DISKS, driver)) {
    printf("Periodic save: %s\n", mvctl::AutoSaveText(driver.AutoSaveMinutes).c_str());
  }
  return kExitOk;
}

int Create(const mvctl::Command& command) {
  uint32_t number = 0;
  const std::string drive = std::string(1, command.letter) + ":";
  // A letter in use (a drive, or a recorded disk not up yet) would be defined over it: the
  // letter would then lead to another disk, and a removal through it could take that one.
  const uint32_t bit = 1u << (command.letter - 'A');
  if (((GetLogicalDrives() | ReadRecordedDriveLetters()) & bit) != 0) {
    fprintf(stderr, "mvctl: drive letter %s is in use\n", drive.c_str());
    return kExitFailed;
  }
  // The driver reports the new disk's number through `number`, and the success message shows it.
  if (!CreateRamDisk(static_cast<wchar_t>(command.letter), command.size, command.dynamic, &number)) {
    return Fail(kExitFailed, "cannot create RAM disk " + drive, GetLastError());
  }
  printf("Created RAM disk %u as %s (%s%s)\n", number, drive.c_str(), mvctl::FormatSize(command.size).c_str(),
         command.dynamic ? ", dynamic" : "");
  return kExitOk;
}

int Format(const mvctl::Command& command) {
  RAMDISK_CREATE_DATA record;
  // The record is queried first so that a missing disk gets kExitNoSuchDisk rather than the
  // generic failure code.
  if (!QueryRecord(command.number, record)) {
    fprintf(stderr, "mvctl: no RAM disk number %u\n", command.number);
    return kExitNoSuchDisk;
  }
  if (!FormatDisk(command.number)) {
    return Fail(kExitFailed, "cannot format RAM disk " + std::to_string(command.number), GetLastError());
  }
  printf("Formatted RAM disk %u\n", command.number);
  return kExitOk;
}

// The disk a command names by number or by drive letter, with its record.
bool FindDisk(const mvctl::Command& command, uint32_t& number, RAMDISK_CREATE_DATA& record) {
  if (command.byNumber) {
    number = command.number;
    return QueryRecord(number, record);
  }
  // Without a number, every present disk is queried until one has the named drive letter. `record`
  // is overwritten by each candidate, so it is meaningful only when true is returned.
  for (uint32_t candidate : control::DeviceNumbers(QueryDeviceList())) {
    if (QueryRecord(candidate, record) && record.DriveLetter == static_cast<char16_t>(command.letter)) {
      number = candidate;
      return true;
    }
  }
  return false;
}

// The name as the user gave it, such as "3" or "R:", is used in messages.
std::string DiskName(const mvctl::Command& command) {
  return command.byNumber ? std::to_string(command.number) : std::string(1, command.letter) + ":";
}

int Remove(const mvctl::Command& command) {
  uint32_t number = 0;
  RAMDISK_CREATE_DATA record = {};
  const std::string name = DiskName(command);
  if (!FindDisk(command, number, record)) {
    fprintf(stderr, "mvctl: no RAM disk %s\n", name.c_str());
    return kExitNoSuchDisk;
  }
  // The disk's own letter is passed as "X:" so the removal can use its mount point. A disk without
  // a letter passes null.
  const std::wstring mountPoint =
      record.DriveLetter != 0 ? std::wstring(1, static_cast<wchar_t>(record.DriveLetter)) + L":" : std::wstring();
  if (!RemoveDisk(nullptr, number, mountPoint.empty() ? nullptr : mountPoint.c_str())) {
    return Fail(kExitFailed, "cannot remove RAM disk " + name, GetLastError());
  }
  // For example, disk 3 waits on the mask 1 << 3 = 0x8.
  if (!WaitUntilGone(1ull << number)) {
    fprintf(stderr, "mvctl: RAM disk %s is still present after its removal\n", name.c_str());
    return kExitFailed;
  }
  printf("Removed RAM disk %s\n", name.c_str());
  return kExitOk;
}

int RemoveAll() {
  // The mask is taken before removing. The result of RemoveAllDisks is not checked, so success is
  // judged only by all of these disks leaving the list. The count printed is the number of disks
  // present before.
  const uint64_t before = QueryDeviceList();
  RemoveAllDisks();
  if (!WaitUntilGone(before)) {
    fprintf(stderr, "mvctl: some RAM disks could not be removed\n");
    return kExitFailed;
  }
  printf("Removed %zu RAM disk(s)\n", control::DeviceNumbers(before).size());
  return kExitOk;
}

int Load() {
  uint64_t devices = 0;
  if (!MountRecordedDisks(devices)) return Fail(kExitFailed, "cannot ask the driver to load its disks", GetLastError());
  uint32_t percent = 0;
  // 101 cannot be a percent, so the first reading always prints the bar.
  uint32_t shown = 101;
  DWORD still = 0;
  for (;;) {
    if (!QueryMountPercent(percent)) return Fail(kExitFailed, "cannot read the loading progress", GetLastError());
    // `\r` redraws the bar on the same line. The stall counter restarts at every change, so only a
    // stop in progress times out, not a long load.
    if (percent != shown) {
      printf("\rLoading %s", mvctl::ProgressBar(percent, 40).c_str());
      fflush(stdout);
      shown = percent;
      still = 0;
    }
    // This test comes before the stall check, so a load that reaches 100 on the last poll still
    // succeeds.
    if (percent >= 100) break;
    if (still >= kLoadStallMs) {
      printf("\n");
      fprintf(stderr, "mvctl: loading made no progress for %lu s\n", static_cast<unsigned long>(kLoadStallMs / 1000));
      return kExitFailed;
    }
    Sleep(kPollMs);
    still += kPollMs;
  }
  printf("\n%zu RAM disk(s) present\n", control::DeviceNumbers(QueryDeviceList()).size());
  return kExitOk;
}

// A failed save in words: the system's texts for a disk without an image and for one being
// removed speak of devices and commands, not of images.
int SaveFailed(const std::string& what, DWORD error) {
  // ERROR_BAD_COMMAND and ERROR_NOT_READY are given save-specific words. Every other code falls
  // back to the system's text through Fail.
  switch (error) {
    case ERROR_BAD_COMMAND:
      fprintf(stderr, "mvctl: %s: it has no image file (its image did not load at start, or it was never recorded)\n",
              what.c_str());
      return kExitFailed;
    case ERROR_NOT_READY:
      fprintf(stderr, "mvctl: %s: it is being removed\n", what.c_str());
      return kExitFailed;
    default:
      return Fail(kExitFailed, what, error);
  }
}

std::string DiskLabel(uint32_t number, const RAMDISK_CREATE_DATA& record) {
  std::string label = std::to_string(number);
  // For example, disk 3 on R gives "3 (R:)", and a disk without a letter gives just "3".
  if (record.DriveLetter != 0) label += std::string(" (") + static_cast<char>(record.DriveLetter) + ":)";
  return label;
}

// What the file system holds in its cache goes to the disk first. A flush that fails is
// reported, and the disk is saved as it is.
void FlushBeforeSave(uint32_t number, const RAMDISK_CREATE_DATA& record) {
  // Only a disk with a drive letter has a volume to flush here.
  if (record.DriveLetter == 0) return;
  if (FlushVolume(static_cast<wchar_t>(record.DriveLetter))) return;
  const DWORD error = GetLastError();
  fprintf(stderr, "mvctl: cannot flush the volume of disk %s, saving what the disk holds: %s\n",
          DiskLabel(number, record).c_str(), SystemText(error).c_str());
}

// Each disk on its own: a disk without an image file is skipped and named, the others are
// saved, and the exit code is 0 when every disk that can be saved was saved.
int SaveAll() {
  const std::vector<uint32_t> numbers = control::DeviceNumbers(QueryDeviceList());
  printf("Saving every RAM disk (%zu) to its image...\n", numbers.size());
  fflush(stdout);
  size_t saved = 0;
  size_t skipped = 0;
  size_t failed = 0;
  for (uint32_t number : numbers) {
    RAMDISK_CREATE_DATA record;
    // The record supplies the drive letter for the flush and the label.
    if (!QueryRecord(number, record)) continue;  // removed since the list was read
    FlushBeforeSave(number, record);
    const bool ok = SaveDiskImage(number);
    // The error is read at once, before the label and printing calls below can change the thread's
    // last error.
    const DWORD error = GetLastError();
    const std::string label = DiskLabel(number, record);
    switch (mvctl::ClassifySave(ok, error)) {
      case mvctl::SaveOutcome::kSaved:
        ++saved;
        printf("Saved disk %s.\n", label.c_str());
        break;
      case mvctl::SaveOutcome::kNoImage:
        ++skipped;
        printf("Skipped disk %s: it has no image file (its image did not load at start, or it was never "
               "recorded).\n", label.c_str());
        break;
      // A disk that vanished is counted in no tally, so saved, skipped and failed may add up to
      // less than the number announced above.
      case mvctl::SaveOutcome::kGone:
        printf("Skipped disk %s: it is being removed.\n", label.c_str());
        break;
      case mvctl::SaveOutcome::kFailed:
        ++failed;
        Fail(kExitFailed, "cannot save disk " + label, error);
        break;
    }
    fflush(stdout);
  }
  printf("Saved %zu RAM disk(s)", saved);
  if (skipped != 0) printf(", skipped %zu without an image file", skipped);
  if (failed != 0) printf(", %zu failed", failed);
  printf(".\n");
  // The exit code depends only on real failures; skipped and vanished disks do not fail the
  // command.
  return failed != 0 ? kExitFailed : kExitOk;
}

int Save(const mvctl::Command& command) {
  if (command.all) return SaveAll();
  uint32_t number = 0;
  RAMDISK_CREATE_DATA record = {};
  if (!FindDisk(command, number, record)) {
    fprintf(stderr, "mvctl: no RAM disk %s\n", DiskName(command).c_str());
    return kExitNoSuchDisk;
  }
  // The query answer names no image file (a disk's record does, under its slot, which
  // need not be its number), so the result line names the disk only.
  printf("Saving disk %s to its image...\n", DiskLabel(number, record).c_str());
  fflush(stdout);
  // The flush happens before the save so the image holds what the file system still had cached.
  FlushBeforeSave(number, record);
  if (!SaveDiskImage(number)) {
    const DWORD error = GetLastError();
    // The disk was found just above, so this code means it went away before the save and is
    // reported as no such disk.
    if (error == ERROR_FILE_NOT_FOUND) {
      fprintf(stderr, "mvctl: no RAM disk %u\n", number);
      return kExitNoSuchDisk;
    }
    return SaveFailed("cannot save disk " + std::to_string(number), error);
  }
  printf("Saved disk %u.\n", number);
  return kExitOk;
}

int AutoSave(const mvctl::Command& command) {
  // The interval is set only when minutes were given, and is then read back from the driver, so
  // the output shows the interval actually in effect.
  if (command.setMinutes && !SetAutoSaveInterval(command.minutes)) {
    return Fail(kExitFailed, "cannot set the periodic save", GetLastError());
  }
  RAMDISK_SAVE_STATE driver = {};
  if (!QuerySaveState(RAMDISK_SAVE_ALL_DISKS, driver)) {
    return Fail(kExitFailed, "cannot read the periodic save's interval", GetLastError());
  }
  printf("Periodic save: %s\n", mvctl::AutoSaveText(driver.AutoSaveMinutes).c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is skipped, so `args` holds only the command and its arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  mvctl::Command command;
  std::string error;
  if (!mvctl::ParseCommand(args, command, error)) {
    fprintf(stderr, "mvctl: %s\n%s", error.c_str(), mvctl::kUsage);
    return mvctl::kExitUsage;
  }
  // Help is answered before contacting the driver, so it works even where the driver cannot be
  // reached.
  if (command.action == mvctl::Action::kHelp) {
    printf("%s", mvctl::kUsage);
    return kExitOk;
  }
  // Every other action needs the driver, so reaching it is checked once here, and failure exits
  // with kExitNoDriver.
  if (!ReachDriver()) return Fail(kExitNoDriver, "cannot reach the Ram Disk driver", GetLastError());
  switch (command.action) {
    case mvctl::Action::kList: return List();
    case mvctl::Action::kCreate: return Create(command);
    case mvctl::Action::kFormat: return Format(command);
    case mvctl::Action::kRemove: return Remove(command);
    case mvctl::Action::kRemoveAll: return RemoveAll();
    case mvctl::Action::kLoad: return Load();
    case mvctl::Action::kSave: return Save(command);
    case mvctl::Action::kAutoSave: return AutoSave(command);
    case mvctl::Action::kHelp: break;
  }
  return kExitOk;
}
