// The input of the file system's set-reparse-point request for a directory junction (a
// mount-point reparse point), built byte by byte so that the layout is checked natively.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace junction {

constexpr uint32_t kReparseTagMountPoint = 0xA0000003;
// Header: tag (4), data length (2), reserved (2); then four 16-bit name offsets and
// lengths, then the names.
constexpr size_t kMountPointHeaderSize = 8;
constexpr size_t kMountPointPathBufferOffset = 16;
constexpr size_t kMaxReparseBufferSize = 16 * 1024;

// The buffer for a junction to the absolute path `target` (for example R:\MemvaultRamdisk\AB12CD34):
// substitute name "\??\" + target, print name target, each followed by a zero character.
// Empty when the target is not an absolute drive path or does not fit the request.
std::vector<uint8_t> MountPointBuffer(const std::wstring& target);

// The target of the junction whose reparse data (as the get-reparse-point request returns it)
// is `data`: the substitute name without its "\??\" and any trailing backslash. Empty when
// the data is not a mount point or a name lies outside it.
std::wstring MountPointTarget(const uint8_t* data, size_t size);

}  // namespace junction
