// Memvault.exe: the RAM-disk manager's entry point.
#include <windows.h>

#include "app/program_junctions.h"
#include "app/startup.h"
#include "app/startup_trace.h"
#include "app/win32_startup_system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  app::TraceStartup("entry point");
  app::Win32StartupSystem system(ProgramJunctions());
  // A null command line becomes an empty string, so RunManager always receives a valid pointer.
  return app::RunManager(command_line != nullptr ? command_line : L"", system);
}
