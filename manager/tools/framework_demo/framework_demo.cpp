// A form of the framework's own controls: a panel with a title, windowless labels that
// overlap, an image drawn through scan lines with per-pixel alpha, an edit, an owner-drawn
// list box with variable item heights, and a timer. With "--close-after MS" it closes itself.
#include <math.h>
#include <stdlib.h>
#include <wchar.h>

#include <memory>
#include <vector>

#include "framework/vcl.h"

namespace {

// TSwatchItem holds the data for one list row: the swatch colour DrawItem paints and the row
// height MeasureItem reports.
class TSwatchItem : public TObject {
 public:
  TSwatchItem(TColor color, int height) : color(color), height(height) {}
  TColor color;
  int height;
};

// TfrmDemo builds every control in FormCreate, which runs as the form's OnCreate event. Timers,
// labels and images are created with the form as owner.
class TfrmDemo : public TForm {
 public:
  explicit TfrmDemo(TComponent* owner) : TForm(owner) {
    SetOnCreate(TNotifyEvent::Of<&TfrmDemo::FormCreate>(this));
  }
  // wWinMain calls CloseAfter after CreateForm and before Run. The timer's first tick calls Close,
  // and ms is 0 if no digits follow the option.
  void CloseAfter(UINT ms) {
    auto* timer = new TTimer(this);
    timer->SetInterval(ms);
    timer->SetOnTimer(TNotifyEvent::Of<&TfrmDemo::CloseNow>(this));
  }

 private:
  void FormCreate(TObject*) {
    SetCaption(L"Memvault framework demo");
    SetBorderStyle(bsSingle);
    SetPosition(poScreenCenter);
    SetScaled(false);
    Font()->SetName(L"Arial");
    Font()->SetSize(9);
    SetColor(0x2B2B2B);
    SetClientWidth(520);
    SetClientHeight(300);

    auto* header = new TPanel(this);
    header->SetName(L"header");
    header->SetParent(this);
    header->SetBevelOuter(bvNone);
    header->SetColor(0x5A2A12);
    header->SetBounds(0, 0, 520, 48);
    auto* title = new TLabel(header);
    title->SetName(L"title");
    title->SetParent(header);
    title->SetTransparent(true);
    title->Font()->SetName(L"Arial");
    title->Font()->SetSize(14);
    title->Font()->SetStyle(fsBold);
    title->Font()->SetColor(clWhite);
    title->SetCaption(L"Framework demo");
    title->SetLeft(16);
    title->SetTop(12);

    // Three windowless labels, each above the one before.
    const TColor colors[] = {0x3B3BC8, 0x3BA03B, 0xC8783B};
    // Each label sits 36 px right of and 22 px below the one before, at (16,64), (52,86) and
    // (88,108). Being 110 by 50, neighbours overlap by 74 by 28 px.
    for (int i = 0; i < 3; ++i) {
      auto* label = new TLabel(this);
      label->SetName(L"layer" + std::to_wstring(i));
      label->SetParent(this);
      label->SetAutoSize(false);
      label->SetColor(colors[i]);
      label->Font()->SetColor(clWhite);
      label->SetAlignment(taCenter);
      label->SetLayout(tlCenter);
      label->SetBounds(16 + i * 36, 64 + i * 22, 110, 50);
      label->SetCaption(L"layer " + std::to_wstring(i));
    }

    auto* image = new TImage(this);
    image->SetName(L"disc");
    image->SetParent(this);
    // AutoSize lets the image take the 110 by 110 size that DrawDisc gives the bitmap.
    image->SetAutoSize(true);
    image->SetLeft(200);
    image->SetTop(62);
    DrawDisc(image->Picture()->Bitmap(), 110);

    auto* caption = new TLabel(this);
    caption->SetName(L"sizeCaption");
    caption->SetParent(this);
    caption->SetTransparent(true);
    caption->Font()->SetColor(0xD2D2D2);
    caption->SetCaption(L"Size (MB)");
    caption->SetBounds(16, 196, 0, 0);
    auto* edit = new TEdit(this);
    edit->SetName(L"size");
    edit->SetParent(this);
    edit->SetBorderStyle(bsNone);
    edit->SetAlignment(taCenter);
    edit->SetColor(0x101010);
    edit->Font()->SetColor(0xDCFF3B);
    edit->SetBounds(90, 196, 91, 16);
    edit->SetText(L"1024");

    auto* list = new TListBox(this);
    list->SetName(L"letters");
    list->SetParent(this);
    list->SetStyle(lbOwnerDrawVariable);
    list->SetBorderStyle(bsNone);
    list->SetColor(0x020202);
    list->SetBounds(340, 62, 164, 220);
    list->SetOnMeasureItem(TMeasureItemEvent::Of<&TfrmDemo::MeasureItem>(this));
    list->SetOnDrawItem(TDrawItemEvent::Of<&TfrmDemo::DrawItem>(this));
    const wchar_t* letters[] = {L"R:  4096 MB", L"S:  512 MB", L"T:  16 MB", L"X:  2048 MB", L"Y:  64 MB"};
    for (int i = 0; i < 5; ++i) {
      // Colours cycle through the three label colours by i % 3. Heights alternate, 26 px for items
      // 0, 2 and 4 and 32 px for items 1 and 3. items_ owns the objects, and the list only
      // receives raw pointers to them.
      items_.push_back(std::make_unique<TSwatchItem>(colors[i % 3], 26 + 6 * (i % 2)));
      list->Items()->AddObject(letters[i], items_.back().get());
    }
    // This preselects the second row, "S:  512 MB", so the selected drawing shows at start.
    list->SetItemIndex(1);

    clock_ = new TLabel(this);
    clock_->SetName(L"ticks");
    clock_->SetParent(this);
    clock_->SetTransparent(true);
    clock_->Font()->SetColor(0x9F9F9F);
    clock_->SetBounds(16, 270, 0, 0);
    auto* timer = new TTimer(this);
    timer->SetInterval(250);
    timer->SetOnTimer(TNotifyEvent::Of<&TfrmDemo::Tick>(this));
    // Calling Tick once here shows "timer ticks: 0" before the first 250 ms tick arrives.
    Tick(nullptr);
  }

  // A disc with soft edges: premultiplied alpha written through the scan lines.
  static void DrawDisc(TBitmap* bitmap, int size) {
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(size, size);
    // r keeps the disc two pixels inside half the bitmap. For size 110, r is 53.
    const double r = size / 2.0 - 2;
    for (int y = 0; y < size; ++y) {
      // In pf32bit each pixel is four bytes in the order blue, green, red, alpha, so p steps by 4.
      uint8_t* p = static_cast<uint8_t*>(bitmap->ScanLine(y));
      for (int x = 0; x < size; ++x, p += 4) {
        const double d = hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0);
        // a is the pixel's coverage, ramping over one pixel across the edge. At d = 53 it is 0.5,
        // giving alpha 127. It is 1 from d = 52.5 inward and 0 from 53.5 outward.
        double a = r - d + 0.5;
        a = a < 0 ? 0 : a > 1 ? 1 : a;
        // t runs from 0 on the top row to just under 1 on the bottom row. Red falls from 220 to
        // about 100 and blue rises from 60 to about 220.
        const double t = static_cast<double>(y) / size;
        const uint8_t alpha = static_cast<uint8_t>(255 * a);
        // Each colour is scaled by alpha/255, which premultiplies it. At the top edge with alpha
        // 127, blue is 60*127/255, which truncates to 29.
        p[0] = static_cast<uint8_t>((60 + 160 * t) * alpha / 255);   // blue
        p[1] = static_cast<uint8_t>((40 + 40 * t) * alpha / 255);    // green
        p[2] = static_cast<uint8_t>((220 - 120 * t) * alpha / 255);  // red
        p[3] = alpha;
      }
    }
    // The alpha format is set after all pixels are written.
    bitmap->SetAlphaFormat(afPremultiplied);
  }

  // index follows the order of AddObject, so items_[index] is the row's own swatch item.
  void MeasureItem(TWinControl*, int index, int& height) { height = items_[index]->height; }

  // DrawItem fills the whole row with the selection colour or the background colour. It then
  // paints a 14 px swatch inset 6 px from the left, top and bottom. With a clear brush, the text
  // starting at 28 px leaves the fill untouched.
  void DrawItem(TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
    auto* list = static_cast<TListBox*>(control);
    TCanvas* canvas = list->Canvas();
    canvas->Brush()->SetColor(state & odSelected ? 0x060675 : 0x020202);
    canvas->FillRect(rect);
    canvas->Brush()->SetColor(items_[index]->color);
    canvas->FillRect(TRect(rect.Left + 6, rect.Top + 6, rect.Left + 20, rect.Bottom - 6));
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(state & odSelected ? clWhite : 0xD2D2D2);
    TRect text(rect.Left + 28, rect.Top, rect.Right, rect.Bottom);
    canvas->DrawText(list->Items()->Strings(index), text, DT_SINGLELINE | DT_VCENTER);
  }

  void Tick(TObject*) {
    // The post-increment shows the current count and then raises it.
    clock_->SetCaption(L"timer ticks: " + std::to_wstring(ticks_++));
  }

  void CloseNow(TObject*) { Close(); }

  // The list box's item objects: it only points at them.
  std::vector<std::unique_ptr<TSwatchItem>> items_;
  TLabel* clock_ = nullptr;
  int ticks_ = 0;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  try {
    AnswerControlDumps();
    Application->Initialize();
    Application->SetMainFormOnTaskbar(true);
    TfrmDemo* form = nullptr;
    Application->CreateForm(form);
    // The search includes the trailing space, and the option is exactly 14 characters long. So
    // "--close-after 3000" gives wcstoul the text "3000".
    const wchar_t* close_after = wcsstr(command_line, L"--close-after ");
    // form is null until CreateForm fills it, so this check must come after that call.
    if (close_after != nullptr) form->CloseAfter(static_cast<UINT>(wcstoul(close_after + 14, nullptr, 10)));
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
  return 0;
}
