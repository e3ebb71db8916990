// Owner-drawn list box with variable item heights: measure and draw calls, items with
// objects, ItemIndex, TopIndex, ItemAtPos.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/tests/wine/gui_test_support.h"

namespace {

// Per-item object attached to the list's strings; the fixture's data_ owns it, not the list.
class TItemData : public TObject {
 public:
  explicit TItemData(int value) : value(value) {}
  int value;
};

class ListBoxTest : public ::testing::Test {
 public:
  // Items are added before SetParent, so all eight exist when the window is created and gets
  // measured.
  void SetUp() override {
    form_ = new TForm(nullptr);
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(300, 100, 220, 220);
    list_ = new TListBox(form_);
    list_->SetStyle(lbOwnerDrawVariable);
    list_->SetBorderStyle(bsNone);
    list_->SetOnMeasureItem(TMeasureItemEvent::Of<&ListBoxTest::Measure>(this));
    list_->SetOnDrawItem(TDrawItemEvent::Of<&ListBoxTest::Draw>(this));
    for (int i = 0; i < 8; ++i) {
      data_.emplace_back(new TItemData(100 + i));
      list_->Items()->AddObject(L"item " + std::to_wstring(i), data_.back().get());
    }
    list_->SetParent(form_);
    list_->SetBounds(10, 10, 150, 120);
  }
  void TearDown() override { delete form_; }

  // Heights 10, 15, 20 … 45 for items 0..7, so every item has a different height.
  static int HeightOf(int index) { return 10 + 5 * index; }
  // Records each measure call, so a repeated measure of the same index would show up twice.
  void Measure(TWinControl* control, int index, int& height) {
    EXPECT_EQ(control, list_);
    measured_.push_back(index);
    height = HeightOf(index);
  }
  void Draw(TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
    EXPECT_EQ(control, list_);
    drawn_.push_back(index);
    if (state & odSelected) selected_drawn_.push_back(index);
    // Selected items are filled black and the rest white.
    list_->Canvas()->Brush()->SetColor(state & odSelected ? clBlack : clWhite);
    list_->Canvas()->FillRect(rect);
  }

  TForm* form_ = nullptr;
  TListBox* list_ = nullptr;
  // Fixture members are destroyed after TearDown, so the list is gone before these objects are
  // freed.
  std::vector<std::unique_ptr<TItemData>> data_;
  std::vector<int> measured_;
  std::vector<int> drawn_;
  std::vector<int> selected_drawn_;
};

TEST_F(ListBoxTest, MeasuresEveryItemOnceAndDrawsTheVisibleOnes) {
  ShowAndSettle(form_);
  std::vector<int> sorted = measured_;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(list_->ItemRect(i).Height(), HeightOf(i)) << i;
  }
  // Items 0..5 start within 120 pixels (0, 10, 25, 45, 70, 100); 6 starts at 135.
  for (int i = 0; i <= 5; ++i) EXPECT_NE(std::find(drawn_.begin(), drawn_.end(), i), drawn_.end()) << i;
  // Item 7 starts at 175, well past the 120-pixel height.
  EXPECT_EQ(std::find(drawn_.begin(), drawn_.end(), 7), drawn_.end());
  // A new item is measured when it comes.
  measured_.clear();
  list_->Items()->Add(L"late");
  // The added item is the ninth, index 8.
  EXPECT_EQ(measured_, (std::vector<int>{8}));
}

TEST_F(ListBoxTest, ItemsKeepTheirObjects) {
  ShowAndSettle(form_);
  ASSERT_EQ(list_->Count(), 8);
  EXPECT_EQ(static_cast<TItemData*>(list_->Items()->Objects(3))->value, 103);
  list_->Items()->Delete(0);
  EXPECT_EQ(list_->Items()->Strings(0), L"item 1");
  EXPECT_EQ(static_cast<TItemData*>(list_->Items()->Objects(0))->value, 101);
  // data_[5] was at index 5 and moves up to 4 after the delete.
  EXPECT_EQ(list_->Items()->IndexOfObject(data_[5].get()), 4);
  // Seven items remain, so index 7 is out of range.
  EXPECT_THROW(list_->Items()->Objects(7), EStringListError);
}

TEST_F(ListBoxTest, SelectionIsDrawnSelected) {
  ShowAndSettle(form_);
  EXPECT_EQ(list_->ItemIndex(), -1);
  list_->SetItemIndex(2);
  form_->Update();
  PumpFor(50);
  EXPECT_EQ(list_->ItemIndex(), 2);
  EXPECT_NE(std::find(selected_drawn_.begin(), selected_drawn_.end(), 2), selected_drawn_.end());
  list_->SetItemIndex(-1);
  EXPECT_EQ(list_->ItemIndex(), -1);
}

TEST_F(ListBoxTest, ItemAtPosAndTopIndex) {
  ShowAndSettle(form_);
  // `existing` is the answer when only existing items count (-1 off them); `any` is the answer
  // otherwise, where a point outside gives 8, the count; (5, 119) falls in item 5, which spans
  // 100..134.
  struct Case {
    TPoint at;
    int existing;
    int any;
  } cases[] = {
      {{5, 5}, 0, 0},       {{5, 12}, 1, 1},     {{5, 30}, 2, 2},
      {{5, 119}, 5, 5},     {{200, 5}, -1, 8},   {{5, -1}, -1, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_->ItemAtPos(c.at, true), c.existing) << c.at.Y;
    EXPECT_EQ(list_->ItemAtPos(c.at, false), c.any) << c.at.Y;
  }
  list_->SetTopIndex(3);
  EXPECT_EQ(list_->TopIndex(), 3);
  // With item 3 on top, client y 5 falls in it.
  EXPECT_EQ(list_->ItemAtPos({5, 5}, true), 3);
  // Set before the window exists, kept when it comes.
  auto* second = new TListBox(form_);
  second->Items()->Add(L"a");
  second->Items()->Add(L"b");
  second->SetItemIndex(1);
  second->SetParent(form_);
  second->SetBounds(170, 10, 40, 60);
  // The form is already shown, so SetParent creates the window at once and the earlier ItemIndex
  // must carry over.
  EXPECT_TRUE(second->HandleAllocated());
  EXPECT_EQ(second->ItemIndex(), 1);
}

TEST_F(ListBoxTest, ClearEmptiesTheWindowToo) {
  ShowAndSettle(form_);
  list_->Clear();
  EXPECT_EQ(list_->Count(), 0);
  // Checks the window's own count, not only the Items list.
  EXPECT_EQ(SendMessageW(list_->Handle(), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(list_->ItemAtPos({5, 5}, true), -1);
}

}  // namespace
