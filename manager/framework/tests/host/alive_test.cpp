/*
 * Tests TAliveGuard: a guard on an object's TAliveList reports Alive until that object dies, even
 * when nested, guards on another object are unaffected, and guards leaving scope unlink themselves
 * so HasGuards turns false.
 */
#include "framework/alive.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Target {
  TAliveList alive;
};

TEST(Alive, GuardsSeeTheirObjectDie) {
  auto target = std::make_unique<Target>();
  TAliveGuard outer(target->alive);
  {
    TAliveGuard inner(target->alive);
    EXPECT_TRUE(inner.Alive());
    // Destroying the target while inner is still in scope must flip both guards.
    target.reset();
    EXPECT_FALSE(inner.Alive());
  }
  EXPECT_FALSE(outer.Alive());
}

TEST(Alive, GuardsThatLeaveUnlinkThemselves) {
  Target target;
  {
    TAliveGuard a(target.alive);
    {
      TAliveGuard b(target.alive);
      EXPECT_TRUE(target.alive.HasGuards());
    }
    EXPECT_TRUE(target.alive.HasGuards());
  }
  EXPECT_FALSE(target.alive.HasGuards());
}

TEST(Alive, GuardsOfAnotherObjectStayAlive) {
  Target keep;
  auto gone = std::make_unique<Target>();
  TAliveGuard on_keep(keep.alive);
  TAliveGuard on_gone(gone->alive);
  gone.reset();
  EXPECT_TRUE(on_keep.Alive());
  EXPECT_FALSE(on_gone.Alive());
}

}  // namespace
