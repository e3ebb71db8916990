// An edit control reports a change whenever its text is assigned, even to the same text.
// The framework's OnChange fires only on a real change: this filter remembers the text the
// handler last saw.
#pragma once

#include <string>

class TTextChangeFilter {
 public:
  // True when `text` differs from the text last seen; it then becomes the text last seen.
  bool Changed(const std::wstring& text) {
    if (text == seen_) return false;
    seen_ = text;
    return true;
  }
  // The control now shows `text` without any change to report (a new window, for example).
  void Reset(const std::wstring& text) { seen_ = text; }
  const std::wstring& Seen() const { return seen_; }

 private:
  std::wstring seen_;
};
