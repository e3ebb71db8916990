// Hovane.dll as an installer uses it: loaded by name, its functions found by name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hovane.h"

struct HovaneLibrary {
  HMODULE module = nullptr;
  RegisterUtlDynamicInfoFn RegisterUtlDynamicInfo = nullptr;
  DeleteUtlInfoFn DeleteUtlInfo = nullptr;
  RegisterUtlFixedInfoFn RegisterUtlFixedInfo = nullptr;
  BroadcastInstallMsgFn BroadcastInstallMsg = nullptr;
  BroadcastUninstallMsgFn BroadcastUninstallMsg = nullptr;
  CheckAppIsRunningFn CheckAppIsRunning = nullptr;
  FindSystemHWIDFn FindSystemHWID = nullptr;
};

// Loaded once for the whole program; every test asserts that all seven functions exist.
const HovaneLibrary& Hovane();

#define ASSERT_HOVANE_LOADED()                                                                 \
  ASSERT_TRUE(Hovane().module != nullptr) << "LoadLibrary(\"Hovane.dll\") failed";             \
  ASSERT_TRUE(Hovane().RegisterUtlDynamicInfo && Hovane().DeleteUtlInfo &&                     \
              Hovane().RegisterUtlFixedInfo && Hovane().BroadcastInstallMsg &&                 \
              Hovane().BroadcastUninstallMsg && Hovane().CheckAppIsRunning &&                  \
              Hovane().FindSystemHWID)                                                         \
      << "an exported function is missing"

// Registry helpers of the tests, all under HKEY_LOCAL_MACHINE.
inline constexpr const char* kMorvaneKey = "SOFTWARE\\Morvane";

std::string RecordKeyPath(const std::string& name);
bool KeyExists(const std::string& path);
void DeleteKeyTree(const std::string& path);

struct RegistryValue {
  bool found = false;
  DWORD type = 0;
  std::vector<char> bytes;
};
RegistryValue ReadValue(const std::string& keyPath, const char* valueName);

// A name no other test and no earlier run in the same prefix uses.
std::string UniqueName(const char* stem);
