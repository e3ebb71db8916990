// Starts a program without a window and gives it a moment to finish.
#pragma once

#include <string>

// Copies the command line into a 260-character buffer (a longer one is refused with
// ERROR_FILENAME_EXCED_RANGE), creates the process with CREATE_NO_WINDOW, waits up to
// 1000 ms for it to end and closes its handles. True when the process was created.
bool RunHidden(const std::wstring& command_line);
