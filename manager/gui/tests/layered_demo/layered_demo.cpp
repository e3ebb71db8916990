// The layered demo program: the shaped form alone. "--close-after MS" closes it.
#include <stdlib.h>
#include <wchar.h>

#include "gui/tests/layered_demo/layered_demo_form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  try {
    Application->Initialize();
    Application->SetMainFormOnTaskbar(true);
    TfrmLayeredDemo* form = nullptr;
    // CreateForm fills form, which must exist before the close timer is given to it below.
    Application->CreateForm(form);
    const wchar_t* close_after = wcsstr(command_line, L"--close-after ");
    // The option text is 14 characters long, so the pointer lands on the digits, which wcstoul
    // reads in base 10 as milliseconds.
    if (close_after != nullptr) form->CloseAfter(static_cast<UINT>(wcstoul(close_after + 14, nullptr, 10)));
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
  return 0;
}
