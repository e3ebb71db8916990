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

std::wstring ReplacePathMarker(const std::wstring& text, const std::wstring& value) {
  static const std::wstring kMarker = L"%??%";
  std::wstring result;
  size_t from = 0;
  for (size_t at = text.find(kMarker); at != std::wstring::npos; at = text.find(kMarker, from)) {
    result.append(text, from, at - from);
    result += value;
    from = at + kMarker.size();
  }
  result.append(text, from, std::wstring::npos);
  return result;
}

ScrollRange ComputeScrollRange(int content_height, int panel_height) {
  ScrollRange range;
  if (content_height <= panel_height) return range;
  range.needed = true;
  const int overflow = content_height - panel_height;
  range.maximum = static_cast<int32_t>(static_cast<int64_t>(overflow) * 100 / content_height);
  // Below 1 % of overflow there is no step to take; the rows then stay where they are.
  range.pixels_per_step = range.maximum > 0 ? static_cast<double>(overflow) / range.maximum : 0;
  return range;
}

ScrollShift ComputeScrollShift(int32_t position, double pixels_per_step, double offset) {
  const double x = static_cast<double>(static_cast<int64_t>(position * pixels_per_step));
  return ScrollShift{static_cast<int>(offset - x), x};
}

}  // namespace junction_page
