// The splash on a real window, the README's pictures, and the box and splash without a skin.
#include "ui/tests/wine/ui_wine_fixture.h"

using namespace ui_wine;

namespace {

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
  EXPECT_EQ(splash->HideTimer()->Interval(), 3000u);
  EXPECT_FALSE(splash->HideTimer()->Enabled()) << "the time runs from the showing";

  bool visible_meanwhile = false;
  bool active_meanwhile = true;
  TColor centre = clNone;
  WhileShown look([&] {
    visible_meanwhile = splash->Visible();
    active_meanwhile = GetActiveWindow() == splash->Handle() || GetForegroundWindow() == splash->Handle();
    centre = ScreenCentre(splash->Background());
  }, 1000);
  const ULONGLONG start = GetTickCount64();
  const int result = splash->ShowModal();
  const ULONGLONG shown_for = GetTickCount64() - start;
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(look.Fired());
  EXPECT_TRUE(visible_meanwhile);
  EXPECT_FALSE(active_meanwhile) << "it never takes the activation";
  EXPECT_EQ(centre, PictureCentre(picture));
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

bool SaveScreen(const TRect& rect, const char* name) {
  const std::string folder = GuiWorkFolder();
  if (folder.empty()) return false;
  PumpFor(600);
  wchar_t command[512];
  swprintf(command, 512, L"/usr/bin/import -silent -window root -crop %dx%d+%d+%d +repage %hs/%hs", rect.Width(),
           rect.Height(), rect.Left, rect.Top, folder.c_str(), name);
  return RunHostTool(command) == 0;
}

TRect ScreenRectOf(TCustomForm* form, int margin) {
  RECT r;
  GetWindowRect(form->Handle(), &r);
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
  ASSERT_EQ(GetFileAttributesW((folder + L"S.png").c_str()), INVALID_FILE_ATTRIBUTES) << "run without resource\\";
  auto* box = new TfrmUiMessageBox(nullptr);
  box->AfterConstruction();
  EXPECT_TRUE(box->Background()->Picture()->Bitmap()->Empty());
  EXPECT_FALSE(box->Maker().IsAttached());
  EXPECT_EQ(box->ClientWidth(), TfrmUiMessageBox::kFallbackWidth);
  EXPECT_EQ(box->ClientHeight(), TfrmUiMessageBox::kFallbackHeight);
  EXPECT_TRUE(box->FirstButton()->Appearance()->Raised()->Empty());
  for (gs::StateButton* button : {box->FirstButton(), box->SecondButton()}) {
    EXPECT_EQ(button->Width(), TfrmUiMessageBox::kFallbackButtonWidth);
    EXPECT_EQ(button->Height(), TfrmUiMessageBox::kFallbackButtonHeight);
  }
  {
    bool shown = false;
    WhileShown end([&] {
      shown = box->Visible();
      PostMessageW(box->Handle(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(ConfirmBox(L"Delete", L"Remove the disk R:?"), 2);
    EXPECT_TRUE(shown);
  }
  {
    // The captioned buttons still answer: Yes by a real click.
    WhileShown click([&] {
      const TPoint at = box->ClientToScreen(TPoint(box->FirstButton()->Left() + 50, box->FirstButton()->Top() + 14));
      wchar_t command[96];
      swprintf(command, 96, L"mousemove %d %d sleep 0.3 click 1", at.X, at.Y);
      Xdotool(command);
      PumpFor(300);
      // The loop ends once this returns; a click that missed leaves no result: end it with one
      // that is not a yes.
      if (box->ModalResult() == 0) box->SetModalResult(3);
    });
    EXPECT_EQ(ConfirmBox(L"Delete", L"Remove the disk R:?"), 1);
  }
  delete box;

  auto* splash = new TfrmRamdiskSplash(nullptr);
  splash->AfterConstruction();
  EXPECT_TRUE(splash->Background()->Picture()->Bitmap()->Empty());
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(splash->ShowModal(), 1);
  EXPECT_GE(GetTickCount64() - start, 2900u);
  delete splash;
}
