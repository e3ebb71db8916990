/*
 * Copies the spans between markers into a new string, with the value in place of each marker.
 */
#include "shell/text_marker.h"

std::wstring ReplaceMarker(const std::wstring& text, const std::wstring& value) {
  static const std::wstring kMarker = L"%??%";
  std::wstring result;
  size_t from = 0;
  for (size_t at = text.find(kMarker); at != std::wstring::npos; at = text.find(kMarker, from)) {
    result.append(text, from, at - from);
    result += value;
    from = at + kMarker.size();
  }
  // This appends the tail after the last marker, or the whole text when no marker occurs.
  result.append(text, from, std::wstring::npos);
  return result;
}
