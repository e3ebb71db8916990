// JunctionManager's seam on Windows: SHFileOperationW, the mount-point request, file
// attributes, the application-data folder and junc.conf's file.
#pragma once

#include "junction/junction_platform.h"

namespace junction {

class Win32JunctionPlatform final : public JunctionPlatform {
 public:
  int ShellFileOperation(unsigned operation, const std::wstring& from, const std::wstring& to) override;
  int MakeJunction(const std::wstring& source, const std::wstring& target) override;
  uint32_t GetAttributes(const std::wstring& path) override;
  bool SetAttributes(const std::wstring& path, uint32_t attributes) override;
  bool CreateFolder(const std::wstring& path) override;
  std::wstring AppDataFolder() override;
  bool ReadFileBytes(const std::wstring& path, std::string& bytes) override;
  bool WriteFileBytes(const std::wstring& path, const std::string& bytes, bool append) override;
  uint32_t Random() override;
};

}  // namespace junction
