// gallery.exe: the controls gallery (gallery_form.h) with the program's message box and
// splash, made after it as the manager makes them after its main form.
#include "framework/vcl.h"
#include "tools/gallery/gallery_form.h"
#include "ui/ramdisk_splash.h"
#include "ui/ui_message_box.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    AnswerControlDumps();
    Application->Initialize();
    Application->SetMainFormOnTaskbar(true);
    TfrmGallery* gallery = nullptr;
    Application->CreateForm(gallery);
    TfrmUiMessageBox* box = nullptr;
    Application->CreateForm(box);
    TfrmRamdiskSplash* splash = nullptr;
    Application->CreateForm(splash);
    gallery->SetSplash(splash);
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
  return 0;
}
