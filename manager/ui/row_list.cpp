/*
 * Creates the list panel and its scroll bar on the form and keeps the bar's visibility and the
 * rows' shift in step with the computed range. SetContentHeight must follow every fresh placement
 * of the rows, because it resets both the shift and the bar to the top. OnScroll moves the panel's
 * content by the difference between the recorded and the new shift, so offset_ must always match
 * what is really shifted.
 */
#include "ui/row_list.h"

namespace mv::ui {

TRowList::TRowList(TForm* form, TBitmap* background) {
  panel_ = new gs::GsPanel(form);
  TBitmap* face = panel_->Appearance()->Unchecked()->Raised();
  face->SetPixelFormat(pf32bit);
  face->SetSize(kListPanelWidth, kListPanelHeight);
  face->Canvas()->Brush()->SetColor(clBlack);
  face->Canvas()->FillRect(TRect(0, 0, kListPanelWidth, kListPanelHeight));
  panel_->SetParent(form);
  panel_->SetBounds(kListPanelLeft, kListPanelTop, kListPanelWidth, kListPanelHeight);
  panel_->SetInputBkgnd(background);

  scroll_bar_ = gs::CreateVerticalScrollBar(form, kListScrollBarLeft, kListPanelTop, kListPanelHeight);
  // The bar lies over the panel's right edge (616 against 25 + 610 = 635), so it draws over the
  // panel's snapshot.
  scroll_bar_->SetInputBkgnd(panel_->Snapshot());
  scroll_bar_->SetVisible(false);
  scroll_bar_->SetOnChange(TNotifyEvent::Of<&TRowList::OnScroll>(this));
}

void TRowList::SetContentHeight(int content_height) {
  range_ = ComputeScrollRange(content_height);
  // The rows were just placed afresh, so nothing is shifted any more.
  offset_ = 0;
  // When no scrolling is needed, the bar keeps its old settings but ShowScrollBar hides it.
  if (range_.needed) {
    scroll_bar_->SetPosition(0);
    scroll_bar_->SetMax(range_.maximum);
    scroll_bar_->ComposeThumb();
  }
  ShowScrollBar();
}

void TRowList::SetVisible(bool page_visible) {
  page_visible_ = page_visible;
  panel_->SetVisible(page_visible);
  ShowScrollBar();
}

void TRowList::ShowScrollBar() {
  const bool show = page_visible_ && range_.needed;
  scroll_bar_->SetVisible(show);
  // It lies over the panel's right edge; the panel's window must not cover it.
  if (show) scroll_bar_->BringToFront();
}

void TRowList::OnScroll(TObject*) {
  const ScrollShift step = ComputeScrollShift(scroll_bar_->Position(), range_.pixels_per_step, offset_);
  // ComputeScrollShift gives the pixels to move, for example offset 40 and new shift 20 give +20,
  // which moves the content back down.
  panel_->ScrollBy(0, step.shift);
  offset_ = step.offset;
  panel_->Repaint();
}

}  // namespace mv::ui
