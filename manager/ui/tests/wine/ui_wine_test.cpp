// The list rows on real windows: their pictures, posted and real clicks, and their lifetime.
#include "ui/tests/wine/ui_wine_fixture.h"

using namespace ui_wine;

namespace {

// ---------------------------------------------------------------------------------------
// Rows

struct RowClick {
  // The captions of the row's two labels at the moment of the event and the button's Tag, so a
  // test can tell which row fired and with what text.
  std::wstring drive;
  std::wstring second;
  intptr_t tag;
};

// Builds a borderless form with one panel holding three rows (a dynamic disk, a memory disk and a
// junction) that share one snapshot bitmap. Only the two disk rows get handlers, and those append
// to deletes_ and formats_ in the order the events fire.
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
    // Resetting the unique_ptr destroys the very row whose button is still dispatching this event;
    // AHandlerMayDestroyItsOwnRow checks that the dispatch survives it and that the row's controls
    // leave the panel.
    dynamic_row_.reset();
  }

 protected:
  // The panel and the snapshot are filled with this colour, so an icon with an empty picture shows
  // exactly this value on the screen.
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
    // The snapshot has the panel's size and colour and is handed to every row, so it must outlive
    // them; TearDown resets the rows while it still exists.
    snapshot_ = std::make_unique<TBitmap>(660, 180, pf32bit);
    snapshot_->Canvas()->Brush()->SetColor(kPanelColour);
    snapshot_->Canvas()->FillRect(TRect(0, 0, 660, 180));

    // Tags 5, 6 and 2 let the recorded events tell the rows apart; the count 3 and RowTop(n) are
    // the same arguments the layout test passes to LayoutRow.
    dynamic_row_ = std::make_unique<TRowData>(panel_, L"R:", L"512 MB", 5, 3, mv::ui::RowTop(0),
                                              RAMDISK_OPTION_DYNAMIC, snapshot_.get());
    memory_row_ = std::make_unique<TRowData>(panel_, L"S:", L"64 MB", 6, 3, mv::ui::RowTop(1), 0x1, snapshot_.get());
    junction_row_ = std::make_unique<TRowData>(panel_, L"1", L"C:\\Users\\me\\Downloads", 2, 3, mv::ui::RowTop(2), 0,
                                               snapshot_.get());
    // The junction row gets no handlers, so a click on it must leave both records unchanged.
    for (TRowData* row : {dynamic_row_.get(), memory_row_.get()}) {
      row->SetOnDelete(TRowEvent::Of<&RowTest::Deleted>(this));
      row->SetOnFormat(TRowEvent::Of<&RowTest::Formatted>(this));
    }
    ShowAndSettle(form_);
  }
  void TearDown() override {
    // Rows go before the form so each one removes its own controls from a panel that still exists;
    // the pointer is then parked outside the form (which spans 40..720 by 40..240) so the next
    // test starts with no hover.
    dynamic_row_.reset();
    memory_row_.reset();
    junction_row_.reset();
    delete form_;
    Xdotool(L"mousemove 1000 740");
  }
  void PostClickOn(gs::StateButton* button) {
    // Press and release at the same local centre make one click; pumping for 200 ms lets the
    // posted messages reach the button before the caller reads the records.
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
    // The layout is recomputed with the same count, top and flags the fixture used, so every
    // position below comes from LayoutRow rather than from numbers written into the test.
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
    // The layout decides whether the row made the control at all; the junction row, with flags 0,
    // has neither icon nor format button, as RowLifetime's count of four controls also shows.
    EXPECT_EQ(row->Icon() != nullptr, layout.has_icon);
    if (row->Icon() != nullptr) {
      EXPECT_EQ(row->Icon()->Left(), layout.icon.left);
      EXPECT_EQ(row->Icon()->Top(), layout.icon.top);
      // The icon's bitmap is filled only when the layout marks it dynamic; the memory row's icon
      // exists but stays empty.
      EXPECT_EQ(row->Icon()->Picture()->Bitmap()->Empty(), !layout.dynamic_icon);
    }
    EXPECT_EQ(row->FormatButton() != nullptr, layout.has_format_button);
    if (row->FormatButton() != nullptr) {
      EXPECT_EQ(row->FormatButton()->Left(), layout.format_button.left);
      EXPECT_EQ(row->FormatButton()->Top(), layout.format_button.top);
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
  // Each state picture of the flat skin has one colour, so equal centre pixels show the button
  // painted its raised picture.
  EXPECT_EQ(ScreenCentre(dynamic_row_->FormatButton()),
            PictureCentre(dynamic_row_->FormatButton()->Appearance()->Raised()));
  EXPECT_EQ(ScreenCentre(dynamic_row_->Icon()), PictureCentre(dynamic_row_->Icon()->Picture()->Bitmap()));
  EXPECT_EQ(ScreenCentre(memory_row_->Icon()), kPanelColour) << "an empty icon shows the panel";
}

TEST_F(RowTest, PostedClicksFireTheRowsEventsWithItsLabelsAndTag) {
  PostClickOn(dynamic_row_->DeleteButton());
  PostClickOn(dynamic_row_->FormatButton());
  PostClickOn(memory_row_->DeleteButton());
  // Two delete records and one format record come out in the order of the three posted clicks: R:
  // then S: for delete, R: alone for format.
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
  // The release is 60 pixels below the press point, off the button, so the button must treat it as
  // an abandoned press and fire nothing.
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
  // A real click goes through the window system, which gives a disabled window no input; the
  // posted click after it tests that the control itself drops messages.
  ASSERT_TRUE(MovePointerTo(dynamic_row_->DeleteButton()));
  ASSERT_TRUE(Xdotool(L"click 1 sleep 0.3"));
  PumpFor(300);
  EXPECT_EQ(deletes_.size(), 2u);
  PostClickOn(dynamic_row_->DeleteButton());
  EXPECT_EQ(deletes_.size(), 2u);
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
  // These three inequalities guarantee that the screen comparisons below can tell the states
  // apart; with a skin whose pictures share a colour the test would prove nothing.
  ASSERT_NE(raised, hovered);
  ASSERT_NE(raised, sunken);
  ASSERT_NE(hovered, sunken);

  ASSERT_TRUE(MovePointerTo(button));
  // Waits on the painted state rather than a fixed delay, then reads the screen, so a slow repaint
  // cannot yield a stale pixel.
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsHovered; }, 3000));
  EXPECT_EQ(ScreenCentre(button), hovered);

  ASSERT_TRUE(Xdotool(L"mousedown 1 sleep 0.3"));
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsSunken; }, 3000));
  EXPECT_EQ(ScreenCentre(button), sunken);
  EXPECT_TRUE(formats_.empty()) << "the press alone is no click";

  ASSERT_TRUE(Xdotool(L"mouseup 1 sleep 0.3"));
  // The release over the button is what fires the format event; the pointer is still on it, so the
  // state goes back to hovered, not raised.
  ASSERT_TRUE(PumpUntil([&] { return formats_.size() == 1; }, 3000));
  EXPECT_EQ(formats_[0].tag, 5);
  EXPECT_EQ(Painted(button), gs::gvsHovered);

  // Leaving the button brings the raised picture back.
  ASSERT_TRUE(Xdotool(L"mousemove 1000 740 sleep 0.3"));
  ASSERT_TRUE(PumpUntil([&] { return Painted(button) == gs::gvsRaised; }, 3000));
  EXPECT_EQ(ScreenCentre(button), raised);
}

TEST_F(RowTest, AHandlerMayDestroyItsOwnRow) {
  dynamic_row_->SetOnDelete(TRowEvent::Of<&RowTest::DeletedAndRebuilt>(this));
  const TPoint at = LocalCentre(dynamic_row_->DeleteButton());
  // The control count before the click, so the loss of exactly the row's six controls can be
  // checked.
  const int controls = panel_->ControlCount();
  PostClick(dynamic_row_->DeleteButton()->Handle(), at, at);
  PumpFor(300);
  ASSERT_EQ(deletes_.size(), 1u);
  EXPECT_EQ(deletes_[0].tag, 5);
  EXPECT_EQ(dynamic_row_, nullptr);
  // Two labels, two buttons, the icon and the separator went with it.
  EXPECT_EQ(panel_->ControlCount(), controls - 6);
}

// Deleting the form destroys the panel and with it the row's controls; the row must notice, report
// no controls and null buttons, and its own delete afterwards must not free them again.
TEST(RowLifetime, ARowOutlivingItsPanelDestroysNothingTwice) {
  auto* form = new TForm(nullptr);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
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
  // The baseline component count lets the test see that everything the row added to the panel, its
  // watcher included, is gone after the row is deleted.
  const int components = panel->ComponentCount();
  row = new TRowData(panel, L"1", L"C:\\Temp", 0, 3, 12, 0);
  // Flags 0 give neither an icon nor a format button.
  EXPECT_EQ(panel->ControlCount(), 4);  // two labels, the delete button, the separator
  delete row;
  EXPECT_EQ(panel->ControlCount(), 0);
  EXPECT_EQ(panel->ComponentCount(), components);
  delete form;
}

}  // namespace
