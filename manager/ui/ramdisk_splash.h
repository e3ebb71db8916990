// The picture shown while the main window comes up: shown modally, it closes by itself
// after tmrHide's interval (3000 ms). It never takes the activation: nothing in it takes
// input, and under Wine hiding an activated window costs a 2 s wait for a window manager.
#pragma once

#include "framework/vcl.h"

class TfrmRamdiskSplash : public TForm {
 public:
  static constexpr UINT kShowTime = 3000;

  explicit TfrmRamdiskSplash(TComponent* owner);
  ~TfrmRamdiskSplash() override;

  TImage* Background() const { return background_; }
  TTimer* HideTimer() const { return hide_timer_; }

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void FormCreate(TObject*);
  void FormShow(TObject*);
  void HideTimerFires(TObject*);

  TImage* background_ = nullptr;
  TTimer* hide_timer_ = nullptr;
};
