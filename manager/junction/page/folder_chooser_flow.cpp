/*
 * Makes the chooser's calls in a fixed order and releases what each call acquired.
 */
#include "junction/page/folder_chooser_flow.h"

namespace junction_page {

std::wstring RunFolderChooser(const FolderChooserCalls& calls) {
  const int32_t ole = calls.ole_initialize();
  std::wstring chosen;
  if (void* item = calls.browse()) {
    wchar_t path[kChooserPathCapacity] = {};
    const bool has_path = calls.path_of(item, path, kChooserPathCapacity);
    calls.free_item(item);
    // Ensures termination even when path_of filled every slot.
    path[kChooserPathCapacity - 1] = L'\0';
    if (has_path) chosen = path;
  }
  if (ole >= 0) calls.ole_uninitialize();
  return chosen;
}

}  // namespace junction_page
