// The message box on a real window: its pictures, its answers, its text and real input.
#include "ui/tests/wine/ui_wine_fixture.h"

using namespace ui_wine;

namespace {

// ---------------------------------------------------------------------------------------
// Message box

class MessageBoxTest : public ::testing::Test {
 protected:
  // One box is built for the whole suite and shared by every test, so each test must leave it
  // closed.
  static void SetUpTestSuite() {
    box_ = new TfrmUiMessageBox(nullptr);
    box_->AfterConstruction();
  }
  static void TearDownTestSuite() {
    delete box_;
    box_ = nullptr;
  }
  // Moves the real pointer out of the way after every test so that no button stays hovered into
  // the next one.
  void TearDown() override { Xdotool(L"mousemove 1000 740"); }

  // Posts a press and release at the button's own centre to its window, without moving the real
  // pointer.
  static void PostClickOn(gs::StateButton* button) {
    PostClick(button->Handle(), LocalCentre(button), LocalCentre(button));
  }

  // A record of what the box shows, taken while it is up, because the assertions run only after
  // the modal call returns.
  struct Shown {
    bool visible = false;
    std::wstring title, text, first_caption, first_hint;
    int first_left = 0, text_left = 0, text_width = 0;
    bool second_visible = false, icon_visible = false;
    TColor first_screen = clNone, icon_screen = clNone;
    TColor first_expected = clNone;  // the picture of the state the button reports
  };
  static Shown Look() {
    Shown s;
    s.visible = box_->Visible();
    s.title = box_->TitleLabel()->Caption();
    s.text = box_->TextLabel()->Caption();
    s.first_caption = box_->FirstButton()->Caption();
    s.first_hint = box_->FirstButton()->Hint();
    s.first_left = box_->FirstButton()->Left();
    s.text_left = box_->TextLabel()->Left();
    s.text_width = box_->TextLabel()->Width();
    s.second_visible = box_->SecondButton()->Visible();
    s.icon_visible = box_->WarningIcon()->Visible();
    s.first_screen = ScreenBesideCaption(box_->FirstButton());
    // Posted clicks leave no real pointer behind, so the button may still count as hovered.
    TBitmap* picture = box_->FirstButton()->Appearance()->Bitmap(Painted(box_->FirstButton()));
    // Sampling the picture of the state the button reports lets the screen comparison hold whether
    // it paints normal or hovered.
    s.first_expected = BitmapColor(picture, 4, picture->Height() / 2);
    // The icon's screen colour is read only when the icon is shown; otherwise it stays clNone.
    if (s.icon_visible) s.icon_screen = ScreenCentre(box_->WarningIcon());
    return s;
  }

  static TfrmUiMessageBox* box_;
};
TfrmUiMessageBox* MessageBoxTest::box_ = nullptr;

// The fixed parts every request shares: the size taken from the background, the second button's
// place, caption and result, and the title's style.
TEST_F(MessageBoxTest, BuiltFromItsPictures) {
  TBitmap* picture = box_->Background()->Picture()->Bitmap();
  ASSERT_FALSE(picture->Empty());
  EXPECT_EQ(box_->ClientWidth(), picture->Width());
  EXPECT_EQ(box_->ClientHeight(), picture->Height());
  EXPECT_TRUE(box_->Maker().IsAttached());
  // The background's top-left pixel is the colour made transparent.
  EXPECT_EQ(box_->Maker().TransparentColor(), BitmapColor(picture, 0, 0));
  EXPECT_EQ(box_->FirstButton()->BaseName(), L"button\\button");
  EXPECT_EQ(box_->FirstButton()->Top(), 138);
  EXPECT_EQ(box_->SecondButton()->Left(), 308);
  EXPECT_EQ(box_->SecondButton()->Caption(), LangText("No"));
  EXPECT_EQ(box_->SecondButton()->Hint(), LangText("No"));
  // The No button ends the modal loop with kAnswerNo by itself.
  EXPECT_EQ(box_->SecondButton()->ModalResult(), mv::ui::kAnswerNo);
  EXPECT_EQ(box_->TitleLabel()->BoundsRect(), TRect::FromSize(16, 14, 404, box_->TitleLabel()->Height()));
  EXPECT_EQ(box_->TitleLabel()->Font()->Color(), 0x0000FF);
  EXPECT_TRUE(box_->TitleLabel()->Font()->Style() & fsBold);
  EXPECT_EQ(box_->TextLabel()->Top(), 45);
  EXPECT_EQ(box_->TextLabel()->Height(), 104);
  EXPECT_TRUE(box_->TextLabel()->WordWrap());
  EXPECT_EQ(box_->WarningIcon()->Left(), 13);
  EXPECT_EQ(box_->WarningIcon()->Width(), box_->WarningIcon()->Picture()->Bitmap()->Width());
  // Built but hidden until a request shows it.
  EXPECT_FALSE(box_->Visible());
}

TEST_F(MessageBoxTest, ConfirmAnswersByHowTheBoxCloses) {
  // Every ending except the Yes button must give 2, including a modal result of 7 that no button
  // sets, which ConfirmAnswer turns into no.
  enum class Ending { kFirstButton, kSecondButton, kCloseMessage, kOtherResult, kRealClickOnNo };
  struct Case {
    const char* name;
    Ending ending;
    int answer;
  } const cases[] = {
      {"yes", Ending::kFirstButton, 1},
      {"no", Ending::kSecondButton, 2},
      {"closed", Ending::kCloseMessage, 2},
      {"ended with a result of neither button", Ending::kOtherResult, 2},
      {"real click on no", Ending::kRealClickOnNo, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shown seen;
    // The action runs while the box is on screen (seen.visible is checked true), records what it
    // shows, and then ends it in one of the five ways.
    WhileShown end([&] {
      seen = Look();
      switch (c.ending) {
        case Ending::kFirstButton:
          PostClickOn(box_->FirstButton());
          break;
        case Ending::kSecondButton:
          PostClickOn(box_->SecondButton());
          break;
        case Ending::kCloseMessage:
          PostMessageW(box_->Handle(), WM_CLOSE, 0, 0);
          break;
        case Ending::kOtherResult:
          // 7 is a result neither button sets.
          box_->SetModalResult(7);
          break;
        // A real pointer click via xdotool, with 0.3 s between the move and the press so the
        // button sees the pointer arrive first.
        case Ending::kRealClickOnNo: {
          const TPoint at = box_->ClientToScreen(Centre(box_->SecondButton()));
          wchar_t command[96];
          swprintf(command, 96, L"mousemove %d %d sleep 0.3 click 1", at.X, at.Y);
          Xdotool(command);
          break;
        }
      }
    });
    const int answer = ConfirmBox(L"Delete", L"Remove the disk R:?");
    EXPECT_TRUE(end.Fired());
    EXPECT_EQ(answer, c.answer);
    // Only an answer of 1 reads as yes.
    EXPECT_EQ(mv::ui::IsYes(answer), c.answer == 1);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, L"Delete");
    EXPECT_EQ(seen.text, L"Remove the disk R:?");
    EXPECT_EQ(seen.first_caption, LangText("Yes"));
    EXPECT_EQ(seen.first_left, 167);
    EXPECT_TRUE(seen.second_visible);
    EXPECT_FALSE(seen.icon_visible);
    EXPECT_EQ(seen.text_left, 24);
    EXPECT_EQ(seen.text_width, 404);
    // The button on screen shows the picture of the state it reports.
    EXPECT_EQ(seen.first_screen, seen.first_expected);
    EXPECT_FALSE(box_->Visible());
  }
}

// A single box serves both kinds in turn, so each request must set the whole layout afresh rather
// than keep the previous one's icon, caption or button positions.
TEST_F(MessageBoxTest, InfoAndConfirmFollowEachOtherInAnyOrder) {
  const std::wstring warning = LangText("Warning");
  Shown info;
  {
    WhileShown end([&] {
      info = Look();
      PostClickOn(box_->FirstButton());
    });
    EXPECT_EQ(InfoBox(warning, L"The disk is in use."), 1);
  }
  EXPECT_EQ(info.first_caption, LangText("OK"));
  EXPECT_EQ(info.first_hint, LangText("OK"));
  EXPECT_EQ(info.first_left, 308);
  EXPECT_FALSE(info.second_visible);
  EXPECT_TRUE(info.icon_visible);
  // The warning icon on screen shows its own picture's centre colour.
  EXPECT_EQ(info.icon_screen, PictureCentre(box_->WarningIcon()->Picture()->Bitmap()));
  EXPECT_EQ(info.text_left, 71);
  EXPECT_EQ(info.text_width, 347);
  EXPECT_EQ(info.first_screen, info.first_expected);

  // Closing an info box is still 1.
  {
    WhileShown end([&] { PostMessageW(box_->Handle(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(InfoBox(L"Done", L"Saved."), 1);
  }

  Shown confirm;
  {
    WhileShown end([&] {
      confirm = Look();
      PostClickOn(box_->SecondButton());
    });
    EXPECT_EQ(ConfirmBox(L"Format", L"Format R:?"), 2);
  }
  EXPECT_EQ(confirm.first_caption, LangText("Yes"));
  EXPECT_EQ(confirm.first_hint, LangText("Yes"));
  EXPECT_EQ(confirm.first_left, 167);
  EXPECT_TRUE(confirm.second_visible);
  EXPECT_FALSE(confirm.icon_visible) << "only the warning title shows the icon";
  EXPECT_EQ(confirm.text_left, 24);
}

// A request made while a box is already up returns 0 at once without touching the box, and 0 must
// not count as yes.
TEST_F(MessageBoxTest, ARequestWhileABoxIsShownShowsNothingAndIsNoYes) {
  int inner_confirm = -1;
  int inner_info = -1;
  WhileShown end([&] {
    inner_confirm = ConfirmBox(L"Second", L"Another question");
    inner_info = InfoBox(L"Second", L"Another notice");
    PostClickOn(box_->FirstButton());
  });
  EXPECT_EQ(ConfirmBox(L"First", L"The question"), 1);
  EXPECT_EQ(inner_confirm, 0);
  EXPECT_EQ(inner_info, 0);
  EXPECT_FALSE(mv::ui::IsYes(inner_confirm));
  EXPECT_EQ(box_->TitleLabel()->Caption(), L"First") << "the refused request changed nothing";

  // Without a box at all nothing is shown either.
  TfrmUiMessageBox* const saved = frmUiMessageBox;
  // EXPECT failures do not return early, so the global is always restored for the tests that
  // follow.
  frmUiMessageBox = nullptr;
  EXPECT_EQ(ConfirmBox(L"None", L"No box"), 0);
  EXPECT_EQ(InfoBox(L"None", L"No box"), 0);
  frmUiMessageBox = saved;
}

// 60 copies of the sentence are far more than the label's 104 pixels of wrapped lines can hold.
TEST_F(MessageBoxTest, ALongTextWrapsInsideItsAreaAndTheRestIsCutOff) {
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"Memvault keeps this folder on a RAM disk. ";
  TBitmap* picture = box_->Background()->Picture()->Bitmap();
  int inked_top_rows = 0, inked_bottom_rows = 0, inked_below = 0, sampled_below = 0;
  WhileShown look([&] {
    const TPoint origin = box_->ClientToScreen(TPoint(0, 0));
    TScreenShot shot;
    if (!shot.Take(TRect::FromSize(origin.X, origin.Y, box_->ClientWidth(), box_->ClientHeight()))) return;
    // A pixel counts as inked when the screen differs from the background picture at the same
    // client point.
    auto inked = [&](int x, int y) { return shot.Pixel(origin.X + x, origin.Y + y) != BitmapColor(picture, x, y); };
    // Text in the first lines and in the last lines of the label's 104 pixels.
    for (int y = 45; y < 60; ++y) {
      // x from 24 up to 428 spans the text area: left 24 plus width 404, since the title "Long" is
      // not the warning title.
      for (int x = 24; x < 428; ++x) {
        if (inked(x, y)) {
          ++inked_top_rows;
          break;
        }
      }
    }
    // Rows 130 to 148 are the label's last lines, because it ends at 45 + 104 = 149.
    for (int y = 130; y < 149; ++y) {
      for (int x = 24; x < 428; ++x) {
        if (inked(x, y)) {
          ++inked_bottom_rows;
          break;
        }
      }
    }
    // Below the label, left of the OK button, nothing of the text.
    for (int y = 150; y < 170; ++y) {
      // Every other column from 24 to 298, left of the OK button at 308, over 20 rows gives 138 ×
      // 20 = 2760 samples.
      for (int x = 24; x < 300; x += 2) {
        ++sampled_below;
        if (inked(x, y)) ++inked_below;
      }
    }
    // Sets 1 directly, which is what an info box answers anyway.
    box_->SetModalResult(1);
  });
  EXPECT_EQ(InfoBox(L"Long", text), 1);
  ASSERT_TRUE(look.Fired());
  EXPECT_EQ(box_->TextLabel()->Width(), 404);
  EXPECT_EQ(box_->TextLabel()->Height(), 104);
  EXPECT_GT(inked_top_rows, 3);
  EXPECT_GT(inked_bottom_rows, 3) << "the text wraps down to the label's last lines";
  // The sample count guards against the loop having run over nothing, which would make zero inked
  // pixels meaningless.
  EXPECT_GT(sampled_below, 1000);
  EXPECT_EQ(inked_below, 0) << "what does not fit is cut off";
}

// Uses the real pointer, not posted messages, for both the hover and the drag.
TEST_F(MessageBoxTest, RealPointerHoversAButtonAndDragsTheBoxByItsBackground) {
  gs::StateButton* yes = box_->FirstButton();
  TBitmap* hovered = yes->Appearance()->Hovered();
  bool hover_seen = false;
  TColor hover_screen = clNone;
  RECT before = {}, after = {};
  WhileShown act([&] {
    if (!MovePointerTo(yes)) return;
    // Waits up to 3000 ms for the button to repaint in its hovered state.
    hover_seen = PumpUntil([&] { return Painted(yes) == gs::gvsHovered; }, 3000);
    hover_screen = ScreenBesideCaption(yes);
    // A press on the background between the title and the text moves the window.
    GetWindowRect(box_->Handle(), &before);
    // The drag moves the pointer by -80, +50 in total in two steps, and the window must follow by
    // the same amounts within 2 pixels.
    const TPoint grab(before.left + 220, before.top + 37);
    wchar_t command[256];
    swprintf(command, 256,
             L"mousemove %d %d sleep 0.3 mousedown 1 sleep 0.3 mousemove %d %d sleep 0.2 mousemove %d %d sleep 0.3 "
             L"mouseup 1",
             grab.X, grab.Y, grab.X - 20, grab.Y + 10, grab.X - 80, grab.Y + 50);
    Xdotool(command);
    PumpUntil([&] {
      GetWindowRect(box_->Handle(), &after);
      return after.left != before.left;
    }, 3000);
    // Ends with No, so the confirm call below returns 2.
    box_->SetModalResult(mv::ui::kAnswerNo);
  });
  EXPECT_EQ(ConfirmBox(L"Move", L"Drag me"), 2);
  ASSERT_TRUE(act.Fired());
  EXPECT_TRUE(hover_seen);
  EXPECT_EQ(hover_screen, BitmapColor(hovered, 4, hovered->Height() / 2));
  EXPECT_NEAR(after.left - before.left, -80, 2);
  EXPECT_NEAR(after.top - before.top, 50, 2);
  // The same width afterwards shows the press moved the window rather than resizing it.
  EXPECT_EQ(after.right - after.left, before.right - before.left);
}

}  // namespace
