#include "app/ui_main.h"

#include <shellapi.h>

#include "gui/graphics/image.h"
#include "junction/junction_manager.h"
#include "shell/lang_text.h"
#include "app/program_junctions.h"
#include "ui/ramdisk_splash.h"
#include "app/startup_rules.h"
#include "app/startup_trace.h"
#include "junction/page/ui_junction.h"
#if MEMVAULT_APP_DISK_PAGE
#include "disk/page/ui_disk.h"
#endif

TfrmUiMain* frmUiMain = nullptr;
TfrmRamdiskSplash* frmRamdiskSplash = nullptr;

namespace {
constexpr const wchar_t* kBackgroundFile = L"ram_bg03_a.png";
constexpr const wchar_t* kDiskOverlayFile = L"form\\form_ran.png";
constexpr const wchar_t* kJunctionOverlayFile = L"form\\form_jun.png";
constexpr const wchar_t* kManualFile = L"RAMDisk Manual\\index.html";
}  // namespace

TfrmUiMain::TfrmUiMain(TComponent* owner) : TfrmUiMain(owner, ProgramJunctions()) {}

TfrmUiMain::TfrmUiMain(TComponent* owner, JunctionManager& junctions) : TForm(owner), junctions_(junctions) {
  SetOnCreate(TNotifyEvent::Of<&TfrmUiMain::FormCreate>(this));
  SetOnShow(TNotifyEvent::Of<&TfrmUiMain::FormShow>(this));
}

TfrmUiMain::~TfrmUiMain() {
  // The window outlives this part of the object: its last messages go to the form's own
  // procedure, not to MainWndProc.
  if (own_window_proc_.Assigned() && WindowProc() == own_window_proc_) {
    SetWindowProc(TWndMethod());
  }
  // The pages' rows go before the controls the form owns.
  junction_page_.reset();
  disk_page_.reset();
  if (frmUiMain == this) frmUiMain = nullptr;
}

void TfrmUiMain::FormCreate(TObject*) {
  SetName(L"frmUiMain");
  SetCaption(L"Valtor RamDisk");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  Font()->SetName(L"Arial");
  // The background picture covers the window: the system never erases it.
  SetControlStyle(ControlStyle() | csOpaque);

  background_ = new TImage(this);
  background_->SetName(L"Background");
  background_->SetParent(this);
  background_->SetAutoSize(true);
  timer1_ = new TTimer(this);
  timer1_->SetName(L"Timer1");
  ComposeBackground(kDiskPage);
  app::TraceStartup("background composed");

  SetScaled(false);
  TBitmap* picture = background_->Picture()->Bitmap();
  if (!picture->Empty()) {
    // Pixel (0,0) is the colour the shape cuts out; the maker also lets the background drag
    // the window.
    maker_.Attach(background_, background_->Canvas()->Pixels(0, 0));
  }
  own_window_proc_ = TWndMethod::Of<&TfrmUiMain::MainWndProc>(this);
  SetWindowProc(own_window_proc_);
  TBitmap* input_background = picture->Empty() ? nullptr : picture;

  const std::wstring disk = LangText("Disk");
  const std::wstring junction = LangText("Junction");
  disk_tab_ = new gs::TabButton(this, nullptr, disk.c_str(), L"disk_n", L"disk_o", 0, 59, 15, input_background);
  disk_tab_->SetName(L"DiskTab");
  disk_tab_->SetTag(kDiskPage);
  disk_tab_->SetWordWrap(true);
  disk_tab_->SetChecked(true);
  disk_tab_->SetOnClick(TNotifyEvent::Of<&TfrmUiMain::OnTabClick>(this));
  junction_tab_ = new gs::TabButton(this, nullptr, junction.c_str(), L"jun_n", L"jun_o", 0, 59, 195, input_background);
  junction_tab_->SetName(L"JunctionTab");
  junction_tab_->SetTag(kJunctionPage);
  junction_tab_->SetWordWrap(true);
  junction_tab_->SetOnClick(TNotifyEvent::Of<&TfrmUiMain::OnTabClick>(this));

  close_button_ = new gs::StateButton(this, nullptr, nullptr, L"X\\x", 19, 618, input_background);
  close_button_->SetName(L"CloseButton");
  close_button_->SetTag(2);
  close_button_->SetOnClick(TNotifyEvent::Of<&TfrmUiMain::OnCloseClick>(this));
  help_button_ = new gs::StateButton(this, nullptr, nullptr, L"Q\\help", 19, 584, input_background);
  help_button_->SetName(L"HelpButton");
  help_button_->SetTag(3);
  help_button_->SetOnClick(TNotifyEvent::Of<&TfrmUiMain::OnHelpClick>(this));

  app::TraceStartup("tabs and buttons made");
#if MEMVAULT_APP_DISK_PAGE
  disk_page_ = std::make_unique<TUiDisk>(this, picture, junctions_);
  disk_page_->SetVisible(true);
  app::TraceStartup("disk page made");
#endif
  // Hidden until its tab is clicked, which fills its lists.
  junction_page_ = std::make_unique<TUiJunction>(this, picture, junctions_, TUiJunction::StartHidden{});
  app::TraceStartup("junction page made");
}

void TfrmUiMain::ComposeBackground(int page) {
  const std::wstring folder = gs::SkinFolder(Application->ExeName());
  TBitmap base;
  gs::LoadSkinImage(folder + kBackgroundFile, &base);
  TBitmap overlay;
  gs::LoadSkinImage(folder + (page == kJunctionPage ? kJunctionOverlayFile : kDiskOverlayFile), &overlay);
  if (!base.Empty() && !overlay.Empty()) {
    gs::SoftBlendLayer(&base,
                       TRect(kOverlayLeft, kOverlayTop, kOverlayLeft + overlay.Width(), kOverlayTop + overlay.Height()),
                       &overlay, TPoint(0, 0), 255);
  }

  // The same bitmap object stays: the controls and pages hold it as their input background.
  // The pixels move into it: a copy of a window-sized picture costs about what making it did.
  TBitmap* picture = background_->Picture()->Bitmap();
  picture->Take(&base);
  background_->SetLeft(0);
  background_->SetTop(0);
  if (picture->Empty()) {
    // Without its picture the window stays a plain rectangle of the usual size.
    background_->SetBounds(0, 0, kFallbackWidth, kFallbackHeight);
    SetColor(0x303030);
  }
  SetClientWidth(background_->Width());
  SetClientHeight(background_->Height());
  if (HandleAllocated()) {
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

void TfrmUiMain::MainWndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_ERASEBKGND:
      // The background picture covers the whole window.
      message.Result = 1;
      return;
    case WM_CLOSE:
      Application->Terminate();
      break;
    case WM_PAINT:
      if (!painted_) {
        WndProc(message);
        painted_ = true;
        app::TraceStartup("main window painted");
        return;
      }
      break;
    default:
      break;
  }
  WndProc(message);
}

void TfrmUiMain::OnTabClick(TObject* sender) {
  // A page switch refills the lists: never while a folder operation works on them.
  if (junctions_.Busy()) return;
  const intptr_t page = static_cast<TControl*>(sender)->Tag();
  ComposeBackground(static_cast<int>(page));
  if (page == kDiskPage) {
    disk_tab_->SetChecked(true);
    junction_tab_->SetChecked(false);
    junction_page_->SetVisible(false);
    if (disk_page_) disk_page_->SetVisible(true);
  } else if (page == kJunctionPage) {
    junction_tab_->SetChecked(true);
    disk_tab_->SetChecked(false);
    if (disk_page_) disk_page_->SetVisible(false);
    junction_page_->SetVisible(true);
  }
}

void TfrmUiMain::OnCloseClick(TObject*) {
  if (junctions_.Busy()) return;
  Application->Terminate();
}

void TfrmUiMain::OnHelpClick(TObject*) {
  const std::wstring manual = app::ExecutableFolder(Application->ExeName()) + kManualFile;
  ShellExecuteW(nullptr, L"open", manual.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TfrmUiMain::FormShow(TObject*) {
  if (&junctions_ == &ProgramJunctions()) SetProgramJunctionsOwner(Handle());
  app::TraceStartup("main form showing: splash");
  if (frmRamdiskSplash != nullptr) frmRamdiskSplash->ShowModal();
  app::TraceStartup("splash closed");
  // The pause goes to making the windows of the controls, which the window needs to show
  // anyway: made before the splash, they kept it from the screen for some 30 ms.
  const ULONGLONG paused = GetTickCount64();
  MakeShownChildWindows();
  app::TraceStartup("main window's controls made");
  const ULONGLONG spent = GetTickCount64() - paused;
  if (spent < kAfterSplashMs) Sleep(static_cast<DWORD>(kAfterSplashMs - spent));
#if MEMVAULT_APP_DISK_PAGE
  if (disk_page_) disk_page_->UpdateSizeLimit(true);
#endif
  app::TraceStartup("main window to show");
}
