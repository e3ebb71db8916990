// The junction page with the real folder chooser, the shell operation's owner window, and
// the README's picture.
#include "junction/page/tests/wine/junction_page_wine_fixture.h"

using namespace junction_page_wine;

namespace {

// The real folder chooser, found among this thread's windows and ended by its own buttons.
class RealChooserTest : public JunctionPageTest {
 protected:
  void SetUp() override {
    JunctionPageTest::SetUp();
    system_.real = &real_;
  }

  // A callback of the system's: stdcall on i686, which a lambda cannot be.
  static BOOL CALLBACK TakeVisibleDialog(HWND window, LPARAM data) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(data) = window;
      return FALSE;
    }
    return TRUE;
  }

  static HWND FindChooser() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  // Clicks Browse; once the chooser shows, records it and presses `button` (IDOK or IDCANCEL).
  void BrowseAndPress(int button) {
    press_ = button;
    TTimer watch(nullptr);
    watch.SetInterval(300);
    watch.SetOnTimer(TNotifyEvent::Of<&RealChooserTest::WatchTick>(this));
    const size_t calls = system_.calls.size();
    PostClickOn(page_->BrowseButton());
    ASSERT_TRUE(PumpUntil([&] { return system_.calls.size() > calls && !page_->OperationRunning(); }, 20000));
    watch.SetEnabled(false);
  }

  void WatchTick(TObject*) {
    if (chooser_ != nullptr) return;
    HWND chooser = FindChooser();
    if (chooser == nullptr) return;
    chooser_ = chooser;
    chooser_owner_ = GetWindow(chooser, GW_OWNER);
    // OLE is initialised on this thread while the chooser is open.
    ole_while_open_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(ole_while_open_)) CoUninitialize();
    PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(press_, BN_CLICKED), 0);
  }

  Win32JunctionPageSystem real_;
  HWND chooser_ = nullptr;
  HWND chooser_owner_ = nullptr;
  HRESULT ole_while_open_ = S_OK;
  int press_ = IDCANCEL;
};

TEST_F(RealChooserTest, OpensModalToTheMainWindowAndACancelKeepsThePath) {
  Build();
  // OLE is not left initialised by the chooser: compare the thread's state before and after.
  const HRESULT before = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(before)) CoUninitialize();
  ASSERT_EQ(before, S_OK) << "nothing else keeps COM initialised on this thread";
  page_->PathBox()->SetText(L"C:\\Users\\me\\Music");
  BrowseAndPress(IDCANCEL);
  ASSERT_NE(chooser_, nullptr) << "the chooser opened";
  EXPECT_EQ(chooser_owner_, form_->Handle());
  EXPECT_EQ(ole_while_open_, RPC_E_CHANGED_MODE) << "an apartment was set up for the chooser";
  EXPECT_FALSE(IsWindow(chooser_));
  EXPECT_EQ(page_->PathBox()->Text(), L"C:\\Users\\me\\Music");
  EXPECT_EQ(TUiJunction::LastChosenFolder(), L"");
  EXPECT_TRUE(page_->BrowseButton()->Enabled());
  const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(after)) CoUninitialize();
  EXPECT_EQ(after, before);
}

TEST_F(RealChooserTest, OpensOnTheLastChosenFolderAndReturnsIt) {
  wchar_t windows_folder[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows_folder, MAX_PATH), 0u);
  TUiJunction::SetLastChosenFolder(windows_folder);
  Build();
  BrowseAndPress(IDOK);
  ASSERT_NE(chooser_, nullptr);
  ASSERT_EQ(system_.calls.back().initial, windows_folder);
  EXPECT_EQ(lstrcmpiW(page_->PathBox()->Text().c_str(), windows_folder), 0)
      << "the chooser took the last folder as its selection";
  EXPECT_EQ(lstrcmpiW(TUiJunction::LastChosenFolder().c_str(), windows_folder), 0);
  EXPECT_TRUE(page_->AddButton()->Enabled());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The picture for the README, taken by take-shots.sh with the real skin beside the program
// (the checks above need the flat skin, so this one runs only when asked for).

namespace {

bool SaveScreen(const TRect& rect, const char* name) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  PumpFor(600);
  wchar_t command[512];
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

}  // namespace

std::vector<bool> g_enable_changes;

LRESULT CALLBACK RecordEnable(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENABLE) g_enable_changes.push_back(wparam != 0);
  return DefWindowProcW(window, message, wparam, lparam);
}

// The shell pumps messages while it copies: the window that owns its boxes is disabled for
// the operation, so no click can start a second folder operation inside it, and it comes
// back as it was (a window disabled by a modal box stays disabled).
TEST(ShellOwner, TakesNoInputWhileAShellOperationRunsAndComesBackAsItWas) {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = RecordEnable;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MvShellOwnerProbe";
  RegisterClassW(&window_class);
  HWND owner = CreateWindowExW(0, L"MvShellOwnerProbe", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring root = std::wstring(temp) + L"mvowner" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\From").c_str(), nullptr));

  junction::Win32JunctionPlatform platform;
  platform.SetOwnerWindow(owner);
  g_enable_changes.clear();
  EXPECT_EQ(platform.ShellFileOperation(junction::kFoCopy, root + L"\\From", root + L"\\To"), 0);
  EXPECT_EQ(g_enable_changes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(IsWindowEnabled(owner));

  EnableWindow(owner, FALSE);
  g_enable_changes.clear();
  EXPECT_EQ(platform.ShellFileOperation(junction::kFoCopy, root + L"\\From", root + L"\\To2"), 0);
  EXPECT_TRUE(g_enable_changes.empty());
  EXPECT_FALSE(IsWindowEnabled(owner));

  DestroyWindow(owner);
  platform.SetOwnerWindow(nullptr);
  for (const wchar_t* folder : {L"\\To2", L"\\To"}) {
    platform.ShellFileOperation(junction::kFoDelete, root + folder, L"");
  }
  platform.ShellFileOperation(junction::kFoDelete, root + L"\\From", L"");
  RemoveDirectoryW(root.c_str());
}

TEST(Screenshots, DISABLED_PageWithRows) {
  FakeJunctionPlatform platform;
  JunctionManager junctions(platform);
  for (const wchar_t* path : {L"C:\\Users\\me\\AppData\\Local\\Temp", L"C:\\Users\\me\\Downloads",
                              L"C:\\Games\\Cache"}) {
    platform.AddFolder(path);
    ASSERT_EQ(junctions.AddJunctions(L'R', {path}), 0);
  }
  FakePageSystem system;
  system.drives = {L"R:", L"S:"};
  system.free_bytes = {{L"R:", 1536ull * 1024 * 1024}, {L"S:", 256ull * 1024 * 1024}};
  system.answers.push_back(L"C:\\Users\\me\\Documents\\Projects");

  // The main window's background for the junction page: the base with the page's overlay.
  auto* form = new TForm(nullptr);
  form->SetCaption(L"Junction page");
  form->SetBorderStyle(bsNone);
  auto* background = new TImage(form);
  background->SetParent(form);
  background->SetAutoSize(true);
  const std::wstring skin = gs::SkinFolder(Application->ExeName());
  TBitmap* base = background->Picture()->Bitmap();
  gs::LoadSkinImage(skin + L"ram_bg03_a.png", base);
  ASSERT_FALSE(base->Empty()) << "the real skin beside the program";
  TBitmap overlay;
  gs::LoadSkinImage(skin + L"form\\form_jun.png", &overlay);
  gs::SoftBlendLayer(base, TRect::FromSize(17, 287, overlay.Width(), overlay.Height()), &overlay, TPoint(0, 0), 255);
  background->Picture()->SetBitmap(base);
  form->SetBounds(60, 40, base->Width(), base->Height());
  {
    TUiJunction page(form, base, junctions, system);
    ShowAndSettle(form);
    const TPoint centre(page.BrowseButton()->Width() / 2, page.BrowseButton()->Height() / 2);
    PostClick(page.BrowseButton()->Handle(), centre, centre);
    PumpFor(300);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "junction-page.png"));
    // Seven rows: the scroll bar, moved down by two steps.
    for (const wchar_t* path : {L"D:\\Cache", L"D:\\Builds", L"D:\\Logs", L"D:\\Media\\Thumbnails"}) {
      platform.AddFolder(path);
      ASSERT_EQ(junctions.AddJunctions(L'R', {path}), 0);
    }
    page.FillJunctionList();
    page.ScrollBar()->SetPosition(2);
    EXPECT_TRUE(SaveScreen(TRect(r.left, r.top, r.right, r.bottom), "junction-page-scroll.png"));
  }
  delete form;
}
