// TfrmUiMain: the manager's main window. A borderless window shaped from its composed
// background picture, with the tabs "Disk" and "Junction" that switch between the disk page
// and the junction page, a help button and a close button. The pages own their controls'
// behaviour; this window owns the background, the tabs, the two buttons, the switching and
// what happens when it is first shown.
#pragma once

#include <memory>

#include "gui/controls/ready_made.h"
#include "framework/vcl.h"
#include "gui/util/shaped_form.h"

class JunctionManager;
class TUiDisk;
class TUiJunction;
class TfrmRamdiskSplash;

class TfrmUiMain : public TForm {
 public:
  static constexpr int kDiskPage = 1;
  static constexpr int kJunctionPage = 2;
  static constexpr int kOverlayLeft = 17;
  static constexpr int kOverlayTop = 287;
  // The window's size when its background picture is missing.
  static constexpr int kFallbackWidth = 650;
  static constexpr int kFallbackHeight = 530;
  // The pause between the splash and the first look at the memory limit.
  static constexpr DWORD kAfterSplashMs = 500;

  // The program's single JunctionManager serves the pages.
  explicit TfrmUiMain(TComponent* owner);
  TfrmUiMain(TComponent* owner, JunctionManager& junctions);
  ~TfrmUiMain() override;

  // Recomposes the background for page 1 (disk) or 2 (junction) into the same bitmap object,
  // which every skinned control of the window uses as its input background, and repaints.
  void ComposeBackground(int page);

  TImage* Background() const { return background_; }
  TTimer* Timer1() const { return timer1_; }
  gs::TLayeredFormMaker& Maker() { return maker_; }
  TUiDisk* DiskPage() const { return disk_page_.get(); }
  TUiJunction* JunctionPage() const { return junction_page_.get(); }
  gs::TabButton* DiskTab() const { return disk_tab_; }
  gs::TabButton* JunctionTab() const { return junction_tab_; }
  gs::StateButton* CloseButton() const { return close_button_; }
  gs::StateButton* HelpButton() const { return help_button_; }

 private:
  void FormCreate(TObject*);
  void FormShow(TObject*);
  void OnTabClick(TObject* sender);
  void OnCloseClick(TObject*);
  void OnHelpClick(TObject*);
  void MainWndProc(TMessage& message);

  JunctionManager& junctions_;
  TImage* background_ = nullptr;
  TTimer* timer1_ = nullptr;
  gs::TLayeredFormMaker maker_;
  std::unique_ptr<TUiDisk> disk_page_;
  std::unique_ptr<TUiJunction> junction_page_;
  gs::TabButton* disk_tab_ = nullptr;
  gs::TabButton* junction_tab_ = nullptr;
  gs::StateButton* close_button_ = nullptr;
  gs::StateButton* help_button_ = nullptr;
  TWndMethod own_window_proc_;
  bool painted_ = false;  // for the start-up trace's first paint
};

// The three forms of the program, in the order they are created.
extern TfrmUiMain* frmUiMain;
extern TfrmRamdiskSplash* frmRamdiskSplash;
