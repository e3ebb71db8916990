/*
 * Walks a form's control tree into dump text and carries that text between windows over
 * WM_COPYDATA. DumpControl formats each control with FormatDumpLine and recurses only into
 * windowed controls, in their child-list order. The answering side is AnswerControlDump, which the
 * hook installed by AnswerControlDumps calls for each form message. The asking side is
 * RequestControlDump. It makes a message-only window whose procedure writes the reply into a
 * TReply on its stack, found through GWLP_USERDATA. The reply therefore has to arrive while the
 * request's SendMessageTimeoutW is still waiting; the window and the TReply are gone once it
 * returns.
 */
#include "framework/control_dump.h"

#include "framework/control_dump_format.h"
#include "framework/forms.h"

namespace {

void DumpControl(TControl* control, int depth, TCustomForm* form, std::wstring& out) {
  TDumpEntry entry;
  entry.Depth = depth;
  entry.ClassName = control->ClassName();
  entry.Name = control->Name();
  entry.Bounds = control->BoundsRect();
  // A control without a parent (the form itself) reports its client origin, which is already in
  // screen coordinates.
  if (control->Parent() == nullptr) {
    entry.FormPos = control->ClientOrigin();
  } else {
    // Left and Top are in the parent's client coordinates, so they are mapped to the screen and
    // then into the form's client area. Example: parent client origin at screen (100,200), Left 10
    // and Top 5 give screen (110,205). With the form's client origin at (90,180), that becomes
    // (20,25).
    entry.FormPos = form->ScreenToClient(control->Parent()->ClientToScreen(TPoint(control->Left(), control->Top())));
  }
  entry.Visible = control->Visible();
  entry.Showing = control->Showing();
  entry.Enabled = control->Enabled();
  entry.Checked = control->DumpCheckedState();
  entry.Caption = control->Caption();
  out += FormatDumpLine(entry);
  out += L"\n";
  // Only windowed controls have children; the static_cast below is valid because Windowed() was
  // checked.
  if (!control->Windowed()) return;
  TWinControl* parent = static_cast<TWinControl*>(control);
  for (int i = 0; i < parent->ControlCount(); ++i) DumpControl(parent->Controls(i), depth + 1, form, out);
}

struct TReply {
  std::wstring text;
  bool received = false;
};

LRESULT CALLBACK ReplyWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COPYDATA) {
    // GWLP_USERDATA holds the TReply that RequestControlDump stores; while it is still null the
    // copy is refused.
    auto* reply = reinterpret_cast<TReply*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (reply != nullptr && data != nullptr && data->dwData == kControlDumpReply) {
      // cbData counts bytes, so dividing by the character size gives the length; the data carries
      // no terminator.
      reply->text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
      reply->received = true;
      // A nonzero result tells the sender the data was taken.
      return 1;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool AnswerFormMessage(TCustomForm* form, TMessage& message) {
  // Returning false lets the hook pass every other message on; the Result of 1 becomes the
  // requester's WM_COPYDATA result.
  if (!AnswerControlDump(form, message)) return false;
  message.Result = 1;
  return true;
}

}  // namespace

std::wstring DumpControls(TCustomForm* form) {
  std::wstring out;
  DumpControl(form, 0, form, out);
  return out;
}

bool AnswerControlDump(TCustomForm* form, const TMessage& message) {
  if (message.Msg != WM_COPYDATA) return false;
  const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
  if (request == nullptr || request->dwData != kControlDumpRequest) return false;
  HWND requester = reinterpret_cast<HWND>(message.WParam);
  // A request from a window that no longer exists is still consumed, but no answer is sent.
  if (!IsWindow(requester)) return true;
  const std::wstring text = DumpControls(form);
  // lpData points into text, which lives until the send below returns; lpData is non-const in the
  // struct, and the receiver only reads it.
  COPYDATASTRUCT answer = {kControlDumpReply, static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                           const_cast<wchar_t*>(text.data())};
  DWORD_PTR result = 0;
  // wParam names the answering form. SMTO_ABORTIFHUNG and the 5000 ms cap keep a hung requester
  // from blocking the form, and the send's result is not checked.
  SendMessageTimeoutW(requester, WM_COPYDATA, reinterpret_cast<WPARAM>(form->Handle()),
                      reinterpret_cast<LPARAM>(&answer), SMTO_ABORTIFHUNG, 5000, &result);
  return true;
}

void AnswerControlDumps() { SetFormMessageHook(AnswerFormMessage); }

bool RequestControlDump(HWND form, std::wstring& text, DWORD timeout_ms) {
  static const wchar_t kClass[] = L"MemvaultControlDumpReply";
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = ReplyWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  RegisterClassExW(&window_class);  // already registered on later calls
  // HWND_MESSAGE makes a message-only window, which can receive the reply but is never shown.
  HWND reply_window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  if (reply_window == nullptr) return false;
  TReply reply;
  // This must be set before the request goes out, or the reply procedure would find no TReply.
  SetWindowLongPtrW(reply_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&reply));
  COPYDATASTRUCT request = {kControlDumpRequest, 0, nullptr};
  DWORD_PTR result = 0;
  // While this thread waits on its own send, messages sent to it are still dispatched, so the
  // form's reply reaches reply_window before this call returns.
  SendMessageTimeoutW(form, WM_COPYDATA, reinterpret_cast<WPARAM>(reply_window), reinterpret_cast<LPARAM>(&request),
                      SMTO_ABORTIFHUNG, timeout_ms, &result);
  DestroyWindow(reply_window);
  // On timeout or refusal, text is left untouched.
  if (reply.received) text = reply.text;
  return reply.received;
}
