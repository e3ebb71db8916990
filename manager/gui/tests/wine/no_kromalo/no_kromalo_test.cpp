// A program whose folder holds the skin but no Kromalo.dll, as when the library was deleted
// or renamed: the process's converter has no module and no entry point, every picture is
// empty, and the controls and the demo form live with that.
#include <gtest/gtest.h>

#include "gui/graphics/image.h"
#include "framework/tests/wine/gui_test_support.h"
#include "gui/tests/layered_demo/layered_demo_form.h"

namespace {

std::wstring Folder() {
  const std::wstring exe = Application->ExeName();
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

TEST(NoKromalo, TheSkinIsThereButEveryPictureIsEmpty) {
  ASSERT_EQ(GetFileAttributesW((Folder() + L"Kromalo.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring picture = gs::SkinFolder(Application->ExeName()) + L"S.png";
  ASSERT_NE(GetFileAttributesW(picture.c_str()), INVALID_FILE_ATTRIBUTES);
  gs::CImageConverter& converter = gs::CImageConverter::Instance();
  EXPECT_EQ(converter.Module(), nullptr);
  EXPECT_FALSE(converter.HasLoadFromFile());
  EXPECT_FALSE(converter.HasChangeImageAttr());
  EXPECT_FALSE(converter.HasDestroy());
  TBitmap bitmap(4, 4, pf32bit);
  gs::LoadSkinImage(picture, &bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(NoKromalo, AnImageAndTheDemoFormStillWork) {
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(50, 50, 120, 80);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetAutoSize(true);
  gs::LoadSkinImage(gs::SkinFolder(Application->ExeName()) + L"button\\button_n.png", image->Picture()->Bitmap());
  EXPECT_TRUE(image->Picture()->Empty());
  ShowAndSettle(&form);
  EXPECT_TRUE(form.Showing());

  auto* demo = new TfrmLayeredDemo(nullptr);
  demo->AfterConstruction();
  ShowAndSettle(demo);
  EXPECT_TRUE(demo->Showing());
  // No picture, so no shape: a plain form of the picture's intended size.
  EXPECT_FALSE(demo->Maker().IsAttached());
  EXPECT_GT(demo->ClientWidth(), 0);
  EXPECT_FALSE(GetWindowLongPtrW(demo->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  delete demo;
}

}  // namespace
