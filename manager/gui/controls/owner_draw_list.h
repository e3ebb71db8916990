// Owner drawing of list boxes: an object that takes over a list box's item drawing, item
// measuring and background erasing (TListBoxOwnerDraw), and the combo lists' drawing with a
// highlight colour, margins and a glow on the selected item (KorComboBoxOwnerDraw).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "framework/vcl.h"

namespace gs {

class TListBoxOwnerDraw {
 public:
  TListBoxOwnerDraw() = default;
  TListBoxOwnerDraw(const TListBoxOwnerDraw&) = delete;
  TListBoxOwnerDraw& operator=(const TListBoxOwnerDraw&) = delete;
  // Gives the list box its previous handlers and window procedure back.
  virtual ~TListBoxOwnerDraw();

  virtual void DrawItem(TWinControl* list_box, int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(TWinControl* list_box, int index, int& height);
  // Passes the message to the previous window procedure.
  virtual void EraseBackground(TMessage& message);
  virtual void Attached(TListBox*) {}
  virtual void Detached(TListBox*) {}

  // Remembers the list box's OnDrawItem, OnMeasureItem and window procedure and installs
  // its own; nullptr detaches.
  void SetListBox(TListBox* list_box);
  TListBox* ListBox() const { return list_box_; }

 protected:
  TDrawItemEvent PreviousDrawItem() const { return previous_draw_item_; }
  TMeasureItemEvent PreviousMeasureItem() const { return previous_measure_item_; }
  TWndMethod PreviousWindowProc() const { return previous_window_proc_; }

 private:
  void WindowProc(TMessage& message);

  TDrawItemEvent previous_draw_item_;
  TMeasureItemEvent previous_measure_item_;
  TWndMethod previous_window_proc_;
  TListBox* list_box_ = nullptr;
};

class KorComboBoxOwnerDraw : public TListBoxOwnerDraw {
 public:
  enum Alignment : uint8_t { kLeft = 0, kRight = 1, kCenter = 2 };
  enum Layout : uint8_t { kTop = 0, kCenterLayout = 1, kBottom = 2 };

  TColor HighlightColor() const { return highlight_color_; }
  void SetHighlightColor(TColor color) { highlight_color_ = color; }
  uint8_t TextAlignment() const { return alignment_; }
  void SetTextAlignment(uint8_t alignment) { alignment_ = alignment; }
  uint8_t TextLayout() const { return layout_; }
  void SetTextLayout(uint8_t layout) { layout_ = layout; }
  TRect Margins() const { return margins_; }
  // Left, Top, Right, Bottom as the four members of the rectangle.
  void SetMargins(const TRect& margins) { margins_ = margins; }

  void DrawItem(TWinControl* list_box, int index, TRect rect, TOwnerDrawState state) override;
  void MeasureItem(TWinControl* list_box, int index, int& height) override;
  void EraseBackground(TMessage& message) override;
  void FillItemBackground(TListBox* list_box, TCanvas* canvas, const TRect& rect, TOwnerDrawState state);
  void DrawItemText(TCanvas* canvas, const std::wstring& text, TOwnerDrawState state, const TRect& rect);
  // The DrawText format of the alignment and layout.
  UINT TextFormat() const;

 private:
  TColor highlight_color_ = clHighlight;
  uint8_t alignment_ = kLeft;
  uint8_t layout_ = kCenterLayout;
  TRect margins_;
  // The memory canvas items are measured on, made at the first measure and kept: a list
  // measures every item it is given.
  std::unique_ptr<TBitmap> measure_scratch_;
};

}  // namespace gs
