// The form makers on real windows: binding to the background's form, sizing, the colour key
// through the layered-window wrapper and when it is re-applied, the configuration faults, the
// suppressed background erasing, Restore, the drag delegate's chaining, and what a maker
// hands back when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tests/wine/gui_wine_support.h"
#include "gui/util/shaped_form.h"

namespace gs {
namespace {

// One report caught by RecordFault: the fault's text and the caption it came with, which the
// border test expects to be the form's name.
struct Fault {
  std::wstring text;
  std::wstring caption;
};
// Global so that RecordFault, a plain function, can reach it; SetUp clears it before each test.
std::vector<Fault> faults;
void RecordFault(const std::wstring& text, const std::wstring& caption) { faults.push_back({text, caption}); }

// Counts the calls of Apply, so a test can tell whether a key change reached the window or was
// only stored.
class CountingMaker : public TLayeredFormMaker {
 public:
  void Apply(TCustomForm* form, TImage* image) override {
    ++applied;
    TLayeredFormMaker::Apply(form, image);
  }
  int applied = 0;
};

constexpr TColor kKey = 0xFF00FF;  // magenta

class ShapedFormTest : public ::testing::Test {
 public:
  void ImageMouseDown(TObject*, TMouseButton button, TShiftState, int, int) { buttons_.push_back(button); }

 protected:
  // The form starts at 50x50 while the picture is 200x120, so Attach's resizing of the client area
  // is visible. The picture is a magenta frame 20 pixels wide around a dark rectangle, so magenta
  // lies at every edge and serves as the key.
  void SetUp() override {
    faults.clear();
    // The previous reporter is kept and put back in TearDown, so the capture does not reach other
    // tests.
    previous_reporter_ = TShapedFormMaker::SetFaultReporter(&RecordFault);
    form_ = new TForm(nullptr);
    form_->SetName(L"frmShaped");
    form_->SetBorderStyle(bsNone);
    form_->SetScaled(false);
    form_->SetBounds(120, 100, 50, 50);
    image_ = new TImage(form_);
    image_->SetParent(form_);
    TBitmap* picture = image_->Picture()->Bitmap();
    picture->SetPixelFormat(pf32bit);
    picture->SetSize(200, 120);
    picture->Canvas()->Brush()->SetColor(kKey);
    picture->Canvas()->FillRect(TRect(0, 0, 200, 120));
    picture->Canvas()->Brush()->SetColor(0x403020);
    picture->Canvas()->FillRect(TRect(20, 20, 180, 100));
  }
  void TearDown() override {
    // The maker goes first, because it hands the image's handler and the form's window procedure
    // back, and that needs the form to still exist.
    maker_.reset();
    delete form_;
    TShapedFormMaker::SetFaultReporter(previous_reporter_);
  }
  // The outputs are zeroed first, so a window without layered attributes reads as zeros rather
  // than as stale values.
  static void KeyOf(HWND window, COLORREF& key, BYTE& alpha, DWORD& flags) {
    key = 0;
    alpha = 0;
    flags = 0;
    GetLayeredWindowAttributes(window, &key, &alpha, &flags);
  }
  LONG_PTR ExStyle() { return GetWindowLongPtrW(form_->Handle(), GWL_EXSTYLE); }

  TFormFaultReporter previous_reporter_ = nullptr;
  TForm* form_ = nullptr;
  TImage* image_ = nullptr;
  std::unique_ptr<CountingMaker> maker_ = std::make_unique<CountingMaker>();
  std::vector<TMouseButton> buttons_;
};

// Attach refuses a null image and an image that has no parent form, and in neither case is Apply
// called.
TEST_F(ShapedFormTest, AttachNeedsAnImageOnAForm) {
  EXPECT_FALSE(maker_->Attach(nullptr, kKey));
  TImage loose(nullptr);
  EXPECT_FALSE(maker_->Attach(&loose, kKey));
  EXPECT_FALSE(maker_->IsAttached());
  EXPECT_EQ(maker_->applied, 0);
  // An image on a panel on the form: the form is found up the parent chain.
  auto* panel = new TPanel(form_);
  panel->SetParent(form_);
  // Moved onto the panel, so the form can now be found only through the parent chain.
  image_->SetParent(panel);
  EXPECT_TRUE(maker_->Attach(image_, kKey));
  EXPECT_TRUE(maker_->IsAttached());
  EXPECT_EQ(maker_->Form(), form_);
  EXPECT_TRUE(faults.empty());
}

TEST_F(ShapedFormTest, AttachSizesTheFormAndPutsTheColourKeyOnIt) {
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  EXPECT_EQ(form_->ClientWidth(), 200);
  EXPECT_EQ(form_->ClientHeight(), 120);
  EXPECT_TRUE(image_->AutoSize());
  EXPECT_TRUE(form_->ControlStyle() & csOpaque);
  EXPECT_EQ(form_->Color(), kKey);
  EXPECT_EQ(maker_->TransparentColor(), kKey);
  EXPECT_TRUE(ExStyle() & WS_EX_LAYERED);
  EXPECT_FALSE(ExStyle() & WS_EX_TRANSPARENT);
  COLORREF key;
  BYTE alpha;
  DWORD flags;
  KeyOf(form_->Handle(), key, alpha, flags);
  EXPECT_EQ(key, static_cast<COLORREF>(kKey));
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
  ASSERT_NE(maker_->LayeredWindow(), nullptr);
  EXPECT_TRUE(maker_->LayeredWindow()->ColorKeyEnabled());
}

// Setting the key already in force calls no Apply. A different key is applied at once, and the
// form's colour follows it.
TEST_F(ShapedFormTest, TheSameKeyIsNotReappliedANewOneIsAtOnce) {
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  const int after_attach = maker_->applied;
  maker_->SetTransparentColor(kKey);
  EXPECT_EQ(maker_->applied, after_attach);
  maker_->SetTransparentColor(0x00FF00);
  EXPECT_EQ(maker_->applied, after_attach + 1);
  EXPECT_EQ(form_->Color(), 0x00FF00);
  COLORREF key;
  BYTE alpha;
  DWORD flags;
  KeyOf(form_->Handle(), key, alpha, flags);
  EXPECT_EQ(key, 0x00FF00u);
  // Before Attach a key is only stored.
  CountingMaker detached;
  detached.SetTransparentColor(0x123456);
  EXPECT_EQ(detached.applied, 0);
  EXPECT_EQ(detached.TransparentColor(), 0x123456);
}

// A border is reported through the fault reporter with the form's name as caption, yet Attach
// still succeeds.
TEST_F(ShapedFormTest, ABorderIsReportedAndTheFormStillAttached) {
  form_->SetBorderStyle(bsSingle);
  EXPECT_TRUE(maker_->Attach(image_, kKey));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].text, L"BorderStyle is not set to bsNone");
  EXPECT_EQ(faults[0].caption, L"frmShaped");
  EXPECT_TRUE(maker_->IsAttached());
}

// A scaled form is first reported and then fails an assertion, caught here as EAssertionFailed,
// whose message names the broken condition.
TEST_F(ShapedFormTest, AScaledFormIsReportedThenFatal) {
  form_->SetScaled(true);
  std::string assertion;
  try {
    maker_->Attach(image_, kKey);
  } catch (const EAssertionFailed& failed) {
    assertion = failed.what();
  }
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].text, L"Scaled is not set to false");
  EXPECT_NE(assertion.find("m_form->Scaled == false"), std::string::npos) << assertion;
}

// A second Attach on a maker that is already attached fails the !IsAttached() assertion.
TEST_F(ShapedFormTest, AttachingTwiceIsAProgrammingError) {
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  std::string assertion;
  try {
    maker_->Attach(image_, kKey);
  } catch (const EAssertionFailed& failed) {
    assertion = failed.what();
  }
  EXPECT_NE(assertion.find("!IsAttached()"), std::string::npos) << assertion;
}

// An attached form answers WM_ERASEBKGND with 1 and paints nothing, so the target's pixel stays 0.
// With SetKeepErase(true), the window procedure is left as it was.
TEST_F(ShapedFormTest, BackgroundErasingIsSuppressedUnlessKept) {
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  TBitmap target(8, 8, pf32bit);
  HDC dc = target.Canvas()->Handle();
  EXPECT_EQ(form_->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
  GdiFlush();
  EXPECT_EQ(BitmapColor(&target, 2, 2), 0) << "nothing was painted";

  TForm other(nullptr);
  other.SetBorderStyle(bsNone);
  other.SetScaled(false);
  other.SetColor(0x00FF00);
  auto* image = new TImage(&other);
  image->SetParent(&other);
  const TWndMethod before = other.WindowProc();
  {
    TLayeredFormMaker keeping;
    keeping.SetKeepErase(true);
    ASSERT_TRUE(keeping.Attach(image, kKey));
    // The comparison is made inside the block, while the keeping maker still exists.
    EXPECT_EQ(other.WindowProc(), before);
  }
}

TEST_F(ShapedFormTest, RestoreTakesTheLayeredStyleOff) {
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  ASSERT_TRUE(ExStyle() & WS_EX_LAYERED);
  maker_->Restore(form_);
  EXPECT_FALSE(ExStyle() & WS_EX_LAYERED);
  EXPECT_FALSE(ExStyle() & WS_EX_TRANSPARENT);
}

// The wrapper is used on its own, without a form maker. Alpha 128 with click-through sets both
// style bits and LWA_ALPHA alone, and Restore clears both bits.
TEST_F(ShapedFormTest, AlphaAndClickThroughThroughTheWrapper) {
  LayeredWindowMaker wrapper;
  ASSERT_TRUE(wrapper.IsEnabled());
  wrapper.SetAlphaEnabled(true);
  wrapper.SetAlpha(128);
  wrapper.SetClickThrough(true);
  wrapper.Apply(form_->Handle());
  EXPECT_TRUE(ExStyle() & WS_EX_LAYERED);
  EXPECT_TRUE(ExStyle() & WS_EX_TRANSPARENT);
  COLORREF key;
  BYTE alpha;
  DWORD flags;
  KeyOf(form_->Handle(), key, alpha, flags);
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  wrapper.Restore(form_->Handle());
  EXPECT_FALSE(ExStyle() & (WS_EX_LAYERED | WS_EX_TRANSPARENT));
}

// Attach wraps the image's mouse-down handler in the drag delegate. A right press and release are
// posted at (50,50), inside the dark area; they must reach the original handler exactly once and
// must not move the window.
TEST_F(ShapedFormTest, TheDragDelegateChainsTheImagesOwnHandler) {
  const TMouseEvent own = TMouseEvent::Of<&ShapedFormTest::ImageMouseDown>(this);
  image_->SetOnMouseDown(own);
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  ASSERT_NE(maker_->DragDelegate(), nullptr);
  EXPECT_TRUE(maker_->DragDelegate()->IsAttached());
  EXPECT_FALSE(image_->OnMouseDown() == own);
  ShowAndSettle(form_);
  RECT before;
  GetWindowRect(form_->Handle(), &before);
  // A right press is no move but reaches the image's own handler.
  PostMessageW(form_->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
  PostMessageW(form_->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
  PumpFor(200);
  ASSERT_EQ(buttons_.size(), 1u);
  EXPECT_EQ(buttons_[0], mbRight);
  RECT after;
  GetWindowRect(form_->Handle(), &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // The maker going hands the image's handler and the form's window procedure back.
  const TWndMethod replaced = form_->WindowProc();
  maker_.reset();
  EXPECT_TRUE(image_->OnMouseDown() == own);
  EXPECT_FALSE(form_->WindowProc() == replaced);
  TBitmap target(8, 8, pf32bit);
  form_->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.Canvas()->Handle()));
  GdiFlush();
  EXPECT_EQ(BitmapColor(&target, 2, 2), kKey) << "the form erases with its colour again";
}

// With dragging off, no delegate is made and the image keeps its own handler.
TEST_F(ShapedFormTest, ANonDraggableFormLeavesTheImageAlone) {
  const TMouseEvent own = TMouseEvent::Of<&ShapedFormTest::ImageMouseDown>(this);
  image_->SetOnMouseDown(own);
  maker_->SetDraggable(false);
  ASSERT_TRUE(maker_->Attach(image_, kKey));
  EXPECT_EQ(maker_->DragDelegate(), nullptr);
  EXPECT_TRUE(image_->OnMouseDown() == own);
}

}  // namespace
}  // namespace gs
