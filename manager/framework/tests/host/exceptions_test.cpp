/*
 * Tests that MV_ASSERT throws EAssertionFailed naming the expression, the bare file name and the
 * line, that ExceptionMessage reads framework and standard exceptions alike, and that ClassName
 * gives the dynamic class without its namespace.
 */
#include "framework/exceptions.h"

#include <gtest/gtest.h>

#include "framework/object.h"

namespace gs {
// Placed in a namespace to show that ClassName leaves it out.
class GsSample : public TObject {};
}  // namespace gs
class TfrmSample : public TObject {};

namespace {

TEST(Assertion, NamesTheExpressionTheFileAndTheLine) {
  bool attached = true;
  int line = 0;
  try {
    // Taken on the line before the macro, so the expected text carries the macro's own line.
    line = __LINE__ + 1;
    MV_ASSERT(!attached);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), L"Assertion failed: !attached (exceptions_test.cpp, line " + std::to_wstring(line) + L")");
    EXPECT_STREQ(e.what(), ("Assertion failed: !attached (exceptions_test.cpp, line " + std::to_string(line) + ")").c_str());
  }
}

TEST(Assertion, PassesWhenTrue) { EXPECT_NO_THROW(MV_ASSERT(1 + 1 == 2)); }

TEST(Exceptions, MessageOfOwnAndForeignExceptions) {
  EXPECT_EQ(ExceptionMessage(EInvalidOperation(L"Cannot make a visible window modal")),
            L"Cannot make a visible window modal");
  EXPECT_EQ(ExceptionMessage(std::runtime_error("disk full")), L"disk full");
}

TEST(ClassName, IsTheDynamicClassWithoutNamespaces) {
  gs::GsSample button;
  TfrmSample form;
  const TObject& as_base = button;
  EXPECT_EQ(as_base.ClassName(), L"GsSample");
  EXPECT_EQ(form.ClassName(), L"TfrmSample");
}

}  // namespace
