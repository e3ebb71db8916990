// The controls gallery: one borderless form with every control of the skinned toolkit on it
// (the gs button family, the ready-made buttons, labels and image, the scroll bar, both
// sliders, both combo kinds, an owner-drawn list, two list rows) and buttons that open the
// message box and the splash. Every event is counted in a label of the "Events" column, so
// a person sees what happened and a test reads it from the control dump.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/controls/combo_box.h"
#include "gui/controls/ready_made.h"
#include "gui/controls/slider_glyphor.h"
#include "ui/row_data.h"
#include "framework/vcl.h"

class TfrmRamdiskSplash;

// A count shown in a label as "<title>: <key> <n>, ...".
class TEventTally {
 public:
  TEventTally(TWinControl* parent, const std::wstring& name, const std::wstring& title, int left, int top);
  // Sets a value (added at the end the first time) and shows the line again.
  void Set(const std::wstring& key, const std::wstring& value);
  void Add(const std::wstring& key, int step = 1);
  int Value(const std::wstring& key) const;
  TLabel* Label() const { return label_; }

 private:
  void Show();
  TLabel* label_;
  std::wstring title_;
  std::vector<std::pair<std::wstring, std::wstring>> fields_;
};

class TfrmGallery : public TForm {
 public:
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 622;
  static constexpr TColor kBackground = 0x2B2724;

  explicit TfrmGallery(TComponent* owner);
  ~TfrmGallery() override;

  // The splash the "Splash" button shows (the program makes it after this form).
  void SetSplash(TfrmRamdiskSplash* splash) { splash_ = splash; }

 private:
  void FormCreate(TObject*);
  void MakeBackground();
  void MakeButtons();
  void MakeChecks();
  void MakeScrolling();
  void MakeCombos();
  void MakeList();
  void MakeRows();
  void MakeBoxButtons();
  TLabel* Title(int left, int top, const std::wstring& text);
  TEventTally* Tally(const std::wstring& name, const std::wstring& title);

  void GsButtonClick(TObject*) { gs_button_tally_->Add(L"clicks"); }
  void StateButtonClick(TObject*) { state_button_tally_->Add(L"clicks"); }
  void StateButtonEnter(TObject*) { state_button_tally_->Add(L"enters"); }
  void StateButtonLeave(TObject*) { state_button_tally_->Add(L"leaves"); }
  void DisabledClick(TObject*) { disabled_tally_->Add(L"clicks"); }
  void CheckBoxClick(TObject*);
  void CheckButtonClick(TObject*);
  void RadioClick(TObject* sender);
  void TabClick(TObject* sender);
  void ScrollChange(TObject*);
  void SliderChange(TObject*);
  void DisabledSliderChange(TObject*);
  void RegularChange(TListBox*);
  void RegularDropDown(TListBox*) { regular_tally_->Add(L"drop-downs"); }
  void SmallChange(TListBox*);
  void SmallDropDown(TListBox*) { small_tally_->Add(L"drop-downs"); }
  void ListMouseUp(TObject*, TMouseButton, TShiftState, int, int);
  void RowDelete(TLabel* first, TLabel* second, gs::StateButton* button);
  void RowFormat(TLabel* first, TLabel* second, gs::StateButton* button);
  void ConfirmClick(TObject*);
  void InfoClick(TObject*);
  void SplashClick(TObject*);

  TImage* background_image_ = nullptr;
  std::unique_ptr<TBitmap> background_;
  gs::GsCheckBox* check_box_ = nullptr;
  gs::CheckButton* check_button_ = nullptr;
  gs::GsPanel* rows_panel_ = nullptr;
  gs::KorVerticalScrollBar* scroll_bar_ = nullptr;
  gs::GlyphorSlider* slider_ = nullptr;
  gs::GlyphorSlider* disabled_slider_ = nullptr;
  TListBox* list_ = nullptr;
  std::unique_ptr<gs::KorComboBoxOwnerDraw> list_draw_;
  // Deleted before the form: their parts are the form's components.
  std::unique_ptr<gs::OcComboBoxBase> regular_;
  std::unique_ptr<gs::OcComboBoxBase> small_;
  std::unique_ptr<TRowData> disk_row_;
  std::unique_ptr<TRowData> junction_row_;
  TfrmRamdiskSplash* splash_ = nullptr;

  int tally_top_ = 0;
  std::vector<std::unique_ptr<TEventTally>> tallies_;
  TEventTally* gs_button_tally_ = nullptr;
  TEventTally* state_button_tally_ = nullptr;
  TEventTally* disabled_tally_ = nullptr;
  TEventTally* check_box_tally_ = nullptr;
  TEventTally* check_button_tally_ = nullptr;
  TEventTally* radio_tally_ = nullptr;
  TEventTally* tab_tally_ = nullptr;
  TEventTally* scroll_tally_ = nullptr;
  TEventTally* slider_tally_ = nullptr;
  TEventTally* disabled_slider_tally_ = nullptr;
  TEventTally* regular_tally_ = nullptr;
  TEventTally* small_tally_ = nullptr;
  TEventTally* list_tally_ = nullptr;
  TEventTally* delete_tally_ = nullptr;
  TEventTally* format_tally_ = nullptr;
  TEventTally* confirm_tally_ = nullptr;
  TEventTally* info_tally_ = nullptr;
  TEventTally* splash_tally_ = nullptr;
};
