/*
 * Tests MessageTable against a fake registration function: the names it registers and their order,
 * the numbers it keeps, and that a failed pass is redone in full on the next call.
 */
#include "broadcast_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hovane {
namespace {

// Stands in for the system: hands out numbers from 0xC000 on and can fail one call.
struct FakeSystem {
  std::vector<std::string> registered;
  // SIZE_MAX is never reached, so by default no call fails.
  size_t failingCall = SIZE_MAX;

  // A call's number is the count of earlier calls, failed ones included, so numbers keep rising
  // from one pass to the next.
  static uint32_t Register(void* context, const char* name) {
    auto* system = static_cast<FakeSystem*>(context);
    const size_t call = system->registered.size();
    system->registered.push_back(name);
    return call == system->failingCall ? 0 : static_cast<uint32_t>(0xC000 + call);
  }
};

TEST(MessageTable, RegistersTheTenNamesInOrderOnce) {
  FakeSystem system;
  MessageTable table;
  ASSERT_TRUE(table.EnsureRegistered(&FakeSystem::Register, &system));
  // The second call must not register again, so the list below holds each name once.
  ASSERT_TRUE(table.EnsureRegistered(&FakeSystem::Register, &system));

  const std::vector<std::string> expected = {
      "MORVANE_TERMINATE_MESSAGE", "MORVANE_MINIMUM_MESSAGE",      "MORVANE_MAXIMUM_MESSAGE",
      "MORVANE_RESTOR_MESSAGE",    "MORVANE_RESIZE_MESSAGE",       "MORVANE_POSITION_MESSAGE",
      "MORVANE_ACTIVATE_MESSAGE",  "MORVANE_ALWAYSSONTOP_MESSAGE", "MORVANE_NOTOPMOST_MESSAGE",
      "WM_MORVANE_BROADCAST_MESSAGE"};
  EXPECT_EQ(system.registered, expected);
  for (size_t index = 0; index < kMessageCount; ++index) EXPECT_EQ(table.Number(index), 0xC000 + index);
  EXPECT_EQ(table.Number(kBroadcastMessageIndex), 0xC009u);
}

TEST(MessageTable, AFailedRegistrationIsRetriedOnTheNextCall) {
  FakeSystem system;
  // The fourth call, index 3, fails after three names succeeded.
  system.failingCall = 3;
  MessageTable table;
  EXPECT_FALSE(table.EnsureRegistered(&FakeSystem::Register, &system));
  EXPECT_EQ(system.registered.size(), 4u) << "registration stops at the failed name";

  ASSERT_TRUE(table.EnsureRegistered(&FakeSystem::Register, &system));
  EXPECT_EQ(system.registered.size(), 4u + kMessageCount) << "the retry registers all ten names";
  // The retry's calls are 4 to 13, so the broadcast name, tenth of its pass, gets 0xC000 + 13.
  EXPECT_EQ(table.Number(kBroadcastMessageIndex), 0xC000u + 4 + kBroadcastMessageIndex);

  ASSERT_TRUE(table.EnsureRegistered(&FakeSystem::Register, &system));
  EXPECT_EQ(system.registered.size(), 4u + kMessageCount) << "nothing more once all are registered";
}

}  // namespace
}  // namespace hovane
