/*
 * Registers each control window class once per process and remembers, per class name, the
 * procedure that unhandled messages fall back to. A first request copies the named system class's
 * definition when SystemClass is given, or builds a plain class with the requested style and a
 * cursor. Either way StdWndProc becomes the class procedure. Later requests for the same name
 * return the remembered procedure without calling the system.
 */
#include "framework/window_classes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "framework/win_control.h"
#include "framework/window_procedure.h"

namespace {

struct TWindowClassEntry {
  std::wstring name;
  WNDPROC default_proc;
};

std::vector<TWindowClassEntry>& WindowClasses() {
  static std::vector<TWindowClassEntry> classes;
  return classes;
}

}  // namespace

WNDPROC RegisterControlClass(const TCreateParams& params) {
  auto& classes = WindowClasses();
  auto known = std::find_if(classes.begin(), classes.end(),
                            [&](const TWindowClassEntry& e) { return e.name == params.WinClassName; });
  // Lookup is by name only, so a later request with the same WinClassName but a different
  // SystemClass gets the first request's procedure.
  if (known != classes.end()) return known->default_proc;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  WNDPROC default_proc = DefWindowProcW;
  if (params.SystemClass != nullptr) {
    if (!GetClassInfoExW(nullptr, params.SystemClass, &window_class)) {
      throw EOutOfResources(L"No window class " + std::wstring(params.SystemClass));
    }
    // Saved before lpfnWndProc is overwritten below; the control passes the messages it leaves
    // alone to this procedure.
    default_proc = window_class.lpfnWndProc;
    window_class.cbSize = sizeof(window_class);
    // The copy becomes this module's own class, so the system class's global flag is not carried
    // over.
    window_class.style &= ~CS_GLOBALCLASS;
  } else {
    window_class.style = params.ClassStyle;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  }
  window_class.lpfnWndProc = StdWndProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = params.WinClassName.c_str();
  // A name the system already knows counts as success, and the entry is still recorded.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw EOutOfResources(L"Cannot register window class " + params.WinClassName);
  }
  // Recorded only after registration succeeds, so a throw leaves the name unknown and a later call
  // tries again.
  classes.push_back({params.WinClassName, default_proc});
  return default_proc;
}
