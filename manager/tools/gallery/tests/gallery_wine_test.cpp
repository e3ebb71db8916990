// The controls gallery as a user meets it: gallery.exe runs beside the flat test skin (each
// state picture one solid colour) and this program drives it from outside, with posted
// messages for the deterministic cases and the real pointer (xdotool) for hover, capture,
// dragging, the wheel and auto-repeat. State comes from the gallery's control dump, events
// from its tally labels, pictures from the screen. One gallery process per case.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/gallery/tests/gallery_driver.h"
#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"

namespace {

// Compares each channel separately with a tolerance of 3, so a screen colour close to the
// picture's still matches.
bool Near(TColor a, TColor b, int tolerance = 3) {
  return abs(RedOf(a) - RedOf(b)) <= tolerance && abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

// Keeps only the low 24 bits and prints six hex digits, for failure messages.
std::string Hex(TColor c) {
  char text[16];
  snprintf(text, sizeof(text), "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return text;
}

// Casts each wide character to char; used only for names in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Moves the real pointer, in screen coordinates; false when the xdotool call fails.
bool MoveTo(TPoint p) { return Xdotool(L"mousemove " + std::to_wstring(p.X) + L" " + std::to_wstring(p.Y)); }

// A 1 x 1 screenshot at the point; Pixel is then read with the same screen coordinates.
TColor ScreenPixel(TPoint p) {
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(p.X, p.Y, 1, 1))) {
    ADD_FAILURE() << "no screenshot";
    return clNone;
  }
  return shot.Pixel(p.X, p.Y);
}

// The pictures the checks compare with, each loaded once: the colour in its middle.
const char* const kPictures[] = {
    "button\\button_n.png",          "button\\button_d.png",           "button\\button_o.png",
    "button\\button_x.png",          "check_box\\check_n.png",         "check_box\\check_o.png",
    "check_box\\check_c_n.png",      "check_box\\check_c_o.png",       "check_box\\check_c_un.png",
    "tab\\disk_n.png",               "tab\\disk_o.png",                "tab\\jun_n.png",
    "tab\\jun_o.png",                "slider\\light_middle.png",       "slider\\slider_bg_middle.png",
    "slider\\button_n.png",          "slider\\button_o.png",           "Scroll4-verticle\\Scroll4_up_n.png",
    "Scroll4-verticle\\Scroll4_down_o.png", "Scroll4-verticle\\Scroll4_down_d.png", "combo_box\\combo_bg01.png",
    "combo_box\\combo_bg02.png",     "delete\\delete_n.png",           "format_icon\\format_2_n.png",
    "format_icon\\format_2_o.png",   "warning_icon.png",
};
// Picture path to the colour at its centre, and picture path to its width; filled once for the
// whole suite.
std::map<std::string, TColor> g_colours;
std::map<std::string, int> g_widths;

// A picture missing from the map is reported as a non-fatal failure, so the test goes on with
// clNone.
TColor Skin(const char* name) {
  const auto found = g_colours.find(name);
  if (found == g_colours.end()) {
    ADD_FAILURE() << "picture not loaded: " << name;
    return clNone;
  }
  return found->second;
}

class GalleryTest : public ::testing::Test {
 protected:
  // A picture that loads empty is skipped here; SetUp then fails every case because the map is
  // smaller than kPictures.
  static void SetUpTestSuite() {
    for (const char* name : kPictures) {
      TBitmap bitmap;
      const std::string narrow(name);
      gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + std::wstring(narrow.begin(), narrow.end()), &bitmap);
      if (bitmap.Empty()) continue;
      g_colours[name] = BitmapColor(&bitmap, bitmap.Width() / 2, bitmap.Height() / 2);
      g_widths[name] = bitmap.Width();
    }
  }

  void SetUp() override {
    ASSERT_FALSE(GuiWorkFolder().empty()) << "run through scripts/wine-gui.sh";
    ASSERT_EQ(g_colours.size(), std::size(kPictures)) << "the flat skin beside the program";
    // Away from the form, so that no control starts hovered.
    MoveTo(TPoint(1015, 760));
    ASSERT_TRUE(gallery_.Start(ProgramFolder() + L"gallery.exe")) << "gallery.exe did not show its form";
    ASSERT_TRUE(Refresh());
  }
  void TearDown() override {
    // Releases the button in case a case failed while holding it, so the next case does not start
    // in the middle of a drag.
    Xdotool(L"mouseup 1");
    gallery_.Stop();
  }

  // Clears and refills entries_, so any reference taken earlier from Entry must not be used after
  // this call.
  bool Refresh() { return DumpWindow(gallery_.Form(), entries_); }
  // An unknown name is reported and answered with a default entry, so the caller goes on with
  // empty bounds instead of crashing.
  const TDumpEntry& Entry(const std::wstring& name) {
    static const TDumpEntry missing;
    const TDumpEntry* entry = FindEntry(entries_, name);
    if (entry == nullptr) {
      ADD_FAILURE() << "no control " << Narrow(name) << " in the dump";
      return missing;
    }
    return *entry;
  }
  TPoint At(const std::wstring& name, int x, int y) { return ScreenPoint(entries_, Entry(name), x, y); }
  TPoint Centre(const std::wstring& name) {
    const TDumpEntry& entry = Entry(name);
    return At(name, entry.Bounds.Width() / 2, entry.Bounds.Height() / 2);
  }
  // A hit test at the control's centre, so the control must be visible and uncovered there.
  HWND WindowOf(const std::wstring& name) { return WindowAt(gallery_.Form(), Centre(name)); }
  // The point is in the control's own client coordinates, not screen ones.
  void PostClickOn(const std::wstring& name, int x, int y) { PostClick(WindowOf(name), TPoint(x, y), TPoint(x, y)); }
  void PostClickOn(const std::wstring& name) {
    const TDumpEntry& entry = Entry(name);
    PostClickOn(name, entry.Bounds.Width() / 2, entry.Bounds.Height() / 2);
  }
  // The pauses let the control see the pointer arrive (hover) before the press, and handle the
  // click before the caller reads the tallies.
  void RealClickAt(TPoint p) {
    MoveTo(p);
    PumpFor(150);
    Xdotool(L"click 1");
    PumpFor(200);
  }

  // A tally field as it is now.
  std::wstring Field(const std::wstring& tally, const std::wstring& key) {
    // Each call reads a fresh dump, which invalidates earlier Entry references.
    Refresh();
    return TallyField(Entry(tally).Caption, key);
  }
  // An absent field gives "" and so 0.
  int Number(const std::wstring& tally, const std::wstring& key) { return _wtoi(Field(tally, key).c_str()); }
  // Waits until a tally field reads `value`; answers the last value read.
  std::wstring WaitField(const std::wstring& tally, const std::wstring& key, const std::wstring& value,
                         DWORD timeout_ms = 3000) {
    std::wstring seen;
    // Every poll refreshes the dump through Field.
    PumpUntil([&] { return (seen = Field(tally, key)) == value; }, timeout_ms);
    return seen;
  }
  // Waits until the screen shows `expected` at a point; answers the last colour seen.
  TColor WaitForColor(TPoint p, TColor expected, DWORD timeout_ms = 3000) {
    TColor seen = clNone;
    PumpUntil([&] { return Near(seen = ScreenPixel(p), expected); }, timeout_ms);
    return seen;
  }
  // In these checks 0 is unchecked, 1 checked and 2 grayed; controls without a check state report
  // -1.
  int Checked(const std::wstring& name) {
    Refresh();
    return Entry(name).Checked;
  }

  TGalleryProcess gallery_;
  std::vector<TDumpEntry> entries_;
};

TEST_F(GalleryTest, EveryControlIsOnTheFormShowingItsPicture) {
  struct Expected {
    const wchar_t* name;
    const wchar_t* class_name;
    bool enabled;
    int checked;
  } const controls[] = {
      {L"btnGs", L"GsButton", true, -1},           {L"btnState", L"StateButton", true, -1},
      {L"btnDisabled", L"StateButton", false, -1}, {L"chkGrayed", L"GsCheckBox", true, 0},
      {L"chkCheck", L"CheckButton", true, 0},      {L"rdoOne", L"GsRadioButton", true, 0},
      {L"rdoTwo", L"GsRadioButton", true, 0},      {L"rdoThree", L"GsRadioButton", true, 0},
      {L"tabDisk", L"TabButton", true, 1},         {L"tabJunction", L"TabButton", true, 0},
      {L"imgWarning", L"GsImage", true, -1},       {L"imgDynamic", L"GsImage", true, -1},
      {L"lblCaption", L"TLabel", true, -1},        {L"sbVertical", L"KorVerticalScrollBar", true, -1},
      {L"sldEnabled", L"GlyphorSlider", true, -1}, {L"sldDisabled", L"GlyphorSlider", false, -1},
      {L"cboRegularEdit", L"TImage", true, -1},    {L"cboRegularButton", L"ComboDropButton", true, -1},
      {L"cboRegularText", L"TLabel", true, -1},    {L"cboSmallEdit", L"TImage", true, -1},
      {L"cboSmallButton", L"ComboDropButton", true, -1}, {L"lstOwnerDraw", L"TListBox", true, -1},
      {L"pnlRows", L"GsPanel", true, -1},           {L"btnDiskDelete", L"StateButton", true, -1},
      {L"btnDiskFormat", L"StateButton", true, -1}, {L"btnJunctionDelete", L"StateButton", true, -1},
      {L"btnConfirm", L"StateButton", true, -1},   {L"btnInfo", L"StateButton", true, -1},
      {L"btnSplash", L"StateButton", true, -1},
  };
  // Each expected control must exist, be showing, have the expected enabled and checked state, and
  // be of non-zero size.
  for (const Expected& c : controls) {
    SCOPED_TRACE(Narrow(c.name));
    const TDumpEntry& entry = Entry(c.name);
    // Position 0 means the dumped class name starts with the expected one; a longer name also
    // passes.
    EXPECT_EQ(entry.ClassName.find(c.class_name), 0u) << Narrow(entry.ClassName);
    EXPECT_TRUE(entry.Showing);
    EXPECT_EQ(entry.Enabled, c.enabled);
    EXPECT_EQ(entry.Checked, c.checked);
    EXPECT_GT(entry.Bounds.Width(), 0);
    EXPECT_GT(entry.Bounds.Height(), 0);
  }
  EXPECT_FALSE(Entry(L"cboRegularPanel").Showing) << "the drop-downs start closed";
  EXPECT_FALSE(Entry(L"cboSmallPanel").Showing);
  EXPECT_EQ(Entry(L"cboRegularText").Caption, L"R:");
  EXPECT_EQ(Entry(L"cboSmallText").Caption, L"512 MB");
  // The junction row has no format button: three buttons on the panel, two of them the disk's.
  int panel_buttons = 0;
  bool in_panel = false;
  // The dump lists controls in tree order with their depth: the entries after pnlRows that are
  // deeper than 1 belong to the panel, and the first one at depth 1 or less ends it.
  for (const TDumpEntry& entry : entries_) {
    if (entry.Name == L"pnlRows") {
      in_panel = true;
      continue;
    }
    if (in_panel && entry.Depth <= 1) break;
    panel_buttons += in_panel && entry.ClassName == L"StateButton";
  }
  EXPECT_EQ(panel_buttons, 3);
  EXPECT_EQ(Entry(L"btnJunctionDelete").Bounds.Left, Entry(L"btnDiskDelete").Bounds.Left - 46);

  // Each control's picture on the screen.
  struct Sample {
    const wchar_t* name;
    int x, y;
    const char* picture;
  } const samples[] = {
      {L"btnGs", 3, 3, "button\\button_n.png"},
      {L"btnState", 3, 3, "button\\button_n.png"},
      {L"btnDisabled", 3, 3, "button\\button_x.png"},
      {L"chkGrayed", 10, 10, "check_box\\check_n.png"},
      {L"chkCheck", 10, 10, "check_box\\check_n.png"},
      {L"rdoTwo", 10, 10, "check_box\\check_n.png"},
      {L"tabDisk", 3, 3, "tab\\disk_o.png"},
      {L"tabJunction", 3, 3, "tab\\jun_n.png"},
      {L"sbVertical", 9, 9, "Scroll4-verticle\\Scroll4_up_n.png"},
      {L"sldEnabled", 7, 7, "slider\\button_n.png"},
      // The disabled slider's lit part (position 50) is drawn from the disabled track set.
      {L"sldDisabled", 20, 7, "slider\\slider_bg_middle.png"},
      {L"cboRegularEdit", 4, 3, "combo_box\\combo_bg01.png"},
      {L"cboSmallEdit", 4, 3, "combo_box\\combo_bg02.png"},
      {L"btnDiskDelete", 3, 3, "delete\\delete_n.png"},
      {L"btnDiskFormat", 3, 3, "format_icon\\format_2_n.png"},
      {L"btnConfirm", 3, 3, "button\\button_n.png"},
  };
  // One screenshot of the client area: FormPos of the first entry is its screen position, and
  // every sample is read from it in screen coordinates.
  const TDumpEntry& form = entries_.front();
  TScreenShot shot;
  ASSERT_TRUE(shot.Take(TRect::FromSize(form.FormPos.X, form.FormPos.Y, form.Bounds.Width(), form.Bounds.Height())));
  for (const Sample& s : samples) {
    const TColor seen = shot.Pixel(At(s.name, s.x, s.y).X, At(s.name, s.x, s.y).Y);
    EXPECT_TRUE(Near(seen, Skin(s.picture))) << Narrow(s.name) << ": " << Hex(seen) << " vs " << s.picture << " "
                                              << Hex(Skin(s.picture));
  }
  const TDumpEntry& warning = Entry(L"imgWarning");
  const TPoint icon = Centre(L"imgWarning");
  EXPECT_TRUE(Near(shot.Pixel(icon.X, icon.Y), Skin("warning_icon.png"))) << Hex(shot.Pixel(icon.X, icon.Y));
  // The image's width must equal the loaded picture's width.
  EXPECT_EQ(warning.Bounds.Width(), g_widths["warning_icon.png"]) << "sized to its picture";
  const TPoint list_corner = At(L"lstOwnerDraw", Entry(L"lstOwnerDraw").Bounds.Width() - 3,
                                Entry(L"lstOwnerDraw").Bounds.Height() - 3);
  EXPECT_TRUE(Near(shot.Pixel(list_corner.X, list_corner.Y), 0x020202));
}

TEST_F(GalleryTest, ButtonsHoverPressAndClickAndTheDisabledOneNever) {
  // A posted click reaches the button without the real pointer, so no hover events are involved.
  PostClickOn(L"btnGs");
  EXPECT_EQ(WaitField(L"evtGsButton", L"clicks", L"1"), L"1");

  // The real pointer: hover picture, sunken while held, a click on release, raised once gone.
  const TPoint corner = At(L"btnState", 3, 3);
  ASSERT_TRUE(MoveTo(At(L"btnState", 10, 8)));
  EXPECT_EQ(WaitField(L"evtStateButton", L"enters", L"1"), L"1");
  EXPECT_TRUE(Near(WaitForColor(corner, Skin("button\\button_o.png")), Skin("button\\button_o.png")))
      << Hex(ScreenPixel(corner));
  // While held, the button shows its pressed picture, but the click is counted only on release.
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  EXPECT_TRUE(Near(WaitForColor(corner, Skin("button\\button_d.png")), Skin("button\\button_d.png")))
      << Hex(ScreenPixel(corner));
  EXPECT_EQ(Field(L"evtStateButton", L"clicks"), L"0") << "the press alone is no click";
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  EXPECT_EQ(WaitField(L"evtStateButton", L"clicks", L"1"), L"1");
  // Leaving counts a leave and brings back the normal picture.
  ASSERT_TRUE(MoveTo(TPoint(1015, 760)));
  EXPECT_EQ(WaitField(L"evtStateButton", L"leaves", L"1"), L"1");
  EXPECT_TRUE(Near(WaitForColor(corner, Skin("button\\button_n.png")), Skin("button\\button_n.png")));
  EXPECT_EQ(Number(L"evtStateButton", L"enters"), 1);
  EXPECT_EQ(Number(L"evtGsButton", L"clicks"), 1) << "only the clicked button counts";

  // The disabled button: neither a posted click (which reaches a disabled window) nor the
  // real pointer makes it fire, and it keeps its disabled picture.
  PostClickOn(L"btnDisabled");
  // Lets the posted click be handled before the real click follows.
  PumpFor(400);
  RealClickAt(Centre(L"btnDisabled"));
  PumpFor(300);
  EXPECT_EQ(Number(L"evtDisabled", L"clicks"), 0);
  EXPECT_TRUE(Near(ScreenPixel(At(L"btnDisabled", 3, 3)), Skin("button\\button_x.png")));
}

TEST_F(GalleryTest, ChecksCycleRadiosExcludeAndTabsKeepTheirOwnGroup) {
  // The check box with AllowGrayed: Unchecked -> Grayed -> Checked -> Unchecked.
  struct Step {
    int state;
    const char* picture;
  } const cycle[] = {{2, "check_box\\check_c_un.png"}, {1, "check_box\\check_c_n.png"}, {0, "check_box\\check_n.png"}};
  // Counts the expected tally, so each wait targets the value the next click must produce.
  int clicks = 0;
  for (const Step& step : cycle) {
    PostClickOn(L"chkGrayed");
    ++clicks;
    EXPECT_EQ(WaitField(L"evtCheckBox", L"clicks", std::to_wstring(clicks)), std::to_wstring(clicks));
    // The dump's check state and the tally's state field must agree after each click.
    EXPECT_EQ(Checked(L"chkGrayed"), step.state);
    EXPECT_EQ(Number(L"evtCheckBox", L"state"), step.state);
    const TPoint middle = At(L"chkGrayed", 10, 10);
    EXPECT_TRUE(Near(WaitForColor(middle, Skin(step.picture)), Skin(step.picture)))
        << step.state << ": " << Hex(ScreenPixel(middle));
  }

  // The CheckButton by the real pointer: checked, and its checked hover picture.
  const TPoint check = At(L"chkCheck", 10, 10);
  // The real click leaves the pointer over the control, which is why the checked hover picture is
  // expected and not the plain checked one.
  RealClickAt(check);
  EXPECT_EQ(WaitField(L"evtCheckButton", L"checked", L"1"), L"1");
  EXPECT_EQ(Checked(L"chkCheck"), 1);
  EXPECT_TRUE(Near(WaitForColor(check, Skin("check_box\\check_c_o.png")), Skin("check_box\\check_c_o.png")))
      << Hex(ScreenPixel(check));
  ASSERT_TRUE(MoveTo(TPoint(1015, 760)));

  // The radio group: one at a time; the tabs (another group on the same form) stay.
  PostClickOn(L"rdoTwo");
  EXPECT_EQ(WaitField(L"evtRadio", L"chosen", L"Two"), L"Two");
  EXPECT_EQ(Checked(L"rdoOne"), 0);
  EXPECT_EQ(Checked(L"rdoTwo"), 1);
  PostClickOn(L"rdoThree");
  EXPECT_EQ(WaitField(L"evtRadio", L"chosen", L"Three"), L"Three");
  EXPECT_EQ(Checked(L"rdoTwo"), 0);
  EXPECT_EQ(Checked(L"rdoThree"), 1);
  EXPECT_EQ(Number(L"evtRadio", L"clicks"), 2);
  // Choosing radios leaves the checked tab alone, because the tabs form a separate group.
  EXPECT_EQ(Checked(L"tabDisk"), 1);
  EXPECT_TRUE(Near(WaitForColor(At(L"rdoThree", 10, 10), Skin("check_box\\check_c_n.png")),
                   Skin("check_box\\check_c_n.png")));

  // The tab pair by a real click: the other tab unchecks, the radios keep their choice.
  RealClickAt(At(L"tabJunction", 30, 20));
  EXPECT_EQ(WaitField(L"evtTab", L"checked", L"Junctions"), L"Junctions");
  EXPECT_EQ(Checked(L"tabJunction"), 1);
  EXPECT_EQ(Checked(L"tabDisk"), 0);
  EXPECT_EQ(Checked(L"rdoThree"), 1);
  EXPECT_EQ(Number(L"evtTab", L"clicks"), 1);
  EXPECT_TRUE(Near(WaitForColor(At(L"tabJunction", 3, 3), Skin("tab\\jun_o.png")), Skin("tab\\jun_o.png")));
  EXPECT_TRUE(Near(WaitForColor(At(L"tabDisk", 3, 3), Skin("tab\\disk_n.png")), Skin("tab\\disk_n.png")));
}

TEST_F(GalleryTest, SlidersDragAndTheDisabledOneStays) {
  // Press on the thumb (offset 0) and drag it 40 pixels right with the real pointer.
  const TPoint grip = At(L"sldEnabled", 7, 7);
  ASSERT_TRUE(MoveTo(grip));
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  // The intermediate move makes the thumb step at least twice, which the count of changes below
  // relies on.
  ASSERT_TRUE(MoveTo(TPoint(grip.X + 20, grip.Y)));
  ASSERT_TRUE(MoveTo(TPoint(grip.X + 40, grip.Y)));
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  // A track of 95 - 11 - 3 = 81 pixels for 0 ... 100: offset 40 is trunc(40 / 81 x 100 + 0.5) = 49.
  EXPECT_EQ(WaitField(L"evtSlider", L"position", L"49"), L"49");
  EXPECT_GE(Number(L"evtSlider", L"changes"), 2) << "one change per step of the thumb";
  // Under the pointer, the thumb (drawn at bar width - 5 = 41) shows its hover picture; the
  // lit bar runs up to it.
  EXPECT_TRUE(Near(WaitForColor(At(L"sldEnabled", 46, 7), Skin("slider\\button_o.png")), Skin("slider\\button_o.png")))
      << Hex(ScreenPixel(At(L"sldEnabled", 46, 7)));
  // At x 20 the bar left of the thumb shows the lit picture.
  EXPECT_TRUE(Near(ScreenPixel(At(L"sldEnabled", 20, 7)), Skin("slider\\light_middle.png")));
  ASSERT_TRUE(MoveTo(TPoint(1015, 760)));
  EXPECT_TRUE(Near(WaitForColor(At(L"sldEnabled", 46, 7), Skin("slider\\button_n.png")), Skin("slider\\button_n.png")));

  // The disabled slider: posted clicks on its track and a real drag change nothing.
  PostClickOn(L"sldDisabled", 80, 7);
  const TPoint thumb = At(L"sldDisabled", 47, 7);
  ASSERT_TRUE(MoveTo(thumb));
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  ASSERT_TRUE(MoveTo(TPoint(thumb.X + 30, thumb.Y)));
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  PumpFor(300);
  // The disabled slider still shows its starting position 50, and no change was counted.
  EXPECT_EQ(Field(L"evtSliderOff", L"position"), L"50");
  EXPECT_EQ(Field(L"evtSliderOff", L"changes"), L"0");
  EXPECT_TRUE(Near(ScreenPixel(At(L"sldDisabled", 20, 7)), Skin("slider\\slider_bg_middle.png")));
}

TEST_F(GalleryTest, ScrollBarRepeatsWhileHeldAndFollowsTheWheel) {
  const int height = Entry(L"sbVertical").Bounds.Height();
  // The lower arrow, 10 pixels above the bar's bottom edge.
  const TPoint arrow = At(L"sbVertical", 9, height - 10);
  ASSERT_TRUE(MoveTo(arrow));
  EXPECT_TRUE(Near(WaitForColor(arrow, Skin("Scroll4-verticle\\Scroll4_down_o.png")),
                   Skin("Scroll4-verticle\\Scroll4_down_o.png")))
      << "hovered arrow " << Hex(ScreenPixel(arrow));
  // Held down, the arrow steps at once and again every hover interval (400 ms).
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  // After 200 ms the arrow must show its pressed picture.
  PumpFor(200);
  EXPECT_TRUE(Near(ScreenPixel(arrow), Skin("Scroll4-verticle\\Scroll4_down_d.png"))) << "pressed arrow";
  // Held for 1800 ms more, at one step every 400 ms that gives several repeats; the check below
  // asks for at least 3.
  PumpFor(1800);
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  PumpFor(300);
  const int held = Number(L"evtScroll", L"position");
  EXPECT_GE(held, 3) << "repeated while held";
  // Equal only if the bar started at 0 and each step adds 1 and reports one change.
  EXPECT_EQ(Number(L"evtScroll", L"changes"), held) << "one change per step";
  PumpFor(1000);
  EXPECT_EQ(Number(L"evtScroll", L"position"), held) << "no repeat once released";

  // The click gave the bar the focus: the wheel steps by the line size.
  ASSERT_TRUE(MoveTo(At(L"sbVertical", 9, height / 2)));
  // Buttons 5 and 4 are the wheel down and up, so two notches down add 2 and one up takes 1 away.
  ASSERT_TRUE(Xdotool(L"click 5 click 5"));
  EXPECT_EQ(WaitField(L"evtScroll", L"position", std::to_wstring(held + 2)), std::to_wstring(held + 2));
  ASSERT_TRUE(Xdotool(L"click 4"));
  EXPECT_EQ(WaitField(L"evtScroll", L"position", std::to_wstring(held + 1)), std::to_wstring(held + 1));
}

class GalleryListTest : public GalleryTest {
 protected:
  // The screen centre of a list box item, from the list's own item heights.
  TPoint ItemCentre(const std::wstring& list, int index) {
    HWND window = WindowOf(list);
    const int top = static_cast<int>(SendMessageW(window, LB_GETTOPINDEX, 0, 0));
    int y = 0;
    for (int i = top; i < index; ++i) y += static_cast<int>(SendMessageW(window, LB_GETITEMHEIGHT, i, 0));
    const int item_height = static_cast<int>(SendMessageW(window, LB_GETITEMHEIGHT, index, 0));
    return At(list, 40, y + item_height / 2);
  }
  // The list's own selection (its window found while it shows, kept for when it is hidden).
  int Selection(const std::wstring& list) {
    // The reference inserts a null handle on the first lookup, so the hit test runs once per list
    // name.
    HWND& window = list_windows_[list];
    if (window == nullptr) window = WindowOf(list);
    return static_cast<int>(SendMessageW(window, LB_GETCURSEL, 0, 0));
  }
  std::map<std::wstring, HWND> list_windows_;
  void Open(const std::wstring& combo) {
    // The drop button, at (10, 12) in its client area.
    RealClickAt(At(combo + L"Button", 10, 12));
    PumpUntil([&] {
      Refresh();
      // Open only when the panel is showing at its full height of 100, so items are not measured
      // on a panel of another size.
      return Entry(combo + L"Panel").Showing && Entry(combo + L"Panel").Bounds.Height() == 100;
    }, 3000);
    PumpFor(150);
  }
  // True when the panel stopped showing within three seconds.
  bool Closed(const std::wstring& combo) {
    return PumpUntil([&] {
      Refresh();
      return !Entry(combo + L"Panel").Showing;
    }, 3000);
  }
};

TEST_F(GalleryListTest, CombosOpenChooseKeepAndAClickOutsideRestores) {
  Open(L"cboRegular");
  EXPECT_TRUE(Entry(L"cboRegularPanel").Showing);
  EXPECT_EQ(Field(L"evtRegular", L"drop-downs"), L"1");
  // Hovering moves the selection; a click takes the item and closes the list.
  ASSERT_TRUE(MoveTo(ItemCentre(L"cboRegularList", 1)));
  // Hovering alone moves the list's selection.
  EXPECT_TRUE(PumpUntil([&] { return Selection(L"cboRegularList") == 1; }, 3000));
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(Closed(L"cboRegular"));
  EXPECT_EQ(WaitField(L"evtRegular", L"text", L"F:"), L"F:");
  EXPECT_EQ(Entry(L"cboRegularText").Caption, L"F:");
  // The first choice counts one change.
  EXPECT_EQ(Field(L"evtRegular", L"changes"), L"1");

  // Open again, hover another item, click outside: the choice stays, no change is told.
  Open(L"cboRegular");
  ASSERT_TRUE(MoveTo(ItemCentre(L"cboRegularList", 4)));
  EXPECT_TRUE(PumpUntil([&] { return Selection(L"cboRegularList") == 4; }, 3000));
  // A point 100 pixels below the caption label, outside the drop-down.
  ASSERT_TRUE(MoveTo(At(L"lblCaption", 0, 100)));
  PumpFor(800);
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(Closed(L"cboRegular"));
  PumpFor(300);
  EXPECT_EQ(Entry(L"cboRegularText").Caption, L"F:");
  // Closing without a click on an item brings back the earlier selection, item 1, and no change is
  // counted.
  EXPECT_EQ(Selection(L"cboRegularList"), 1) << "the earlier selection came back";
  EXPECT_EQ(Field(L"evtRegular", L"changes"), L"1");
  EXPECT_EQ(Field(L"evtRegular", L"drop-downs"), L"2");
  EXPECT_TRUE(Near(ScreenPixel(At(L"cboRegularEdit", 4, 3)), Skin("combo_box\\combo_bg01.png")));

  // The small kind chooses the same way.
  Open(L"cboSmall");
  ASSERT_TRUE(MoveTo(ItemCentre(L"cboSmallList", 0)));
  EXPECT_TRUE(PumpUntil([&] { return Selection(L"cboSmallList") == 0; }, 3000));
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(Closed(L"cboSmall"));
  EXPECT_EQ(WaitField(L"evtSmall", L"text", L"16"), L"16");
  EXPECT_EQ(Entry(L"cboSmallText").Caption, L"16 MB");
  // Choosing in the small combo leaves the regular combo's text as it was.
  EXPECT_EQ(Field(L"evtRegular", L"text"), L"F:") << "the other combo kept its choice";
}

TEST_F(GalleryListTest, OwnerDrawnListSelectsAndHighlightsByClick) {
  RealClickAt(ItemCentre(L"lstOwnerDraw", 2));
  EXPECT_EQ(WaitField(L"evtList", L"item", L"2"), L"2");
  EXPECT_EQ(Number(L"evtList", L"clicks"), 1);
  ASSERT_TRUE(MoveTo(TPoint(1015, 760)));
  // The selected row in the highlight colour, the others on the list's own.
  const TPoint selected = ItemCentre(L"lstOwnerDraw", 2);
  const TPoint other = ItemCentre(L"lstOwnerDraw", 3);
  const int right = Entry(L"lstOwnerDraw").Bounds.Width() - 4;
  // ItemCentre put x at 40; taking those 40 away and adding the list width less 4 gives a point 4
  // pixels in from the list's right edge.
  const TPoint selected_edge(selected.X - 40 + right, selected.Y);
  EXPECT_TRUE(Near(WaitForColor(selected_edge, 0x060675), 0x060675)) << Hex(ScreenPixel(selected_edge));
  EXPECT_TRUE(Near(ScreenPixel(TPoint(other.X - 40 + right, other.Y)), 0x020202));
}

TEST_F(GalleryTest, RowsFireTheirDeleteAndFormatEvents) {
  PostClickOn(L"btnDiskDelete");
  // The tag field shows 5 for the disk row's buttons and 1 for the junction row's.
  EXPECT_EQ(WaitField(L"evtDelete", L"count", L"1"), L"1");
  EXPECT_EQ(Field(L"evtDelete", L"tag"), L"5");
  PostClickOn(L"btnDiskFormat");
  EXPECT_EQ(WaitField(L"evtFormat", L"count", L"1"), L"1");
  EXPECT_EQ(Field(L"evtFormat", L"tag"), L"5");
  PostClickOn(L"btnJunctionDelete");
  EXPECT_EQ(WaitField(L"evtDelete", L"count", L"2"), L"2");
  EXPECT_EQ(Field(L"evtDelete", L"tag"), L"1");
  // A delete never raises the format count.
  EXPECT_EQ(Field(L"evtFormat", L"count"), L"1") << "a delete is no format";

  // The real pointer on the format button: its hover picture, and a click.
  const TPoint centre = Centre(L"btnDiskFormat");
  ASSERT_TRUE(MoveTo(centre));
  EXPECT_TRUE(Near(WaitForColor(At(L"btnDiskFormat", 3, 3), Skin("format_icon\\format_2_o.png")),
                   Skin("format_icon\\format_2_o.png")));
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_EQ(WaitField(L"evtFormat", L"count", L"2"), L"2");
}

class GalleryBoxTest : public GalleryTest {
 protected:
  // Finds the window by class alone and counts it only while visible.
  static HWND ShownWindow(const wchar_t* window_class) {
    HWND window = FindWindowW(window_class, nullptr);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
  }
  // The shown message box, waited for.
  HWND WaitForBox() {
    HWND box = nullptr;
    PumpUntil([&] { return (box = ShownWindow(L"TfrmUiMessageBox")) != nullptr; }, 5000);
    // A short pause once the box shows, before it is dumped and clicked.
    if (box != nullptr) PumpFor(300);
    return box;
  }
  // The box's buttons (first, second) in its dump.
  static std::vector<const TDumpEntry*> BoxButtons(const std::vector<TDumpEntry>& box) {
    std::vector<const TDumpEntry*> buttons;
    for (const TDumpEntry& entry : box)
      if (entry.ClassName == L"StateButton") buttons.push_back(&entry);
    return buttons;
  }
  static HWND ButtonWindow(HWND box, const std::vector<TDumpEntry>& dump, const TDumpEntry& button) {
    return WindowAt(box, ScreenPoint(dump, button, button.Bounds.Width() / 2, button.Bounds.Height() / 2));
  }
};

TEST_F(GalleryBoxTest, ConfirmAndInfoAnswerAndTheSplashClosesByItself) {
  enum class Ending { kYes, kNo, kClosed, kRealYes };
  struct Case {
    const char* name;
    Ending ending;
    const wchar_t* answer;
  } const cases[] = {
      {"yes", Ending::kYes, L"1"},
      {"no", Ending::kNo, L"2"},
      {"closed", Ending::kClosed, L"2"},
      {"yes by the real pointer", Ending::kRealYes, L"1"},
  };
  // Counts the confirmations so each wait targets the next times value.
  int times = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostClickOn(L"btnConfirm");
    HWND box = WaitForBox();
    ASSERT_NE(box, nullptr) << "no message box";
    std::vector<TDumpEntry> dump;
    ASSERT_TRUE(DumpWindow(box, dump));
    const std::vector<const TDumpEntry*> buttons = BoxButtons(dump);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0]->Showing);
    EXPECT_TRUE(buttons[1]->Showing) << "a confirmation has Yes and No";
    // With two buttons the first sits at 167; the info box below puts its only button at 308.
    EXPECT_EQ(buttons[0]->Bounds.Left, 167);
    switch (c.ending) {
      case Ending::kYes:
        PostClick(ButtonWindow(box, dump, *buttons[0]), TPoint(5, 5), TPoint(5, 5));
        break;
      case Ending::kNo:
        PostClick(ButtonWindow(box, dump, *buttons[1]), TPoint(5, 5), TPoint(5, 5));
        break;
      case Ending::kClosed:
        PostMessageW(box, WM_CLOSE, 0, 0);
        break;
      case Ending::kRealYes:
        // Six pixels into the Yes button, halfway down.
        RealClickAt(ScreenPoint(dump, *buttons[0], 6, buttons[0]->Bounds.Height() / 2));
        break;
    }
    ++times;
    EXPECT_EQ(WaitField(L"evtConfirm", L"times", std::to_wstring(times)), std::to_wstring(times));
    // Yes answers 1, and both No and closing the box answer 2.
    EXPECT_EQ(Field(L"evtConfirm", L"answer"), c.answer);
    EXPECT_EQ(ShownWindow(L"TfrmUiMessageBox"), nullptr);
  }

  // InfoBox with the warning title: one button at the second's place, the icon shown; 1.
  PostClickOn(L"btnInfo");
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  std::vector<TDumpEntry> dump;
  ASSERT_TRUE(DumpWindow(box, dump));
  const std::vector<const TDumpEntry*> buttons = BoxButtons(dump);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->Bounds.Left, 308);
  EXPECT_FALSE(buttons[1]->Showing);
  bool icon_shown = false;
  // The icon counts as shown when any GsImage in the box is showing.
  for (const TDumpEntry& entry : dump) icon_shown |= entry.ClassName == L"GsImage" && entry.Showing;
  EXPECT_TRUE(icon_shown);
  PostClick(ButtonWindow(box, dump, *buttons[0]), TPoint(5, 5), TPoint(5, 5));
  EXPECT_EQ(WaitField(L"evtInfo", L"times", L"1"), L"1");
  EXPECT_EQ(Field(L"evtInfo", L"answer"), L"1");

  // The splash shows and closes by itself after its three seconds.
  PostClickOn(L"btnSplash");
  EXPECT_TRUE(PumpUntil([&] { return ShownWindow(L"TfrmRamdiskSplash") != nullptr; }, 3000));
  EXPECT_EQ(WaitField(L"evtSplash", L"result", L"1", 8000), L"1");
  EXPECT_EQ(ShownWindow(L"TfrmRamdiskSplash"), nullptr);
  // The splash's measured time must lie between 2900 and 6000 ms.
  const int shown_for = Number(L"evtSplash", L"ms");
  EXPECT_GE(shown_for, 2900);
  EXPECT_LT(shown_for, 6000);
}

}  // namespace
