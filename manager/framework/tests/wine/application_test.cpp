// The control dump over WM_COPYDATA, exceptions shown through the application, assertions,
// forms created through the application, OnCreate and OnShow.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/control_dump_format.h"
#include "framework/tests/wine/gui_test_support.h"

namespace {

// The children are built in OnCreate, not in the constructor, so they exist only once the creation
// event has fired. There is a label on the form, and a panel that holds a disabled edit and a
// hidden image. The dump test checks these exact bounds and this nesting.
class TDumpForm : public TForm {
 public:
  explicit TDumpForm(TComponent* owner) : TForm(owner) {
    // The handlers are hooked up in the constructor, so they are already set when CreateForm or
    // AfterConstruction fires OnCreate.
    SetOnCreate(TNotifyEvent::Of<&TDumpForm::FormCreate>(this));
    SetOnShow(TNotifyEvent::Of<&TDumpForm::FormShow>(this));
  }
  int creates = 0;
  int shows = 0;
  // It starts true, so the later check that it is false proves that FormShow ran and found the
  // window not yet visible.
  bool visible_during_show = true;
  TLabel* title = nullptr;
  TPanel* panel = nullptr;
  TEdit* edit = nullptr;
  TImage* hidden_image = nullptr;

 private:
  void FormCreate(TObject*) {
    ++creates;
    SetBorderStyle(bsNone);
    // The dump reports this position, (400, 300), as both the form's bounds origin and its
    // FormPos.
    SetBounds(400, 300, 260, 160);
    title = new TLabel(this);
    title->SetName(L"title");
    title->SetParent(this);
    title->SetAutoSize(false);
    title->SetBounds(10, 8, 120, 16);
    // The tab in the caption checks that the dump format carries control characters through
    // ParseDump unchanged.
    title->SetCaption(L"Tab\there");
    panel = new TPanel(this);
    panel->SetName(L"panel");
    panel->SetParent(this);
    panel->SetBounds(10, 40, 200, 100);
    // It is owned and parented by the panel, so the dump gives it depth 2 and FormPos = panel (10,
    // 40) + own (5, 6) = (15, 46).
    edit = new TEdit(panel);
    edit->SetName(L"edit");
    edit->SetParent(panel);
    edit->SetBounds(5, 6, 100, 22);
    edit->SetText(L"42");
    edit->SetEnabled(false);
    hidden_image = new TImage(panel);
    hidden_image->SetName(L"image");
    hidden_image->SetParent(panel);
    hidden_image->SetBounds(120, 10, 30, 30);
    // It is hidden but still parented, so the dump lists it with Visible and Showing false and
    // FormPos (10 + 120, 40 + 10) = (130, 50).
    hidden_image->SetVisible(false);
  }
  void FormShow(TObject*) {
    ++shows;
    visible_during_show = IsWindowVisible(Handle()) != FALSE;
  }
};

TEST(Application, CreateFormFiresOnCreateOnceAndOnShowBeforeTheWindowAppears) {
  TDumpForm* form = nullptr;
  // CreateForm fills the pointer passed to it and fires OnCreate. Because no other form exists,
  // the new one becomes MainForm.
  Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->creates, 1);
  EXPECT_EQ(Application->MainForm(), form);
  // A second AfterConstruction must not fire OnCreate again; creates stays 1.
  form->AfterConstruction();
  EXPECT_EQ(form->creates, 1);
  ShowAndSettle(form);
  EXPECT_EQ(form->shows, 1);
  // False here shows that OnShow fires before the window becomes visible.
  EXPECT_FALSE(form->visible_during_show);
  EXPECT_EQ(form->ClassName(), L"TDumpForm");
  wchar_t window_class[64] = {};
  // Both ClassName and the registered window class carry the form's own type name.
  GetClassNameW(form->Handle(), window_class, 64);
  EXPECT_STREQ(window_class, L"TDumpForm");
  delete form;
  // Deleting the main form clears Application's MainForm.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(ControlDump, EveryControlWithItsStateWindowlessOnesIncluded) {
  // This installs the program's answer to dump requests; without it a form does not reply, as the
  // next test shows.
  AnswerControlDumps();
  auto* form = new TDumpForm(nullptr);
  // The form is built directly rather than through CreateForm, so OnCreate only fires when
  // AfterConstruction is called here.
  form->AfterConstruction();
  ShowAndSettle(form);
  std::wstring text;
  ASSERT_TRUE(RequestControlDump(form->Handle(), text));
  std::vector<TDumpEntry> entries;
  ASSERT_TRUE(ParseDump(text, entries));
  // There are five entries in pre-order: the form, the label, the panel, then the panel's edit and
  // image. The hidden image is listed too.
  ASSERT_EQ(entries.size(), 5u);

  EXPECT_EQ(entries[0].Depth, 0);
  EXPECT_EQ(entries[0].ClassName, L"TDumpForm");
  EXPECT_EQ(entries[0].Bounds, TRect::FromSize(400, 300, 260, 160));
  EXPECT_EQ(entries[0].FormPos, TPoint(400, 300));

  EXPECT_EQ(entries[1].ClassName, L"TLabel");
  EXPECT_EQ(entries[1].Name, L"title");
  EXPECT_EQ(entries[1].Caption, L"Tab\there");
  EXPECT_EQ(entries[1].Bounds, TRect::FromSize(10, 8, 120, 16));
  EXPECT_TRUE(entries[1].Showing);
  // A label reports Checked as -1, the value the dump uses for a control with no check state.
  EXPECT_EQ(entries[1].Checked, -1);

  EXPECT_EQ(entries[2].ClassName, L"TPanel");
  EXPECT_EQ(entries[3].Depth, 2);
  EXPECT_EQ(entries[3].ClassName, L"TEdit");
  EXPECT_EQ(entries[3].Caption, L"42");
  EXPECT_FALSE(entries[3].Enabled);
  EXPECT_EQ(entries[3].Bounds, TRect::FromSize(5, 6, 100, 22));
  EXPECT_EQ(entries[3].FormPos, TPoint(15, 46));

  EXPECT_EQ(entries[4].ClassName, L"TImage");
  EXPECT_FALSE(entries[4].Visible);
  EXPECT_FALSE(entries[4].Showing);
  EXPECT_EQ(entries[4].FormPos, TPoint(130, 50));

  // Hiding the panel leaves its children visible but not showing.
  form->panel->Hide();
  // The same text and entries are reused for the second dump after the panel is hidden.
  ASSERT_TRUE(RequestControlDump(form->Handle(), text));
  ASSERT_TRUE(ParseDump(text, entries));
  EXPECT_TRUE(entries[3].Visible);
  EXPECT_FALSE(entries[3].Showing);
  delete form;
}

// Puts the program's form message hook back however the test ends, so a failed assertion
// does not leave the later tests without their dump answers.
struct TFormMessageHookRestorer {
  // installed holds the hook that was in place before the test; the destructor puts it back on
  // every exit path.
  TFormMessageHook installed;
  ~TFormMessageHookRestorer() { SetFormMessageHook(installed); }
};

TEST(ControlDump, FormsAnswerOnceTheProgramInstalledTheAnswer) {
  // SetFormMessageHook returns the previous hook, which is kept in restore while this test runs
  // with no hook.
  const TFormMessageHookRestorer restore{SetFormMessageHook(nullptr)};
  auto* form = new TDumpForm(nullptr);
  form->AfterConstruction();
  ShowAndSettle(form);
  std::wstring text;
  // With the hook removed the form gives no answer, so the request fails and text stays empty.
  EXPECT_FALSE(RequestControlDump(form->Handle(), text, 500));
  EXPECT_TRUE(text.empty());
  // A form created before the answer was installed still answers once it is installed.
  AnswerControlDumps();
  ASSERT_TRUE(RequestControlDump(form->Handle(), text));
  std::vector<TDumpEntry> entries;
  ASSERT_TRUE(ParseDump(text, entries));
  EXPECT_EQ(entries.front().ClassName, L"TDumpForm");
  delete form;
}

// Every click throws. When fail_assertion is set, the MV_ASSERT runs first, and the test expects
// its failure message to be what reaches the application.
class TThrowingBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  bool fail_assertion = false;
  int clicks = 0;

 protected:
  void Click() override {
    ++clicks;
    if (fail_assertion) MV_ASSERT(Tag() == 7);
    throw Exception(L"Disk gone");
  }
};

struct TExceptionLog {
  // ExceptionMessage turns the std::exception into the text that the test compares.
  void Record(TObject*, const std::exception& error) { messages.push_back(ExceptionMessage(error)); }
  std::vector<std::wstring> messages;
};

TEST(Application, ExceptionsInHandlersGoToTheApplication) {
  TExceptionLog log;
  // The event binds Record to log, which lives on this stack frame, so the handler is cleared
  // again before the test returns.
  Application->SetOnException(TExceptionEvent::Of<&TExceptionLog::Record>(&log));
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 100, 100);
  auto* box = new TThrowingBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 50, 50);
  ShowAndSettle(&form);
  PostClick(box->Handle(), {5, 5}, {5, 5});
  PumpFor(100);
  box->fail_assertion = true;
  PostClick(box->Handle(), {5, 5}, {5, 5});
  PumpFor(100);
  // The handler is cleared before log goes out of scope, so later tests cannot write into it.
  Application->SetOnException(TExceptionEvent());
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], L"Disk gone");
  // rfind with position 0 is a starts-with check, which leaves the line number after the prefix
  // unpinned. The failure message narrows each wide character to print it.
  EXPECT_EQ(log.messages[1].rfind(L"Assertion failed: Tag() == 7 (application_test.cpp, line ", 0), 0u)
      << std::string(log.messages[1].begin(), log.messages[1].end());
  EXPECT_NE(Application->ExeName().find(L"framework_wine_tests.exe"), std::wstring::npos);
}

TEST(Application, WithoutTheExceptionHookAnExceptionStillStopsInTheWindowProcedure) {
  TExceptionLog log;
  Application->SetOnException(TExceptionEvent::Of<&TExceptionLog::Record>(&log));
  // SetExceptionHook returns the hook that routes exceptions to the application. Removing it means
  // the first click's exception never reaches OnException.
  const TExceptionHook application_hook = SetExceptionHook(nullptr);
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 100, 100);
  auto* box = new TThrowingBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 50, 50);
  ShowAndSettle(&form);
  PostClick(box->Handle(), {5, 5}, {5, 5});
  PumpFor(100);
  // The hook is restored before the second click, so only that one is logged.
  SetExceptionHook(application_hook);
  PostClick(box->Handle(), {5, 5}, {5, 5});
  PumpFor(100);
  Application->SetOnException(TExceptionEvent());
  // Both clicks threw; the message loop went on, and only the second reached the application.
  EXPECT_EQ(box->clicks, 2);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], L"Disk gone");
}

}  // namespace

namespace {

// Reads and closes the message box that the application shows, from a timer that fires
// inside the message box's own loop.
struct TBoxCloser {
  // This is the EnumChildWindows callback. The LPARAM carries the vector, each child's text (up to
  // 255 characters) is appended, and TRUE keeps the enumeration going.
  static BOOL CALLBACK Collect(HWND child, LPARAM data) {
    wchar_t text[256] = {};
    GetWindowTextW(child, text, 256);
    reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(text);
    return TRUE;
  }
  void Tick(TObject*) {
    // The box is found by the system dialog class and a title equal to the test program's name.
    HWND box = FindWindowW(L"#32770", L"framework_wine_tests");
    // closed makes later ticks do nothing once the box has been read and dismissed.
    if (box == nullptr || closed) return;
    EnumChildWindows(box, Collect, reinterpret_cast<LPARAM>(&texts));
    // An IDOK command dismisses the box as the OK button would, which ends ShowException's modal
    // loop.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    closed = true;
  }
  std::vector<std::wstring> texts;
  bool closed = false;
};

TEST(Application, ShowExceptionShowsTheMessageInABox) {
  TBoxCloser closer;
  TTimer timer(nullptr);
  timer.SetInterval(100);
  timer.SetOnTimer(TNotifyEvent::Of<&TBoxCloser::Tick>(&closer));
  // ShowException blocks inside the message box's loop; the timer ticks from there and closes the
  // box.
  Application->ShowException(Exception(L"Disk gone"));
  EXPECT_TRUE(closer.closed);
  // The box shows the message with a full stop added.
  EXPECT_NE(std::find(closer.texts.begin(), closer.texts.end(), L"Disk gone."), closer.texts.end());
}

}  // namespace

namespace {

// These are globals because Run deletes the form; the test reads them after the form is gone.
int g_run_form_shows = 0;
bool g_run_form_destroyed = false;

class TRunForm : public TForm {
 public:
  explicit TRunForm(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsNone);
    SetBounds(10, 10, 100, 100);
    SetOnShow(TNotifyEvent::Of<&TRunForm::FormShow>(this));
    // The timer is owned by the form, so it is freed with the form.
    auto* timer = new TTimer(this);
    timer->SetInterval(50);
    timer->SetOnTimer(TNotifyEvent::Of<&TRunForm::Tick>(this));
  }
  ~TRunForm() override { g_run_form_destroyed = true; }

 private:
  void FormShow(TObject*) { ++g_run_form_shows; }
  void Tick(TObject*) {
    // The third tick, after about 3 × 50 = 150 ms, posts WM_CLOSE. Closing the main form ends Run.
    if (++ticks_ == 3) PostMessageW(Handle(), WM_CLOSE, 0, 0);
  }
  int ticks_ = 0;
};

// Run ends this process's message loop for good: each test of it runs in a child process of
// its own. True in that child; in the parent, false once the child passed.
bool InRunChild(const wchar_t* test) {
  wchar_t running[128] = {};
  // Inside the child the variable is set, and only the test it names runs its body.
  if (GetEnvironmentVariableW(L"MV_APPLICATION_RUN", running, 128) != 0) return std::wstring(running) == test;
  // The variable is set before CreateProcessW, whose null environment argument makes the child
  // inherit it.
  SetEnvironmentVariableW(L"MV_APPLICATION_RUN", test);
  // The filter runs only this one test in the child.
  std::wstring command = L"\"" + Application->ExeName() + L"\" --gtest_filter=" + test + L" --gtest_brief=1";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  // The variable is cleared right away, so the parent's later tests do not see themselves as a run
  // child.
  SetEnvironmentVariableW(L"MV_APPLICATION_RUN", nullptr);
  EXPECT_TRUE(started);
  if (!started) return false;
  // The child gets up to 30000 ms; past that it is terminated and the test fails.
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the run did not end";
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  // code starts at 1, so a failed GetExitCodeProcess also counts as a failed child.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The parent always returns false, so the test body runs only in the child.
  return false;
}

TEST(ApplicationRun, ShowsTheMainFormAndEndsWhenItCloses) {
  if (!InRunChild(L"ApplicationRun.ShowsTheMainFormAndEndsWhenItCloses")) return;
  Application->Initialize();
  TRunForm* form = nullptr;
  Application->CreateForm(form);
  // Run shows the main form and loops until it closes; the form's timer posts that close.
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(g_run_form_shows, 1);
  EXPECT_TRUE(g_run_form_destroyed);
  EXPECT_EQ(Application->MainForm(), nullptr);
  // After Run, no component is left owned by Application.
  EXPECT_EQ(Application->ComponentCount(), 0);
}

class TUnshowableForm : public TForm {
 public:
  explicit TUnshowableForm(TComponent* owner) : TForm(owner) {
    SetOnShow(TNotifyEvent::Of<&TUnshowableForm::FormShow>(this));
  }

 private:
  void FormShow(TObject*) { throw EOutOfResources(L"No window for you"); }
};

TEST(ApplicationRun, AMainFormThatCannotShowIsReportedAndTheRunEnds) {
  if (!InRunChild(L"ApplicationRun.AMainFormThatCannotShowIsReportedAndTheRunEnds")) return;
  TExceptionLog log;
  Application->SetOnException(TExceptionEvent::Of<&TExceptionLog::Record>(&log));
  Application->Initialize();
  TUnshowableForm* form = nullptr;
  Application->CreateForm(form);
  // Left running, the loop would wait for a window nobody can close.
  Application->Run();
  // The exception thrown from OnShow reached OnException exactly once.
  EXPECT_EQ(log.messages, std::vector<std::wstring>{L"No window for you"});
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace

namespace {

TEST(Forms, ClientSizeSetBeforeTheWindowHoldsForEveryBorder) {
  // Each border style must give the exact client size that was asked for before the window
  // existed.
  for (TBorderStyle border : {bsNone, bsSingle, bsSizeable, bsDialog}) {
    TForm form(nullptr);
    form.SetBorderStyle(border);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    // No handle exists yet, so the client size is applied when the window is created.
    EXPECT_FALSE(form.HandleAllocated());
    ShowAndSettle(&form);
    RECT client;
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(client.right, 200) << border;
    EXPECT_EQ(client.bottom, 100) << border;
    EXPECT_EQ(form.ClientWidth(), 200);
    const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
    // bsNone and bsDialog make popup windows. WS_CAPTION has two bits set, so it is compared with
    // == to require the full caption.
    EXPECT_EQ((style & WS_POPUP) != 0, border == bsNone || border == bsDialog) << border;
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, border != bsNone) << border;
  }
}

}  // namespace
