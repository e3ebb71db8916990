// The program's single JunctionManager: a static object, built before the entry point runs;
// the start-up reads junc.conf into it once the recorded disks are back.
#pragma once

#include <windows.h>

class JunctionManager;

JunctionManager& ProgramJunctions();
// The window that owns the shell's progress and error boxes of folder operations, and takes
// no input while one runs.
void SetProgramJunctionsOwner(HWND owner);
