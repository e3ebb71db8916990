// Appearances (a picture per visual state), text-effect sets (a caption style per state) and
// caption margins of the gs controls. Plain objects: the framework has no streaming, so
// nothing derives from TPersistent.
#pragma once

#include <memory>
#include <string>

#include "gui/Painter/text_effect.h"
#include "gui/controls/gs_rules.h"
#include "framework/graphics.h"

namespace gs {

using TIndexEvent = TEvent<int>;

class GsCtrlAppearance : public TObject {
 public:
  // The picture for a check state and a visual state; an empty bitmap when none.
  virtual TBitmap* Image(int check_state, int visual_state) = 0;
  // Told the index of a changed bitmap.
  TIndexEvent OnChange() const { return on_change_; }
  void SetOnChange(TIndexEvent handler) { on_change_ = handler; }

 protected:
  void Notify(int index) { on_change_(index); }

 private:
  TIndexEvent on_change_;
};

class GsButtonAppearance : public GsCtrlAppearance {
 public:
  GsButtonAppearance();
  ~GsButtonAppearance() override;
  TBitmap* Image(int check_state, int visual_state) override;
  void Assign(const GsButtonAppearance* source);

  // The state's picture; one named by LoadOnFirstUse is decoded now if it was not yet.
  TBitmap* Bitmap(int visual_state) const;
  // Names the skin file of a state's picture (full path), decoded when the picture is first
  // asked for: most states show only on hover, press or when disabled, many never.
  void LoadOnFirstUse(int visual_state, std::wstring path);
  // Copies the given bitmap in; the caller keeps its own.
  void SetBitmap(int visual_state, const TBitmap* bitmap);
  TBitmap* Raised() const { return Bitmap(gvsRaised); }
  TBitmap* Sunken() const { return Bitmap(gvsSunken); }
  TBitmap* Hovered() const { return Bitmap(gvsHovered); }
  TBitmap* Disabled() const { return Bitmap(gvsDisabled); }
  TBitmap* Focused() const { return Bitmap(gvsFocused); }
  TBitmap* Active() const { return Bitmap(gvsActive); }
  void SetRaised(const TBitmap* b) { SetBitmap(gvsRaised, b); }
  void SetSunken(const TBitmap* b) { SetBitmap(gvsSunken, b); }
  void SetHovered(const TBitmap* b) { SetBitmap(gvsHovered, b); }
  void SetDisabled(const TBitmap* b) { SetBitmap(gvsDisabled, b); }
  void SetFocused(const TBitmap* b) { SetBitmap(gvsFocused, b); }
  void SetActive(const TBitmap* b) { SetBitmap(gvsActive, b); }

 private:
  template <int I>
  void BitmapChanged(TObject*) { Notify(I); }
  std::unique_ptr<TBitmap> bitmaps_[kVisualStateCount];
  mutable std::wstring pending_[kVisualStateCount];  // files not decoded yet
};

// Sub-appearances of several check states; a sub-appearance's change is told as its index
// plus 6 times the sub-appearance's position.
class GsMultiAppearance : public GsCtrlAppearance {
 protected:
  explicit GsMultiAppearance(int count);
  ~GsMultiAppearance() override;
  GsButtonAppearance* Sub(int index) const { return subs_[index].get(); }
  void AssignSubs(const GsMultiAppearance* source);

 private:
  template <int I>
  void SubChanged(int index) { Notify(index + I * kVisualStateCount); }
  int count_;
  std::unique_ptr<GsButtonAppearance> subs_[3];
};

class GsCheckBoxAppearance : public GsMultiAppearance {
 public:
  GsCheckBoxAppearance() : GsMultiAppearance(3) {}
  TBitmap* Image(int check_state, int visual_state) override;
  void Assign(const GsCheckBoxAppearance* source) { AssignSubs(source); }
  GsButtonAppearance* Unchecked() const { return Sub(0); }
  GsButtonAppearance* Checked() const { return Sub(1); }
  GsButtonAppearance* Gray() const { return Sub(2); }
  void SetUnchecked(const GsButtonAppearance* a) { Sub(0)->Assign(a); }
  void SetChecked(const GsButtonAppearance* a) { Sub(1)->Assign(a); }
  void SetGray(const GsButtonAppearance* a) { Sub(2)->Assign(a); }
};

class GsRadioButtonAppearance : public GsMultiAppearance {
 public:
  GsRadioButtonAppearance() : GsMultiAppearance(2) {}
  TBitmap* Image(int check_state, int visual_state) override;
  void Assign(const GsRadioButtonAppearance* source) { AssignSubs(source); }
  GsButtonAppearance* Unchecked() const { return Sub(0); }
  GsButtonAppearance* Checked() const { return Sub(1); }
  void SetUnchecked(const GsButtonAppearance* a) { Sub(0)->Assign(a); }
  void SetChecked(const GsButtonAppearance* a) { Sub(1)->Assign(a); }
};

class GsCtrlTextEffect : public TObject {
 public:
  virtual TTextPainter* Painter(int check_state, int visual_state) = 0;
  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 protected:
  void Changed(TObject*) { on_change_(this); }

 private:
  TNotifyEvent on_change_;
};

// Raised exists from the start; the others are made on first use from it.
class GsButtonOuterGlowTextEffect : public GsCtrlTextEffect {
 public:
  GsButtonOuterGlowTextEffect();
  ~GsButtonOuterGlowTextEffect() override;
  TTextPainter* Painter(int check_state, int visual_state) override;
  void Assign(GsButtonOuterGlowTextEffect* source);

  GsTextRadiationEffect* Effect(int visual_state);
  void SetEffect(int visual_state, const GsTextRadiationEffect* effect) { Effect(visual_state)->Assign(effect); }
  GsTextRadiationEffect* Raised() { return Effect(gvsRaised); }
  GsTextRadiationEffect* Sunken() { return Effect(gvsSunken); }
  GsTextRadiationEffect* Hovered() { return Effect(gvsHovered); }
  GsTextRadiationEffect* Disabled() { return Effect(gvsDisabled); }
  GsTextRadiationEffect* Focused() { return Effect(gvsFocused); }
  GsTextRadiationEffect* Active() { return Effect(gvsActive); }
  bool Created(int visual_state) const { return effects_[visual_state] != nullptr; }

 private:
  std::unique_ptr<GsTextRadiationEffect> effects_[kVisualStateCount];
};

// Sets per check state; the first exists from the start, the others start as its copy.
class GsMultiTextEffect : public GsCtrlTextEffect {
 public:
  GsButtonOuterGlowTextEffect* Set(int check_state);

 protected:
  explicit GsMultiTextEffect(int count);
  ~GsMultiTextEffect() override;
  void AssignSets(GsMultiTextEffect* source);
  int count_;
  std::unique_ptr<GsButtonOuterGlowTextEffect> sets_[3];
};

class GsCheckBoxOuterGlowTextEffect : public GsMultiTextEffect {
 public:
  GsCheckBoxOuterGlowTextEffect() : GsMultiTextEffect(3) {}
  TTextPainter* Painter(int check_state, int visual_state) override;
  void Assign(GsCheckBoxOuterGlowTextEffect* source) { AssignSets(source); }
  GsButtonOuterGlowTextEffect* Unchecked() { return Set(cbUnchecked); }
  GsButtonOuterGlowTextEffect* Checked() { return Set(cbChecked); }
  GsButtonOuterGlowTextEffect* Grayed() { return Set(cbGrayed); }
};

class GsRadioButtonOuterGlowTextEffect : public GsMultiTextEffect {
 public:
  GsRadioButtonOuterGlowTextEffect() : GsMultiTextEffect(2) {}
  TTextPainter* Painter(int check_state, int visual_state) override;
  void Assign(GsRadioButtonOuterGlowTextEffect* source) { AssignSets(source); }
  GsButtonOuterGlowTextEffect* Unchecked() { return Set(cbUnchecked); }
  GsButtonOuterGlowTextEffect* Checked() { return Set(cbChecked); }
};

class GsTextMargins : public TObject {
 public:
  int Left() const { return left_; }
  int Right() const { return right_; }
  int Top() const { return top_; }
  int Bottom() const { return bottom_; }
  void SetLeft(int v) { Store(left_, v); }
  void SetRight(int v) { Store(right_, v); }
  void SetTop(int v) { Store(top_, v); }
  void SetBottom(int v) { Store(bottom_, v); }
  void Assign(const GsTextMargins* source);
  TNotifyEvent OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

 private:
  void Store(int& field, int value) {
    field = value;
    on_change_(this);
  }
  int left_ = 0;
  int right_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  TNotifyEvent on_change_;
};

}  // namespace gs
