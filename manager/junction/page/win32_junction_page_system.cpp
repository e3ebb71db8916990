#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include "control/driver_control.h"
#include "junction/page/folder_chooser_flow.h"
#include "junction/page/junction_page_system.h"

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

}  // namespace

std::wstring Win32JunctionPageSystem::ChooseFolder(HWND owner, const std::wstring& title,
                                                   const std::wstring& initial) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&initial);
  junction_page::FolderChooserCalls calls;
  // The new dialog style hosts OLE controls, so OLE must be set up on this thread meanwhile.
  calls.ole_initialize = [] { return static_cast<int32_t>(OleInitialize(nullptr)); };
  calls.ole_uninitialize = [] { OleUninitialize(); };
  calls.browse = [&info]() -> void* { return SHBrowseForFolderW(&info); };
  calls.path_of = [](void* item, wchar_t* path, size_t capacity) {
    return SHGetPathFromIDListEx(static_cast<PCIDLIST_ABSOLUTE>(item), path, static_cast<DWORD>(capacity),
                                 GPFIDL_DEFAULT) != FALSE;
  };
  calls.free_item = [](void* item) { CoTaskMemFree(item); };
  return junction_page::RunFolderChooser(calls);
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
