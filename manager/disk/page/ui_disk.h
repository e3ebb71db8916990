// TUiDisk: the disk page of the main window. The letter box, size slider and size box,
// the dynamic choice and the create button; the memory chart with its legend; the scrolling
// list of RAM disks, one row each with its format (dynamic disks) and delete buttons. The
// page holds no data of its own: the disks are the driver's, the moved folders the
// JunctionManager's.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/row_data.h"
#include "ui/row_list.h"
#include "disk/page/disk_page_math.h"
#include "disk/page/disk_page_system.h"
#include "framework/vcl.h"
#include "disk/page/pie_chart.h"

class JunctionManager;

namespace gs {
class CheckButton;
class GlyphorSlider;
class GsPanel;
class KorVerticalScrollBar;
class OcComboBoxBase;
class StateButton;
}  // namespace gs

class TUiDisk {
 public:
  // The page's controls are owned by and placed on `main_form`. `background` is the main
  // form's background picture: the same TBitmap object for the life of the form (its pixels
  // change when the tab changes); every control's input background.
  TUiDisk(TForm* main_form, TBitmap* background, JunctionManager& junctions);
  // The same with the driver, memory status, drives, TEMP/TMP and restart from `system`,
  // which outlives the page.
  TUiDisk(TForm* main_form, TBitmap* background, JunctionManager& junctions, DiskPageSystem& system);
  ~TUiDisk();
  TUiDisk(const TUiDisk&) = delete;
  TUiDisk& operator=(const TUiDisk&) = delete;

  void SetVisible(bool visible);
  void UpdateSizeLimit(bool warn);

  // For tests.
  gs::OcComboBoxBase* LetterBox() const { return letter_box_.get(); }
  gs::GlyphorSlider* SizeSlider() const { return size_slider_; }
  TEdit* SizeBox() const { return size_box_; }
  gs::StateButton* CreateButton() const { return create_button_; }
  gs::CheckButton* DynamicCheckBox() const { return dynamic_check_box_; }
  TLabel* DynamicTitle() const { return dynamic_title_; }
  gs::GsPanel* ListPanel() const { return list_panel_; }
  gs::KorVerticalScrollBar* ScrollBar() const { return scroll_bar_; }
  TImage* Pie() const { return pie_; }
  TLabel* LegendLabel(int i) const { return legend_labels_[i]; }
  const std::vector<std::unique_ptr<TRowData>>& Rows() const { return rows_; }
  bool ScrollNeeded() const { return list_->ScrollNeeded(); }
  double ScrollOffset() const { return list_->ScrollOffset(); }
  int64_t SizeLimitMb() const { return limit_; }
  // True from a create, format or delete until the page is usable again.
  bool OperationRunning() const { return operation_running_; }

 private:
  void BuildControls(TBitmap* background);
  void NameControls();
  TLabel* CreateHeader(int left, int width, const std::string& key);
  void FillDriveLetters();
  void SetCreateEnabled(bool allowed);
  void FillDiskList();
  disk_page::DiskTotals AddDiskRow(uint32_t device_number);
  disk_page::DiskTotals SumDisks();
  // The limit for disks of these sums and the memory status now; warns as UpdateSizeLimit.
  void ApplySizeLimit(const disk_page::DiskTotals& totals, bool warn);
  void UpdateMemoryChart(uint64_t allocated, uint64_t planned, uint64_t sizes);
  void PreviewPlannedSize(int32_t megabytes);
  void SetSizeText(const std::wstring& text);
  void SetPageEnabled(bool enabled);
  void RowOperation(bool format, TLabel* drive_label, gs::StateButton* delete_button);
  // The list refill that the refresh timers ask for, held back while a handler of the page
  // is still running (its row would go from under it).
  void Refresh();
  void RefreshIfPending();

  void OnSizeSliderChange(TObject*);
  void OnSizeEditChange(TObject*);
  void OnSizeEditExit(TObject*);
  void OnSizeEditKeyPress(TObject*, wchar_t& key);
  void OnSizeEditMouseWheel(TObject*, TShiftState, int wheel_delta, TPoint, bool& handled);
  void OnDynamicTitleClick(TObject*);
  void OnCreateClick(TObject*);
  void OnRowFormat(TLabel* drive, TLabel* size, gs::StateButton* button);
  void OnRowDelete(TLabel* drive, TLabel* size, gs::StateButton* button);
  void OnRefreshTimer(TObject*);
  void OnDeferredRefresh(TObject*);

  class HandlerScope;

  TForm* main_form_;
  std::unique_ptr<gs::OcComboBoxBase> letter_box_;
  gs::GlyphorSlider* size_slider_ = nullptr;
  TImage* size_box_frame_ = nullptr;
  TEdit* size_box_ = nullptr;
  gs::StateButton* create_button_ = nullptr;
  TLabel* disk_caption_ = nullptr;
  TLabel* size_caption_ = nullptr;
  TLabel* mb_caption_ = nullptr;
  TLabel* headers_[4] = {};
  gs::KorVerticalScrollBar* scroll_bar_ = nullptr;
  gs::GsPanel* list_panel_ = nullptr;
  std::unique_ptr<mv::ui::TRowList> list_;
  std::unique_ptr<TTimer> create_refresh_timer_;
  std::unique_ptr<TTimer> delete_refresh_timer_;
  TLabel* dynamic_title_ = nullptr;
  TLabel* dynamic_description_ = nullptr;
  gs::CheckButton* dynamic_check_box_ = nullptr;
  std::vector<std::unique_ptr<TRowData>> rows_;
  TImage* pie_ = nullptr;
  TImage* swatches_[3] = {};
  TLabel* legend_labels_[3] = {};

  JunctionManager& junctions_;
  std::unique_ptr<DiskPageSystem> own_system_;
  DiskPageSystem& system_;
  std::wstring skin_folder_;
  disk_page::GdiplusSession gdiplus_;
  std::unique_ptr<TTimer> deferred_refresh_timer_;
  int64_t limit_ = 0;
  bool visible_ = true;
  bool operation_running_ = false;
  int handler_depth_ = 0;
  bool refresh_pending_ = false;
};
