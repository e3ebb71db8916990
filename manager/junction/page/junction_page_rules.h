// The junction page's decisions that need no window: the drive list's item text, the two
// refusals before a move, the enabled state of Add and the message texts with their path. Pure, so the host tests them; ui_junction.cpp acts on them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// JunctionManager's status (junction/junction_manager.h).
enum class JunctionStatus : int32_t;

namespace junction_page {

// "R: 1024MB" from the drive text and the free bytes available to the caller; the drive
// text alone when the free space could not be read (no made-up number).
std::wstring DriveItemText(const std::wstring& drive, bool have_free_bytes, uint64_t free_bytes);

enum class AddRefusal { kNone, kFolderOnRamDisk, kDesktopFolder };

// Why a folder may not be moved: it lies on one of the listed RAM disks (its path holds the
// two-character drive text of an item, case-sensitively), or it is the user's desktop folder
// itself (exact match of USERPROFILE + "\Desktop"). The RAM-disk test comes first.
AddRefusal RefuseAdd(const std::wstring& path, const std::vector<std::wstring>& drive_items,
                     const std::wstring& user_profile);

// The language key of the warning after a failed move (status not 0). The text of
// "FOLDER_AT_BACKUP" names the backup path, where the folder then is.
const char* AddFailureKey(JunctionStatus status);

// The language key of the warning after a release that kept the folder on the RAM disk
// because its content could not be copied back, or null for no warning. "RELEASE_FAIL"
// names the folder's path, "RELEASE_AT_RAM" the RAM-disk folder (its junction is gone).
const char* ReleaseFailureKey(JunctionStatus status);

// The title and text keys of the message after synchronising with `status`.
struct MessageKeys {
  const char* title;
  const char* text;
};
MessageKeys SynchronizeResultKeys(JunctionStatus status);

// Add is enabled exactly when the drive list has items, one is selected and a folder is chosen.
constexpr bool AddEnabled(int item_count, int item_index, bool path_empty) {
  return item_count > 0 && item_index >= 0 && !path_empty;
}

}  // namespace junction_page
