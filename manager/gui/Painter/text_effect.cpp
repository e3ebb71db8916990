/*
 * Holds a glow text effect and paints captions with it. GsTextRadiationEffect owns a font and an
 * outer-glow painter, forwards the glow settings to that painter and keeps its own offset. It
 * reports changes through OnChange, and Assign folds its many copies into one notification.
 * GsOuterGlowTextEffectPainter loads the effect's font into the target and then delegates painting
 * and measuring to the glow painter. On bitmaps it also shifts the output by the offset.
 */
#include "gui/Painter/text_effect.h"

#include "gui/graphics/image.h"

namespace gs {

// ---- GsOuterGlowTextEffectPainter

void GsOuterGlowTextEffectPainter::PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format,
                                             int32_t layer, uint8_t smooth) {
  if (canvas == nullptr) return;
  // The canvas overload applies no offset.
  canvas->Font()->Assign(effect_->Font());
  effect_->GlowPainter()->PaintText(canvas, text, rect, format, layer, smooth);
}

void GsOuterGlowTextEffectPainter::PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format,
                                             int32_t layer, uint8_t smooth) {
  if (bitmap == nullptr) return;
  const int32_t dx = effect_->OffsetX();
  const int32_t dy = effect_->OffsetY();
  // With no offset the text is drawn straight onto the target, with no copy.
  if (dx == 0 && dy == 0) {
    bitmap->Canvas()->Font()->Assign(effect_->Font());
    effect_->GlowPainter()->PaintText(bitmap, text, rect, format, layer, smooth);
    return;
  }
  // Drawn moved on a copy; only the rectangle comes back, so the text is cut at its edges.
  TBitmap copy;
  // The copy starts as the target's content, so any part of rect the shifted text does not reach
  // comes back unchanged.
  copy.Assign(bitmap);
  copy.Canvas()->Font()->Assign(effect_->Font());
  // For example, offset (3, -2) on a rect from (10, 10) to (110, 30) draws into (13, 8) to (113,
  // 28) on the copy.
  effect_->GlowPainter()->PaintText(&copy, text, rect.Offset(dx, dy), format, layer, smooth);
  CopyRectFrom(bitmap, rect, &copy, TPoint(rect.Left, rect.Top));
}

void GsOuterGlowTextEffectPainter::CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) {
  if (canvas == nullptr) return;
  canvas->Font()->Assign(effect_->Font());
  // The offset is not added to the measured rectangle.
  effect_->GlowPainter()->CalcRect(canvas, text, rect, format);
}

// ---- GsTextRadiationEffect

GsTextRadiationEffect::GsTextRadiationEffect()
    : font_(std::make_unique<TFont>()),
      glow_(new TOuterGlowTextPainter()),
      painter_(std::make_unique<GsOuterGlowTextEffectPainter>(this)) {
  // The destructor clears this handler first.
  font_->SetOnChange(TNotifyEvent::Of<&GsTextRadiationEffect::FontChanged>(this));
}

GsTextRadiationEffect::~GsTextRadiationEffect() {
  // Cleared while the members still exist, so a font change during teardown cannot reach a dying
  // effect.
  font_->SetOnChange(TNotifyEvent());
  // The glow painter is held by a raw pointer; Release ends it.
  glow_->Release();
}

void GsTextRadiationEffect::Changed() {
  // While Assign copies, this also silences the font's own change event, which arrives through
  // FontChanged.
  if (!assigning_) on_change_(this);
}

void GsTextRadiationEffect::FontChanged(TObject*) { Changed(); }

void GsTextRadiationEffect::SetOpacity(uint8_t opacity) {
  // The comparison goes through the getter, which narrows the painter's value to uint8_t.
  if (opacity == Opacity()) return;
  glow_->SetOpacity(opacity);
  Changed();
}

void GsTextRadiationEffect::SetRadius(uint32_t radius) {
  if (radius == Radius()) return;
  glow_->SetRadius(static_cast<int32_t>(radius));
  Changed();
}

void GsTextRadiationEffect::SetSpread(uint8_t spread) {
  if (spread == Spread()) return;
  glow_->SetSpread(spread);
  Changed();
}

void GsTextRadiationEffect::SetColor(TColor color) {
  if (color == Color()) return;
  glow_->SetColor(color);
  Changed();
}

void GsTextRadiationEffect::SetRadiationX(int32_t x) {
  if (x == RadiationX()) return;
  // The painter stores radiation as one point, so the other coordinate is read back and kept.
  glow_->SetRadiation(TPoint(x, RadiationY()));
  Changed();
}

void GsTextRadiationEffect::SetRadiationY(int32_t y) {
  if (y == RadiationY()) return;
  glow_->SetRadiation(TPoint(RadiationX(), y));
  Changed();
}

void GsTextRadiationEffect::SetOffsetX(int32_t x) {
  if (x == offset_x_) return;
  offset_x_ = x;
  Changed();
}

void GsTextRadiationEffect::SetOffsetY(int32_t y) {
  if (y == offset_y_) return;
  offset_y_ = y;
  Changed();
}

void GsTextRadiationEffect::Assign(const GsTextRadiationEffect* source) {
  // Null and self-assignment return without notifying.
  if (source == nullptr || source == this) return;
  assigning_ = true;
  glow_->SetOpacity(source->glow_->Opacity());
  glow_->SetRadius(source->glow_->Radius());
  glow_->SetSpread(source->glow_->Spread());
  glow_->SetColor(source->glow_->Color());
  glow_->SetRadiation(source->glow_->Radiation());
  offset_x_ = source->offset_x_;
  offset_y_ = source->offset_y_;
  font_->Assign(source->font_.get());
  assigning_ = false;
  // Unlike the setters, this notifies even when nothing differed.
  Changed();
}

}  // namespace gs
