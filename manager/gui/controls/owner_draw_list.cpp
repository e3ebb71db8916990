/*
 * Puts an owner-draw object into a list box by swapping the box's OnDrawItem, OnMeasureItem and
 * window procedure for its own, and hands them back when detached or destroyed. The base class
 * passes every call to the saved handlers; only WM_ERASEBKGND goes first through the overridable
 * EraseBackground. KorComboBoxOwnerDraw replaces the drawing: it fills selected items with its
 * highlight colour, insets the text by its margins, and paints the selected item's text with a
 * one-off glow painter and other items' text with the shared painter. It measures items on a
 * scratch bitmap and reports the background as erased.
 */
#include "gui/controls/owner_draw_list.h"

#include "gui/Painter/text_painter.h"

namespace gs {

// Detached is called from inside SetListBox here, but during destruction a virtual call only
// reaches the base's empty Detached, never a subclass override.
TListBoxOwnerDraw::~TListBoxOwnerDraw() { SetListBox(nullptr); }

void TListBoxOwnerDraw::SetListBox(TListBox* list_box) {
  // Attaching the same box twice would save this object's own handlers as the previous ones and
  // make forwarding call itself, so it is a no-op.
  if (list_box == list_box_) return;
  if (list_box_ != nullptr) {
    list_box_->SetOnDrawItem(previous_draw_item_);
    list_box_->SetOnMeasureItem(previous_measure_item_);
    // Only when nobody chained on top of us since; then the chain stays as it is and we
    // pass everything on.
    if (list_box_->WindowProc() == TWndMethod::Of<&TListBoxOwnerDraw::WindowProc>(this))
      list_box_->SetWindowProc(previous_window_proc_);
    // Called after the old handlers are back in place, with the box being left.
    Detached(list_box_);
  }
  list_box_ = list_box;
  if (list_box_ != nullptr) {
    // The previous handlers must be read before this object installs its own, or they would point
    // back here.
    previous_draw_item_ = list_box_->OnDrawItem();
    previous_measure_item_ = list_box_->OnMeasureItem();
    previous_window_proc_ = list_box_->WindowProc();
    list_box_->SetOnDrawItem(TDrawItemEvent::Of<&TListBoxOwnerDraw::DrawItem>(this));
    list_box_->SetOnMeasureItem(TMeasureItemEvent::Of<&TListBoxOwnerDraw::MeasureItem>(this));
    list_box_->SetWindowProc(TWndMethod::Of<&TListBoxOwnerDraw::WindowProc>(this));
    Attached(list_box_);
  }
}

void TListBoxOwnerDraw::WindowProc(TMessage& message) {
  // Only this message reaches the overridable EraseBackground; every other message goes on to the
  // saved procedure unchanged.
  if (message.Msg == WM_ERASEBKGND) {
    EraseBackground(message);
    return;
  }
  previous_window_proc_(message);
}

void TListBoxOwnerDraw::DrawItem(TWinControl* list_box, int index, TRect rect, TOwnerDrawState state) {
  previous_draw_item_(list_box, index, rect, state);
}

void TListBoxOwnerDraw::MeasureItem(TWinControl* list_box, int index, int& height) {
  previous_measure_item_(list_box, index, height);
}

void TListBoxOwnerDraw::EraseBackground(TMessage& message) { previous_window_proc_(message); }

// ---- KorComboBoxOwnerDraw ----

UINT KorComboBoxOwnerDraw::TextFormat() const {
  // For example, kCenter with kCenterLayout gives DT_SINGLELINE | DT_CENTER | DT_VCENTER; kTop
  // adds no flag, and an alignment value outside the enum falls through to DT_LEFT.
  UINT format = DT_SINGLELINE;
  format |= alignment_ == kRight ? DT_RIGHT : alignment_ == kCenter ? DT_CENTER : DT_LEFT;
  if (layout_ == kCenterLayout) format |= DT_VCENTER;
  if (layout_ == kBottom) format |= DT_BOTTOM;
  return format;
}

void KorComboBoxOwnerDraw::FillItemBackground(TListBox* list_box, TCanvas* canvas, const TRect& rect,
                                              TOwnerDrawState state) {
  canvas->Brush()->SetStyle(bsSolid);
  // Unselected items take the list box's own colour, so the fill covers the whole item rectangle
  // either way.
  canvas->Brush()->SetColor((state & odSelected) ? highlight_color_ : list_box->Color());
  canvas->FillRect(rect);
}

void KorComboBoxOwnerDraw::DrawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
  auto* list_box = static_cast<TListBox*>(control);
  // An index outside the items draws nothing and leaves the rectangle untouched.
  if (index < 0 || index >= list_box->Count()) return;
  TCanvas* canvas = list_box->Canvas();
  FillItemBackground(list_box, canvas, rect, state);
  const TRect text_rect(rect.Left + margins_.Left, rect.Top + margins_.Top, rect.Right - margins_.Right,
                        rect.Bottom - margins_.Bottom);
  DrawItemText(canvas, list_box->Items()->Strings(index), state, text_rect);
}

void KorComboBoxOwnerDraw::DrawItemText(TCanvas* canvas, const std::wstring& text, TOwnerDrawState state,
                                        const TRect& rect) {
  // Grayed or disabled wins over selected for the font colour, but a selected disabled item still
  // gets the glow below.
  if (state & (odGrayed | odDisabled)) {
    canvas->Font()->SetColor(clGrayText);
  } else if (state & odSelected) {
    canvas->Font()->SetColor(clHighlightText);
  }
  if (state & odSelected) {
    // A new glow painter is built for each selected item and let go with Release once its text is
    // drawn.
    auto* painter = new TOuterGlowTextPainter;
    painter->SetColor(0x1E1E1E);
    painter->SetRadiation(TPoint(1, 1));
    painter->SetOpacity(200);
    painter->SetRadius(2);
    painter->SetSpread(60);
    painter->PaintText(canvas, text, rect, TextFormat(), 0, 0);
    painter->Release();
    return;
  }
  // Unselected text is inset a further 2 pixels at the left and top and 3 at the right and bottom;
  // selected text is not.
  TTextPainter::Shared()->PaintText(canvas, text, TRect(rect.Left + 2, rect.Top + 2, rect.Right - 3, rect.Bottom - 3),
                                    TextFormat(), 0, 0);
}

void KorComboBoxOwnerDraw::MeasureItem(TWinControl* control, int index, int& height) {
  auto* list_box = static_cast<TListBox*>(control);
  if (index < 0 || index >= list_box->Count()) return;
  // Measuring comes before any drawing, when the list box's canvas has no context yet: a
  // memory bitmap's canvas measures with the same font.
  if (!measure_scratch_) measure_scratch_ = std::make_unique<TBitmap>(1, 1);
  TCanvas* canvas = measure_scratch_->Canvas();
  canvas->SetFont(list_box->Font());
  // Width 0 with DT_SINGLELINE makes CalcRect report only the height of the line in Bottom.
  TRect rect(0, 0, 0, height);
  TTextPainter::Shared()->CalcRect(canvas, list_box->Items()->Strings(index), rect, TextFormat() | DT_CALCRECT);
  // The height only ever grows: for a 15-pixel line with top margin 2 and bottom margin 3, needed
  // is 15 + 4 + 2 + 3 = 24, and a height already 30 stays 30.
  const int needed = rect.Bottom + 4 + margins_.Top + margins_.Bottom;
  if (needed > height) height = needed;
}

void KorComboBoxOwnerDraw::EraseBackground(TMessage& message) {
  TListBoxOwnerDraw::EraseBackground(message);
  // Set after the default handling so Windows reads the background as erased whatever the previous
  // procedure returned.
  message.Result = 1;
}

}  // namespace gs
