// The skinned combo box: not a system combo box but a plain object that owns and places an
// edit picture, a label with the chosen text, a drop button and a drop-down panel holding an
// owner-drawn list box. Two kinds, regular and small, which differ in their pictures.
#pragma once

#include <memory>
#include <string>

#include "gui/controls/combo_dropdown.h"
#include "gui/controls/owner_draw_list.h"
#include "gui/controls/scroll_bar.h"
#include "framework/vcl.h"

namespace gs {

using TListBoxEvent = TEvent<TListBox*>;

// The combo's drop button: four state pictures (Raised, Sunken while pressed, Hovered,
// Disabled) over the input background. The button family's GsButton is built beside this;
// the combo needs no more than this much of it.
class ComboDropButton : public TCustomControl {
 public:
  explicit ComboDropButton(TComponent* owner);
  ScrollPartImages* Appearance() { return &appearance_; }
  TBitmap* InputBkgnd() const { return input_bkgnd_; }
  void SetInputBkgnd(TBitmap* bitmap);
  bool Hot() const { return hot_; }
  bool Pressed() const { return pressed_; }
  // Takes the size of the Raised picture.
  bool CanAutoSize(int& new_width, int& new_height) override;
  void WndProc(TMessage& message) override;
  void SetEnabled(bool enabled) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  ScrollPartImages appearance_;
  TBitmap* input_bkgnd_ = nullptr;
  bool hot_ = false;
  bool pressed_ = false;
};

// The parts are components of the owner given to Create; the combo deletes them, so it is
// deleted before its owner (the page does that).
class OcComboBoxBase {
 public:
  OcComboBoxBase();
  OcComboBoxBase(const OcComboBoxBase&) = delete;
  OcComboBoxBase& operator=(const OcComboBoxBase&) = delete;
  virtual ~OcComboBoxBase();

  // Keeps the folder (with a trailing backslash), makes the edit, the drop button and the
  // drop-down on `owner`, then hooks the list box.
  virtual void Create(TComponent* owner, const std::wstring& folder);
  virtual void CreateDropButton(TComponent* owner) = 0;
  virtual void CreateEdit(TComponent* owner) = 0;
  virtual void CreateDropDown(TComponent* owner) = 0;

  void SetParent(TWinControl* parent);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Left() const { return left_; }
  int Top() const { return top_; }
  void SetLeft(int left);
  void SetTop(int top);
  int ItemIndex() const;
  void SetItemIndex(int index);
  TStrings* Items();
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  void SetInputBkgnd(TBitmap* bitmap);
  bool Animate() const { return animate_; }
  void SetAnimate(bool animate) { animate_ = animate; }
  TListBoxEvent OnDropDown() const { return on_drop_down_; }
  void SetOnDropDown(TListBoxEvent handler) { on_drop_down_ = handler; }
  TListBoxEvent OnChange() const { return on_change_; }
  void SetOnChange(TListBoxEvent handler) { on_change_ = handler; }

  bool DroppedDown() const;
  void DropDown();
  // Closes without a choice: the selection the list had when it opened comes back.
  void CloseUp();
  bool CaptureHeld() const { return capture_held_; }

  ComboDropButton* DropButton() const { return drop_button_.get(); }
  TListBox* ListBox() const { return list_box_; }
  TImage* EditImage() const { return edit_image_.get(); }
  TLabel* TextLabel() const { return text_label_.get(); }
  TPanel* DropDownPanel() const { return panel_.get(); }
  // Its picture once the list has dropped down.
  TImage* DropDownImage() const { return drop_down_image_; }
  KorComboBoxOwnerDraw* OwnerDraw() const { return owner_draw_.get(); }
  TBitmap* EnabledPicture() const { return enabled_picture_.get(); }
  // Empty until the combo is first disabled.
  TBitmap* DisabledPicture() const { return disabled_picture_.get(); }
  const std::wstring& SkinFolderPath() const { return folder_; }

 protected:
  // The pictures of a kind: the edit field's enabled and disabled pictures and the
  // drop-down's bottom band and middle.
  void MakeEdit(TComponent* owner, const wchar_t* enabled_name, const wchar_t* disabled_name);
  void MakeDropButton(TComponent* owner);
  void MakeDropDown(TComponent* owner, const wchar_t* down_name, const wchar_t* middle_name);

 private:
  void Close(bool chosen);
  // False when a message dispatched meanwhile destroyed the combo.
  bool GrowPanel();
  void ListWindowProc(TMessage& message);
  void ArmLeave(DWORD flags);
  bool InsideList(int x, int y) const;
  bool PointerOverList() const;
  void ListMouseDown(TObject*, TMouseButton, TShiftState, int x, int y);
  void ListMouseMove(TObject*, TShiftState, int x, int y);
  void ListMouseUp(TObject*, TMouseButton, TShiftState, int x, int y);
  void DropButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
  void LabelFontChanged(TObject*);
  void ShowChoice(int index);
  void ComposeDropDownPicture();

  // The parts are the owner's components, but the combo destroys them when it goes first.
  std::unique_ptr<ComboDropButton> drop_button_;
  TListBox* list_box_ = nullptr;
  std::unique_ptr<TImage> edit_image_;
  std::unique_ptr<TBitmap> enabled_picture_;
  std::unique_ptr<TBitmap> disabled_picture_;
  TImage* drop_down_image_ = nullptr;
  std::wstring disabled_name_;  // until first disabled
  std::wstring down_name_;
  std::wstring middle_name_;
  bool drop_down_composed_ = false;
  std::unique_ptr<TLabel> text_label_;
  std::unique_ptr<TPanel> panel_;
  std::unique_ptr<KorComboBoxOwnerDraw> owner_draw_;
  std::wstring folder_;
  bool visible_ = false;
  bool enabled_ = true;
  int left_ = 0;
  int top_ = 0;
  bool capture_held_ = false;
  bool leave_tracking_ = false;
  bool animate_ = true;
  TListBoxEvent on_drop_down_;
  TListBoxEvent on_change_;
  TWndMethod previous_list_proc_;
  TNotifyEvent previous_label_font_change_;
  combo::SelectionKeeper keeper_;
};

class KorComboBoxRegular : public OcComboBoxBase {
 public:
  void CreateDropButton(TComponent* owner) override { MakeDropButton(owner); }
  void CreateEdit(TComponent* owner) override { MakeEdit(owner, L"combo_bg01.png", L"combo_bg01_un.png"); }
  void CreateDropDown(TComponent* owner) override {
    MakeDropDown(owner, L"combo_bg_down.png", L"combo_bg_middle.png");
  }
};

class KorComboBoxSmall : public OcComboBoxBase {
 public:
  void CreateDropButton(TComponent* owner) override { MakeDropButton(owner); }
  void CreateEdit(TComponent* owner) override { MakeEdit(owner, L"combo_bg02.png", L"combo_bg02_un.png"); }
  void CreateDropDown(TComponent* owner) override { MakeDropDown(owner, L"combo_02_down.png", L"combo_02_middle.png"); }
};

// The combos with the executable's pictures ("resource\combo_box\"), at (left, top).
std::unique_ptr<OcComboBoxBase> CreateRegularComboBox(TComponent* owner, int left, int top);
std::unique_ptr<OcComboBoxBase> CreateSmallComboBox(TComponent* owner, int left, int top);

}  // namespace gs
