/*
 * Implements the skin pictures and caption styles of the gs controls. A button appearance keeps
 * one bitmap per visual state; instead of a picture, a state may hold a file path that Bitmap
 * decodes the first time it is asked for. Check box and radio appearances combine two or three
 * button appearances and choose among them using the gs_rules functions. Text effects create
 * Raised, or set 0, at construction and build the others from it on first access. Destructors
 * clear the change handlers they installed.
 */
#include "gui/controls/gs_appearance.h"

#include "gui/graphics/image.h"

namespace gs {

GsButtonAppearance::GsButtonAppearance() {
  for (auto& bitmap : bitmaps_) bitmap = std::make_unique<TBitmap>();
  // One BitmapChanged instance per slot, so each handler reports its own state index without a
  // lookup.
  bitmaps_[0]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<0>>(this));
  bitmaps_[1]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<1>>(this));
  bitmaps_[2]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<2>>(this));
  bitmaps_[3]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<3>>(this));
  bitmaps_[4]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<4>>(this));
  bitmaps_[5]->SetOnChange(TNotifyEvent::Of<&GsButtonAppearance::BitmapChanged<5>>(this));
}

GsButtonAppearance::~GsButtonAppearance() {
  // Detached before the bitmaps are destroyed, so no change event from them reaches a
  // half-destroyed appearance.
  for (auto& bitmap : bitmaps_) bitmap->SetOnChange(TNotifyEvent());
}

TBitmap* GsButtonAppearance::Bitmap(int visual_state) const {
  TBitmap* bitmap = bitmaps_[visual_state].get();
  if (!pending_[visual_state].empty()) {
    // The path is taken and cleared before decoding, so the file is decoded at most once. pending_
    // is mutable, so a const Bitmap call can do this.
    const std::wstring path = std::move(pending_[visual_state]);
    pending_[visual_state].clear();
    LoadSkinImage(path, bitmap);
  }
  return bitmap;
}

void GsButtonAppearance::LoadOnFirstUse(int visual_state, std::wstring path) {
  // Empties the picture, so the state reads as empty until it is decoded.
  bitmaps_[visual_state]->SetHandle(nullptr);
  pending_[visual_state] = std::move(path);
}

void GsButtonAppearance::SetBitmap(int visual_state, const TBitmap* bitmap) {
  // Drops any named file, so a later Bitmap call cannot overwrite the assigned picture.
  pending_[visual_state].clear();
  bitmaps_[visual_state]->Assign(bitmap);
}

TBitmap* GsButtonAppearance::Image(int, int visual_state) {
  // The emptiness test calls Bitmap, so choosing an image can decode pending files. A negative
  // index falls back to Raised. check_state is ignored.
  const int index = ButtonImageIndex(visual_state, [this](int state) { return Bitmap(state)->Empty(); });
  return Bitmap(index < 0 ? gvsRaised : index);
}

void GsButtonAppearance::Assign(const GsButtonAppearance* source) {
  if (source == nullptr || source == this) return;
  for (int i = 0; i < kVisualStateCount; ++i) {
    pending_[i].clear();
    // Reading through source->Bitmap decodes the source's pending file, so the copy receives a
    // picture, not a path.
    bitmaps_[i]->Assign(source->Bitmap(i));
  }
}

GsMultiAppearance::GsMultiAppearance(int count) : count_(count) {
  // count_ is 2 or 3, so slots 0 and 1 always exist. Change events are reported as index plus
  // position × 6, for example index 2 of sub 1 gives 8.
  for (int i = 0; i < count_; ++i) subs_[i] = std::make_unique<GsButtonAppearance>();
  subs_[0]->SetOnChange(TIndexEvent::Of<&GsMultiAppearance::SubChanged<0>>(this));
  subs_[1]->SetOnChange(TIndexEvent::Of<&GsMultiAppearance::SubChanged<1>>(this));
  if (count_ > 2) subs_[2]->SetOnChange(TIndexEvent::Of<&GsMultiAppearance::SubChanged<2>>(this));
}

GsMultiAppearance::~GsMultiAppearance() {
  for (int i = 0; i < count_; ++i) subs_[i]->SetOnChange(TIndexEvent());
}

void GsMultiAppearance::AssignSubs(const GsMultiAppearance* source) {
  if (source == nullptr || source == this) return;
  // Only the positions both objects have are copied. A check box assigned from a radio keeps its
  // own Gray.
  for (int i = 0; i < count_ && i < source->count_; ++i) subs_[i]->Assign(source->subs_[i].get());
}

TBitmap* GsCheckBoxAppearance::Image(int check_state, int visual_state) {
  TBitmap* checked = Checked()->Image(0, visual_state);
  TBitmap* gray = Gray()->Image(0, visual_state);
  // Both pictures are fetched first because the rule needs both emptiness tests. Any result other
  // than 1 or 2 falls back to Unchecked.
  switch (CheckBoxSubAppearance(check_state, checked->Empty(), gray->Empty())) {
    case 1:
      return checked;
    case 2:
      return gray;
    default:
      return Unchecked()->Image(0, visual_state);
  }
}

TBitmap* GsRadioButtonAppearance::Image(int check_state, int visual_state) {
  TBitmap* checked = Checked()->Image(0, visual_state);
  return RadioSubAppearance(check_state, checked->Empty()) == 1 ? checked : Unchecked()->Image(0, visual_state);
}

GsButtonOuterGlowTextEffect::GsButtonOuterGlowTextEffect() {
  effects_[gvsRaised] = std::make_unique<GsTextRadiationEffect>();
  effects_[gvsRaised]->SetOnChange(TNotifyEvent::Of<&GsButtonOuterGlowTextEffect::Changed>(this));
}

GsButtonOuterGlowTextEffect::~GsButtonOuterGlowTextEffect() {
  for (auto& effect : effects_)
    if (effect) effect->SetOnChange(TNotifyEvent());
}

GsTextRadiationEffect* GsButtonOuterGlowTextEffect::Effect(int visual_state) {
  // An out-of-range state is treated as Raised, so effects_ is never indexed out of bounds.
  if (visual_state < 0 || visual_state >= kVisualStateCount) visual_state = gvsRaised;
  std::unique_ptr<GsTextRadiationEffect>& slot = effects_[visual_state];
  if (!slot) {
    auto effect = std::make_unique<GsTextRadiationEffect>();
    GsTextRadiationEffect* raised = effects_[gvsRaised].get();
    if (visual_state == gvsSunken) {
      // A pressed caption keeps Raised's font but sits lower and to the right.
      effect->SetFont(raised->Font());
      effect->SetOffsetX(2);
      effect->SetOffsetY(2);
    } else {
      // A full copy of Raised taken now; later changes to Raised do not reach this effect.
      effect->Assign(raised);
      if (visual_state == gvsDisabled) effect->Font()->SetColor(clGrayText);
    }
    effect->SetOnChange(TNotifyEvent::Of<&GsButtonOuterGlowTextEffect::Changed>(this));
    slot = std::move(effect);
  }
  return slot.get();
}

TTextPainter* GsButtonOuterGlowTextEffect::Painter(int, int visual_state) {
  // check_state is ignored; the visual state alone picks the effect.
  return Effect(ButtonEffectIndex(visual_state))->Painter();
}

void GsButtonOuterGlowTextEffect::Assign(GsButtonOuterGlowTextEffect* source) {
  if (source == nullptr || source == this) return;
  // Only effects the source has created are copied; Effect(i) creates the matching slot here.
  for (int i = 0; i < kVisualStateCount; ++i)
    if (source->Created(i)) Effect(i)->Assign(source->Effect(i));
}

GsMultiTextEffect::GsMultiTextEffect(int count) : count_(count) {
  sets_[0] = std::make_unique<GsButtonOuterGlowTextEffect>();
  sets_[0]->SetOnChange(TNotifyEvent::Of<&GsMultiTextEffect::Changed>(this));
}

GsMultiTextEffect::~GsMultiTextEffect() {
  for (auto& set : sets_)
    if (set) set->SetOnChange(TNotifyEvent());
}

GsButtonOuterGlowTextEffect* GsMultiTextEffect::Set(int check_state) {
  // Set indexes at or beyond count_ fall back to 0. For example, index 2 on a radio, whose count_
  // is 2, gives set 0.
  const int index = CheckEffectSet(check_state) < count_ ? CheckEffectSet(check_state) : 0;
  std::unique_ptr<GsButtonOuterGlowTextEffect>& slot = sets_[index];
  if (!slot) {
    auto set = std::make_unique<GsButtonOuterGlowTextEffect>();
    set->Assign(sets_[0].get());
    // The grayed set differs from set 0 only in its Raised font color.
    if (index == cbGrayed) set->Raised()->Font()->SetColor(clGray);
    set->SetOnChange(TNotifyEvent::Of<&GsMultiTextEffect::Changed>(this));
    slot = std::move(set);
  }
  return slot.get();
}

void GsMultiTextEffect::AssignSets(GsMultiTextEffect* source) {
  if (source == nullptr || source == this) return;
  // Missing sets in the source are skipped; Set(i) creates this side's set when needed.
  for (int i = 0; i < count_ && i < source->count_; ++i)
    if (source->sets_[i]) Set(i)->Assign(source->sets_[i].get());
}

TTextPainter* GsCheckBoxOuterGlowTextEffect::Painter(int check_state, int visual_state) {
  return Set(CheckEffectSet(check_state))->Painter(0, visual_state);
}

TTextPainter* GsRadioButtonOuterGlowTextEffect::Painter(int check_state, int visual_state) {
  // Every state except cbChecked, grayed included, uses the unchecked set.
  return Set(check_state == cbChecked ? cbChecked : cbUnchecked)->Painter(0, visual_state);
}

void GsTextMargins::Assign(const GsTextMargins* source) {
  if (source == nullptr) return;
  left_ = source->left_;
  right_ = source->right_;
  top_ = source->top_;
  bottom_ = source->bottom_;
  // A single change notification for all four fields, where the setters would send four.
  on_change_(this);
}

}  // namespace gs
