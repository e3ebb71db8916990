/*
 * Holds the pure checks and text behind the registry-file import: the short path's extension, the
 * editor's parameters and full path, and the shell's result code.
 */
#include "reg_file.h"

#include <stdio.h>
#include <string.h>

namespace hovane {

bool IsRegFileShortPath(const char* shortPath) {
  static constexpr char kExtension[] = ".reg";
  static constexpr size_t kExtensionLength = sizeof(kExtension) - 1;
  const size_t length = strlen(shortPath);
  // The comparison is case-sensitive, and needing more than four characters refuses a bare ".reg";
  // "a.reg", with five characters, compares its last four.
  return length > kExtensionLength && memcmp(shortPath + length - kExtensionLength, kExtension, kExtensionLength) == 0;
}

bool FormatRegeditParameters(const char* shortPath, char (&parameters)[kRegeditParametersCapacity]) {
  const int written = snprintf(parameters, kRegeditParametersCapacity, "/s \"%s\"", shortPath);
  // snprintf answers the length it wanted, so a value at or above the capacity means the text was
  // cut.
  return written > 0 && static_cast<size_t>(written) < kRegeditParametersCapacity;
}

bool RegeditPathIn(const char* folder, char (&path)[kRegeditPathCapacity]) {
  if (folder == nullptr) return false;
  // && stops at the first mismatch, so a short folder such as "" or "C" is never read past its
  // zero.
  const bool drive = ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
                     folder[1] == ':' && folder[2] == '\\';
  const bool unc = folder[0] == '\\' && folder[1] == '\\';
  if (!drive && !unc) return false;
  // The folder may be up to 247 characters: those 247 and the 12 of "\regedit.exe" make 259,
  // leaving room for the zero.
  const int written = snprintf(path, kRegeditPathCapacity, "%s\\regedit.exe", folder);
  return written > 0 && static_cast<size_t>(written) < kRegeditPathCapacity;
}

bool ShellExecuteSucceeded(intptr_t result) { return result > 32; }

}  // namespace hovane
