// The window classes of the framework's controls, registered once per class name. Used by the
// framework's own files only.
#pragma once

#include <windows.h>

struct TCreateParams;

// Registers the window class `params` names the first time (built on `params.SystemClass`, or
// painting itself) with the framework's window procedure, and answers the procedure the
// control hands what it leaves alone: the system class's, or DefWindowProc.
WNDPROC RegisterControlClass(const TCreateParams& params);
