#include "app/program_junctions.h"

#include "junction/junction_manager.h"
#include "junction/win32_junction_platform.h"

namespace {
// Constructed in this order: the manager reads through the platform. junc.conf is read by
// the start-up once the loader has brought the recorded disks back.
junction::Win32JunctionPlatform program_junction_platform;
JunctionManager program_junctions(program_junction_platform, false);
}  // namespace

JunctionManager& ProgramJunctions() { return program_junctions; }

void SetProgramJunctionsOwner(HWND owner) { program_junction_platform.SetOwnerWindow(owner); }
