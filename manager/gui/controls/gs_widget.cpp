/*
 * GsWidget keeps position, size, flags and pointer state, and asks its host control to repaint
 * through Invalidate whenever a setter changes a value. The host calls PointerMove, PointerDown,
 * PointerUp and PointerLeave, which ignore a hidden or disabled widget and update WidgetPointer
 * around the virtual handlers. Painting goes through PaintState: VisualStateOf picks the state,
 * the appearance's picture is copied, the caption is drawn on the copy, and Compose blends it onto
 * the host's bitmap. The button, check-box and radio-button widgets supply the appearance, the
 * check state and the press handling.
 */
#include "gui/controls/gs_widget.h"

#include "gui/graphics/image.h"

namespace gs {

void GsWidget::SetLeft(int v) {
  if (left_ != v) {
    left_ = v;
    Invalidate();
  }
}

void GsWidget::SetTop(int v) {
  if (top_ != v) {
    top_ = v;
    Invalidate();
  }
}

void GsWidget::SetWidth(int v) { SetSize(v, height_); }
void GsWidget::SetHeight(int v) { SetSize(width_, v); }

// on_resize_ fires first, so a host bound to it refits its window before the repaint.
void GsWidget::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  on_resize_(nullptr);
  Invalidate();
}

void GsWidget::SetEnabled(bool enabled) {
  if (enabled_ != enabled) {
    enabled_ = enabled;
    Invalidate();
  }
}

void GsWidget::SetVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Invalidate();
  }
}

void GsWidget::SetText(const std::wstring& text) {
  if (text_ != text) {
    text_ = text;
    Invalidate();
  }
}

void GsWidget::SetOpacity(uint8_t opacity) {
  if (opacity_ != opacity) {
    opacity_ = opacity;
    Invalidate();
  }
}

void GsWidget::SetAlphaFormat(GsAlphaFormat format) {
  if (alpha_format_ != format) {
    alpha_format_ = format;
    Invalidate();
  }
}

// Without a host, changes are only stored and show with the next paint.
void GsWidget::Invalidate() {
  if (host_ != nullptr) host_->Invalidate();
}

// The first move after a leave sets hot, then calls MouseEnter, so that handler already sees hot
// set.
void GsWidget::PointerMove(TShiftState shift, int x, int y) {
  if (!visible_ || !enabled_) return;
  if (!pointer_.hot) {
    pointer_.hot = true;
    MouseEnter();
  }
  MouseMove(shift, x, y);
}

// WidgetPointer::Press runs inside each widget type's MouseDown.
void GsWidget::PointerDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!visible_ || !enabled_) return;
  const bool was_captured = pointer_.captured;
  // The handler below decides the repaint; Press only records the state change.
  MouseDown(button, shift, x, y);
  if (!was_captured) Invalidate();
}

// Up ends capture and pressed first. The click comes before the MouseUp handler, and the repaint
// happens only if pressed was set and RepaintsOnRelease agrees.
void GsWidget::PointerUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (!visible_ || !enabled_) return;
  const WidgetPointer::Release release = pointer_.Up(button, RepaintsOnRelease());
  if (release.click) Click();
  MouseUp(button, shift, x, y);
  if (release.repaint) Invalidate();
}

// Only a hot widget leaves, so a second leave does nothing. A widget that is hidden or disabled
// while hot keeps hot set.
void GsWidget::PointerLeave() {
  if (!visible_ || !enabled_ || !pointer_.hot) return;
  pointer_.Leave();
  MouseLeave();
}

// The image is premultiplied in place, so callers pass a working copy. 32-bit and device targets
// get a straight copy when alpha is ignored, otherwise a blend; other targets use BlendLayer only
// for premultiplied images, otherwise SoftBlendLayer.
void GsWidget::Compose(TBitmap* target, TBitmap* image) {
  if (target == nullptr || image == nullptr || image->Empty()) return;
  const TRect rect = TRect::FromSize(left_, top_, image->Width(), image->Height());
  const bool wide = target->PixelFormat() == pf32bit || target->PixelFormat() == pfDevice;
  if (wide) {
    if (alpha_format_ != gafPremultiplied) PremultiplyAlpha(image);
    if (alpha_format_ == gafIgnored) {
      CopyRectFrom(target, rect, image, TPoint(0, 0));
    } else {
      BlendLayer(target, rect, image, TPoint(0, 0), opacity_);
    }
  } else if (alpha_format_ == gafPremultiplied) {
    BlendLayer(target, rect, image, TPoint(0, 0), opacity_);
  } else {
    SoftBlendLayer(target, rect, image, TPoint(0, 0), opacity_);
  }
}

// Margin changes reach MarginsChanged; the destructor detaches the handler before margins_ goes.
WdgCustomControl::WdgCustomControl() : margins_(std::make_unique<GsTextMargins>()) {
  margins_->SetOnChange(TNotifyEvent::Of<&WdgCustomControl::MarginsChanged>(this));
}

WdgCustomControl::~WdgCustomControl() { margins_->SetOnChange(TNotifyEvent()); }

void WdgCustomControl::SetWordWrap(bool v) {
  if (word_wrap_ != v) {
    word_wrap_ = v;
    Invalidate();
  }
}

void WdgCustomControl::SetAlignment(TAlignment v) {
  if (alignment_ != v) {
    alignment_ = v;
    Invalidate();
  }
}

void WdgCustomControl::SetLayout(TTextLayout v) {
  if (layout_ != v) {
    layout_ = v;
    Invalidate();
  }
}

// The caption rectangle is the widget minus the margins. Example: 100 by 30 with 4 all round gives
// (4, 4, 96, 26).
void WdgCustomControl::DrawCaption(TBitmap* bitmap, int visual_state) {
  TRect rect(margins_->Left(), margins_->Top(), Width() - margins_->Right(), Height() - margins_->Bottom());
  const UINT format = CaptionFormat(alignment_, layout_, word_wrap_);
  TTextPainter* painter = CaptionPainter(visual_state);
  if (painter == nullptr) return;
  if (!Enabled()) bitmap->Canvas()->Font()->SetColor(clGrayText);
  // Example: wrapped, tlCenter, rectangle 22 high, text 12 high moves the top down by 5.
  if (word_wrap_ && layout_ != tlTop) {
    TRect measured = rect;
    painter->CalcRect(bitmap->Canvas(), Text(), measured, format);
    rect.Top += CaptionTopShift(layout_, word_wrap_, rect.Height(), measured.Height());
  }
  painter->PaintText(bitmap, Text(), rect, format, 0, 1);
}

// painted_state_ is recorded even when no picture exists. Working on a copy keeps the appearance's
// picture untouched by the caption and by premultiplying.
void WdgCustomControl::PaintState(TBitmap* target, GsCtrlAppearance* appearance, int check_state) {
  if (!Visible()) return;
  const int state = VisualStateOf(Enabled(), pointer_.hot, pointer_.pressed);
  painted_state_ = state;
  TBitmap* image = appearance->Image(check_state, state);
  if (image == nullptr || image->Empty()) return;
  TBitmap working;
  working.Assign(image);
  if (!Text().empty()) DrawCaption(&working, state);
  Compose(target, &working);
}

// Repaints when the last painted state is not the one a hot widget should show now: Sunken if
// pressed, else Hovered.
void WdgCustomControl::RepaintIfStale() {
  const int wanted = pointer_.pressed ? gvsSunken : gvsHovered;
  if (painted_state_ != wanted) Invalidate();
}

// Records Raised before the repaint, so a second call does nothing.
void WdgCustomControl::LeaveToRaised() {
  if (painted_state_ != gvsRaised) {
    painted_state_ = gvsRaised;
    Invalidate();
  }
}

// A change at index 0 resizes the widget to RaisedImage, which fires on_resize_ through SetSize.
// Every change repaints.
void WdgCustomControl::AppearanceChanged(int index) {
  if (index == 0) {
    TBitmap* raised = RaisedImage();
    SetSize(raised->Width(), raised->Height());
  }
  Invalidate();
}

WdgButton::WdgButton()
    : appearance_(std::make_unique<GsButtonAppearance>()), effect_(std::make_unique<GsButtonOuterGlowTextEffect>()) {
  appearance_->SetOnChange(TIndexEvent::Of<&WdgButton::Changed>(this));
}

WdgButton::~WdgButton() { appearance_->SetOnChange(TIndexEvent()); }

// A button always paints from the unchecked set.
void WdgButton::Paint(TBitmap* target, const TRect&) { PaintState(target, appearance_.get(), cbUnchecked); }

// Repaints only when pressed flips.
void WdgButton::MouseDown(TMouseButton button, TShiftState, int, int) {
  if (pointer_.Press(button)) Invalidate();
}

WdgCheckBox::WdgCheckBox()
    : appearance_(std::make_unique<GsCheckBoxAppearance>()), effect_(std::make_unique<GsCheckBoxOuterGlowTextEffect>()) {
  appearance_->SetOnChange(TIndexEvent::Of<&WdgCheckBox::Changed>(this));
}

WdgCheckBox::~WdgCheckBox() { appearance_->SetOnChange(TIndexEvent()); }

void WdgCheckBox::Paint(TBitmap* target, const TRect&) { PaintState(target, appearance_.get(), state_); }

void WdgCheckBox::MouseDown(TMouseButton button, TShiftState, int, int) {
  if (pointer_.Press(button)) Invalidate();
}

// The state moves by NextCheckState. SetState repaints only on a real change.
void WdgCheckBox::Click() { SetState(static_cast<TCheckBoxState>(NextCheckState(state_, allow_grayed_))); }

void WdgCheckBox::SetState(TCheckBoxState state) {
  if (state_ != state) {
    state_ = state;
    Invalidate();
  }
}

// state_ is written even when unchanged, so false also turns Grayed into Unchecked. The repaint
// depends only on GetChecked changing.
void WdgCheckBox::SetChecked(bool checked) {
  const bool was = GetChecked();
  state_ = checked ? cbChecked : cbUnchecked;
  if (was != checked) Invalidate();
}

WdgRadioButton::WdgRadioButton()
    : appearance_(std::make_unique<GsRadioButtonAppearance>()),
      effect_(std::make_unique<GsRadioButtonOuterGlowTextEffect>()) {
  appearance_->SetOnChange(TIndexEvent::Of<&WdgRadioButton::Changed>(this));
}

WdgRadioButton::~WdgRadioButton() { appearance_->SetOnChange(TIndexEvent()); }

// checked_ selects the Checked or Unchecked set.
void WdgRadioButton::Paint(TBitmap* target, const TRect&) {
  PaintState(target, appearance_.get(), checked_ ? cbChecked : cbUnchecked);
}

void WdgRadioButton::MouseDown(TMouseButton button, TShiftState, int, int) {
  if (pointer_.Press(button)) Invalidate();
}

void WdgRadioButton::SetChecked(bool checked) {
  // Sibling widgets do not exist here (no widget has a parent); the controls exclude their
  // group among themselves.
  if (checked_ != checked) {
    checked_ = checked;
    Invalidate();
  }
}

}  // namespace gs
