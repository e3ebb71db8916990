/*
 * Builds the skin folder beside the executable and collapses repeated backslashes in paths.
 */
#include "gui/graphics/skin_folder.h"

namespace gs {

std::wstring SkinFolder(std::wstring_view executable_name) {
  const size_t last = executable_name.find_last_of(L'\\');
  std::wstring folder(last == std::wstring_view::npos ? std::wstring_view{} : executable_name.substr(0, last + 1));
  return folder + L"resource\\";
}

std::wstring CollapseSeparators(std::wstring_view path) {
  std::wstring result;
  result.reserve(path.size());
  size_t start = 0;
  if (path.substr(0, 2) == L"\\\\") {
    result = L"\\\\";
    start = 2;
  }
  for (size_t i = start; i < path.size(); ++i) {
    // A backslash right after a kept one is dropped, so a\\\b becomes a\b; a third leading
    // backslash after the kept UNC pair goes too.
    if (path[i] == L'\\' && !result.empty() && result.back() == L'\\') continue;
    result.push_back(path[i]);
  }
  return result;
}

}  // namespace gs
