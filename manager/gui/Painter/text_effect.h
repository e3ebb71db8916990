// A caption's text effect: a glow painter, a font and an offset in one object with change
// notification, and the painter that draws captions through it.
#pragma once

#include <stdint.h>

#include <memory>

#include "gui/Painter/text_painter.h"
#include "framework/graphics.h"

namespace gs {

class GsTextRadiationEffect;

// Draws with its effect's glow painter in the effect's font; on bitmaps also moved by the
// effect's offset and cut at the rectangle.
class GsOuterGlowTextEffectPainter : public TTextPainter {
 public:
  explicit GsOuterGlowTextEffectPainter(GsTextRadiationEffect* effect) : effect_(effect) {}
  using TTextPainter::CalcRect;
  using TTextPainter::PaintText;
  // The canvas takes the effect's font and keeps it.
  void PaintText(TCanvas* canvas, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void PaintText(TBitmap* bitmap, const std::wstring& text, TRect rect, UINT format, int32_t layer,
                 uint8_t smooth) override;
  void CalcRect(TCanvas* canvas, const std::wstring& text, TRect& rect, UINT format) override;

 private:
  GsTextRadiationEffect* effect_;
};

// Every setter stores a new value only when it differs, and then calls OnChange. The font is
// copied in; a change made to Font() itself is reported too. (A plain object here: the
// framework has no streaming, so there is no TPersistent to derive from.)
class GsTextRadiationEffect : public TObject {
 public:
  GsTextRadiationEffect();
  ~GsTextRadiationEffect() override;

  uint8_t Opacity() const { return static_cast<uint8_t>(glow_->Opacity()); }
  void SetOpacity(uint8_t opacity);
  uint32_t Radius() const { return static_cast<uint32_t>(glow_->Radius()); }
  void SetRadius(uint32_t radius);
  uint8_t Spread() const { return static_cast<uint8_t>(glow_->Spread()); }
  void SetSpread(uint8_t spread);
  TColor Color() const { return glow_->Color(); }
  void SetColor(TColor color);
  int32_t RadiationX() const { return glow_->Radiation().X; }
  void SetRadiationX(int32_t x);
  int32_t RadiationY() const { return glow_->Radiation().Y; }
  void SetRadiationY(int32_t y);
  int32_t OffsetX() const { return offset_x_; }
  void SetOffsetX(int32_t x);
  int32_t OffsetY() const { return offset_y_; }
  void SetOffsetY(int32_t y);
  TFont* Font() { return font_.get(); }
  void SetFont(const TFont* font) { font_->Assign(font); }

  // Copies every property, then calls OnChange once.
  void Assign(const GsTextRadiationEffect* source);

  TOuterGlowTextPainter* GlowPainter() const { return glow_; }
  TTextPainter* Painter() const { return painter_.get(); }

  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 private:
  void Changed();
  void FontChanged(TObject*);

  int32_t offset_x_ = 0;
  int32_t offset_y_ = 0;
  std::unique_ptr<TFont> font_;
  TOuterGlowTextPainter* glow_;  // ended through Release
  std::unique_ptr<GsOuterGlowTextEffectPainter> painter_;
  TNotifyEvent on_change_;
  bool assigning_ = false;
};

}  // namespace gs
