/*
 * Builds the one shared skinned message box and shows it for confirmations and notices. The first
 * TfrmUiMessageBox constructed becomes the global frmUiMessageBox; ConfirmBox and InfoBox only
 * ever show that instance, after PrepareBox has laid out its labels, icon and buttons for the
 * box's kind. FormCreate, run through OnCreate, loads S.png as a shaped background or falls back
 * to a plain rectangle of fixed size. Each button carries a modal result, so a click ends
 * ShowModal with that answer. When no box exists or it is already showing, both functions return
 * kAnswerBusy without showing anything.
 */
#include "ui/ui_message_box.h"

#include "gui/graphics/image.h"
#include "shell/lang_text.h"
#include "ui/message_box_layout.h"

TfrmUiMessageBox* frmUiMessageBox = nullptr;

TfrmUiMessageBox::TfrmUiMessageBox(TComponent* owner) : TForm(owner) {
  // Only the first instance registers; later ones are never reached by ConfirmBox or InfoBox.
  if (frmUiMessageBox == nullptr) frmUiMessageBox = this;
  SetOnCreate(TNotifyEvent::Of<&TfrmUiMessageBox::FormCreate>(this));
}

// The maker (a member) hands the window procedure back before the form's window goes.
TfrmUiMessageBox::~TfrmUiMessageBox() {
  // Clears the global only when it points here, so destroying a later instance leaves the first
  // one reachable.
  if (frmUiMessageBox == this) frmUiMessageBox = nullptr;
}

void TfrmUiMessageBox::FormCreate(TObject*) {
  SetName(L"frmUiMessageBox");
  SetCaption(L"Memvault");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  const std::wstring folder = gs::SkinFolder(Application->ExeName());

  background_ = new TImage(this);
  background_->SetName(L"Background");
  background_->SetParent(this);
  background_->SetAutoSize(true);
  TBitmap* picture = background_->Picture()->Bitmap();
  gs::LoadSkinImage(folder + L"S.png", picture);
  SetScaled(false);
  // With the picture loaded, the maker shapes and sizes the form from it; the fallback sizes below
  // apply only when LoadSkinImage left the bitmap empty.
  if (!picture->Empty()) {
    // Pixel (0,0) is the key colour that the shape cuts out; the maker sizes the form too.
    maker_.Attach(background_, background_->Canvas()->Pixels(0, 0));
  } else {
    // Without its picture the box stays a plain rectangle of the usual size.
    background_->SetBounds(0, 0, kFallbackWidth, kFallbackHeight);
    SetColor(0x303030);
    SetClientWidth(kFallbackWidth);
    SetClientHeight(kFallbackHeight);
  }
  // The buttons get the background bitmap only when it loaded, and null otherwise.
  TBitmap* input_background = picture->Empty() ? nullptr : picture;

  const std::wstring yes = LangText("Yes");
  const std::wstring no = LangText("No");
  first_button_ = new gs::StateButton(this, yes.c_str(), yes.c_str(), L"button\\button", 138, 167, input_background);
  first_button_->SetName(L"FirstButton");
  first_button_->SetModalResult(mv::ui::kAnswerYes);
  second_button_ = new gs::StateButton(this, no.c_str(), no.c_str(), L"button\\button", 138, 308, input_background);
  second_button_->SetName(L"SecondButton");
  second_button_->SetModalResult(mv::ui::kAnswerNo);
  // Without their pictures the buttons keep the size the layout leaves them, so that their
  // captions still show and can be clicked.
  for (gs::StateButton* button : {first_button_, second_button_}) {
    // A button whose pictures did not load measures zero; both the widget and the control get the
    // fallback size, with autosize off so it is not shrunk back.
    if (button->Width() == 0 || button->Height() == 0) {
      button->SetAutoSize(false);
      button->Widget()->SetWidth(kFallbackButtonWidth);
      button->Widget()->SetHeight(kFallbackButtonHeight);
      button->SetBounds(button->Left(), button->Top(), kFallbackButtonWidth, kFallbackButtonHeight);
    }
  }

  text_label_ = gs::CreateCaptionLabel(this, 24, 45, L"");
  text_label_->SetName(L"TextLabel");
  text_label_->SetAutoSize(false);
  text_label_->SetBounds(24, 45, 404, 104);
  text_label_->SetWordWrap(true);

  title_label_ = gs::CreateCaptionLabel(this, 16, 14, L"");
  title_label_->SetName(L"TitleLabel");
  title_label_->SetAutoSize(false);
  title_label_->SetWidth(404);
  title_label_->Font()->SetColor(0x0000FF);
  title_label_->Font()->SetStyle(fsBold);

  warning_icon_ = new gs::GsImage(this);
  warning_icon_->SetName(L"WarningIcon");
  warning_icon_->SetParent(this);
  warning_icon_->SetBounds(13, 45, 0, 0);
  warning_icon_->SetAutoSize(true);
  warning_icon_->SetAlphaChannel(true);
  gs::LoadSkinImage(folder + L"warning_icon.png", warning_icon_->Picture()->Bitmap());
  // Hidden until PrepareBox shows it for a warning layout.
  warning_icon_->SetVisible(false);
}

namespace {

// The common start of both boxes; false when the box cannot be shown now.
bool PrepareBox(mv::ui::MessageBoxKind kind, const std::wstring& title, const std::wstring& text) {
  TfrmUiMessageBox* box = frmUiMessageBox;
  // A missing box or one already in its modal loop makes both public functions return kAnswerBusy.
  if (box == nullptr || box->Visible()) return false;
  // The warning layout is chosen by comparing the title with the translated word, so a caller must
  // pass LangText("Warning") to get the icon.
  const mv::ui::MessageBoxLayout layout = mv::ui::LayoutMessageBox(kind, title == LangText("Warning"));
  box->TextLabel()->SetLeft(layout.text_left);
  box->TextLabel()->SetWidth(layout.text_width);
  box->WarningIcon()->SetVisible(layout.icon_visible);
  box->TitleLabel()->SetCaption(title);
  box->TextLabel()->SetCaption(text);

  gs::StateButton* first = box->FirstButton();
  const std::wstring first_caption = LangText(layout.first_caption_key);
  first->SetLeft(layout.first_button_left);
  first->SetCaption(first_caption);
  first->SetHint(first_caption);
  // The first button's result is set back to Yes on every showing, whatever caption the layout
  // gives it.
  first->SetModalResult(mv::ui::kAnswerYes);
  box->SecondButton()->SetVisible(layout.second_button_visible);
  return true;
}

}  // namespace

int ConfirmBox(const std::wstring& title, const std::wstring& text) {
  if (!PrepareBox(mv::ui::MessageBoxKind::kConfirm, title, text)) return mv::ui::kAnswerBusy;
  // ConfirmAnswer maps the modal result; closing the window without a button yields 2, the same as
  // No, as the no-skin test expects.
  return mv::ui::ConfirmAnswer(frmUiMessageBox->ShowModal());
}

int InfoBox(const std::wstring& title, const std::wstring& text) {
  if (!PrepareBox(mv::ui::MessageBoxKind::kInfo, title, text)) return mv::ui::kAnswerBusy;
  frmUiMessageBox->ShowModal();
  // Once shown, InfoBox answers Yes however the box was closed.
  return mv::ui::kAnswerYes;
}
