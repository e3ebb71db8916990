/*
 * Runs disk::RestartSystem and disk::EnableShutdownPrivilege against a fake PrivilegeApi that
 * records each call and tracks the open tokens and whether the privilege is on. A successful
 * restart must open the token, enable the privilege and start the restart, then open a token again
 * and disable the privilege, closing every token it opened. When the privilege cannot be obtained
 * or the mode is unknown, no restart is started and the privilege ends disabled.
 */
#include "disk/restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A token that holds the shutdown privilege or not, and the calls made on it.
class FakePrivilegeApi : public disk::PrivilegeApi {
 public:
  bool IsNtPlatform() override { return nt; }
  // The token handed out is the address of the open-token counter, so AdjustPrivilege and
  // CloseToken can check that they got a token from here, and the counter returns to 0 only if
  // every open was closed.
  bool OpenProcessToken(void*& token) override {
    calls.push_back("open");
    if (!token_opens) return false;
    token = &open_tokens;
    ++open_tokens;
    return true;
  }
  bool LookupShutdownPrivilege(uint64_t& luid) override {
    // A fixed value that AdjustPrivilege checks comes back unchanged.
    luid = 19;
    return lookup_works;
  }
  uint32_t AdjustPrivilege(void* token, uint64_t luid, uint32_t attributes) override {
    EXPECT_EQ(token, &open_tokens);
    EXPECT_EQ(luid, 19u);
    calls.push_back(attributes == disk::kPrivilegeEnabled ? "enable" : "disable");
    if (!token_has_privilege) return 1300;  // ERROR_NOT_ALL_ASSIGNED
    // Only a successful adjustment changes the state, so enabled shows what the token really
    // holds.
    enabled = attributes == disk::kPrivilegeEnabled;
    return 0;
  }
  void CloseToken(void* token) override {
    EXPECT_EQ(token, &open_tokens);
    --open_tokens;
  }
  bool StartRestart(uint32_t flags, uint32_t reason) override {
    // The record includes whether the privilege was on at that moment, which is how the tests see
    // it enabled around the restart.
    calls.push_back("exit " + std::to_string(flags) + " " + std::to_string(reason) + (enabled ? " enabled" : ""));
    return exit_works;
  }

  bool nt = true, token_opens = true, lookup_works = true, token_has_privilege = true, exit_works = true;
  bool enabled = false;
  int open_tokens = 0;
  std::vector<std::string> calls;
};

TEST(RestartSystem, EnablesThePrivilegeOnlyAroundTheRestart) {
  struct Case {
    int mode;
    std::string exit_call;
  };
  // Modes 0, 1 and 2 map to restart flags 2, 6 and 18.
  for (const Case& c : {Case{0, "exit 2 0 enabled"}, Case{1, "exit 6 0 enabled"}, Case{2, "exit 18 0 enabled"}}) {
    FakePrivilegeApi api;
    EXPECT_TRUE(disk::RestartSystem(api, c.mode, 0));
    // Disabling happens on a second token opened after the restart call.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"open", "enable", c.exit_call, "open", "disable"}));
    EXPECT_FALSE(api.enabled);
    EXPECT_EQ(api.open_tokens, 0);
  }
}

TEST(RestartSystem, PassesTheReasonAndReportsARefusedRestart) {
  FakePrivilegeApi api;
  api.exit_works = false;
  EXPECT_FALSE(disk::RestartSystem(api, 0, 0x80020003));
  // 0x80020003 is passed through unchanged and shows here in decimal.
  EXPECT_EQ(api.calls[2], "exit 2 2147614723 enabled");
  // The privilege is turned off again even though the restart was refused.
  EXPECT_FALSE(api.enabled);
}

TEST(RestartSystem, WithoutThePrivilegeNothingRestartsAndItStaysDisabled) {
  struct Case {
    const char* name;
    void (*breakIt)(FakePrivilegeApi&);
  };
  const Case cases[] = {
      {"NotInToken", [](FakePrivilegeApi& a) { a.token_has_privilege = false; }},
      {"TokenDoesNotOpen", [](FakePrivilegeApi& a) { a.token_opens = false; }},
      {"NameNotFound", [](FakePrivilegeApi& a) { a.lookup_works = false; }},
  };
  for (const Case& c : cases) {
    FakePrivilegeApi api;
    c.breakIt(api);
    EXPECT_FALSE(disk::RestartSystem(api, 0, 0)) << c.name;
    // rfind with position 0 finds "exit" only at the start of a call, so this checks that no
    // restart call was made.
    for (const std::string& call : api.calls) EXPECT_NE(call.rfind("exit", 0), 0u) << c.name;
    EXPECT_FALSE(api.enabled) << c.name;
    EXPECT_EQ(api.open_tokens, 0) << c.name;
  }
}

TEST(RestartSystem, AnUnknownModeStartsNothing) {
  for (int mode : {-1, 3}) {
    FakePrivilegeApi api;
    EXPECT_FALSE(disk::RestartSystem(api, mode, 0));
    // An unknown mode is rejected before the token is even opened.
    EXPECT_TRUE(api.calls.empty());
  }
}

TEST(EnableShutdownPrivilege, OutsideNtThereIsNothingToEnable) {
  FakePrivilegeApi api;
  api.nt = false;
  api.token_opens = false;
  // token_opens is false, so any attempt to open the token would fail; success with no recorded
  // calls shows that nothing was touched.
  EXPECT_TRUE(disk::EnableShutdownPrivilege(api));
  EXPECT_TRUE(api.calls.empty());
}

}  // namespace
