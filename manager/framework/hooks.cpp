/*
 * Keeps the two process-wide hooks and routes calls to them: an exception in flight goes to the
 * exception hook, or to the debugger output without one; hint targets go to the hint hook, or
 * nowhere.
 */
#include "framework/hooks.h"

#include <windows.h>

#include <exception>
#include <string>

#include "framework/exceptions.h"

namespace {

TExceptionHook g_exception_hook = nullptr;
THintTargetHook g_hint_target_hook = nullptr;

// Only valid inside a catch block: the bare rethrow brings back the exception in flight.
void ReportToDebugger() {
  try {
    throw;
  } catch (const std::exception& error) {
    const std::wstring text = L"Memvault: " + ExceptionMessage(error) + L"\n";
    OutputDebugStringW(text.c_str());
  } catch (...) {
    OutputDebugStringW(L"Memvault: unknown exception\n");
  }
}

}  // namespace

TExceptionHook SetExceptionHook(TExceptionHook hook) {
  const TExceptionHook previous = g_exception_hook;
  g_exception_hook = hook;
  return previous;
}

// Whatever the hook or report throws is swallowed, so nothing escapes to the caller.
void HandleFrameworkException() {
  try {
    if (g_exception_hook != nullptr) {
      g_exception_hook();
    } else {
      ReportToDebugger();
    }
  } catch (...) {
    // An exception while showing one has nowhere left to go.
  }
}

void SetHintTargetHook(THintTargetHook hook) { g_hint_target_hook = hook; }

void ReportHintTarget(TControl* control, bool destroyed) {
  if (g_hint_target_hook != nullptr) g_hint_target_hook(control, destroyed);
}
