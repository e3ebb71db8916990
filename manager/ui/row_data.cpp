/*
 * Builds one list row's controls on a panel, at the positions LayoutRow computes from left, top
 * and the disk flags. Each control is a component of the panel and is also held by a unique_ptr in
 * the row. A TSentinel, also owned by the panel, reports through ControlsGone when the panel
 * destroys it, and the row then releases its pointers instead of deleting them. Clicks on the
 * delete and format buttons are passed to the page's handlers with the row's two labels and its
 * delete button.
 */
#include "ui/row_data.h"

#include "gui/graphics/image.h"
#include "ui/row_layout.h"

namespace {

constexpr TColor kRowTextColor = 0x6D6D6D;

TLabel* CreateRowLabel(TWinControl* panel, mv::ui::RowPoint at, int width, TAlignment alignment,
                       const std::wstring& text) {
  // AutoSize is turned off after creation so the layout's fixed width holds and the alignment
  // applies within it.
  TLabel* label = gs::CreateCaptionLabel(panel, at.left, at.top, text);
  label->SetAutoSize(false);
  label->SetWidth(width);
  label->SetAlignment(alignment);
  label->Font()->SetColor(kRowTextColor);
  return label;
}

// An image sized to its skin picture (empty, 0 x 0, when the file is missing).
TImage* CreateRowImage(TWinControl* panel, mv::ui::RowPoint at, const wchar_t* file) {
  auto* image = new TImage(panel);
  image->SetParent(panel);
  image->SetLeft(at.left);
  image->SetTop(at.top);
  image->SetAutoSize(true);
  // A null file leaves the image empty. The icon of a disk without RAMDISK_OPTION_DYNAMIC is
  // created this way.
  if (file != nullptr) gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + file, image->Picture()->Bitmap());
  image->SetVisible(true);
  return image;
}

}  // namespace

// A component owned by the panel: a panel that goes first takes the row's controls with it,
// and the row must not destroy them again.
class TRowData::TSentinel : public TComponent {
 public:
  TSentinel(TWinControl* panel, TRowData* row) : TComponent(panel), row_(row) {}
  ~TSentinel() override {
    if (row_ != nullptr) row_->ControlsGone();
  }
  void Forget() { row_ = nullptr; }

 private:
  TRowData* row_;
};

TRowData::TRowData(TWinControl* panel, const std::wstring& first_text, const std::wstring& second_text, int32_t tag,
                   int left, int top, uint32_t flags, TBitmap* panel_snapshot) {
  const mv::ui::RowLayout layout = mv::ui::LayoutRow(left, top, flags);
  // The sentinel is made before any control, so the row can learn of the panel's destruction
  // whatever happens to the controls.
  sentinel_ = std::make_unique<TSentinel>(panel, this);
  first_label_.reset(CreateRowLabel(panel, layout.first_label, layout.first_label_width, taCenter, first_text));
  second_label_.reset(
      CreateRowLabel(panel, layout.second_label, layout.second_label_width, taLeftJustify, second_text));

  delete_button_ = std::make_unique<gs::StateButton>(panel, nullptr, nullptr, L"delete\\delete",
                                                     layout.delete_button.top, layout.delete_button.left,
                                                     panel_snapshot);
  // The tag lets the handler, which receives this button, tell which disk or row was clicked.
  delete_button_->SetTag(tag);
  delete_button_->SetOnClick(TNotifyEvent::Of<&TRowData::DeleteClick>(this));

  if (layout.has_icon) {
    icon_.reset(CreateRowImage(panel, layout.icon, layout.dynamic_icon ? L"disk_icon\\dynamic.png" : nullptr));
  }
  if (layout.has_format_button) {
    format_button_ = std::make_unique<gs::StateButton>(panel, nullptr, nullptr, L"format_icon\\format_2",
                                                       layout.format_button.top, layout.format_button.left,
                                                       panel_snapshot);
    // The format button carries the same tag as the delete button, which is why FormatClick can
    // pass the delete button.
    format_button_->SetTag(tag);
    format_button_->SetOnClick(TNotifyEvent::Of<&TRowData::FormatClick>(this));
  }
  separator_.reset(CreateRowImage(panel, layout.separator, L"form\\line01.png"));
}

TRowData::~TRowData() {
  // A null sentinel means ControlsGone already ran: the panel has freed the controls and nothing
  // must be deleted twice.
  if (sentinel_ == nullptr) return;
  // Forget comes before the reset so the sentinel's destructor does not call ControlsGone on a row
  // that is being destroyed.
  sentinel_->Forget();
  sentinel_.reset();
  separator_.reset();
  format_button_.reset();
  icon_.reset();
  delete_button_.reset();
  second_label_.reset();
  first_label_.reset();
}

// release drops ownership without deleting, so the unique_ptrs end up null and HasControls turns
// false.
void TRowData::ControlsGone() {
  // The panel has destroyed them all.
  (void)sentinel_.release();
  (void)delete_button_.release();
  (void)format_button_.release();
  (void)first_label_.release();
  (void)second_label_.release();
  (void)separator_.release();
  (void)icon_.release();
}

void TRowData::DeleteClick(TObject*) { on_delete_(first_label_.get(), second_label_.get(), delete_button_.get()); }

// The format handler receives the delete button too, whose Tag equals the format button's.
void TRowData::FormatClick(TObject*) { on_format_(first_label_.get(), second_label_.get(), delete_button_.get()); }
