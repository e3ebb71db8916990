// What the junction page asks of the system besides the JunctionManager: the RAM disks'
// drive texts, their free space, the folder chooser and USERPROFILE. Behind a seam so that
// the page runs in tests with fakes; Win32JunctionPageSystem is the real one.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

class JunctionPageSystem {
 public:
  virtual ~JunctionPageSystem() = default;
  // The RAM disks' drive texts ("R:"), in the driver's order.
  virtual void ListRamDiskDrives(std::vector<std::wstring>& drives) = 0;
  // The free bytes available to the caller on `drive`; false when they cannot be read.
  virtual bool FreeBytesAvailable(const std::wstring& drive, uint64_t& bytes) = 0;
  // The folder chooser, modal to `owner`, opening at `initial` (none when empty). Answers
  // the chosen folder's file-system path, or empty when cancelled or when the choice has none.
  virtual std::wstring ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) = 0;
  // The value of USERPROFILE, empty when unset.
  virtual std::wstring UserProfile() = 0;
};

class Win32JunctionPageSystem : public JunctionPageSystem {
 public:
  void ListRamDiskDrives(std::vector<std::wstring>& drives) override;
  bool FreeBytesAvailable(const std::wstring& drive, uint64_t& bytes) override;
  std::wstring ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) override;
  std::wstring UserProfile() override;
};
