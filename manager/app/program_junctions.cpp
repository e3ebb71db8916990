#include "program_junctions.h"

#include "junction/junction_manager.h"
#include "junction/win32_junction_platform.h"

namespace {
// Constructed in this order: the manager reads through the platform.
junction::Win32JunctionPlatform program_junction_platform;
JunctionManager program_junctions(program_junction_platform);
}  // namespace

JunctionManager& ProgramJunctions() { return program_junctions; }
