/*
 * Turns a borderless form into a window shaped by an image: Attach finds the form above the image,
 * sizes its client area to the image, sets the transparent colour, optionally binds a drag
 * delegate that moves the form when the image is pressed, and optionally replaces the form's
 * window procedure to swallow background erasing. TLayeredFormMaker fills in Apply, Restore and
 * SetTransparentColor with a LayeredWindowMaker colour key, dropping the wrapper when the system
 * lacks SetLayeredWindowAttributes. Faults go to one file-wide reporter, a message box unless
 * replaced.
 */
#include "gui/util/shaped_form.h"

#include "framework/exceptions.h"

namespace gs {
namespace {

void MessageBoxReporter(const std::wstring& text, const std::wstring& caption) {
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

TFormFaultReporter fault_reporter = &MessageBoxReporter;

// Starts at the control's parent, so the image itself is never taken; returns the nearest
// enclosing form.
TCustomForm* FormAbove(TControl* control) {
  for (TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TCustomForm*>(parent)) return form;
  }
  return nullptr;
}

}  // namespace

// ---- drag delegates

void TDragDelegate::Bind(TCustomForm* form, TImage* image) {
  // A second Bind without Unbind fails the assertion.
  MV_ASSERT(!IsAttached());
  image_ = image;
  form_ = form;
  Attach(image);
}

void TDragDelegate::Unbind() {
  // Not attached means nothing to undo, so the destructor can always call Unbind.
  if (!IsAttached()) return;
  Detach(image_);
  image_ = nullptr;
  form_ = nullptr;
}

TNormalDrag::~TNormalDrag() { Unbind(); }

void TNormalDrag::Attach(TImage* image) {
  // The handler found on the image is kept and called after ours.
  previous_ = image->OnMouseDown();
  image->SetOnMouseDown(TMouseEvent::Of<&TNormalDrag::ImageMouseDown>(this));
}

void TNormalDrag::Detach(TImage* image) {
  // Someone who chained after us keeps their handler; only our own goes.
  if (image->OnMouseDown() == TMouseEvent::Of<&TNormalDrag::ImageMouseDown>(this)) image->SetOnMouseDown(previous_);
  previous_ = TMouseEvent();
}

void TNormalDrag::ImageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Form() != nullptr) {
    // The system moves the window with the pointer until the button comes up.
    ReleaseCapture();
    SendMessageW(Form()->Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
  previous_(sender, button, shift, x, y);
}

// ---- TShapedFormMaker

TShapedFormMaker::TShapedFormMaker() = default;

TShapedFormMaker::~TShapedFormMaker() {
  // The window procedure is put back only while ours is still installed, so one installed later is
  // not cut off.
  drag_.reset();
  if (m_form != nullptr && m_form->WindowProc() == OwnWindowProc()) m_form->SetWindowProc(previous_window_proc_);
}

TFormFaultReporter TShapedFormMaker::SetFaultReporter(TFormFaultReporter reporter) {
  TFormFaultReporter previous = fault_reporter;
  // A null reporter brings back the message box; the previous reporter is returned so the caller
  // can restore it.
  fault_reporter = reporter != nullptr ? reporter : &MessageBoxReporter;
  return previous;
}

bool TShapedFormMaker::Attach(TImage* image, TColor color_key) {
  MV_ASSERT(!IsAttached());
  // On failure nothing is stored and the maker stays unattached.
  if (image == nullptr) return false;
  TCustomForm* form = FormAbove(image);
  if (form == nullptr) return false;
  m_form = form;
  image_ = image;
  // PrepareForm sizes the client area to the image before the colour and Apply use the form.
  PrepareForm();
  SetTransparentColor(color_key);
  if (draggable_) {
    // The delegate is created once and kept across attachments.
    if (!drag_) drag_ = std::make_unique<TNormalDrag>();
    drag_->Bind(m_form, image_);
  }
  if (!keep_erase_) {
    // The old procedure is saved first, since FormWindowProc forwards every other message to it.
    previous_window_proc_ = m_form->WindowProc();
    m_form->SetWindowProc(OwnWindowProc());
  }
  Apply(m_form, image_);
  return true;
}

void TShapedFormMaker::PrepareForm() {
  m_form->SetControlStyle(m_form->ControlStyle() | csOpaque);
  if (m_form->BorderStyle() != bsNone) fault_reporter(L"BorderStyle is not set to bsNone", m_form->Name());
  if (m_form->Scaled()) {
    fault_reporter(L"Scaled is not set to false", m_form->Name());
    // Named as the property reads, without the getter's call.
    if (m_form->Scaled()) AssertionFailed("m_form->Scaled == false", __FILE__, __LINE__);
  }
  image_->SetAutoSize(true);
  m_form->SetClientWidth(image_->Width());
  m_form->SetClientHeight(image_->Height());
}

void TShapedFormMaker::FormWindowProc(TMessage& message) {
  if (message.Msg == WM_ERASEBKGND) {
    // A nonzero result reports the background as erased, so no erase is painted under the image.
    message.Result = 1;
    return;
  }
  previous_window_proc_(message);
}

// ---- TLayeredFormMaker

TLayeredFormMaker::TLayeredFormMaker() : layered_(std::make_unique<LayeredWindowMaker>()) {
  // Without the function layered_ stays null, and Apply only sets the form's colour.
  if (!layered_->IsEnabled()) {
    layered_.reset();
    return;
  }
  layered_->SetColorKeyEnabled(true);
}

TLayeredFormMaker::~TLayeredFormMaker() = default;

void TLayeredFormMaker::Apply(TCustomForm* form, TImage*) {
  // The form's own background takes the key colour, the colour the layered window keys out.
  form->SetColor(color_key_);
  if (layered_) layered_->Apply(form->Handle());
}

void TLayeredFormMaker::Restore(TCustomForm* form) {
  if (layered_) layered_->Restore(form->Handle());
}

void TLayeredFormMaker::SetTransparentColor(TColor color) {
  // An equal colour returns at once; a new one is applied immediately while attached.
  if (color == color_key_) return;
  color_key_ = color;
  if (layered_) layered_->SetColorKey(color);
  if (IsAttached()) Apply(Form(), Image());
}

}  // namespace gs
