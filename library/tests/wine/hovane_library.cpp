/*
 * Loads Hovane.dll by name once and resolves its seven exports into a HovaneLibrary, which every
 * test reads through Hovane(). Also holds the registry helpers the tests use to read and remove
 * keys under HKEY_LOCAL_MACHINE. An export that cannot be found leaves its field null, and
 * ASSERT_HOVANE_LOADED checks the module and all seven fields before a test calls anything.
 */
#include "hovane_library.h"

#include <atomic>

namespace {

// Casts through void* so the pointer GetProcAddress returns can become any of the typed function
// pointers. A missing export stores null.
template <typename Fn>
void Find(HMODULE module, const char* name, Fn* function) {
  *function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HovaneLibrary Load() {
  HovaneLibrary library;
  library.module = LoadLibraryA("Hovane.dll");
  // Without the module, every function pointer keeps its null default.
  if (library.module == nullptr) return library;
  Find(library.module, "RegisterUtlDynamicInfo", &library.RegisterUtlDynamicInfo);
  Find(library.module, "DeleteUtlInfo", &library.DeleteUtlInfo);
  Find(library.module, "RegisterUtlFixedInfo", &library.RegisterUtlFixedInfo);
  Find(library.module, "BroadcastInstallMsg", &library.BroadcastInstallMsg);
  Find(library.module, "BroadcastUninstallMsg", &library.BroadcastUninstallMsg);
  Find(library.module, "CheckAppIsRunning", &library.CheckAppIsRunning);
  Find(library.module, "FindSystemHWID", &library.FindSystemHWID);
  return library;
}

}  // namespace

const HovaneLibrary& Hovane() {
  // A function-local static is initialised on the first call only, so the DLL is loaded once for
  // the whole program.
  static const HovaneLibrary library = Load();
  return library;
}

std::string RecordKeyPath(const std::string& name) { return std::string(kMorvaneKey) + "\\" + name; }

bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void DeleteKeyTree(const std::string& path) {
  // RegDeleteTreeA removes the subkeys and values, then RegDeleteKeyA removes the emptied key
  // itself. Both results are ignored, so a key that was never created is no failure.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

RegistryValue ReadValue(const std::string& keyPath, const char* valueName) {
  RegistryValue value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  DWORD size = 0;
  // The first query only asks for the size. The second fills the buffer, and the last resize trims
  // it to the size actually returned.
  if (RegQueryValueExA(key, valueName, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
    value.bytes.resize(size);
    value.found = RegQueryValueExA(key, valueName, nullptr, &value.type, reinterpret_cast<BYTE*>(value.bytes.data()),
                                   &size) == ERROR_SUCCESS;
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  return value;
}

// Process ID, tick count and a counter together keep names apart across processes, runs in the
// same prefix, and calls within one tick.
std::string UniqueName(const char* stem) {
  static std::atomic<unsigned> counter{0};
  return std::string(stem) + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) +
         "-" + std::to_string(counter++);
}
