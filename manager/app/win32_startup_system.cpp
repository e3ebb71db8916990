#include "app/win32_startup_system.h"

#include <objbase.h>
#include <stdio.h>

#include "control/driver_control.h"
#include "framework/control_dump.h"
#include "gui/graphics/image.h"
#include "junction/junction_manager.h"
#include "shell/lang_text.h"
#include "ui/ramdisk_splash.h"
#include "app/run_hidden.h"
#include "app/startup_trace.h"
#include "app/ui_main.h"
#include "ui/ui_message_box.h"

namespace app {

bool Win32StartupSystem::HasAdministratorRights() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                0, 0, &administrators)) {
    return true;  // cannot tell: the driver's own refusal will say it
  }
  // Under a filtered token the group is present for denial only and does not count.
  BOOL member = FALSE;
  const bool checked = CheckTokenMembership(nullptr, administrators, &member) != FALSE;
  FreeSid(administrators);
  return !checked || member != FALSE;
}

void Win32StartupSystem::ShowAdministratorRightsNeeded() {
  // The program's own box needs its forms; the system's box needs nothing.
  const std::wstring text = LangText("ADMIN_RIGHTS");
  const std::wstring caption = LangText("Warning");
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void Win32StartupSystem::LoadJunctions() {
  TraceStartup("junc.conf read");
  junctions_.Load();
}

int32_t Win32StartupSystem::RemoveAllJunctions() { return junctions_.RemoveAll(); }

bool Win32StartupSystem::MovesOnDisksNotUp() {
  // Only a recorded disk can come back; a line onto a disk removed without its folders
  // released can never be moved back, and must not stop an uninstall for good.
  return junctions_.MovesOnDisksNotUp(ReadRecordedDriveLetters() & ~GetLogicalDrives());
}

std::vector<RamDisk> Win32StartupSystem::ListRamDisks() {
  std::vector<RamDisk> disks;
  for (uint32_t number : control::DeviceNumbers(QueryDeviceList())) {
    alignas(8) uint8_t answer[control::kQueryBufferSize] = {};
    RAMDISK_CREATE_DATA record;
    // A disk that cannot be queried is still listed, with its letter unknown.
    RamDisk disk{number, 0, false};
    if (QueryDevice(number, answer, sizeof answer) && control::ParseQueryAnswer(answer, sizeof answer, record)) {
      disk.letter = static_cast<wchar_t>(record.DriveLetter);
      disk.letter_known = true;
    }
    disks.push_back(disk);
  }
  return disks;
}

bool Win32StartupSystem::HoldsMovedFolders(wchar_t letter) {
  std::wstring pattern = JunctionManager::kRamDiskRoot;
  pattern[0] = letter;
  pattern += L"*";
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // No such folder (or no volume on the disk): nothing was ever moved there.
    return !(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NOT_READY ||
             error == ERROR_INVALID_DRIVE || error == ERROR_UNRECOGNIZED_VOLUME);
  }
  bool holds = false;
  do {
    const std::wstring name = entry.cFileName;
    holds = name != L"." && name != L"..";
  } while (!holds && FindNextFileW(find, &entry));
  FindClose(find);
  return holds;
}

bool Win32StartupSystem::RemoveRamDisk(const RamDisk& disk) { return RemoveDiskByNumber(disk.number); }

void Win32StartupSystem::Report(const std::wstring& text) {
  OutputDebugStringW((text + L"\n").c_str());
}

MutexResult Win32StartupSystem::CreateInstanceMutex() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  const MutexResult result = ClassifyInstanceMutex(mutex != nullptr, GetLastError());
  if (result == MutexResult::kCreated) {
    mutex_ = mutex;
  } else if (mutex != nullptr) {
    CloseHandle(mutex);
  }
  TraceStartup("single instance checked");
  return result;
}

void Win32StartupSystem::TerminateApplication() { Application->Terminate(); }

uint32_t Win32StartupSystem::RecordedDriveLetters() { return ReadRecordedDriveLetters(); }

bool Win32StartupSystem::DiskRecorded() { return ReadRecordedSlots() != 0; }

uint32_t Win32StartupSystem::PresentDrives() {
  const uint32_t drives = GetLogicalDrives();
  TraceStartup("recorded and present drives read");
  return drives;
}

std::wstring Win32StartupSystem::ExecutableName() { return Application->ExeName(); }

bool Win32StartupSystem::RunHidden(const std::wstring& command_line) {
  TraceStartup("Revive.exe started");
  const bool ran = ::RunHidden(command_line);
  TraceStartup("Revive.exe waited for");
  return ran;
}

bool Win32StartupSystem::ReviveWindowExists() { return FindWindowW(kReviveWindowClass, nullptr) != nullptr; }

void Win32StartupSystem::Sleep(uint32_t ms) { ::Sleep(ms); }

void Win32StartupSystem::RunApplication() {
  TraceStartup("application");
  // The skin pictures are decoded through COM (WIC, in Kromalo.dll, which sets COM up for
  // each call). One apartment for the program's life keeps COM and the decoder loaded
  // between the hundred-odd pictures instead of starting and ending them for each.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct ComApartment {
    HRESULT result;
    ~ComApartment() {
      // Kromalo.dll keeps its imaging factory while this apartment lasts.
      gs::CImageConverter::Instance().Destroy();
      if (SUCCEEDED(result)) CoUninitialize();
    }
  } apartment{com};
  TraceStartup("COM apartment");
  // The window tests read the forms through the control dump.
  AnswerControlDumps();
  // Initialize starts GDI+, which the disk page's pie chart draws with.
  Application->Initialize();
  TraceStartup("GDI+ started");
  Application->SetMainFormOnTaskbar(true);
  // The forms' buttons share pictures, a tab click composes the background again and every
  // list refill makes its rows anew: each file is decoded once for the program's run (a
  // window-sized one at its first two loads) and copied for every later use.
  gs::SkinPictureReuse reuse;
  Application->CreateForm(frmUiMain);
  TraceStartup("main form created");
  Application->CreateForm(frmUiMessageBox);
  TraceStartup("message box created");
  Application->CreateForm(frmRamdiskSplash);
  TraceStartup("splash created");
  const gs::SkinLoadStatistics pictures = gs::SkinLoadTotals();
  char line[96];
  snprintf(line, sizeof line, "skin pictures: %u decoded, %u copies, %.1f ms", pictures.decoded, pictures.copied,
           pictures.ms);
  TraceStartup(line);
  Application->Run();
}

void Win32StartupSystem::ShowException(const std::exception* error) {
  if (error != nullptr) {
    Application->ShowException(*error);
  } else {
    Application->ShowException(Exception(L""));
  }
}

}  // namespace app
