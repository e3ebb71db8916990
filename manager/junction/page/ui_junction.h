// TUiJunction: the junction page of the main window. The drive list of RAM disks with their
// free space, the path box filled by the folder chooser, the buttons Browse, Add and
// Synchronize, and the scrolling list of moved folders, one row each with its delete button.
// The page holds no data: the moved folders are the JunctionManager's, the RAM disks the
// driver's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/row_data.h"
#include "ui/row_list.h"
#include "framework/vcl.h"
#include "junction/page/junction_page_rules.h"
#include "junction/page/junction_page_system.h"

class JunctionManager;

namespace gs {
class GsPanel;
class KorVerticalScrollBar;
class OcComboBoxBase;
class StateButton;
}  // namespace gs

class TUiJunction {
 public:
  // Controls owned by and placed on `main_form`; `background` is the main form's background
  // picture (same TBitmap object for the life of the form; its pixels change on tab switch),
  // every control's input background. `junctions` is the program's single JunctionManager.
  TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions);
  // A page that starts hidden: its lists are left empty, since showing it fills them anyway.
  struct StartHidden {};
  TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions, StartHidden);
  // The same with the system's drives, free space, folder chooser and USERPROFILE from `system`,
  // which outlives the page.
  TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions, JunctionPageSystem& system);
  TUiJunction(TForm* main_form, TBitmap* background, JunctionManager& junctions, JunctionPageSystem& system,
              StartHidden);
  ~TUiJunction();
  TUiJunction(const TUiJunction&) = delete;
  TUiJunction& operator=(const TUiJunction&) = delete;

  void SetVisible(bool visible);  // showing also refills both lists
  bool Visible() const { return visible_; }

  void FillDriveList();
  void FillJunctionList();

  // The controls, for tests.
  gs::OcComboBoxBase* DriveList() const { return drive_list_.get(); }
  TImage* PathBoxFrame() const { return path_box_frame_; }
  TEdit* PathBox() const { return path_box_; }
  gs::StateButton* AddButton() const { return add_button_; }
  gs::StateButton* BrowseButton() const { return browse_button_; }
  gs::StateButton* SynchronizeButton() const { return synchronize_button_; }
  gs::KorVerticalScrollBar* ScrollBar() const { return scroll_bar_; }
  gs::GsPanel* ListPanel() const { return list_panel_; }
  const std::vector<std::unique_ptr<TRowData>>& Rows() const { return rows_; }
  bool ScrollNeeded() const { return list_->ScrollNeeded(); }
  double ScrollOffset() const { return list_->ScrollOffset(); }
  // True from a row's delete until the list was refilled after it.
  bool OperationRunning() const { return operation_running_; }

  // The folder the chooser returned last (empty at start, and after a cancel); the chooser
  // opens on it. One value for the whole program.
  static const std::wstring& LastChosenFolder();
  static void SetLastChosenFolder(const std::wstring& folder);

 private:
  // The lists are filled only when `fill` is true.
  void CreateControls(TBitmap* background, bool fill = true);
  void NameControls();
  TLabel* CreateHeader(int left, int width, const std::string& key);
  void UpdateAddEnabled();
  // While an operation runs nothing of the page can be pressed; afterwards the buttons take
  // the states the lists give them again.
  void BeginOperation();
  void EndOperation();

  void OnBrowseClick(TObject*);
  void OnAddClick(TObject*);
  void OnSynchronizeClick(TObject*);
  void OnRowDelete(TLabel* drive, TLabel* path, gs::StateButton* button);
  void DriveListChange(TListBox*);
  void PathBoxChange(TObject*);
  void RefillAfterDelete(TObject*);

  TForm* main_form_;
  std::unique_ptr<gs::OcComboBoxBase> drive_list_;
  TImage* path_box_frame_ = nullptr;
  TEdit* path_box_ = nullptr;
  gs::StateButton* add_button_ = nullptr;
  gs::StateButton* browse_button_ = nullptr;
  gs::StateButton* synchronize_button_ = nullptr;
  TLabel* disk_caption_ = nullptr;
  TLabel* path_caption_ = nullptr;
  TLabel* disk_header_ = nullptr;
  TLabel* path_header_ = nullptr;
  TLabel* delete_header_ = nullptr;
  gs::KorVerticalScrollBar* scroll_bar_ = nullptr;
  gs::GsPanel* list_panel_ = nullptr;
  std::unique_ptr<mv::ui::TRowList> list_;
  std::vector<std::unique_ptr<TRowData>> rows_;

  JunctionManager& junctions_;
  std::unique_ptr<JunctionPageSystem> own_system_;
  JunctionPageSystem& system_;
  // The refill after a row's delete runs once its handler returned, 100 ms later.
  std::unique_ptr<TTimer> refill_timer_;
  bool visible_ = true;
  bool operation_running_ = false;
};
