#include <windows.h>

// The library keeps no state that loading or unloading would have to set up.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
