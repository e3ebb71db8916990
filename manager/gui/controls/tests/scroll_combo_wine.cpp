// Scroll bars, sliders and combo boxes on a real form under Wine, with the flat test skin
// (every state picture one solid colour), driven by posted messages and by xdotool: a thumb
// dragged, a held arrow repeating, the wheel, the disabled slider's track, a combo that
// opens, follows the pointer, chooses and keeps its choice, and one closed by a click
// outside that gives back its old selection.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <set>

#include "gui/controls/combo_box.h"
#include "gui/controls/slider_glyphor.h"
#include "gui/graphics/image.h"
#include "gui/tests/wine/gui_wine_support.h"

namespace {

using gs::GlyphorSlider;
using gs::KorVerticalScrollBar;
using gs::OcComboBoxBase;

bool Near(TColor a, TColor b, int tolerance = 3) {
  return abs(RedOf(a) - RedOf(b)) <= tolerance && abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

std::string Hex(TColor c) {
  char text[16];
  snprintf(text, sizeof(text), "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return text;
}

// The colour in the middle of a flat skin picture.
TColor SkinColor(const std::wstring& name) {
  TBitmap bitmap;
  gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + name, &bitmap);
  if (bitmap.Empty()) {
    ADD_FAILURE() << "missing skin picture";
    return 0;
  }
  return BitmapColor(&bitmap, bitmap.Width() / 2, bitmap.Height() / 2);
}

bool MoveTo(TPoint p) { return Xdotool(L"mousemove " + std::to_wstring(p.X) + L" " + std::to_wstring(p.Y)); }

TColor ScreenPixel(TPoint p) {
  TScreenShot shot;
  if (!shot.Take(TRect::FromSize(p.X, p.Y, 1, 1))) {
    ADD_FAILURE() << "no screenshot";
    return 0;
  }
  return shot.Pixel(p.X, p.Y);
}

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

// Records the messages a control's window procedure sees, then passes them on.
struct MessageLog {
  TControl* control = nullptr;
  TWndMethod previous;
  std::vector<std::pair<UINT, WPARAM>> seen;
  void Attach(TControl* c) {
    control = c;
    previous = c->WindowProc();
    c->SetWindowProc(TWndMethod::Of<&MessageLog::Proc>(this));
  }
  void Proc(TMessage& message) {
    if (message.Msg == WM_MOUSEHOVER || message.Msg == WM_MOUSELEAVE || message.Msg == WM_NCMOUSELEAVE ||
        message.Msg == WM_LBUTTONDOWN || message.Msg == WM_CAPTURECHANGED)
      seen.emplace_back(message.Msg, message.WParam);
    previous(message);
  }
  int Count(UINT msg, WPARAM keys = 0) const {
    int n = 0;
    for (const auto& m : seen) n += m.first == msg && (m.second & keys) == keys;
    return n;
  }
  std::string Text() const {
    std::string text;
    for (const auto& m : seen) text += std::to_string(m.first) + "/" + std::to_string(m.second) + " ";
    return text;
  }
};

struct Counter {
  int changes = 0;
  void Changed(TObject*) { ++changes; }
  int list_changes = 0;
  void ListChanged(TListBox*) { ++list_changes; }
  int drop_downs = 0;
  void DroppedDown(TListBox*) { ++drop_downs; }
};

class ScrollComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(GuiWorkFolder().empty()) << "run through scripts/wine-gui.sh";
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetColor(0x303030);
    form_->SetBounds(100, 100, 500, 400);
    // Park the pointer away from the form, so that no control starts hovered.
    MoveTo(TPoint(900, 700));
  }
  void TearDown() override {
    combo_.reset();
    delete form_;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  TPoint Screen(TControl* control, int x, int y) { return control->ClientToScreen(TPoint(x, y)); }

  TForm* form_ = nullptr;
  std::unique_ptr<OcComboBoxBase> combo_;
  Counter counter_;
};

TEST_F(ScrollComboTest, SliderThumbDraggedLitBarAndSnap) {
  GlyphorSlider* slider = gs::CreateSlider(form_, 20, 20);
  slider->SetOnChange(TNotifyEvent::Of<&Counter::Changed>(&counter_));
  slider->SetMax(100);
  slider->SetPosition(0);
  ShowAndSettle(form_);
  ASSERT_EQ(slider->Width(), 95) << "the background picture's size";
  ASSERT_EQ(slider->TrackLength(), 95 - 11 - 3);
  EXPECT_EQ(slider->ThumbOffset(), 0);
  counter_.changes = 0;

  // Press on the thumb's middle and drag it 40 pixels right with the real pointer.
  const TPoint grip = Screen(slider, 7, 7);
  ASSERT_TRUE(MoveTo(grip));
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  PumpFor(100);
  EXPECT_TRUE(slider->Dragging());
  ASSERT_TRUE(MoveTo(TPoint(grip.X + 20, grip.Y)));
  ASSERT_TRUE(MoveTo(TPoint(grip.X + 40, grip.Y)));
  PumpFor(100);
  EXPECT_EQ(slider->ThumbOffset(), 40);
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  PumpFor(100);
  EXPECT_FALSE(slider->Dragging());
  // trunc(40 / 81 × 100 + 0.5) = 49, whose offset is trunc(49 / 100 × 81 + 0.5) = 40.
  EXPECT_EQ(slider->Position(), 49);
  EXPECT_EQ(slider->ThumbOffset(), 40);
  EXPECT_GE(counter_.changes, 2) << "one per pixel step of the thumb at least";

  // Off the control, the thumb is Raised; the lit bar runs up to it.
  ASSERT_TRUE(MoveTo(TPoint(900, 700)));
  EXPECT_TRUE(PumpUntil([&] { return !slider->Tracking(); }, 3000));
  PumpFor(200);
  const TColor lit = SkinColor(L"slider\\light_middle.png");
  const TColor thumb = SkinColor(L"slider\\button_n.png");
  const TColor bar_x = ScreenPixel(Screen(slider, 20, 7));
  EXPECT_TRUE(Near(bar_x, lit)) << Hex(bar_x) << " vs lit " << Hex(lit);
  // The thumb is drawn at bar width − 5 = (3 + 45 − 3 + 1) − 5 = 41; its middle at 46.
  const TColor thumb_x = ScreenPixel(Screen(slider, 46, 7));
  EXPECT_TRUE(Near(thumb_x, thumb)) << Hex(thumb_x) << " vs thumb " << Hex(thumb);
  // Beyond the thumb the track is unlit.
  EXPECT_FALSE(Near(ScreenPixel(Screen(slider, 80, 7)), lit));

  // Hovering the thumb shows its hover picture.
  ASSERT_TRUE(MoveTo(Screen(slider, 46, 7)));
  EXPECT_TRUE(PumpUntil([&] { return slider->Tracking(); }, 3000));
  PumpFor(200);
  const TColor hovered = SkinColor(L"slider\\button_o.png");
  const TColor hovered_x = ScreenPixel(Screen(slider, 46, 7));
  EXPECT_TRUE(Near(hovered_x, hovered)) << Hex(hovered_x) << " vs hovered " << Hex(hovered);
}

TEST_F(ScrollComboTest, DisabledSliderShowsDisabledTrackAndThumb) {
  GlyphorSlider* slider = gs::CreateSlider(form_, 20, 20);
  slider->SetMax(100);
  slider->SetPosition(50);
  ShowAndSettle(form_);
  const int offset = slider->ThumbOffset();
  ASSERT_GT(offset, 10);
  const TColor lit = SkinColor(L"slider\\light_middle.png");
  const TColor unlit = SkinColor(L"slider\\slider_bg_middle.png");
  ASSERT_FALSE(Near(lit, unlit)) << "the flat skin tells them apart";
  EXPECT_TRUE(Near(ScreenPixel(Screen(slider, 20, 7)), lit));
  slider->SetEnabled(false);
  PumpFor(300);
  const TColor disabled = ScreenPixel(Screen(slider, 20, 7));
  EXPECT_TRUE(Near(disabled, unlit)) << Hex(disabled) << " vs disabled track " << Hex(unlit);
  const TColor thumb = ScreenPixel(Screen(slider, offset + 5 + 5, 7));
  EXPECT_TRUE(Near(thumb, SkinColor(L"slider\\button_n.png"))) << "the thumb still shows: " << Hex(thumb);
  // A click on the disabled slider does nothing.
  PostClick(slider->Handle(), TPoint(80, 7), TPoint(80, 7));
  PumpFor(200);
  EXPECT_EQ(slider->Position(), 50);
}

TEST_F(ScrollComboTest, VerticalBarHoverAutoRepeatTrackAndWheel) {
  KorVerticalScrollBar* bar = gs::CreateVerticalScrollBar(form_, 400, 10, 300);
  bar->SetOnChange(TNotifyEvent::Of<&Counter::Changed>(&counter_));
  bar->SetMax(60);
  bar->ComposeThumb();
  bar->SetPosition(0);
  ShowAndSettle(form_);
  ASSERT_EQ(bar->Width(), 19);
  ASSERT_EQ(bar->Height(), 300);
  // Room 300 − 44 = 256, one pixel less per unit of the range: 256 − 60 − 1.
  ASSERT_EQ(bar->Thumb()->Height(), 195);
  ASSERT_EQ(bar->TrackLength(), 300 - 38 - 195 - 6);

  // Hover over the increment arrow shows its hover picture.
  const TPoint arrow = Screen(bar, 9, 300 - 10);
  ASSERT_TRUE(MoveTo(arrow));
  EXPECT_TRUE(PumpUntil([&] { return bar->IncrementHot(); }, 3000));
  PumpFor(200);
  const TColor hover = ScreenPixel(arrow);
  EXPECT_TRUE(Near(hover, SkinColor(L"Scroll4-verticle\\Scroll4_down_o.png"))) << Hex(hover);

  // Held down, the arrow repeats its step every hover interval.
  MessageLog log;
  log.Attach(bar);
  counter_.changes = 0;
  ASSERT_TRUE(Xdotool(L"mousedown 1"));
  PumpFor(150);
  EXPECT_GE(bar->Position(), 1) << "the press itself steps at once";
  const TColor pressed = ScreenPixel(arrow);
  EXPECT_TRUE(Near(pressed, SkinColor(L"Scroll4-verticle\\Scroll4_down_d.png"))) << Hex(pressed);
  PumpFor(1800);
  ASSERT_TRUE(Xdotool(L"mouseup 1"));
  PumpFor(100);
  const int32_t held = bar->Position();
  EXPECT_GE(held, 3) << "repeated while held; " << log.Text();
  // One step for the press and one for each hover interval that passed while it was held.
  int hovers_held = 0;
  bool down = false;
  for (const auto& m : log.seen) {
    if (m.first == WM_LBUTTONDOWN) down = true;
    if (m.first == WM_CAPTURECHANGED) down = false;
    hovers_held += down && m.first == WM_MOUSEHOVER;
  }
  EXPECT_EQ(held, 1 + hovers_held) << log.Text();
  EXPECT_EQ(counter_.changes, held);
  PumpFor(1000);
  EXPECT_EQ(bar->Position(), held) << "no repeat once released";
  EXPECT_FALSE(bar->IncrementPressed());

  // A click on the track below the thumb moves one page toward it.
  bar->SetPageSize(10);
  const int below = 19 + 2 + bar->ThumbOffset() + bar->Thumb()->Height() + 3;
  PostClick(bar->Handle(), TPoint(9, below), TPoint(9, below));
  PumpFor(200);
  EXPECT_EQ(bar->Position(), held + 10);
  // And above it, one page back.
  PostClick(bar->Handle(), TPoint(9, 19 + 1), TPoint(9, 19 + 1));
  PumpFor(200);
  EXPECT_EQ(bar->Position(), held);

  // The thumb and the track show their pieces where they are.
  ASSERT_TRUE(MoveTo(TPoint(900, 700)));
  PumpFor(300);
  const int thumb_y = 19 + 2 + bar->ThumbOffset() + bar->Thumb()->Height() / 2;
  const TColor thumb = ScreenPixel(Screen(bar, 9, thumb_y));
  EXPECT_TRUE(Near(thumb, SkinColor(L"Scroll4-verticle\\Scroll4_dynamic-02.png"))) << Hex(thumb);
  const int track_y = 19 + 2 + bar->ThumbOffset() + bar->Thumb()->Height() + 10;
  ASSERT_LT(track_y, 300 - 19 - 6);
  const TColor track = ScreenPixel(Screen(bar, 9, track_y));
  EXPECT_TRUE(Near(track, SkinColor(L"Scroll4-verticle\\Scroll4_bar_n-02.png"))) << Hex(track);

  // The setter limits the value, and a value that changes nothing fires nothing.
  counter_.changes = 0;
  bar->SetPosition(150);
  EXPECT_EQ(bar->Position(), 60);
  EXPECT_EQ(bar->ThumbOffset(), bar->TrackLength());
  bar->SetPosition(150);
  bar->SetPosition(60);
  EXPECT_EQ(counter_.changes, 1);
  bar->SetPosition(held);

  // The wheel steps by the line size: two notches down, one up.
  SetFocus(bar->Handle());
  ASSERT_TRUE(MoveTo(Screen(bar, 9, 150)));
  ASSERT_TRUE(Xdotool(L"click 5 click 5"));
  EXPECT_TRUE(PumpUntil([&] { return bar->Position() == held + 2; }, 3000)) << bar->Position();
  ASSERT_TRUE(Xdotool(L"click 4"));
  EXPECT_TRUE(PumpUntil([&] { return bar->Position() == held + 1; }, 3000)) << bar->Position();
}

// Empty ranges and missing pictures: no division by zero, nothing out of range.
TEST_F(ScrollComboTest, EmptyRangeAndMissingPictures) {
  GlyphorSlider* bare = new GlyphorSlider(form_);
  bare->SetParent(form_);
  bare->SetSkinFolder(L"Z:\\nowhere\\");
  bare->Setup();
  bare->SetBounds(20, 60, 90, 14);
  auto* empty_bar = new KorVerticalScrollBar(form_);  // no pictures loaded
  empty_bar->SetParent(form_);
  empty_bar->SetBounds(300, 10, 19, 200);
  GlyphorSlider* slider = gs::CreateSlider(form_, 20, 20);
  KorVerticalScrollBar* bar = gs::CreateVerticalScrollBar(form_, 400, 10, 200);
  ShowAndSettle(form_);
  EXPECT_EQ(bare->TrackLength(), 0);
  EXPECT_EQ(empty_bar->Thumb()->Height(), 0) << "no pieces, no thumb";
  EXPECT_EQ(empty_bar->Width(), 0);
  for (gs::GsCustomScrollBar* control : {static_cast<gs::GsCustomScrollBar*>(bare),
                                         static_cast<gs::GsCustomScrollBar*>(empty_bar),
                                         static_cast<gs::GsCustomScrollBar*>(slider),
                                         static_cast<gs::GsCustomScrollBar*>(bar)}) {
    // A creatable limit of exactly 16: Min equals Max.
    control->SetMax(16);
    control->SetMin(16);
    control->SetPosition(40);
    EXPECT_EQ(control->Position(), 16);
    EXPECT_EQ(control->ThumbOffset(), 0);
    HWND window = control->Handle();
    for (int y : {0, 5, 60, 150, 199}) {
      for (int x : {0, 5, 40}) {
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, Point(x + 30, y + 30));
        PostMessageW(window, WM_LBUTTONUP, 0, Point(x + 30, y + 30));
      }
    }
    PumpFor(200);
    EXPECT_EQ(control->Position(), 16);
    EXPECT_EQ(control->ThumbOffset(), 0);
  }
  bar->ComposeThumb();
  EXPECT_GT(bar->Thumb()->Height(), 0) << "an empty range leaves the longest thumb";
  // A bar shorter than the shortest thumb shows none.
  bar->SetHeight(19 + 19 + 6 + 5);
  EXPECT_EQ(bar->Thumb()->Height(), 0);
  EXPECT_EQ(bar->PartAt(9, 19 + 2), gs::scroll::kTrack);
}

class ComboTest : public ScrollComboTest {
 protected:
  void MakeCombo() {
    combo_ = gs::CreateRegularComboBox(form_, 30, 40);
    combo_->SetParent(form_);
    combo_->SetVisible(true);
    for (const wchar_t* item : {L"C:", L"D:", L"E:", L"F:", L"G:"}) combo_->Items()->Add(item);
    combo_->SetOnChange(TListBoxEvent::Of<&Counter::ListChanged>(&counter_));
    combo_->SetOnDropDown(TListBoxEvent::Of<&Counter::DroppedDown>(&counter_));
    combo_->SetItemIndex(2);
    ShowAndSettle(form_);
  }
  // Clicks the drop button with the real pointer and waits for the full height.
  void Open() {
    ASSERT_TRUE(MoveTo(Screen(combo_->DropButton(), 10, 12)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    ASSERT_TRUE(PumpUntil([&] { return combo_->DroppedDown() && combo_->DropDownPanel()->Height() == 100; }, 3000));
    PumpFor(150);
  }
  TPoint ItemCentre(int index) {
    const TRect r = combo_->ListBox()->ItemRect(index);
    return Screen(combo_->ListBox(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  using TListBoxEvent = gs::TListBoxEvent;
};

TEST_F(ComboTest, OpensFollowsThePointerChoosesAndKeeps) {
  MakeCombo();
  using gs::TListBoxEvent;
  EXPECT_EQ(counter_.list_changes, 1);
  EXPECT_EQ(combo_->Text(), L"E:");
  EXPECT_EQ(combo_->DropButton()->Left(), 30 + 92);
  EXPECT_EQ(combo_->DropDownPanel()->Top(), 40 + 24);
  combo_->SetItemIndex(2);
  EXPECT_EQ(counter_.list_changes, 1) << "the same index is no change";

  Open();
  EXPECT_EQ(counter_.drop_downs, 1);
  EXPECT_EQ(GetCapture(), combo_->ListBox()->Handle()) << "the open list holds the capture";
  // Owner-drawn rows are at least the text's height and the margins.
  EXPECT_GE(combo_->ListBox()->ItemRect(0).Height(), 14);

  // Hovering moves the selection, and the selected row shows the highlight colour.
  ASSERT_TRUE(MoveTo(ItemCentre(4)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ItemIndex() == 4; }, 3000));
  ASSERT_TRUE(MoveTo(ItemCentre(1)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ItemIndex() == 1; }, 3000));
  PumpFor(200);
  const TRect row = combo_->ListBox()->ItemRect(1);
  const TColor highlight = ScreenPixel(Screen(combo_->ListBox(), row.Right - 3, row.Top + 1));
  EXPECT_TRUE(Near(highlight, 0x060675)) << Hex(highlight);
  const TRect other = combo_->ListBox()->ItemRect(3);
  EXPECT_TRUE(Near(ScreenPixel(Screen(combo_->ListBox(), other.Right - 3, other.Top + 1)), 0x020202));

  // The release on the row chooses it; the list closes and the label keeps the choice.
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(PumpUntil([&] { return !combo_->DroppedDown(); }, 3000));
  EXPECT_EQ(combo_->ItemIndex(), 1);
  EXPECT_EQ(combo_->Text(), L"D:");
  EXPECT_EQ(counter_.list_changes, 2);
  EXPECT_NE(GetCapture(), combo_->ListBox()->Handle());
  PumpFor(300);
  EXPECT_EQ(combo_->ItemIndex(), 1) << "kept after the list closed";
  EXPECT_EQ(combo_->Text(), L"D:");

  // Its field shows the enabled picture.
  const TColor field = ScreenPixel(Screen(combo_->EditImage(), 4, 3));
  EXPECT_TRUE(Near(field, SkinColor(L"combo_box\\combo_bg01.png"))) << Hex(field);
}

TEST_F(ComboTest, ClickOutsideRestoresTheSelection) {
  MakeCombo();
  Open();
  ASSERT_TRUE(MoveTo(ItemCentre(0)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ItemIndex() == 0; }, 3000));
  // Leave the list: it takes the capture again, so the outside click reaches it.
  MessageLog log;
  log.Attach(combo_->ListBox());
  ASSERT_TRUE(MoveTo(Screen(form_, 400, 350)));
  EXPECT_TRUE(PumpUntil([&] { return GetCapture() == combo_->ListBox()->Handle(); }, 3000)) << log.Text();
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(PumpUntil([&] { return !combo_->DroppedDown(); }, 3000));
  EXPECT_EQ(combo_->ItemIndex(), 2) << "the hovered item was never chosen";
  EXPECT_EQ(combo_->Text(), L"E:");
  EXPECT_EQ(counter_.list_changes, 1);

  // The drop button closes an open list the same way.
  Open();
  ASSERT_TRUE(MoveTo(ItemCentre(3)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ItemIndex() == 3; }, 3000));
  ASSERT_TRUE(MoveTo(Screen(combo_->DropButton(), 10, 12)));
  PumpFor(300);
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(PumpUntil([&] { return !combo_->DroppedDown(); }, 3000));
  EXPECT_EQ(combo_->ItemIndex(), 2);
  EXPECT_EQ(counter_.list_changes, 1);
}

TEST_F(ComboTest, AnimationKeepsQuitAndDisablingCloses) {
  MakeCombo();
  // A quit posted before the list opens survives the animation's own loop.
  PostQuitMessage(7);
  combo_->DropDown();
  EXPECT_TRUE(combo_->DroppedDown());
  EXPECT_EQ(combo_->DropDownPanel()->Height(), 100) << "full height after the growth";
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was swallowed";
  EXPECT_EQ(msg.wParam, 7u);

  // A mouse click queued during the growth is dropped.
  combo_->CloseUp();
  PostMessageW(combo_->ListBox()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 5));
  PostMessageW(combo_->ListBox()->Handle(), WM_LBUTTONUP, 0, Point(10, 5));
  combo_->DropDown();
  PumpFor(200);
  EXPECT_TRUE(combo_->DroppedDown());
  EXPECT_EQ(combo_->ItemIndex(), 2);

  // Disabling closes the list, greys the label and shows the disabled picture.
  combo_->SetEnabled(false);
  EXPECT_FALSE(combo_->DroppedDown());
  EXPECT_EQ(combo_->TextLabel()->Font()->Color(), static_cast<TColor>(0x808080));
  PumpFor(300);
  const TColor field = ScreenPixel(Screen(combo_->EditImage(), 4, 3));
  EXPECT_TRUE(Near(field, SkinColor(L"combo_box\\combo_bg01_un.png"))) << Hex(field);
  combo_->SetEnabled(true);
  EXPECT_EQ(combo_->TextLabel()->Font()->Color(), clWhite);

  combo_->SetItemIndex(-1);
  EXPECT_EQ(combo_->Text(), L"");
  EXPECT_EQ(counter_.list_changes, 2);
}

// The list's picture and the disabled field are left until first needed, and then look as the
// skin says.
TEST_F(ComboTest, ListAndDisabledPicturesWaitUntilFirstNeeded) {
  MakeCombo();
  EXPECT_TRUE(combo_->DropDownImage()->Picture()->Bitmap()->Empty());
  EXPECT_TRUE(combo_->DisabledPicture()->Empty());

  combo_->DropDown();
  TBitmap* list = combo_->DropDownImage()->Picture()->Bitmap();
  ASSERT_FALSE(list->Empty());
  EXPECT_EQ(list->Width(), combo_->DropDownPanel()->Width());
  EXPECT_EQ(list->Height(), 100);
  const TColor middle = BitmapColor(list, list->Width() / 2, 40);
  EXPECT_TRUE(Near(middle, SkinColor(L"combo_box\\combo_bg_middle.png"))) << Hex(middle);
  const TColor band = BitmapColor(list, list->Width() / 2, 98);
  EXPECT_TRUE(Near(band, SkinColor(L"combo_box\\combo_bg_down.png"))) << Hex(band);
  combo_->CloseUp();

  combo_->SetEnabled(false);
  ASSERT_FALSE(combo_->DisabledPicture()->Empty());
  EXPECT_EQ(combo_->EditImage()->Picture()->Bitmap()->Width(), combo_->DisabledPicture()->Width());
  combo_->SetEnabled(true);
  combo_->SetEnabled(false);
  EXPECT_FALSE(combo_->DisabledPicture()->Empty()) << "decoded once, kept";
}

// A window whose message deletes a combo, as a page's handler might while the list grows.
std::unique_ptr<OcComboBoxBase> g_doomed;
LRESULT CALLBACK DoomProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_APP) {
    g_doomed.reset();
    return 0;
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}

TEST_F(ComboTest, DestroyedWhileGrowing) {
  MakeCombo();
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DoomProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"ScrollComboDoom";
  RegisterClassW(&window_class);
  HWND doom = CreateWindowW(L"ScrollComboDoom", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(doom, nullptr);
  combo_->SetOnDropDown(TListBoxEvent::Of<&Counter::DroppedDown>(&counter_));
  OcComboBoxBase* combo = combo_.get();
  g_doomed = std::move(combo_);  // the window deletes it
  PostMessageW(doom, WM_APP, 0, 0);
  combo->DropDown();
  EXPECT_EQ(g_doomed, nullptr) << "deleted during the growth";
  EXPECT_EQ(counter_.drop_downs, 0) << "no event from a combo that is gone";
  DestroyWindow(doom);
  PumpFor(100);
}

// The heights the panel passes through while it grows.
struct HeightLog {
  TControl* control = nullptr;
  TWndMethod previous;
  std::vector<int> heights;
  void Attach(TControl* c) {
    control = c;
    previous = c->WindowProc();
    c->SetWindowProc(TWndMethod::Of<&HeightLog::Proc>(this));
  }
  void Proc(TMessage& message) {
    if (message.Msg == WM_SIZE) heights.push_back(HIWORD(message.LParam));
    previous(message);
  }
};

TEST_F(ComboTest, DropDownGrowsOverTime) {
  MakeCombo();
  // The hidden panel makes its window on first use; its first size is not the growth's.
  combo_->DropDownPanel()->HandleNeeded();
  HeightLog log;
  log.Attach(combo_->DropDownPanel());
  const DWORD start = GetTickCount();
  combo_->DropDown();
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 120u) << "the growth takes its 125 ms";
  EXPECT_LT(took, 2000u);
  ASSERT_GE(log.heights.size(), 3u);
  EXPECT_EQ(log.heights.front(), 0) << "it starts closed";
  EXPECT_EQ(log.heights.back(), 100) << "and ends at the full height";
  std::set<int> between;
  for (size_t i = 1; i < log.heights.size(); ++i) {
    if (log.heights[i] > 0 && log.heights[i] < 100) between.insert(log.heights[i]);
    if (i + 1 < log.heights.size()) EXPECT_GE(log.heights[i], log.heights[i - 1]) << "it never shrinks";
  }
  // With the quotient taken first the panel would jump from 0 to 100.
  EXPECT_GE(between.size(), 2u) << "heights in between";
  combo_->CloseUp();
}

TEST_F(ComboTest, HoverScrollsUpAndEmptyAreaTakesTheLastItem) {
  combo_ = gs::CreateSmallComboBox(form_, 30, 40);
  combo_->SetParent(form_);
  combo_->SetVisible(true);
  combo_->SetOnChange(TListBoxEvent::Of<&Counter::ListChanged>(&counter_));
  for (int i = 0; i < 12; ++i) combo_->Items()->Add(std::wstring(1, static_cast<wchar_t>(L'D' + i)) + L":");
  ShowAndSettle(form_);
  EXPECT_EQ(combo_->EditImage()->Width(), 122) << "the small field";
  EXPECT_EQ(combo_->DropDownPanel()->Width(), 122 + 22);
  Open();
  combo_->ListBox()->SetTopIndex(3);
  PumpFor(100);
  ASSERT_EQ(combo_->ListBox()->TopIndex(), 3);
  // The topmost visible row under the pointer scrolls the list up by one.
  // (Wine may follow a scroll with a move of its own, which scrolls once more: each time the
  // row selected is the one that was on top, and the top is one above it.)
  ASSERT_TRUE(MoveTo(ItemCentre(3)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ListBox()->TopIndex() < 3; }, 3000));
  PumpFor(300);
  EXPECT_EQ(combo_->ItemIndex(), combo_->ListBox()->TopIndex() + 1) << combo_->ListBox()->TopIndex();
  EXPECT_LE(combo_->ItemIndex(), 3);
  combo_->CloseUp();
  EXPECT_EQ(combo_->ItemIndex(), -1) << "dismissed: nothing was chosen before";

  // Three rows leave an empty area below them: a release there takes the row hovered last.
  combo_->Items()->Clear();
  for (const wchar_t* item : {L"X:", L"Y:", L"Z:"}) combo_->Items()->Add(item);
  Open();
  ASSERT_TRUE(MoveTo(ItemCentre(1)));
  EXPECT_TRUE(PumpUntil([&] { return combo_->ItemIndex() == 1; }, 3000));
  const TRect last = combo_->ListBox()->ItemRect(2);
  ASSERT_LT(last.Bottom + 10, combo_->ListBox()->Height());
  ASSERT_TRUE(MoveTo(Screen(combo_->ListBox(), 20, last.Bottom + 8)));
  PumpFor(200);
  EXPECT_EQ(combo_->ItemIndex(), 1) << "the empty area selects nothing";
  ASSERT_TRUE(Xdotool(L"click 1"));
  EXPECT_TRUE(PumpUntil([&] { return !combo_->DroppedDown(); }, 3000));
  EXPECT_EQ(combo_->ItemIndex(), 1);
  EXPECT_EQ(combo_->Text(), L"Y:");
  EXPECT_EQ(counter_.list_changes, 1);
}

}  // namespace
