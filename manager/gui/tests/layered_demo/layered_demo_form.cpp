#include "gui/tests/layered_demo/layered_demo_form.h"

#include "gui/graphics/image.h"

TfrmLayeredDemo::TfrmLayeredDemo(TComponent* owner) : TForm(owner) {
  SetOnCreate(TNotifyEvent::Of<&TfrmLayeredDemo::FormCreate>(this));
}

// The members go before the form: the maker hands the window procedure back while it exists.
TfrmLayeredDemo::~TfrmLayeredDemo() = default;

void TfrmLayeredDemo::CloseAfter(UINT ms) {
  auto* timer = new TTimer(this);
  timer->SetInterval(ms);
  timer->SetOnTimer(TNotifyEvent::Of<&TfrmLayeredDemo::CloseNow>(this));
}

void TfrmLayeredDemo::FormCreate(TObject*) {
  SetName(L"frmLayeredDemo");
  SetCaption(kCaption);
  SetBorderStyle(bsNone);
  SetScaled(false);
  SetPosition(poScreenCenter);

  background_ = new TImage(this);
  background_->SetName(L"background");
  background_->SetParent(this);
  background_->SetOnMouseDown(TMouseEvent::Of<&TfrmLayeredDemo::BackgroundMouseDown>(this));
  TBitmap* picture = background_->Picture()->Bitmap();
  gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + L"S.png", picture);

  // The captions are painted into the background once, as the skinned buttons paint theirs.
  title_effect_.Font()->SetName(L"Arial");
  title_effect_.Font()->SetSize(26);
  title_effect_.Font()->SetStyle(fsBold);
  title_effect_.Font()->SetColor(0xFFFFFF);
  title_effect_.SetRadius(5);
  title_effect_.SetSpread(60);
  title_effect_.SetOpacity(230);
  title_effect_.SetColor(0xD4E02B);  // teal
  subtitle_effect_.Font()->SetName(L"Arial");
  subtitle_effect_.Font()->SetSize(11);
  subtitle_effect_.Font()->SetColor(0xE8E8E8);
  subtitle_effect_.SetRadius(2);
  subtitle_effect_.SetOpacity(200);
  subtitle_effect_.SetColor(0x3B3BC8);  // red
  if (picture->Empty()) {
    // Without Kromalo.dll or the picture: a plain dark form of the picture's size, no shape.
    SetColor(0x201A16);
    SetClientWidth(440);
    SetClientHeight(180);
    return;
  }
  title_rect_ = TRect(24, 48, picture->Width() - 24, 108);
  subtitle_rect_ = TRect(24, 132, picture->Width() - 24, 160);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  title_effect_.Painter()->PaintText(picture, std::wstring(kTitle), title_rect_, format, 0, 1);
  subtitle_effect_.Painter()->PaintText(picture, std::wstring(kSubtitle), subtitle_rect_, format, 0, 1);

  maker_.Attach(background_, background_->Canvas()->Pixels(0, 0));
}

void TfrmLayeredDemo::BackgroundMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  ++presses_;
  last_button_ = button;
}
