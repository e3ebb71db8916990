#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include "control/driver_control.h"
#include "junction_page_system.h"

void Win32JunctionPageSystem::ListRamDiskDrives(std::vector<std::wstring>& drives) {
  ListRamDiskDriveLetters(drives);
}

bool Win32JunctionPageSystem::FreeBytesAvailable(const std::wstring& drive, uint64_t& bytes) {
  // The drive text "R:" names the current folder of R:, which lies on the same volume.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(drive.c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

namespace {

// Puts the chooser on the last chosen folder once it is ready.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  const auto* initial = reinterpret_cast<const std::wstring*>(data);
  if (message == BFFM_INITIALIZED && initial != nullptr && !initial->empty()) {
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(initial->c_str()));
  }
  return 0;
}

// The chooser's new dialog style hosts OLE controls: OLE must be initialised on the calling
// thread for the time it is open, and uninitialised again only when this call did it.
class OleScope {
 public:
  OleScope() : result_(OleInitialize(nullptr)) {}
  ~OleScope() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;

 private:
  HRESULT result_;
};

}  // namespace

std::wstring Win32JunctionPageSystem::ChooseFolder(HWND owner, const std::wstring& title,
                                                   const std::wstring& initial) {
  const OleScope ole;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&initial);
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  if (item == nullptr) return L"";
  wchar_t path[MAX_PATH] = {};
  const bool has_path = SHGetPathFromIDListW(item, path) != FALSE;
  CoTaskMemFree(item);
  path[MAX_PATH - 1] = L'\0';
  return has_path ? std::wstring(path) : std::wstring();
}

std::wstring Win32JunctionPageSystem::UserProfile() {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return L"";  // unset, or set to nothing
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // too small: `length` counts the terminating zero
  }
}
