// What the framework hands up to the program that runs it. The framework calls these; the
// application object (forms.cpp) installs the handlers, so nothing here names it.
#pragma once

class TControl;

// Shows the exception in flight; called inside a catch block (window and timer procedures,
// released components), so an exception never crosses a window procedure. The hook may
// rethrow to look at it; whatever it throws is dropped. With no hook the message goes to the
// debugger output.
using TExceptionHook = void (*)();
// Answers the hook it replaces.
TExceptionHook SetExceptionHook(TExceptionHook hook);
void HandleFrameworkException();

// Called with the control under the pointer (nullptr when the pointer left, a button went
// down or the control is being destroyed, then with `destroyed` true).
using THintTargetHook = void (*)(TControl* control, bool destroyed);
void SetHintTargetHook(THintTargetHook hook);
void ReportHintTarget(TControl* control, bool destroyed = false);
