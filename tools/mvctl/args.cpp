/*
 * Turns mvctl's argument list into a Command, and formats sizes and progress bars for its output,
 * without any Windows call. ParseCommand picks the action from the first word and hands each
 * operand to ParseLetter, ParseSize, ParseDeviceNumber or ParseMinutes. The parsers that take an
 * output reference write it only when they succeed. FormatSize and ProgressBar stand apart and
 * build their text with snprintf in small stack buffers.
 */
#include "args.h"

#include <stdio.h>

#include <cctype>

namespace mvctl {

// Tests search this text for "a number of MiB" and "save NUMBER|LETTER:|--all", so rewording those
// lines breaks them.
const char* const kUsage =
    "usage: mvctl COMMAND\n"
    "  list                         RAM disks: number, letter, size, allocated memory, dynamic,\n"
    "                               changed since the last save, when last saved; the periodic save\n"
    "  create LETTER SIZE [--dynamic]  new RAM disk, e.g. create R 512 or create R 2G\n"
    "                               SIZE: a number of MiB, or with a unit K, M, G, T (binary) or B (bytes);\n"
    "                               --dynamic takes memory on use\n"
    "  format NUMBER                a fresh empty volume on the disk\n"
    "  remove NUMBER|LETTER:        removes one disk\n"
    "  remove-all                   removes every disk\n"
    "  load                         re-creates the recorded disks and shows their loading\n"
    "  save NUMBER|LETTER:|--all    flushes the volume, then writes the disk (or every disk) to its image\n"
    "  autosave [MINUTES]           saves changed disks every MINUTES minutes (0 = off); alone: shows it\n"
    "exit codes: 0 done, 1 usage, 2 driver not reachable, 3 operation failed, 4 no such disk\n";

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool ParseSize(const std::string& text, uint64_t& bytes) {
  size_t i = 0;
  uint64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // The check runs before multiplying, because value * 10 + digit fits only while value is at
    // most (UINT64_MAX - digit) / 10. So "18446744073709551615B" passes and one more fails.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0) return false;
  const std::string unit = Upper(text.substr(i));
  int shift = 20;  // a bare number is MiB
  if (unit == "B") {
    shift = 0;
  } else if (!unit.empty()) {
    // The unit's first letter picks the power: K at index 0 gives shift 10, then M 20, G 30 and T
    // 40. The rest may only be empty, B or IB, compared upper-cased, so "mib" passes while
    // "64MiBs" and "32MM" fail.
    const std::string units = "KMGT";
    const size_t at = units.find(unit[0]);
    const std::string rest = unit.substr(1);
    if (at == std::string::npos || !(rest.empty() || rest == "B" || rest == "IB")) return false;
    shift = 10 * static_cast<int>(at + 1);
  }
  // Zero is refused, and so is any value the shift would cut off. For T, UINT64_MAX >> 40 is 2^24
  // - 1, so "16777216T" fails.
  if (value == 0 || value > (UINT64_MAX >> shift)) return false;
  bytes = value << shift;
  return true;
}

char ParseLetter(const std::string& text) {
  // Only "X" or "X:" pass; outside create, ParseCommand also demands the two-character form.
  if (text.empty() || text.size() > 2 || (text.size() == 2 && text[1] != ':')) return 0;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

bool ParseDeviceNumber(const std::string& text, uint32_t& number) {
  // Two digits at most, so the sum cannot overflow; 64 to 99 are left to the range check.
  if (text.empty() || text.size() > 2) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 63) return false;
  number = value;
  return true;
}

bool ParseMinutes(const std::string& text, uint32_t& minutes) {
  // Ten digits keep the uint64 sum below 10^10, so the check after the loop alone refuses
  // 4294967296 and beyond.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  minutes = static_cast<uint32_t>(value);
  return true;
}

bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error) {
  // Each call starts from the defaults, so nothing from an earlier command remains. On failure
  // some fields may already be set, so callers go by the return value.
  command = Command{};
  if (args.empty()) {
    error = "no command";
    return false;
  }
  const std::string& verb = args[0];
  const size_t operands = args.size() - 1;
  auto wrongCount = [&]() {
    error = "wrong number of arguments for " + verb;
    return false;
  };
  if (verb == "help" || verb == "--help" || verb == "-h") {
    command.action = Action::kHelp;
    return true;
  }
  if (verb == "list" || verb == "remove-all" || verb == "load") {
    if (operands != 0) return wrongCount();
    command.action = verb == "list" ? Action::kList : verb == "load" ? Action::kLoad : Action::kRemoveAll;
    return true;
  }
  if (verb == "create") {
    if (operands < 2 || operands > 3) return wrongCount();
    command.action = Action::kCreate;
    command.letter = ParseLetter(args[1]);
    if (command.letter == 0) {
      error = "not a drive letter: " + args[1];
      return false;
    }
    if (!ParseSize(args[2], command.size)) {
      error = "not a size: " + args[2] + " (use e.g. 64 for MiB, 1G, or 4096B for bytes)";
      return false;
    }
    if (operands == 3) {
      if (args[3] != "--dynamic") {
        error = "unknown option: " + args[3];
        return false;
      }
      command.dynamic = true;
    }
    return true;
  }
  if (verb == "format" || verb == "remove" || verb == "save") {
    if (operands != 1) return wrongCount();
    command.action = verb == "format" ? Action::kFormat : verb == "remove" ? Action::kRemove : Action::kSave;
    // A number is tried first, so "5" is always disk 5. A letter counts only as "X:", because the
    // size test turns away the bare "R" that ParseLetter would take. --all belongs to save alone
    // and must match exactly.
    if (ParseDeviceNumber(args[1], command.number)) {
      command.byNumber = true;
      return true;
    }
    if (verb != "format" && args[1].size() == 2 && (command.letter = ParseLetter(args[1])) != 0) return true;
    if (verb == "save" && args[1] == "--all") {
      command.all = true;
      return true;
    }
    error = verb == "format"   ? "not a disk number (0-63): " + args[1]
            : verb == "remove" ? "not a disk number (0-63) or drive (X:): " + args[1]
                               : "not a disk number (0-63), drive (X:) or --all: " + args[1];
    return false;
  }
  if (verb == "autosave") {
    if (operands > 1) return wrongCount();
    command.action = Action::kAutoSave;
    // Without MINUTES, setMinutes stays false, which asks for the interval to be shown.
    if (operands == 0) return true;
    if (!ParseMinutes(args[1], command.minutes)) {
      error = "not a number of minutes: " + args[1];
      return false;
    }
    command.setMinutes = true;
    return true;
  }
  error = "unknown command: " + verb;
  return false;
}

std::string FormatSize(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  uint64_t whole = bytes;
  // Divides while at least 1024 remains, stopping at TiB; for 3 << 29 bytes, whole ends at 1 with
  // unit 3 (GiB).
  while (unit < 4 && whole >= 1024) {
    whole /= 1024;
    ++unit;
  }
  char text[48];
  // An exact multiple prints whole; otherwise the exact quotient is printed with one decimal. So 3
  // << 29 gives "1.5 GiB" and (16 << 20) + 1 gives "16.0 MiB".
  if (unit == 0 || bytes % (1ull << (10 * unit)) == 0) {
    snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(whole), kUnits[unit]);
  } else {
    snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / static_cast<double>(1ull << (10 * unit)),
             kUnits[unit]);
  }
  return text;
}

std::string ProgressBar(uint32_t percent, int width) {
  // The clamp keeps filled within width; at 55 percent of 10 cells, 550 / 100 gives 5 filled
  // cells.
  if (percent > 100) percent = 100;
  const int filled = static_cast<int>(percent * static_cast<uint32_t>(width) / 100);
  char number[8];
  // %3u pads the number so the bar keeps one length from 0 to 100.
  snprintf(number, sizeof number, "%3u%%", percent);
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '-');
  bar += "] ";
  bar += number;
  return bar;
}

}  // namespace mvctl
