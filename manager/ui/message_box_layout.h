// What the message box shows for each kind of request, and what its answers mean. Pure, so
// the host tests it; ui_message_box.cpp applies it to the form.
#pragma once

namespace mv::ui {

enum class MessageBoxKind { kConfirm, kInfo };

// ConfirmBox and InfoBox answers.
constexpr int kAnswerBusy = 0;  // a box was already on the screen: nothing was shown
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;

struct MessageBoxLayout {
  int text_left;
  int text_width;
  bool icon_visible;
  int first_button_left;
  const char* first_caption_key;  // LangText key of the first button's caption and hint
  bool second_button_visible;
};

// The warning layout narrows the text so that it clears the icon at the left.
constexpr MessageBoxLayout LayoutMessageBox(MessageBoxKind kind, bool warning_title) {
  const bool confirm = kind == MessageBoxKind::kConfirm;
  return MessageBoxLayout{warning_title ? 71 : 24, warning_title ? 347 : 404, warning_title,
                          confirm ? 167 : 308,     confirm ? "Yes" : "OK",   confirm};
}

// Only the Yes button is a yes: a box closed any other way, or one that ended with a result
// nobody set, must never lead to a delete or a format.
constexpr int ConfirmAnswer(int modal_result) { return modal_result == kAnswerYes ? kAnswerYes : kAnswerNo; }

// How callers read a ConfirmBox answer: busy (0) and no (2) alike are not a yes.
constexpr bool IsYes(int confirm_answer) { return confirm_answer == kAnswerYes; }

}  // namespace mv::ui
