// Checks and command text of the silent import of a registry file.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hovane {

// Characters of the short (8.3) form of the file's path, terminating zero included.
inline constexpr size_t kShortPathCapacity = 256;

// The short path names a registry file: at least five characters ending in ".reg" in
// lower case. Generated short names are upper case, so a long file name whose short form
// is generated is refused.
bool IsRegFileShortPath(const char* shortPath);

// "/s" and the quoted path: quoted because a volume without short names hands back the
// long path, spaces and all.
inline constexpr size_t kRegeditParametersCapacity = kShortPathCapacity + 8;
bool FormatRegeditParameters(const char* shortPath, char (&parameters)[kRegeditParametersCapacity]);

// "<folder>\regedit.exe" for an absolute folder ("C:\..." or "\\server\..."): the editor
// is started by its full path, never by a bare name that the shell would look for in the
// current folder first. False for a relative or empty folder, or one too long.
inline constexpr size_t kRegeditPathCapacity = 260;
bool RegeditPathIn(const char* folder, char (&path)[kRegeditPathCapacity]);

// The shell reports success with a value above 32; 32 and below are its error codes.
bool ShellExecuteSucceeded(intptr_t result);

}  // namespace hovane
