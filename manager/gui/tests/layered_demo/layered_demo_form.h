// A shaped, layered form in the way the manager's windows are built: borderless, its client
// area the splash background "S.png" loaded through Kromalo.dll, the colour of the picture's
// pixel (0,0) cut out, moved by dragging the picture, with glowing captions painted into the
// background by a GsTextRadiationEffect.
#pragma once

#include <memory>
#include <string>

#include "gui/Painter/text_effect.h"
#include "framework/vcl.h"
#include "gui/util/shaped_form.h"

class TfrmLayeredDemo : public TForm {
 public:
  static constexpr const wchar_t* kCaption = L"Memvault layered demo";
  static constexpr const wchar_t* kTitle = L"Memvault";
  static constexpr const wchar_t* kSubtitle = L"Drag me by the background";

  explicit TfrmLayeredDemo(TComponent* owner);
  ~TfrmLayeredDemo() override;

  TImage* Background() const { return background_; }
  gs::TLayeredFormMaker& Maker() { return maker_; }
  gs::GsTextRadiationEffect& TitleEffect() { return title_effect_; }
  // Where the captions lie in the background (client coordinates).
  TRect TitleRect() const { return title_rect_; }
  TRect SubtitleRect() const { return subtitle_rect_; }
  // The last button pressed on the background, as the image's own handler saw it.
  int BackgroundPresses() const { return presses_; }
  TMouseButton LastButton() const { return last_button_; }
  void CloseAfter(UINT ms);

 private:
  void FormCreate(TObject*);
  void BackgroundMouseDown(TObject*, TMouseButton button, TShiftState, int, int);
  void CloseNow(TObject*) { Close(); }

  gs::TLayeredFormMaker maker_;
  gs::GsTextRadiationEffect title_effect_;
  gs::GsTextRadiationEffect subtitle_effect_;
  TImage* background_ = nullptr;
  TRect title_rect_;
  TRect subtitle_rect_;
  int presses_ = 0;
  TMouseButton last_button_ = mbMiddle;
};
