// The start-up seam on Windows: the junction manager and driver control library for the
// clean-up run, the named mutex, the drive masks, Revive.exe and its window, and the
// framework's application with the program's three forms.
#pragma once

#include <windows.h>

#include "app/startup.h"

class JunctionManager;

namespace app {

class Win32StartupSystem final : public StartupSystem {
 public:
  explicit Win32StartupSystem(JunctionManager& junctions) : junctions_(junctions) {}
  // The instance mutex is not closed: it is held until the process ends.

  bool HasAdministratorRights() override;
  void ShowAdministratorRightsNeeded() override;
  void LoadJunctions() override;
  int32_t RemoveAllJunctions() override;
  bool MovesOnDisksNotUp() override;
  std::vector<RamDisk> ListRamDisks() override;
  bool HoldsMovedFolders(wchar_t letter) override;
  bool RemoveRamDisk(const RamDisk& disk) override;
  void Report(const std::wstring& text) override;
  MutexResult CreateInstanceMutex() override;
  void TerminateApplication() override;
  uint32_t RecordedDriveLetters() override;
  bool DiskRecorded() override;
  uint32_t PresentDrives() override;
  std::wstring ExecutableName() override;
  bool RunHidden(const std::wstring& command_line) override;
  bool ReviveWindowExists() override;
  void Sleep(uint32_t ms) override;
  void RunApplication() override;
  void ShowException(const std::exception* error) override;

 private:
  JunctionManager& junctions_;
  HANDLE mutex_ = nullptr;
};

}  // namespace app
