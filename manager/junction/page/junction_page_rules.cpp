#include "junction_page_rules.h"

namespace junction_page {

std::wstring DriveItemText(const std::wstring& drive, bool have_free_bytes, uint64_t free_bytes) {
  if (!have_free_bytes) return drive;
  return drive + L" " + std::to_wstring(free_bytes / 1024 / 1024) + L"MB";
}

AddRefusal RefuseAdd(const std::wstring& path, const std::vector<std::wstring>& drive_items,
                     const std::wstring& user_profile) {
  for (const std::wstring& item : drive_items) {
    const std::wstring drive = item.substr(0, 2);
    if (!drive.empty() && path.find(drive) != std::wstring::npos) return AddRefusal::kFolderOnRamDisk;
  }
  if (path == user_profile + L"\\Desktop") return AddRefusal::kDesktopFolder;
  return AddRefusal::kNone;
}

const char* AddFailureKey(int32_t status) { return status == 1223 ? "USER_CANCEL" : "IN_USE"; }


}  // namespace junction_page
