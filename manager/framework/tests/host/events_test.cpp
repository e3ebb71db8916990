/*
 * Tests TEvent, a copyable value binding a member function to an object: an empty event does
 * nothing and equals another empty one, two events are equal only for the same method on the same
 * object, copies keep their target after the original is reset, and a handler can chain to the one
 * it replaced.
 */
#include "framework/events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TStringEvent = TEvent<std::string&>;

class Recorder {
 public:
  explicit Recorder(const char* name) : name_(name) {}
  void First(std::string& log) { log += name_ + ".First;"; }
  void Second(std::string& log) { log += name_ + ".Second;"; }

 private:
  std::string name_;
};

// A handler that keeps the one it replaced and calls it afterwards.
class Chained {
 public:
  void Install(TStringEvent& slot) {
    // The old handler must be copied before slot is overwritten; in the other order previous_
    // would hold this handler and Handle would call itself.
    previous_ = slot;
    slot = TStringEvent::Of<&Chained::Handle>(this);
  }
  void Handle(std::string& log) {
    log += "chained;";
    // Also fine when nothing was installed before, since an unassigned event does nothing when
    // called.
    previous_(log);
  }

 private:
  TStringEvent previous_;
};

class Counter {
 public:
  // With factor 3, value 1 and amount 2 this gives 1 + 2 * 3 = 7.
  void Add(int& value, int amount) { value += amount * factor_; }
  int factor_ = 1;
};

TEST(Events, UnassignedDoesNothingAndCompareEqual) {
  TStringEvent empty;
  std::string log;
  empty(log);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(empty.Assigned());
  EXPECT_TRUE(empty == TStringEvent());
}

TEST(Events, CallsTheBoundMethodOfTheBoundObject) {
  Recorder a("a");
  Recorder b("b");
  std::string log;
  TStringEvent::Of<&Recorder::First>(&a)(log);
  TStringEvent::Of<&Recorder::Second>(&b)(log);
  EXPECT_EQ(log, "a.First;b.Second;");
}

TEST(Events, EqualOnlyForSameMethodAndSameObject) {
  Recorder a("a");
  Recorder b("b");
  const auto a_first = TStringEvent::Of<&Recorder::First>(&a);
  EXPECT_TRUE(a_first == TStringEvent::Of<&Recorder::First>(&a));
  EXPECT_FALSE(a_first == TStringEvent::Of<&Recorder::Second>(&a));
  EXPECT_FALSE(a_first == TStringEvent::Of<&Recorder::First>(&b));
  EXPECT_FALSE(a_first == TStringEvent());
}

TEST(Events, StoredCopiesKeepCallingTheSameHandler) {
  Recorder a("a");
  TStringEvent slot = TStringEvent::Of<&Recorder::First>(&a);
  TStringEvent copy = slot;
  slot = TStringEvent();
  std::string log;
  copy(log);
  EXPECT_EQ(log, "a.First;");
}

TEST(Events, ChainingCallsTheNewHandlerThenThePrevious) {
  Recorder a("a");
  TStringEvent slot = TStringEvent::Of<&Recorder::First>(&a);
  Chained chained;
  chained.Install(slot);
  std::string log;
  slot(log);
  EXPECT_EQ(log, "chained;a.First;");

  Chained on_empty;
  TStringEvent empty_slot;
  on_empty.Install(empty_slot);
  log.clear();
  empty_slot(log);
  EXPECT_EQ(log, "chained;");
}

TEST(Events, ReferenceArgumentsReachTheHandler) {
  Counter counter;
  counter.factor_ = 3;
  int value = 1;
  TEvent<int&, int>::Of<&Counter::Add>(&counter)(value, 2);
  EXPECT_EQ(value, 7);
}

}  // namespace
