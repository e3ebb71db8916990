#include "reg_file.h"

#include <stdio.h>
#include <string.h>

namespace hovane {

bool IsRegFileShortPath(const char* shortPath) {
  static constexpr char kExtension[] = ".reg";
  static constexpr size_t kExtensionLength = sizeof(kExtension) - 1;
  const size_t length = strlen(shortPath);
  return length > kExtensionLength && memcmp(shortPath + length - kExtensionLength, kExtension, kExtensionLength) == 0;
}

bool FormatRegeditParameters(const char* shortPath, char (&parameters)[kRegeditParametersCapacity]) {
  const int written = snprintf(parameters, kRegeditParametersCapacity, "/s \"%s\"", shortPath);
  return written > 0 && static_cast<size_t>(written) < kRegeditParametersCapacity;
}

bool ShellExecuteSucceeded(intptr_t result) { return result > 32; }

}  // namespace hovane
