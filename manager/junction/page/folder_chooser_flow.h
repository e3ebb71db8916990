// The order of the folder chooser's calls, apart from the system: OLE set up for the length
// of the call (and taken down only when this call set it up), the chooser, the path of the
// chosen item read into a bounded buffer, and the item list freed on every path. The Win32
// seam gives the real calls; the host tests count them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

namespace junction_page {

// MAX_PATH: what the shell's path-from-item call may write, the terminating zero included.
constexpr size_t kChooserPathCapacity = 260;

struct FolderChooserCalls {
  std::function<int32_t()> ole_initialize;  // an HRESULT; S_FALSE counts as set up too
  std::function<void()> ole_uninitialize;
  std::function<void*()> browse;  // the chosen item list, or null when cancelled
  // Writes at most `capacity` characters into `path`; false when the item has no path.
  std::function<bool(void* item, wchar_t* path, size_t capacity)> path_of;
  std::function<void(void* item)> free_item;
};

// The chosen folder's path, or empty when cancelled or when the choice has none.
std::wstring RunFolderChooser(const FolderChooserCalls& calls);

}  // namespace junction_page
