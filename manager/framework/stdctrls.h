// Labels, single-line edits, list boxes and string lists.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls.h"
#include "framework/text_change.h"

// Error type for string-list failures; it takes over every constructor of Exception unchanged.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// An abstract list of strings, each paired with a TObject pointer: subclasses supply the storage
// through the pure virtual members, and Add and Insert forward to AddObject and InsertObject with
// a null object.
class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual std::wstring Strings(int index) const = 0;
  // Not pure, so a subclass may keep the base version; TStringList and TListBoxStrings both
  // override it.
  virtual void SetStrings(int index, const std::wstring& text);
  virtual TObject* Objects(int index) const = 0;
  virtual void SetObjects(int index, TObject* object) = 0;
  virtual void InsertObject(int index, const std::wstring& text, TObject* object) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // Returns whatever index AddObject reports for the new entry.
  int Add(const std::wstring& text) { return AddObject(text, nullptr); }
  int AddObject(const std::wstring& text, TObject* object);
  // Unlike Add it returns nothing, since the caller already chose the index.
  void Insert(int index, const std::wstring& text) { InsertObject(index, text, nullptr); }
  int IndexOf(const std::wstring& text) const;
  int IndexOfObject(const TObject* object) const;
  void Assign(const TStrings* source);
  // Changes between the two are shown at once at the end.
  void BeginUpdate();
  void EndUpdate();

 protected:
  // Receives the updating state; the base does nothing, so a list with no window can ignore
  // batching, while TListBoxStrings overrides it.
  virtual void SetUpdateState(bool) {}
  // Declared noreturn, so an index check can call it without producing a value afterwards.
  [[noreturn]] static void IndexError(int index);

 private:
  int update_count_ = 0;
};

// Keeps the entries in a vector in insertion order, so Count is simply the vector's size and an
// index is a vector position.
class TStringList : public TStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  std::wstring Strings(int index) const override;
  void SetStrings(int index, const std::wstring& text) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void InsertObject(int index, const std::wstring& text, TObject* object) override;
  void Delete(int index) override;
  // Clearing drops only the pairs; the objects they point at are not deleted by the vector.
  void Clear() override { items_.clear(); }

 private:
  void Check(int index) const;
  // Text and object pointer per entry; the pointer is raw, so the vector does not own the object.
  std::vector<std::pair<std::wstring, TObject*>> items_;
};

// A windowless caption that reports its natural size through CanAutoSize and reuses measured_
// while nothing that size depends on has changed.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool word_wrap);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool show);

  // The size of the caption in the font (word-wrapped at the current width when WordWrap).
  bool CanAutoSize(int& new_width, int& new_height) override;

 protected:
  void Paint() override;

 private:
  UINT DrawFormat() const;
  void Changed();

  // The last measured caption and what its size depends on: a label is asked for its size
  // after every change of its bounds, colour or font, most of which leave the size as it was.
  struct Measured {
    // False until the first measurement, so the zero-filled fields below never count as a match.
    bool valid = false;
    std::wstring text;
    std::wstring font_name;
    int font_height = 0;
    TFontStyles font_style = 0;
    // The width the caption was wrapped at; resizing a wrapping label changes it and so makes the
    // cached size stale.
    int wrap_width = 0;
    // The draw flags the size was measured with; different flags can give a different size, so
    // they are part of the key.
    UINT format = 0;
    // The result, reused only while every key field above still equals the current value.
    int width = 0;
    int height = 0;
  };
  Measured measured_;

  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool word_wrap_ = false;
  bool transparent_ = false;
  // The accelerator character is shown unless turned off.
  bool show_accel_char_ = true;
};

// A windowed single-line edit whose read-only flag, border, alignment and length limit are kept in
// fields, so the getters answer with or without a window.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int length);
  void SelectAll();

  // Fires only when the text really changed.
  TNotifyEvent OnChange() const { return on_change_; }
  // Stores a copy of the handler; a TEvent copy keeps calling the same bound method even if the
  // one passed in is later reset.
  void SetOnChange(TNotifyEvent handler) { on_change_ = handler; }

  void WndProc(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandleDone() override;
  std::wstring GetText() const override;
  void SetTextValue(const std::wstring& text) override;
  // Protected and virtual, so a subclass can react to a change by overriding it.
  virtual void Change();

 private:
  void TextMayHaveChanged();

  bool read_only_ = false;
  TBorderStyle border_style_ = bsSingle;
  TAlignment alignment_ = taLeftJustify;
  int max_length_ = 0;
  TTextChangeFilter change_filter_;
  TNotifyEvent on_change_;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

using TOwnerDrawState = uint32_t;
// Each state is its own bit, so states combine by OR: a selected, focused item gets 1 | 16 = 17.
enum : TOwnerDrawState { odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16, odDefault = 32 };

using TDrawItemEvent = TEvent<TWinControl*, int, TRect, TOwnerDrawState>;
using TMeasureItemEvent = TEvent<TWinControl*, int, int&>;

// Declared ahead because TListBoxStrings keeps a pointer to its list box before TListBox is
// defined.
class TListBox;

// The items of a list box: kept here and mirrored into the window while it exists.
class TListBoxStrings : public TStrings {
 public:
  // Stores only the back pointer; the list box owns this object through its items_.
  explicit TListBoxStrings(TListBox* list_box) : list_box_(list_box) {}
  // Reads come from items_ alone, so they work whether or not the window exists.
  int Count() const override { return items_.Count(); }
  std::wstring Strings(int index) const override { return items_.Strings(index); }
  void SetStrings(int index, const std::wstring& text) override;
  TObject* Objects(int index) const override { return items_.Objects(index); }
  // Only the stored pointer changes; objects are not passed to the window.
  void SetObjects(int index, TObject* object) override { items_.SetObjects(index, object); }
  void InsertObject(int index, const std::wstring& text, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TListBox* list_box_;
  TStringList items_;
};

// A windowed list whose entries live in a TListBoxStrings it owns; that object keeps the entries
// and mirrors them into the window.
class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  TStrings* Items() { return items_.get(); }
  const TStrings* Items() const { return items_.get(); }
  // Copies the entries through Assign; the source list is not kept.
  void SetItems(const TStrings* items) { items_->Assign(items); }
  int Count() const { return items_->Count(); }
  void Clear() { items_->Clear(); }

  // -1: none selected.
  int ItemIndex() const;
  void SetItemIndex(int index);
  int TopIndex() const;
  void SetTopIndex(int index);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int height);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle style);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);

  // The item under a client point; outside any item: -1 when `existing`, else Count.
  int ItemAtPos(TPoint pos, bool existing) const;
  TRect ItemRect(int index) const;

  // The canvas an owner-drawn item paints on, during OnDrawItem.
  TCanvas* Canvas() { return canvas_.get(); }

  TDrawItemEvent OnDrawItem() const { return on_draw_item_; }
  void SetOnDrawItem(TDrawItemEvent handler) { on_draw_item_ = handler; }
  TMeasureItemEvent OnMeasureItem() const { return on_measure_item_; }
  void SetOnMeasureItem(TMeasureItemEvent handler) { on_measure_item_ = handler; }

  void WndProc(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandleDone() override;
  void DestroyWnd() override;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);

 private:
  // Lets TListBoxStrings reach the private members it needs to mirror items into the window.
  friend class TListBoxStrings;
  void DrawItemMessage(TMessage& message);
  void MeasureItemMessage(TMessage& message);

  std::unique_ptr<TListBoxStrings> items_;
  std::unique_ptr<TCanvas> canvas_;
  // Starts at -1, the value for no selection.
  int item_index_ = -1;
  int top_index_ = 0;
  int item_height_ = 16;
  TListBoxStyle style_ = lbStandard;
  TBorderStyle border_style_ = bsSingle;
  TDrawItemEvent on_draw_item_;
  TMeasureItemEvent on_measure_item_;
};
