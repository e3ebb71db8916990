// Exported functions of Hovane.dll, for installers and utilities that link to it or look
// the functions up by name. Every function answers 1 for success and 0 for failure.
#pragma once

#include <windows.h>

extern "C" {

int WINAPI RegisterUtlDynamicInfo(const char* name, const char* displayName, const char* description,
                                  const char* path, const char* uninstallPath, const char* installedDir);
int WINAPI DeleteUtlInfo(const char* name);
int WINAPI RegisterUtlFixedInfo(const char* regFilePath);
int WINAPI BroadcastInstallMsg();
int WINAPI BroadcastUninstallMsg();
int WINAPI CheckAppIsRunning(const char* className, const char* windowName);
int WINAPI FindSystemHWID(const char* text);

}  // extern "C"

// Pointer types for callers that load the library at run time.
using RegisterUtlDynamicInfoFn = decltype(&RegisterUtlDynamicInfo);
using DeleteUtlInfoFn = decltype(&DeleteUtlInfo);
using RegisterUtlFixedInfoFn = decltype(&RegisterUtlFixedInfo);
using BroadcastInstallMsgFn = decltype(&BroadcastInstallMsg);
using BroadcastUninstallMsgFn = decltype(&BroadcastUninstallMsg);
using CheckAppIsRunningFn = decltype(&CheckAppIsRunning);
using FindSystemHWIDFn = decltype(&FindSystemHWID);
