/*
 * Builds a borderless, centred splash form at run time and closes it on a timer. FormCreate loads
 * the skin's loading picture into an auto-sized image at the origin, sizes the client area to that
 * picture, and creates a disabled timer. FormShow starts the timer. Its first tick stops it and
 * sets a modal result of 1, which ends a modal showing. CreateParams adds WS_EX_NOACTIVATE so that
 * showing the form does not activate it.
 */
#include "ui/ramdisk_splash.h"

#include "gui/graphics/image.h"

TfrmRamdiskSplash::TfrmRamdiskSplash(TComponent* owner) : TForm(owner) {
  // Only the handlers are attached here. The image and timer are made in FormCreate, so
  // Background() and HideTimer() return null until that event has run.
  SetOnCreate(TNotifyEvent::Of<&TfrmRamdiskSplash::FormCreate>(this));
  SetOnShow(TNotifyEvent::Of<&TfrmRamdiskSplash::FormShow>(this));
}

TfrmRamdiskSplash::~TfrmRamdiskSplash() = default;

void TfrmRamdiskSplash::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.ExStyle |= WS_EX_NOACTIVATE;
}

void TfrmRamdiskSplash::FormCreate(TObject*) {
  SetName(L"frmRamdiskSplash");
  SetCaption(L"Memvault");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetScaled(false);

  background_ = new TImage(this);
  background_->SetName(L"Background");
  background_->SetParent(this);
  background_->SetAutoSize(true);
  gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + L"soft_loading.png", background_->Picture()->Bitmap());
  background_->SetLeft(0);
  background_->SetTop(0);
  // The client area takes the picture's size, so the form is exactly as large as the image drawn
  // at 0, 0.
  SetClientWidth(background_->Width());
  SetClientHeight(background_->Height());

  hide_timer_ = new TTimer(this);
  hide_timer_->SetName(L"tmrHide");
  hide_timer_->SetEnabled(false);
  hide_timer_->SetInterval(kShowTime);
  hide_timer_->SetOnTimer(TNotifyEvent::Of<&TfrmRamdiskSplash::HideTimerFires>(this));
}

void TfrmRamdiskSplash::FormShow(TObject*) { hide_timer_->SetEnabled(true); }

void TfrmRamdiskSplash::HideTimerFires(TObject*) {
  // One showing, one close: a later showing starts its own three seconds.
  hide_timer_->SetEnabled(false);
  SetModalResult(1);
}
