// Put in a caller's current folder under the registry editor's name by the import test: if
// it runs, it leaves "planted-ran.txt" beside itself, which the test looks for.
#include <windows.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char* slash = strrchr(path, '\\');
  if (slash == nullptr || static_cast<size_t>(slash - path) + 17 >= MAX_PATH) return 1;
  strcpy(slash + 1, "planted-ran.txt");
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}
