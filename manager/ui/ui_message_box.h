// The program's own message box: a borderless window shaped from its picture "S.png", with a
// red title, a wrapped text, a warning icon for warnings and one or two skinned buttons.
// ConfirmBox and InfoBox are the only way the rest of the program shows it.
#pragma once

#include <string>

#include "framework/vcl.h"
#include "gui/controls/ready_made.h"
#include "gui/util/shaped_form.h"

class TfrmUiMessageBox : public TForm {
 public:
  // Sizes of the box and its buttons when their pictures are missing.
  static constexpr int kFallbackWidth = 440;
  static constexpr int kFallbackHeight = 180;
  static constexpr int kFallbackButtonWidth = 100;
  static constexpr int kFallbackButtonHeight = 28;

  // The first box made becomes the one ConfirmBox and InfoBox use.
  explicit TfrmUiMessageBox(TComponent* owner);
  ~TfrmUiMessageBox() override;

  TImage* Background() const { return background_; }
  TLabel* TextLabel() const { return text_label_; }
  TLabel* TitleLabel() const { return title_label_; }
  gs::StateButton* FirstButton() const { return first_button_; }
  gs::StateButton* SecondButton() const { return second_button_; }
  gs::GsImage* WarningIcon() const { return warning_icon_; }
  gs::TLayeredFormMaker& Maker() { return maker_; }

 private:
  void FormCreate(TObject*);

  TImage* background_ = nullptr;
  gs::TLayeredFormMaker maker_;
  TLabel* text_label_ = nullptr;
  TLabel* title_label_ = nullptr;
  gs::StateButton* first_button_ = nullptr;
  gs::StateButton* second_button_ = nullptr;
  gs::GsImage* warning_icon_ = nullptr;
};

// The box ConfirmBox and InfoBox use (null before one is made, and after it is gone).
extern TfrmUiMessageBox* frmUiMessageBox;

// Modal question with Yes and No: 1 for Yes; 2 for No and for a box closed any other way;
// 0 when a box is already on the screen or none exists (nothing is shown). Only 1 is a yes.
int ConfirmBox(const std::wstring& title, const std::wstring& text);
// Modal notice with OK: 1 once closed; 0 when a box is already on the screen or none exists.
int InfoBox(const std::wstring& title, const std::wstring& text);
