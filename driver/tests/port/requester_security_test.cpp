/*
 * Checks that OpenAsRequester runs the open callback while impersonating the captured requester,
 * and that it puts the thread back afterwards. RecordingRequester logs every call into one string
 * and tracks whether a context is held and whether the thread is impersonating, so each case can
 * compare the exact call order. At the end, both flags must be false in every case.
 */
#include "port/requester_security.h"

#include <gtest/gtest.h>

#include <string>

namespace mv {
namespace {

using namespace status;

// Keeps the thread's state as the kernel would: whose rights it acts with, and whether a
// captured context is still held.
class RecordingRequester final : public RequesterSecurity {
 public:
  NtStatus capture_result = kSuccess;
  NtStatus impersonate_result = kSuccess;
  std::string calls;
  bool held = false;
  bool impersonating = false;

  NtStatus Capture() override {
    calls += "capture ";
    // A context counts as held only when capture succeeds, so a failed capture makes a later
    // release a double release.
    held = Succeeded(capture_result);
    return capture_result;
  }
  NtStatus Impersonate() override {
    calls += "impersonate ";
    // Impersonating is only valid while a context is held. The expected order calls release after
    // impersonate, so impersonation has to outlast the released context.
    EXPECT_TRUE(held) << "impersonating a context not captured";
    impersonating = Succeeded(impersonate_result);
    return impersonate_result;
  }
  void Release() override {
    calls += "release ";
    EXPECT_TRUE(held) << "released twice or never captured";
    held = false;
  }
  void Revert() override {
    calls += "revert ";
    impersonating = false;
  }
};

TEST(OpenAsRequester, TheFileIsOpenedOnlyWithTheRequestersRightsAndTheyAreGivenBack) {
  struct Case {
    const char* name;
    NtStatus capture;
    NtStatus impersonate;
    NtStatus open;
    const char* calls;
    NtStatus expected;
  };
  constexpr NtStatus kBadImpersonationLevel = static_cast<NtStatus>(0xC00000A5);
  // Expected orders: a failed capture stops after "capture", and a failed impersonation releases
  // without opening or reverting. In both successful cases the open runs between release and
  // revert, and its status comes back unchanged.
  const Case cases[] = {
      {"opened", kSuccess, kSuccess, kSuccess, "capture impersonate release open revert ", kSuccess},
      {"open refused", kSuccess, kSuccess, kAccessDenied, "capture impersonate release open revert ", kAccessDenied},
      {"no context", kBadImpersonationLevel, kSuccess, kSuccess, "capture ", kBadImpersonationLevel},
      {"cannot impersonate", kSuccess, kInsufficientResources, kSuccess, "capture impersonate release ",
       kInsufficientResources},
  };
  for (const Case& c : cases) {
    RecordingRequester requester;
    requester.capture_result = c.capture;
    requester.impersonate_result = c.impersonate;
    bool opened_as_requester = false;
    const NtStatus status = OpenAsRequester(&requester, [&] {
      requester.calls += "open ";
      // This records whether the requester's rights were in force at the moment of the open, not
      // just whether impersonate was called.
      opened_as_requester = requester.impersonating;
      return c.open;
    });
    EXPECT_EQ(c.expected, status) << c.name;
    EXPECT_EQ(c.calls, requester.calls) << c.name;
    // Only the cases that reach the open can check the rights the open ran with.
    if (requester.calls.find("open") != std::string::npos) {
      EXPECT_TRUE(opened_as_requester) << c.name;
    }
    EXPECT_FALSE(requester.impersonating) << c.name << ": the thread keeps the requester's rights";
    EXPECT_FALSE(requester.held) << c.name << ": the captured context is never released";
  }
}

TEST(OpenAsRequester, WithoutARequesterTheThreadOpensWithItsOwnRights) {
  int opens = 0;
  // With no requester the callback still runs exactly once, and its status is returned as it is.
  EXPECT_EQ(kObjectNameNotFound, OpenAsRequester(nullptr, [&] {
              ++opens;
              return kObjectNameNotFound;
            }));
  EXPECT_EQ(1, opens);
}

}  // namespace
}  // namespace mv
