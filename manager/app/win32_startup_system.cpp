#include "win32_startup_system.h"

#include "control/driver_control.h"
#include "junction/junction_manager.h"
#include "shell/ramdisk_splash.h"
#include "run_hidden.h"
#include "ui_main.h"
#include "shell/ui_message_box.h"

namespace app {

void Win32StartupSystem::RemoveAllJunctions() { junctions_.RemoveAll(); }

void Win32StartupSystem::RemoveAllDisks() { ::RemoveAllDisks(); }

MutexResult Win32StartupSystem::CreateInstanceMutex() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  const DWORD error = GetLastError();
  if (mutex == nullptr) return MutexResult::kFailed;
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return MutexResult::kAlreadyExists;
  }
  mutex_ = mutex;
  return MutexResult::kCreated;
}

void Win32StartupSystem::TerminateApplication() { Application->Terminate(); }

uint32_t Win32StartupSystem::RecordedDriveLetters() { return ReadRecordedDriveLetters(); }

uint32_t Win32StartupSystem::PresentDrives() { return GetLogicalDrives(); }

std::wstring Win32StartupSystem::ExecutableName() { return Application->ExeName(); }

bool Win32StartupSystem::RunHidden(const std::wstring& command_line) { return ::RunHidden(command_line); }

bool Win32StartupSystem::ReviveWindowExists() { return FindWindowW(kReviveWindowClass, nullptr) != nullptr; }

void Win32StartupSystem::Sleep(uint32_t ms) { ::Sleep(ms); }

void Win32StartupSystem::RunApplication() {
  // Initialize starts GDI+, which the disk page's pie chart draws with.
  Application->Initialize();
  Application->SetMainFormOnTaskbar(true);
  Application->CreateForm(frmUiMain);
  Application->CreateForm(frmUiMessageBox);
  Application->CreateForm(frmRamdiskSplash);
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
