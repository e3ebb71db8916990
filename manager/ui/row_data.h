// TRowData: one row of the disk list (one RAM disk) or of the junction list (one moved
// folder). Not a control: it puts two labels, its buttons, an icon and a separator on the
// page's list panel and forwards the buttons' clicks to the page.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "framework/vcl.h"
#include "gui/controls/ready_made.h"

// Called with the first label (the drive text), the second label and the delete button
// (whose Tag is the row's tag); the event's object is the page.
using TRowEvent = TEvent<TLabel*, TLabel*, gs::StateButton*>;

class TRowData {
 public:
  // The controls are owned by and placed on `panel`, visible when this returns. `flags` are
  // the disk's RAMDISK_CREATE_DATA flags (0 for a junction row); `tag` is the device number
  // or the row index. `panel_snapshot` (may be null) is the panel's background picture that
  // the buttons draw over; the page keeps it alive as long as the row.
  TRowData(TWinControl* panel, const std::wstring& first_text, const std::wstring& second_text, int32_t tag,
           int left, int top, uint32_t flags, TBitmap* panel_snapshot = nullptr);
  // Destroys the row's controls, unless the panel has already destroyed them.
  ~TRowData();
  TRowData(const TRowData&) = delete;
  TRowData& operator=(const TRowData&) = delete;

  TRowEvent OnDelete() const { return on_delete_; }
  void SetOnDelete(TRowEvent handler) { on_delete_ = handler; }
  TRowEvent OnFormat() const { return on_format_; }
  void SetOnFormat(TRowEvent handler) { on_format_ = handler; }

  gs::StateButton* DeleteButton() const { return delete_button_.get(); }
  gs::StateButton* FormatButton() const { return format_button_.get(); }  // null unless dynamic
  // False once the panel has gone, and with it the row's controls.
  bool HasControls() const { return sentinel_ != nullptr; }
  TLabel* FirstLabel() const { return first_label_.get(); }
  TLabel* SecondLabel() const { return second_label_.get(); }
  TImage* Separator() const { return separator_.get(); }
  TImage* Icon() const { return icon_.get(); }  // null for flags 0

 private:
  class TSentinel;
  void ControlsGone();
  void DeleteClick(TObject*);
  void FormatClick(TObject*);

  TRowEvent on_delete_;
  TRowEvent on_format_;
  // The controls are the panel's components too: a row that goes first destroys them, a
  // panel that goes first lets the row know through the sentinel, and the row lets go.
  std::unique_ptr<gs::StateButton> delete_button_;
  std::unique_ptr<gs::StateButton> format_button_;
  std::unique_ptr<TLabel> first_label_;
  std::unique_ptr<TLabel> second_label_;
  std::unique_ptr<TImage> separator_;
  std::unique_ptr<TImage> icon_;
  std::unique_ptr<TSentinel> sentinel_;  // a component of the panel: tells the row when the panel goes
};
