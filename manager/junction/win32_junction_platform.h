// JunctionManager's seam on Windows: SHFileOperationW, the mount-point request, file
// attributes, the application-data folder and junc.conf's file.
#pragma once

#include <windows.h>

#include "junction/junction_platform.h"

namespace junction {

class Win32JunctionPlatform final : public JunctionPlatform {
 public:
  // The window that owns the shell's progress and error boxes. It takes no input while a
  // shell operation runs: the shell pumps messages meanwhile, and a click reaching the
  // program then could start a second folder operation inside the first.
  void SetOwnerWindow(HWND owner) { owner_ = owner; }

  int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) override;
  int MakeJunction(const std::wstring& source, const std::wstring& target) override;
  int RemoveJunction(const std::wstring& path) override;
  std::wstring JunctionTarget(const std::wstring& path) override;
  bool IsLink(const std::wstring& path) override;
  uint32_t GetAttributes(const std::wstring& path) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  bool CreateFolder(const std::wstring& path) override;
  std::wstring AppDataFolder() override;
  bool ReadFileBytes(const std::wstring& path, std::string& bytes) override;
  bool WriteFileBytes(const std::wstring& path, const std::string& bytes, bool append) override;
  bool MoveFileOver(const std::wstring& from, const std::wstring& to) override;
  uint32_t Random() override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace junction
