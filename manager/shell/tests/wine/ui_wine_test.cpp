// The list rows, the message box and the splash on real windows under Wine, with the flat
// test skin beside the program: every state picture is one colour of its own, so a screen
// pixel at a button's centre tells which picture it shows. Input is posted (deterministic
// clicks) or real (xdotool: hover, press and release, a click on the box's No button).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/gs_rules.h"
#include "disk/row_data.h"
#include "disk/row_layout.h"
#include "graphics/skin_folder.h"
#include "gui_wine_support.h"
#include "memvault_protocol.h"
#include "shell/lang_text.h"
#include "shell/message_box_layout.h"
#include "shell/ramdisk_splash.h"
#include "shell/ui_message_box.h"

namespace {

// With the flat skin, every state picture is one colour, so its centre pixel identifies the
// picture.
TColor PictureCentre(TBitmap* picture) { return BitmapColor(picture, picture->Width() / 2, picture->Height() / 2); }

// These are the parent's client coordinates, as Left and Top are; callers convert them with
// Parent()->ClientToScreen.
TPoint Centre(const TControl* control) {
  return TPoint(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
}

// A button's centre in its own client area.
TPoint LocalCentre(const TControl* control) { return TPoint(control->Width() / 2, control->Height() / 2); }

// The gs visual state of a button's last paint.
int Painted(gs::StateButton* button) { return button->Wdg()->PaintedState(); }

// The screen colour at a control's centre.
TColor ScreenCentre(TControl* control) {
  const TPoint at = control->Parent()->ClientToScreen(Centre(control));
  TScreenShot shot;
  // A 3x3 shot around the point is enough to read one pixel; a failed shot gives clNone, so the
  // comparison reports a mismatch.
  if (!shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3))) return clNone;
  return shot.Pixel(at.X, at.Y);
}

// The screen colour near a captioned button's left edge, clear of its text.
TColor ScreenBesideCaption(TControl* control) {
  // Reads the same point that Look reads from the state picture (x 4, mid height), so screen and
  // picture compare pixel for pixel.
  const TPoint at = control->Parent()->ClientToScreen(TPoint(control->Left() + 4, control->Top() + control->Height() / 2));
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(at.X - 1, at.Y - 1, 3, 3))) return clNone;
  return shot.Pixel(at.X, at.Y);
}

// The xdotool sleep lets the window receive the move before the caller checks the paint; returns
// what Xdotool returns.
bool MovePointerTo(TControl* control) {
  const TPoint at = control->Parent()->ClientToScreen(Centre(control));
  wchar_t command[96];
  swprintf(command, 96, L"mousemove %d %d sleep 0.3", at.X, at.Y);
  return Xdotool(command);
}

// ---------------------------------------------------------------------------------------
// Rows

struct RowClick {
  // One fired row event: the first and second labels' captions at click time, and the button's
  // tag.
  std::wstring drive;
  std::wstring second;
  intptr_t tag;
};

class RowTest : public ::testing::Test {
 public:
  void Deleted(TLabel* first, TLabel* second, gs::StateButton* button) {
    deletes_.push_back({first->Caption(), second->Caption(), button->Tag()});
  }
  void Formatted(TLabel* first, TLabel* second, gs::StateButton* button) {
    formats_.push_back({first->Caption(), second->Caption(), button->Tag()});
  }
  // A handler that rebuilds the list, as the pages do after a delete.
  void DeletedAndRebuilt(TLabel* first, TLabel* second, gs::StateButton* button) {
    Deleted(first, second, button);
    // Destroys the row whose delete button is firing; AHandlerMayDestroyItsOwnRow checks that the
    // row's six controls are gone afterwards.
    dynamic_row_.reset();
  }

 protected:
  // Shared by the panel and the snapshot, so a button's copied background matches the panel around
  // it.
  static constexpr TColor kPanelColour = 0x202020;

  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetName(L"frmRows");
    form_->SetCaption(L"Row test");
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(40, 40, 680, 200);
    panel_ = new TPanel(form_);
    panel_->SetParent(form_);
    panel_->SetBevelOuter(bvNone);
    panel_->SetBounds(10, 10, 660, 180);
    panel_->SetColor(kPanelColour);
    // The background picture that the rows' buttons copy under themselves, filled with the panel
    // colour.
    snapshot_ = std::make_unique<TBitmap>(660, 180, pf32bit);
    snapshot_->Canvas()->Brush()->SetColor(kPanelColour);
    snapshot_->Canvas()->FillRect(TRect(0, 0, 660, 180));

    // Three kinds of row, one per layout row: a dynamic disk with a format button and an icon
    // picture, a memory disk, and a junction with neither.
    dynamic_row_ = std::make_unique<TRowData>(panel_, L"R:", L"512 MB", 5, 3, mv::ui::RowTop(0),
                                              RAMDISK_OPTION_DYNAMIC, snapshot_.get());
    memory_row_ = std::make_unique<TRowData>(panel_, L"S:", L"64 MB", 6, 3, mv::ui::RowTop(1), 0x1, snapshot_.get());
    junction_row_ = std::make_unique<TRowData>(panel_, L"1", L"C:\\Users\\me\\Downloads", 2, 3, mv::ui::RowTop(2), 0,
                                               snapshot_.get());
    // Only the two disk rows get handlers; the junction row keeps its events unset for the
    // do-nothing check.
    for (TRowData* row : {dynamic_row_.get(), memory_row_.get()}) {
      row->SetOnDelete(TRowEvent::Of<&RowTest::Deleted>(this));
      row->SetOnFormat(TRowEvent::Of<&RowTest::Formatted>(this));
    }
    ShowAndSettle(form_);
  }
  void TearDown() override {
    // Rows go before the form, so each one frees its controls while the panel still exists;
    // RowLifetime covers the opposite order.
    dynamic_row_.reset();
    memory_row_.reset();
    junction_row_.reset();
    delete form_;
    // Moves the real pointer to a fixed point so that a later test does not begin with a hovered
    // button.
    Xdotool(L"mousemove 1000 740");
  }
  // Press and release at the same point, then 200 ms of pumping so the handler has run before the
  // checks.
  void PostClickOn(gs::StateButton* button) {
    PostClick(button->Handle(), LocalCentre(button), LocalCentre(button));
    PumpFor(200);
  }

  TForm* form_ = nullptr;
  TPanel* panel_ = nullptr;
  std::unique_ptr<TBitmap> snapshot_;
  std::unique_ptr<TRowData> dynamic_row_, memory_row_, junction_row_;
  std::vector<RowClick> deletes_, formats_;
};

TEST_F(RowTest, ControlsSitWhereTheLayoutPutsThemWithTheirPictures) {
  struct Case {
    const char* name;
    TRowData* row;
    int top;
    uint32_t flags;
  } const cases[] = {
      {"dynamic disk", dynamic_row_.get(), mv::ui::RowTop(0), RAMDISK_OPTION_DYNAMIC},
      {"memory disk", memory_row_.get(), mv::ui::RowTop(1), 0x1},
      {"junction", junction_row_.get(), mv::ui::RowTop(2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected places come from mv::ui::LayoutRow with the same 3, top and flags the row was
    // built with.
    const mv::ui::RowLayout layout = mv::ui::LayoutRow(3, c.top, c.flags);
    TRowData* row = c.row;
    EXPECT_EQ(row->FirstLabel()->BoundsRect().Left, layout.first_label.left);
    EXPECT_EQ(row->FirstLabel()->Top(), layout.first_label.top);
    EXPECT_EQ(row->FirstLabel()->Width(), 100);
    EXPECT_EQ(row->FirstLabel()->Font()->Color(), 0x6D6D6D);
    EXPECT_EQ(row->SecondLabel()->Left(), layout.second_label.left);
    EXPECT_EQ(row->SecondLabel()->Width(), 292);
    EXPECT_EQ(row->DeleteButton()->Left(), layout.delete_button.left);
    EXPECT_EQ(row->DeleteButton()->Top(), layout.delete_button.top);
    EXPECT_EQ(row->DeleteButton()->Caption(), L"");
    EXPECT_FALSE(row->DeleteButton()->ShowHint());
    EXPECT_FALSE(row->DeleteButton()->Appearance()->Raised()->Empty());
    EXPECT_EQ(row->DeleteButton()->Width(), row->DeleteButton()->Appearance()->Raised()->Width());
    EXPECT_EQ(row->Separator()->Left(), layout.separator.left);
    EXPECT_EQ(row->Separator()->Top(), layout.separator.top);
    EXPECT_GT(row->Separator()->Width(), 500) << "sized to form\\line01.png";
    EXPECT_EQ(row->Icon() != nullptr, layout.has_icon);
    if (row->Icon() != nullptr) {
      EXPECT_EQ(row->Icon()->Left(), layout.icon.left);
      EXPECT_EQ(row->Icon()->Top(), layout.icon.top);
      // The icon picture is empty exactly when the layout gives no dynamic icon.
      EXPECT_EQ(row->Icon()->Picture()->Bitmap()->Empty(), !layout.dynamic_icon);
    }
    EXPECT_EQ(row->FormatButton() != nullptr, layout.has_format_button);
    if (row->FormatButton() != nullptr) {
      EXPECT_EQ(row->FormatButton()->Left(), layout.format_button.left);
      EXPECT_EQ(row->FormatButton()->Top(), layout.format_button.top);
      // Both buttons carry the row's tag, so either handler can tell which disk was meant.
      EXPECT_EQ(row->FormatButton()->Tag(), row->DeleteButton()->Tag());
    }
  }
  EXPECT_EQ(dynamic_row_->DeleteButton()->Tag(), 5);
  EXPECT_EQ(junction_row_->DeleteButton()->Tag(), 2);
  EXPECT_EQ(dynamic_row_->FirstLabel()->Caption(), L"R:");
  EXPECT_EQ(junction_row_->SecondLabel()->Caption(), L"C:\\Users\\me\\Downloads");

  // On the screen: the raised pictures of both buttons and the dynamic icon.
  EXPECT_EQ(ScreenCentre(dynamic_row_->DeleteButton()),
            PictureCentre(dynamic_row_->DeleteButton()->Appearance()->Raised()));
  EXPECT_EQ(ScreenCentre(dynamic_row_->FormatButton()),
            PictureCentre(dynamic_row_->FormatButton()->Appearance()->Raised()));
  EXPECT_EQ(ScreenCentre(dynamic_row_->Icon()), PictureCentre(dynamic_row_->Icon()->Picture()->Bitmap()));
  EXPECT_EQ(ScreenCentre(memory_row_->Icon()), kPanelColour) << "an empty icon shows the panel";
}

TEST_F(RowTest, PostedClicksFireTheRowsEventsWithItsLabelsAndTag) {
  // Three posted clicks: two deletes in order (R: then S:) and one format on R:.
  PostClickOn(dynamic_row_->DeleteButton());
  PostClickOn(dynamic_row_->FormatButton());
  PostClickOn(memory_row_->DeleteButton());
  ASSERT_EQ(deletes_.size(), 2u);
  EXPECT_EQ(deletes_[0].drive, L"R:");
  EXPECT_EQ(deletes_[0].second, L"512 MB");
  EXPECT_EQ(deletes_[0].tag, 5);
  EXPECT_EQ(deletes_[1].drive, L"S:");
  EXPECT_EQ(deletes_[1].tag, 6);
  ASSERT_EQ(formats_.size(), 1u);
  EXPECT_EQ(formats_[0].drive, L"R:");
  EXPECT_EQ(formats_[0].tag, 5);

  // A press that leaves the button before the release is no click.
  const TPoint inside = LocalCentre(dynamic_row_->DeleteButton());
  // Press at the centre and release 60 pixels lower, off the button.
  PostClick(dynamic_row_->DeleteButton()->Handle(), inside, TPoint(inside.X, inside.Y + 60));
  PumpFor(200);
  EXPECT_EQ(deletes_.size(), 2u);

  // A button whose event is unset does nothing.
  PostClickOn(junction_row_->DeleteButton());
  EXPECT_EQ(deletes_.size(), 2u);
  EXPECT_EQ(formats_.size(), 1u);

  // A disabled button shows its disabled picture, and neither a real click (a disabled window
  // gets no input) nor a posted one (the control drops it) does anything.
  dynamic_row_->DeleteButton()->SetEnabled(false);
  ASSERT_TRUE(MovePointerTo(dynamic_row_->DeleteButton()));
  ASSERT_TRUE(Xdotool(L"click 1 sleep 0.3"));
  PumpFor(300);
  EXPECT_EQ(deletes_.size(), 2u);
  PostClickOn(dynamic_row_->DeleteButton());
  EXPECT_EQ(deletes_.size(), 2u);
  // The disabled picture is checked last, after both click attempts, so the disabling held through
  // them.
  EXPECT_EQ(ScreenCentre(dynamic_row_->DeleteButton()),
            PictureCentre(dynamic_row_->DeleteButton()->Appearance()->Disabled()));
}

TEST_F(RowTest, RealPointerHoversPressesAndClicks) {
  gs::StateButton* button = dynamic_row_->FormatButton();
  ASSERT_NE(button, nullptr);
  // The flat skin gives each state its own colour.
  const TColor raised = PictureCentre(button->Appearance()->Raised());
  const TColor hovered = PictureCentre(button->Appearance()->Hovered());
  const TColor sunken = PictureCentre(button->Appearance()->Sunken());
  // Distinct colours are the precondition for telling the states apart on screen.
  ASSERT_NE(raised, hovered);
  ASSERT_NE(raised, sunken);
  ASSERT_NE(hovered, sunken);

  ASSERT_TRUE(MovePointerTo(button));
  // Waits up to 3000 ms for the button's own record of its last paint, then reads the screen.
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsHovered; }, 3000));
  EXPECT_EQ(ScreenCentre(button), hovered);

  ASSERT_TRUE(Xdotool(L"mousedown 1 sleep 0.3"));
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsSunken; }, 3000));
  EXPECT_EQ(ScreenCentre(button), sunken);
  EXPECT_TRUE(formats_.empty()) << "the press alone is no click";

  ASSERT_TRUE(Xdotool(L"mouseup 1 sleep 0.3"));
  // The click fires on the release, which is still over the button, so the look returns to hovered
  // rather than raised.
  ASSERT_TRUE(PumpUntil([&] { return formats_.size() == 1; }, 3000));
  EXPECT_EQ(formats_[0].tag, 5);
  EXPECT_EQ(Painted(button), gs::gvsHovered);

  // Leaving the button brings the raised picture back.
  ASSERT_TRUE(Xdotool(L"mousemove 1000 740 sleep 0.3"));
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsRaised; }, 3000));
  EXPECT_EQ(ScreenCentre(button), raised);
}

TEST_F(RowTest, AHandlerMayDestroyItsOwnRow) {
  // The handler resets dynamic_row_ from inside its own delete button's click.
  dynamic_row_->SetOnDelete(TRowEvent::Of<&RowTest::DeletedAndRebuilt>(this));
  const TPoint at = LocalCentre(dynamic_row_->DeleteButton());
  const int controls = panel_->ControlCount();
  PostClick(dynamic_row_->DeleteButton()->Handle(), at, at);
  PumpFor(300);
  ASSERT_EQ(deletes_.size(), 1u);
  EXPECT_EQ(deletes_[0].tag, 5);
  EXPECT_EQ(dynamic_row_, nullptr);
  // Two labels, two buttons, the icon and the separator went with it.
  EXPECT_EQ(panel_->ControlCount(), controls - 6);
}

TEST(RowLifetime, ARowOutlivingItsPanelDestroysNothingTwice) {
  auto* form = new TForm(nullptr);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  // Built without a background. Deleting the form first frees the panel and the row's controls;
  // the row must then report no controls and null buttons, so deleting it afterwards frees nothing
  // again.
  auto* row = new TRowData(panel, L"R:", L"512 MB", 5, 3, 12, RAMDISK_OPTION_DYNAMIC);
  EXPECT_TRUE(row->HasControls());
  EXPECT_NE(row->FormatButton(), nullptr);
  delete form;
  EXPECT_FALSE(row->HasControls());
  EXPECT_EQ(row->DeleteButton(), nullptr);
  EXPECT_EQ(row->FormatButton(), nullptr);
  delete row;

  // And a row that goes first takes its controls and its watcher with it.
  form = new TForm(nullptr);
  panel = new TPanel(form);
  panel->SetParent(form);
  // Counted before the row exists, so the final count shows that the row's watcher component left
  // the panel with it.
  const int components = panel->ComponentCount();
  row = new TRowData(panel, L"1", L"C:\\Temp", 0, 3, 12, 0);
  EXPECT_EQ(panel->ControlCount(), 4);  // two labels, the delete button, the separator
  delete row;
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(panel->ComponentCount(), components);
  delete form;
}

// ---------------------------------------------------------------------------------------
// Message box

// Runs an action inside the box's modal loop, shortly after it opened.
class WhileShown {
 public:
  // `delay` is in ms. The timer runs on the modal loop's message pumping, so the action runs while
  // ConfirmBox or InfoBox is still blocked.
  explicit WhileShown(std::function<void()> action, UINT delay = 400) : action_(std::move(action)) {
    timer_.SetInterval(delay);
    timer_.SetOnTimer(TNotifyEvent::Of<&WhileShown::Fire>(this));
    timer_.SetEnabled(true);
  }
  bool Fired() const { return fired_; }

 private:
  void Fire(TObject*) {
    // Disabled before the action, which may pump messages itself (PumpUntil, PumpFor), so the
    // action runs only once.
    timer_.SetEnabled(false);
    fired_ = true;
    action_();
  }
  // Lives as long as the WhileShown object; each one is scoped around a single box call, so no
  // timer fires into a later call.
  TTimer timer_{nullptr};
  std::function<void()> action_;
  bool fired_ = false;
};

// One box serves the whole suite; each test must leave it hidden, and each call sets the captions,
// buttons and icon afresh.
class MessageBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    box_ = new TfrmUiMessageBox(nullptr);
    box_->AfterConstruction();
  }
  static void TearDownTestSuite() {
    delete box_;
    box_ = nullptr;
  }
  void TearDown() override { Xdotool(L"mousemove 1000 740"); }

  // No pumping here: this is called from inside the timer action, and the modal loop pumps
  // afterwards.
  static void PostClickOn(gs::StateButton* button) {
    PostClick(button->Handle(), LocalCentre(button), LocalCentre(button));
  }

  struct Shown {
    bool visible = false;
    std::wstring title, text, first_caption, first_hint;
    int first_left = 0, text_left = 0, text_width = 0;
    bool second_visible = false, icon_visible = false;
    TColor first_screen = clNone, icon_screen = clNone;
    TColor first_expected = clNone;  // the picture of the state the button reports
  };
  static Shown Look() {
    // Captured inside the action, while the box is still shown.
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
    // Read four pixels in at mid height, the same point ScreenBesideCaption reads on screen.
    s.first_expected = BitmapColor(picture, 4, picture->Height() / 2);
    if (s.icon_visible) s.icon_screen = ScreenCentre(box_->WarningIcon());
    return s;
  }

  static TfrmUiMessageBox* box_;
};
TfrmUiMessageBox* MessageBoxTest::box_ = nullptr;

TEST_F(MessageBoxTest, BuiltFromItsPictures) {
  TBitmap* picture = box_->Background()->Picture()->Bitmap();
  ASSERT_FALSE(picture->Empty());
  // The form takes its client size from the background picture.
  EXPECT_EQ(box_->ClientWidth(), picture->Width());
  EXPECT_EQ(box_->ClientHeight(), picture->Height());
  EXPECT_TRUE(box_->Maker().IsAttached());
  // The colour of the picture's top-left pixel is the one made transparent.
  EXPECT_EQ(box_->Maker().TransparentColor(), BitmapColor(picture, 0, 0));
  EXPECT_EQ(box_->FirstButton()->BaseName(), L"button\\button");
  EXPECT_EQ(box_->FirstButton()->Top(), 138);
  EXPECT_EQ(box_->SecondButton()->Left(), 308);
  EXPECT_EQ(box_->SecondButton()->Caption(), LangText("No"));
  EXPECT_EQ(box_->SecondButton()->Hint(), LangText("No"));
  EXPECT_EQ(box_->SecondButton()->ModalResult(), mv::ui::kAnswerNo);
  EXPECT_EQ(box_->TitleLabel()->BoundsRect(), TRect::FromSize(16, 14, 404, box_->TitleLabel()->Height()));
  EXPECT_EQ(box_->TitleLabel()->Font()->Color(), 0x0000FF);
  EXPECT_TRUE(box_->TitleLabel()->Font()->Style() & fsBold);
  EXPECT_EQ(box_->TextLabel()->Top(), 45);
  EXPECT_EQ(box_->TextLabel()->Height(), 104);
  EXPECT_TRUE(box_->TextLabel()->WordWrap());
  EXPECT_EQ(box_->WarningIcon()->Left(), 13);
  EXPECT_EQ(box_->WarningIcon()->Width(), box_->WarningIcon()->Picture()->Bitmap()->Width());
  EXPECT_FALSE(box_->Visible());
}

TEST_F(MessageBoxTest, ConfirmAnswersByHowTheBoxCloses) {
  // Every ending except the first button answers 2: the second button, WM_CLOSE, an unrelated
  // modal result (7), and a real click on No.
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
          // A result of neither button; ConfirmBox still reports 2.
          box_->SetModalResult(7);
          break;
        case Ending::kRealClickOnNo: {
          const TPoint at = box_->ClientToScreen(Centre(box_->SecondButton()));
          wchar_t command[96];
          swprintf(command, 96, L"mousemove %d %d sleep 0.3 click 1", at.X, at.Y);
          Xdotool(command);
          break;
        }
      }
    });
    // Blocks in the modal loop until the ending closes the box; `seen` has been filled by then.
    const int answer = ConfirmBox(L"Delete", L"Remove the disk R:?");
    EXPECT_TRUE(end.Fired());
    EXPECT_EQ(answer, c.answer);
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
    // The screen shows the picture of whatever state the first button last painted, hovered or
    // not.
    EXPECT_EQ(seen.first_screen, seen.first_expected);
    // The box is hidden after each case, so the next case starts from a closed box.
    EXPECT_FALSE(box_->Visible());
  }
}

TEST_F(MessageBoxTest, InfoAndConfirmFollowEachOtherInAnyOrder) {
  const std::wstring warning = LangText("Warning");
  Shown info;
  {
    WhileShown end([&] {
      info = Look();
      PostClickOn(box_->FirstButton());
    });
    // The info box's single button answers 1.
    EXPECT_EQ(InfoBox(warning, L"The disk is in use."), 1);
  }
  EXPECT_EQ(info.first_caption, LangText("OK"));
  EXPECT_EQ(info.first_hint, LangText("OK"));
  // With one button, the first button moves to 308, the second button's place in a confirm box.
  EXPECT_EQ(info.first_left, 308);
  EXPECT_FALSE(info.second_visible);
  EXPECT_TRUE(info.icon_visible);
  EXPECT_EQ(info.icon_screen, PictureCentre(box_->WarningIcon()->Picture()->Bitmap()));
  // The icon pushes the text right to 71 and narrows it to 347 pixels.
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
    // A confirm after two info boxes brings back the second button and hides the icon, because the
    // layout is redone on every call.
    EXPECT_EQ(ConfirmBox(L"Format", L"Format R:?"), 2);
  }
  EXPECT_EQ(confirm.first_caption, LangText("Yes"));
  EXPECT_EQ(confirm.first_hint, LangText("Yes"));
  EXPECT_EQ(confirm.first_left, 167);
  EXPECT_TRUE(confirm.second_visible);
  EXPECT_FALSE(confirm.icon_visible) << "only the warning title shows the icon";
  EXPECT_EQ(confirm.text_left, 24);
}

TEST_F(MessageBoxTest, ARequestWhileABoxIsShownShowsNothingAndIsNoYes) {
  int inner_confirm = -1;
  int inner_info = -1;
  // The inner calls run while the outer box is in its modal loop.
  WhileShown end([&] {
    inner_confirm = ConfirmBox(L"Second", L"Another question");
    inner_info = InfoBox(L"Second", L"Another notice");
    PostClickOn(box_->FirstButton());
  });
  EXPECT_EQ(ConfirmBox(L"First", L"The question"), 1);
  // Refused calls answer 0, which IsYes does not count as a yes.
  EXPECT_EQ(inner_confirm, 0);
  EXPECT_EQ(inner_info, 0);
  EXPECT_FALSE(mv::ui::IsYes(inner_confirm));
  EXPECT_EQ(box_->TitleLabel()->Caption(), L"First") << "the refused request changed nothing";

  // Without a box at all nothing is shown either.
  TfrmUiMessageBox* const saved = frmUiMessageBox;
  // The global box pointer is cleared for the no-box case and restored so that later tests find
  // it.
  frmUiMessageBox = nullptr;
  // With no box, both calls return 0 at once, so no timer is needed to end them.
  EXPECT_EQ(ConfirmBox(L"None", L"No box"), 0);
  EXPECT_EQ(InfoBox(L"None", L"No box"), 0);
  frmUiMessageBox = saved;
}

TEST_F(MessageBoxTest, ALongTextWrapsInsideItsAreaAndTheRestIsCutOff) {
  std::wstring text;
  // Sixty repeats of one sentence, far more than the label's 104 pixels can hold.
  for (int i = 0; i < 60; ++i) text += L"Memvault keeps this folder on a RAM disk. ";
  TBitmap* picture = box_->Background()->Picture()->Bitmap();
  int inked_top_rows = 0, inked_bottom_rows = 0, inked_below = 0, sampled_below = 0;
  WhileShown look([&] {
    const TPoint origin = box_->ClientToScreen(TPoint(0, 0));
    TScreenShot shot;
    if (!shot.Take(TRect::FromSize(origin.X, origin.Y, box_->ClientWidth(), box_->ClientHeight()))) return;
    // A pixel counts as ink when the screen differs from the background picture at the same client
    // point.
    auto inked = [&](int x, int y) { return shot.Pixel(origin.X + x, origin.Y + y) != BitmapColor(picture, x, y); };
    // Text in the first lines and in the last lines of the label's 104 pixels.
    for (int y = 45; y < 60; ++y) {
      // x from 24 to 427 spans the label: left 24 plus width 404.
      for (int x = 24; x < 428; ++x) {
        if (inked(x, y)) {
          ++inked_top_rows;
          break;
        }
      }
    }
    // Rows 130 to 148 end at 149, the label's bottom (top 45 plus height 104).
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
      // Every second column from 24 to 298 on 20 rows: 138 × 20 = 2760 samples, well over the 1000
      // checked below.
      for (int x = 24; x < 300; x += 2) {
        ++sampled_below;
        if (inked(x, y)) ++inked_below;
      }
    }
    // Ends the modal loop with 1, the info box's answer.
    box_->SetModalResult(1);
  });
  EXPECT_EQ(InfoBox(L"Long", text), 1);
  ASSERT_TRUE(look.Fired());
  EXPECT_EQ(box_->TextLabel()->Width(), 404);
  EXPECT_EQ(box_->TextLabel()->Height(), 104);
  EXPECT_GT(inked_top_rows, 3);
  EXPECT_GT(inked_bottom_rows, 3) << "the text wraps down to the label's last lines";
  EXPECT_GT(sampled_below, 1000);
  EXPECT_EQ(inked_below, 0) << "what does not fit is cut off";
}

TEST_F(MessageBoxTest, RealPointerHoversAButtonAndDragsTheBoxByItsBackground) {
  gs::StateButton* yes = box_->FirstButton();
  TBitmap* hovered = yes->Appearance()->Hovered();
  bool hover_seen = false;
  TColor hover_screen = clNone;
  RECT before = {}, after = {};
  WhileShown act([&] {
    if (!MovePointerTo(yes)) return;
    // PumpUntil inside the action keeps the box's messages flowing while it waits for the hover
    // paint.
    hover_seen = PumpUntil([&] { return Painted(yes) == gs::gvsHovered; }, 3000);
    hover_screen = ScreenBesideCaption(yes);
    // A press on the background between the title and the text moves the window.
    GetWindowRect(box_->Handle(), &before);
    // Window offset (220, 37), meant to land on background between the title and the text; the
    // drag moves by (-20, +10), then to (-80, +50) in all.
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
    // Ends the box with No, so ConfirmBox returns 2.
    box_->SetModalResult(mv::ui::kAnswerNo);
  });
  EXPECT_EQ(ConfirmBox(L"Move", L"Drag me"), 2);
  ASSERT_TRUE(act.Fired());
  EXPECT_TRUE(hover_seen);
  EXPECT_EQ(hover_screen, BitmapColor(hovered, 4, hovered->Height() / 2));
  // The window follows the pointer's total displacement within two pixels and keeps its width.
  EXPECT_NEAR(after.left - before.left, -80, 2);
  EXPECT_NEAR(after.top - before.top, 50, 2);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
}

// ---------------------------------------------------------------------------------------
// Splash

TEST(SplashTest, ShowsItsPictureAndClosesByItselfAfterThreeSeconds) {
  auto* splash = new TfrmRamdiskSplash(nullptr);
  splash->AfterConstruction();
  TBitmap* picture = splash->Background()->Picture()->Bitmap();
  ASSERT_FALSE(picture->Empty());
  EXPECT_EQ(splash->ClientWidth(), picture->Width());
  EXPECT_EQ(splash->ClientHeight(), picture->Height());
  EXPECT_EQ(splash->Background()->Left(), 0);
  // The splash closes itself after this 3000 ms timer, which starts only when it is shown.
  EXPECT_EQ(splash->HideTimer()->Interval(), 3000u);
  EXPECT_FALSE(splash->HideTimer()->Enabled()) << "the time runs from the showing";

  bool visible_meanwhile = false;
  bool active_meanwhile = true;
  TColor centre = clNone;
  // Sampled at 1000 ms, well inside the three seconds.
  WhileShown look([&] {
    visible_meanwhile = splash->Visible();
    // Being either the active or the foreground window counts as taking the activation.
    active_meanwhile = GetActiveWindow() == splash->Handle() || GetForegroundWindow() == splash->Handle();
    centre = ScreenCentre(splash->Background());
  }, 1000);
  const ULONGLONG start = GetTickCount64();
  const int result = splash->ShowModal();
  const ULONGLONG shown_for = GetTickCount64() - start;
  // Closing by itself ends the modal loop with result 1.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(look.Fired());
  EXPECT_TRUE(visible_meanwhile);
  EXPECT_FALSE(active_meanwhile) << "it never takes the activation";
  EXPECT_EQ(centre, PictureCentre(picture));
  // At least 2900 ms and under 6000 ms: closed by its own timer, not before it and not long after.
  EXPECT_GE(shown_for, 2900u);
  EXPECT_LT(shown_for, 6000u) << "it closes by itself";
  EXPECT_FALSE(splash->Visible());
  delete splash;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pictures for the README, taken by take-shots.sh with the real skin beside the program (the
// checks above need the flat skin, so this one runs only when asked for).

namespace {

// Captures a screen rectangle with the host's import tool into the GUI work folder; returns false
// when there is no folder or the tool fails.
bool SaveScreen(const TRect& rect, const char* name) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  // Pumps 600 ms first so the windows have painted.
  PumpFor(600);
  wchar_t command[512];
  // %hs puts the narrow strings into the wide command; the crop is WIDTHxHEIGHT+X+Y, and +repage
  // drops the offset from the saved image.
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

TRect ScreenRectOf(TCustomForm* form, int margin) {
  RECT r;
  GetWindowRect(form->Handle(), &r);
  // Widened by `margin` on each side, e.g. a margin of 16 adds 32 to width and height.
  return TRect(r.left - margin, r.top - margin, r.right + margin, r.bottom + margin);
}

}  // namespace

TEST(Screenshots, DISABLED_RowsAndBoxes) {
  auto* form = new TForm(nullptr);
  form->SetCaption(L"Rows");
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 640, 150);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBevelOuter(bvNone);
  panel->SetBounds(0, 0, 640, 150);
  panel->SetColor(0x2B2724);
  // The same colour as the panel, as in RowTest.
  TBitmap snapshot(640, 150, pf32bit);
  snapshot.Canvas()->Brush()->SetColor(0x2B2724);
  snapshot.Canvas()->FillRect(TRect(0, 0, 640, 150));
  {
    // Rows go before their panel.
    TRowData dynamic(panel, L"R:", L"512 MB", 0, 3, mv::ui::RowTop(0), RAMDISK_OPTION_DYNAMIC, &snapshot);
    TRowData memory(panel, L"S:", L"2048 MB", 1, 3, mv::ui::RowTop(1), 0x1, &snapshot);
    TRowData junction(panel, L"1", L"C:\\Users\\me\\AppData\\Local\\Temp", 0, 3, mv::ui::RowTop(2), 0, &snapshot);
    ShowAndSettle(form);
    EXPECT_TRUE(SaveScreen(ScreenRectOf(form, 0), "ui-rows.png"));
    form->Hide();
  }

  auto* box = new TfrmUiMessageBox(nullptr);
  box->AfterConstruction();
  bool saved_confirm = false, saved_info = false;
  {
    WhileShown end([&] {
      saved_confirm = SaveScreen(ScreenRectOf(box, 16), "ui-confirm.png");
      // Ends the confirm box with No after the shot.
      box->SetModalResult(2);
    }, 600);
    ConfirmBox(L"Delete", L"Remove the RAM disk R: and everything on it?");
  }
  {
    WhileShown end([&] {
      saved_info = SaveScreen(ScreenRectOf(box, 16), "ui-warning.png");
      box->SetModalResult(1);
    }, 600);
    InfoBox(LangText("Warning"), L"The folder is in use by another program.");
  }
  EXPECT_TRUE(saved_confirm);
  EXPECT_TRUE(saved_info);
  delete box;
  delete form;
}

// Run by run-no-skin.sh (ctest ui.wine.no_skin) from a folder without resource\: the box keeps
// a usable size, and closing it is still an answer, and a no.
TEST(MissingSkin, DISABLED_TheBoxAndTheSplashStillWork) {
  const std::wstring folder = gs::SkinFolder(Application->ExeName());
  // S.png missing from the skin folder is taken as the sign that the resources are absent.
  ASSERT_EQ(GetFileAttributesW((folder + L"S.png").c_str()), INVALID_FILE_ATTRIBUTES) << "run without resource\\";
  auto* box = new TfrmUiMessageBox(nullptr);
  box->AfterConstruction();
  EXPECT_TRUE(box->Background()->Picture()->Bitmap()->Empty());
  EXPECT_FALSE(box->Maker().IsAttached());
  // Without a background, the box uses the fixed fallback client size.
  EXPECT_EQ(box->ClientWidth(), TfrmUiMessageBox::kFallbackWidth);
  EXPECT_EQ(box->ClientHeight(), TfrmUiMessageBox::kFallbackHeight);
  EXPECT_TRUE(box->FirstButton()->Appearance()->Raised()->Empty());
  for (gs::StateButton* button : {box->FirstButton(), box->SecondButton()}) {
    // Both buttons fall back to one fixed size, since their pictures are empty.
    EXPECT_EQ(button->Width(), TfrmUiMessageBox::kFallbackButtonWidth);
    EXPECT_EQ(button->Height(), TfrmUiMessageBox::kFallbackButtonHeight);
  }
  {
    bool shown = false;
    WhileShown end([&] {
      shown = box->Visible();
      PostMessageW(box->Handle(), WM_CLOSE, 0, 0);
    });
    // WM_CLOSE still answers 2 without pictures.
    EXPECT_EQ(ConfirmBox(L"Delete", L"Remove the disk R:?"), 2);
    EXPECT_TRUE(shown);
  }
  {
    // The captioned buttons still answer: Yes by a real click.
    WhileShown click([&] {
      // A point 50 pixels right and 14 down inside the first button.
      const TPoint at = box->ClientToScreen(TPoint(box->FirstButton()->Left() + 50, box->FirstButton()->Top() + 14));
      wchar_t command[96];
      swprintf(command, 96, L"mousemove %d %d sleep 0.3 click 1", at.X, at.Y);
      Xdotool(command);
      PumpFor(300);
      // The loop ends once this returns; a click that missed leaves no result: end it with one
      // that is not a yes.
      if (box->ModalResult() == 0) box->SetModalResult(3);
    });
    // Only a click that reached the first button returns 1; the fallback result 3 would not.
    EXPECT_EQ(ConfirmBox(L"Delete", L"Remove the disk R:?"), 1);
  }
  delete box;

  auto* splash = new TfrmRamdiskSplash(nullptr);
  splash->AfterConstruction();
  EXPECT_TRUE(splash->Background()->Picture()->Bitmap()->Empty());
  const ULONGLONG start = GetTickCount64();
  // The splash still closes by its timer, with result 1, when it has no picture.
  EXPECT_EQ(splash->ShowModal(), 1);
  EXPECT_GE(GetTickCount64() - start, 2900u);
  delete splash;
}
