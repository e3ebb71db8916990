// The smallest i686 program: it runs only where this machine can start 32-bit Windows
// programs under WoW64, and says whether the system reports it as a WoW64 process.
#include <windows.h>

#include <stdio.h>

int main() {
  BOOL wow64 = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &wow64)) {
    printf("IsWow64Process failed: %lu\n", GetLastError());
    return 2;
  }
  if (!wow64) {
    printf("an i686 program that is not a WoW64 process\n");
    return 3;
  }
  printf("i686 under WoW64\n");
  return 0;
}
