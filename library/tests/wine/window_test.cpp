// BroadcastInstallMsg, BroadcastUninstallMsg and CheckAppIsRunning against a window of the
// test's own: hidden, top-level, pumped by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hovane_library.h"

namespace {

// The registered message names the DLL is expected to create. Only the last is also checked for
// delivery, below.
constexpr const char* kMessageNames[] = {
    "MORVANE_TERMINATE_MESSAGE", "MORVANE_MINIMUM_MESSAGE",      "MORVANE_MAXIMUM_MESSAGE",
    "MORVANE_RESTOR_MESSAGE",    "MORVANE_RESIZE_MESSAGE",       "MORVANE_POSITION_MESSAGE",
    "MORVANE_ACTIVATE_MESSAGE",  "MORVANE_ALWAYSSONTOP_MESSAGE", "MORVANE_NOTOPMOST_MESSAGE",
    "WM_MORVANE_BROADCAST_MESSAGE"};

struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// Filled by the window procedure and read by the test on the same thread. SetUp clears it before
// each test.
std::vector<Received> g_received;

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // 0xC000 to 0xFFFF is the range RegisterWindowMessage returns. Only registered messages are
  // recorded, and system messages such as WM_CREATE are not.
  if (message >= 0xC000 && message <= 0xFFFF) g_received.push_back({message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

class TestWindow {
 public:
  // Unique class name and title keep CheckAppIsRunning from matching a window of another test or
  // process. If class registration fails, window_ stays null, which SetUp reports.
  TestWindow() : class_name_(UniqueName("HovaneTestWindow")), title_(UniqueName("Hovane test window")) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = class_name_.c_str();
    if (RegisterClassA(&windowClass) == 0) return;
    // There is no WS_VISIBLE, so the window is never shown. It has no parent, so it is top-level.
    window_ = CreateWindowExA(0, class_name_.c_str(), title_.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  }
  // The window is destroyed before its class is unregistered, because unregistering fails while a
  // window of the class exists.
  ~TestWindow() {
    Destroy();
    UnregisterClassA(class_name_.c_str(), GetModuleHandleA(nullptr));
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // The handle is nulled so a later call, such as the destructor's, does nothing.
  void Destroy() {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
  }

  HWND handle() const { return window_; }
  const std::string& className() const { return class_name_; }
  const std::string& title() const { return title_; }

 private:
  std::string class_name_;
  std::string title_;
  HWND window_ = nullptr;
};

// Dispatches this thread's messages until `count` registered messages arrived or 5 s passed.
void PumpUntilReceived(size_t count) {
  const ULONGLONG deadline = GetTickCount64() + 5000;
  // Stops once count messages arrived or the deadline passed. The caller then checks the exact
  // number, so a missing message shows as a size mismatch.
  while (g_received.size() < count && GetTickCount64() < deadline) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // Pauses between polls so the loop does not spin while waiting.
    Sleep(10);
  }
}

// Registered message names share the atom table of clipboard formats: look a name up
// without registering it.
bool MessageNameIsRegistered(const char* name) {
  char found[256];
  // Tries every number in the registered range. GetClipboardFormatNameA gives 0 for a number with
  // no name.
  for (UINT number = 0xC000; number <= 0xFFFF; ++number) {
    const int length = GetClipboardFormatNameA(number, found, sizeof(found));
    if (length > 0 && strcmp(found, name) == 0) return true;
  }
  return false;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HOVANE_LOADED();
    ASSERT_NE(window_.handle(), nullptr) << "no window: is Wine's graphics driver set to \"null\"?";
    // g_received is global, so what earlier tests received is cleared here.
    g_received.clear();
  }
  TestWindow window_;
};

TEST_F(WindowTest, BroadcastsReachTheWindowWithTheirNotice) {
  // The prefix is fresh, so only the DLL can have registered the names the test checks
  // before registering the broadcast message itself.
  ASSERT_EQ(Hovane().BroadcastInstallMsg(), 1);
  for (const char* name : kMessageNames) EXPECT_TRUE(MessageNameIsRegistered(name)) << name << " is not registered";

  // Registering an existing name returns its existing number, so this is the message the DLL
  // broadcast.
  const UINT broadcast = RegisterWindowMessageA("WM_MORVANE_BROADCAST_MESSAGE");
  ASSERT_NE(broadcast, 0u);
  // The uninstall call sits between two install calls, so messages arriving out of order or with
  // swapped wParams would show.
  ASSERT_EQ(Hovane().BroadcastUninstallMsg(), 1);
  ASSERT_EQ(Hovane().BroadcastInstallMsg(), 1);
  PumpUntilReceived(3);

  // One message per call, in call order: both install calls carry 0x55 and the uninstall call
  // carries 0x155, each with lParam 0.
  const std::vector<WPARAM> expected = {0x55, 0x155, 0x55};
  ASSERT_EQ(g_received.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(g_received[index].message, broadcast) << index;
    EXPECT_EQ(g_received[index].wparam, expected[index]) << index;
    EXPECT_EQ(g_received[index].lparam, 0) << index;
  }
}

TEST_F(WindowTest, CheckAppIsRunningFindsTheWindowByClassAndTitle) {
  const std::string& className = window_.className();
  const std::string& title = window_.title();
  const std::string otherClass = UniqueName("HovaneNoSuchClass");
  struct Case {
    const char* label;
    const char* class_name;
    const char* window_name;
    int running;
  };
  const Case cases[] = {
      {"class and title", className.c_str(), title.c_str(), 1},
      {"class, any title", className.c_str(), nullptr, 1},
      {"title, any class", nullptr, title.c_str(), 1},
      {"class, other title", className.c_str(), "Another title", 0},
      {"other class", otherClass.c_str(), nullptr, 0},
      {"other class, same title", otherClass.c_str(), title.c_str(), 0},
  };
  // The expected answers require a null argument to match any class or any title, and both
  // arguments, when given, to match the same window.
  for (const Case& c : cases) EXPECT_EQ(Hovane().CheckAppIsRunning(c.class_name, c.window_name), c.running) << c.label;

  // The same class and title must give 0 once the window is gone, so the answer depends on a live
  // window.
  window_.Destroy();
  EXPECT_EQ(Hovane().CheckAppIsRunning(className.c_str(), title.c_str()), 0) << "after the window is destroyed";
}

}  // namespace
