// Borderless forms cut to their background picture: a form maker binds a form to its
// background TImage, sizes the form to it, cuts out the colour key (the colour of the
// picture's pixel (0,0)) and lets the user move the form by dragging the picture.
//
// A maker must not outlive its form (forms hold theirs as a member): its destructor hands the
// form's window procedure and the image's mouse-down handler back when they are still its own.
#pragma once

#include <memory>
#include <string>

#include "framework/extctrls.h"
#include "framework/forms.h"
#include "gui/util/layered_window.h"

namespace gs {

// Turns a left-button press on an image into a move of its form.
class TDragDelegate {
 public:
  TDragDelegate() = default;
  virtual ~TDragDelegate() = default;
  TDragDelegate(const TDragDelegate&) = delete;
  TDragDelegate& operator=(const TDragDelegate&) = delete;

  // Stores the image and its form ("!IsAttached()" is asserted), then Attach(image).
  void Bind(TCustomForm* form, TImage* image);
  // Detach(image) and forgets both.
  void Unbind();
  bool IsAttached() const { return image_ != nullptr; }
  TImage* Image() const { return image_; }
  TCustomForm* Form() const { return form_; }

  virtual void Attach(TImage* image) = 0;
  virtual void Detach(TImage* image) = 0;

 private:
  TImage* image_ = nullptr;
  TCustomForm* form_ = nullptr;
};

// Installs its own mouse-down handler on the image and chains the one it found.
class TNormalDrag : public TDragDelegate {
 public:
  ~TNormalDrag() override;
  void Attach(TImage* image) override;
  void Detach(TImage* image) override;

 private:
  void ImageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  TMouseEvent previous_;
};

// Reports a configuration fault of a form (a message box without owner, buttons OK).
using TFormFaultReporter = void (*)(const std::wstring& text, const std::wstring& caption);

class TShapedFormMaker {
 public:
  TShapedFormMaker();
  virtual ~TShapedFormMaker();
  TShapedFormMaker(const TShapedFormMaker&) = delete;
  TShapedFormMaker& operator=(const TShapedFormMaker&) = delete;

  // Binds the background image's form to it; false when there is no image or no form among
  // its parents ("!IsAttached()" is asserted).
  bool Attach(TImage* image, TColor color_key);
  bool IsAttached() const { return m_form != nullptr && image_ != nullptr; }

  virtual void Apply(TCustomForm* form, TImage* image) = 0;
  virtual void Restore(TCustomForm* form) = 0;
  virtual void SetTransparentColor(TColor color) = 0;
  virtual TColor TransparentColor() const = 0;

  // Set before Attach.
  bool Draggable() const { return draggable_; }
  void SetDraggable(bool draggable) { draggable_ = draggable; }
  bool KeepErase() const { return keep_erase_; }
  void SetKeepErase(bool keep_erase) { keep_erase_ = keep_erase; }

  TCustomForm* Form() const { return m_form; }
  TImage* Image() const { return image_; }
  TDragDelegate* DragDelegate() const { return drag_.get(); }

  // Where the configuration faults go; by default a message box. Answers the previous one.
  static TFormFaultReporter SetFaultReporter(TFormFaultReporter reporter);

 protected:
  virtual void PrepareForm();

 private:
  void FormWindowProc(TMessage& message);
  TWndMethod OwnWindowProc() { return TWndMethod::Of<&TShapedFormMaker::FormWindowProc>(this); }

  TCustomForm* m_form = nullptr;
  TImage* image_ = nullptr;
  std::unique_ptr<TDragDelegate> drag_;
  TWndMethod previous_window_proc_;
  bool draggable_ = true;
  bool keep_erase_ = false;
};

// The maker of layered forms: the colour key through the layered-window wrapper.
class TLayeredFormMaker : public TShapedFormMaker {
 public:
  // A wrapper with its colour key enabled; none when the system lacks the layered call.
  TLayeredFormMaker();
  ~TLayeredFormMaker() override;

  void Apply(TCustomForm* form, TImage* image) override;
  void Restore(TCustomForm* form) override;
  // Stores the key; re-applies it at once when attached and the key is new.
  void SetTransparentColor(TColor color) override;
  TColor TransparentColor() const override { return color_key_; }

  LayeredWindowMaker* LayeredWindow() const { return layered_.get(); }

 private:
  std::unique_ptr<LayeredWindowMaker> layered_;
  TColor color_key_ = -1;
};

}  // namespace gs
