// The list part of both pages: a panel with a black face on which the rows are placed, and
// the vertical scroll bar beside it that shifts the rows when they do not fit.
#pragma once

#include "framework/vcl.h"
#include "gui/controls/gs_controls.h"
#include "gui/controls/scroll_bar.h"
#include "ui/row_list_scroll.h"

namespace mv::ui {

class TRowList {
 public:
  // The panel and scroll bar are owned by and placed on `form`; `background` is the form's
  // picture the panel draws over. The scroll bar starts hidden.
  TRowList(TForm* form, TBitmap* background);
  TRowList(const TRowList&) = delete;
  TRowList& operator=(const TRowList&) = delete;

  gs::GsPanel* Panel() const { return panel_; }
  gs::KorVerticalScrollBar* ScrollBar() const { return scroll_bar_; }
  bool ScrollNeeded() const { return range_.needed; }
  double ScrollOffset() const { return offset_; }

  // After the rows were placed afresh: the range for their height, back at the top.
  void SetContentHeight(int content_height);
  // The panel and, when scrolling is needed, the scroll bar follow the page's visibility.
  void SetVisible(bool page_visible);

 private:
  void ShowScrollBar();
  void OnScroll(TObject*);

  gs::GsPanel* panel_ = nullptr;
  gs::KorVerticalScrollBar* scroll_bar_ = nullptr;
  ScrollRange range_;
  double offset_ = 0;
  bool page_visible_ = true;
};

}  // namespace mv::ui
