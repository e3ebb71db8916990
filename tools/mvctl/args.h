// mvctl's command line, parsed without Windows so that it is tested natively.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace mvctl {

enum class Action { kList, kCreate, kFormat, kRemove, kRemoveAll, kLoad, kSave, kAutoSave, kHelp };

struct Command {
  Action action = Action::kHelp;
  char letter = 0;          // create, remove and save by letter: 'A'..'Z'
  uint64_t size = 0;        // create: bytes
  bool dynamic = false;     // create
  uint32_t number = 0;      // format, remove and save by number
  bool byNumber = false;    // remove, save
  bool all = false;         // save --all
  uint32_t minutes = 0;     // autosave: the interval, 0 = off
  bool setMinutes = false;  // autosave with MINUTES (without: show the interval)
};

// Exit codes that scripts can test.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoDriver = 2;
constexpr int kExitFailed = 3;
constexpr int kExitNoSuchDisk = 4;

// A size in bytes: digits with an optional binary unit K, M, G or T (also KB/KiB, ...,
// any letter case), or B for bytes. Without a unit the number is MiB, as in the manager's
// size box. False for zero, garbage or a value beyond 64 bits.
bool ParseSize(const std::string& text, uint64_t& bytes);

// A drive letter "R" or "R:" in either case, returned upper-cased; 0 when malformed.
char ParseLetter(const std::string& text);

// A device number 0..63; false otherwise.
bool ParseDeviceNumber(const std::string& text, uint32_t& number);

// A number of minutes 0..4294967295 in decimal digits; false otherwise.
bool ParseMinutes(const std::string& text, uint32_t& minutes);

// The whole command line after the program name; false with a reason for a usage error.
bool ParseCommand(const std::vector<std::string>& args, Command& command, std::string& error);

// "64 MiB", "1.5 GiB", "512 KiB", "100 bytes": for the list.
std::string FormatSize(uint64_t bytes);

// A text progress bar of `width` cells for 0..100 percent, e.g. "[#####-----]  50%".
std::string ProgressBar(uint32_t percent, int width);

extern const char* const kUsage;

}  // namespace mvctl
