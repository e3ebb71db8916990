// The program's single JunctionManager: a static object, so it has read junc.conf from the
// user's application-data folder before the entry point runs.
#pragma once

class JunctionManager;

JunctionManager& ProgramJunctions();
