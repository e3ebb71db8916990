/*
 * Turns junction statuses and page inputs into display text, refusals and language keys. None of
 * these functions keeps state, and none touches a window.
 */
#include "junction/page/junction_page_rules.h"

#include "junction/junction_manager.h"

namespace junction_page {

std::wstring DriveItemText(const std::wstring& drive, bool have_free_bytes, uint64_t free_bytes) {
  if (!have_free_bytes) return drive;
  // Whole megabytes, divided down: 1073741823 bytes gives 1023MB.
  return drive + L" " + std::to_wstring(free_bytes / 1024 / 1024) + L"MB";
}

AddRefusal RefuseAdd(const std::wstring& path, const std::vector<std::wstring>& drive_items,
                     const std::wstring& user_profile) {
  for (const std::wstring& item : drive_items) {
    // For example "R:" from "R: 1024MB" or from "S:"; it may match anywhere in the path and is
    // case-sensitive.
    const std::wstring drive = item.substr(0, 2);
    if (!drive.empty() && path.find(drive) != std::wstring::npos) return AddRefusal::kFolderOnRamDisk;
  }
  if (path == user_profile + L"\\Desktop") return AddRefusal::kDesktopFolder;
  return AddRefusal::kNone;
}

const char* AddFailureKey(JunctionStatus status) {
  if (status == JunctionStatus::kCancelled) return "USER_CANCEL";
  if (status == JunctionStatus::kFolderAtBackup) return "FOLDER_AT_BACKUP";
  // Any other status falls through to IN_USE.
  return "IN_USE";
}

const char* ReleaseFailureKey(JunctionStatus status) {
  if (status == JunctionStatus::kCopyBackFailed) return "RELEASE_FAIL";
  if (status == JunctionStatus::kJunctionNotRestored) return "RELEASE_AT_RAM";
  // Null tells the caller to show no warning.
  return nullptr;
}

MessageKeys SynchronizeResultKeys(JunctionStatus status) {
  if (status == JunctionStatus::kSuccess) return {"SynchronizationCompleted", "SYNC_COMP"};
  return {"SynchronizationFailed", "SYNC_FAIL"};
}


}  // namespace junction_page
