// Where a list row puts its controls, from its left, top and the disk's flags. Pure, so the
// host tests it; row_data.cpp places the controls by it.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv::ui {

struct RowPoint {
  int left;
  int top;
};

struct RowLayout {
  RowPoint first_label;
  int first_label_width;
  RowPoint second_label;
  int second_label_width;
  RowPoint delete_button;
  bool has_icon;
  bool dynamic_icon;
  RowPoint icon;
  bool has_format_button;
  RowPoint format_button;
  RowPoint separator;
};

// Rows of a list are 38 pixels apart.
constexpr int RowTop(int index) { return 12 + 38 * index; }

// A junction row (flags 0) has no format column, so its delete button moves into that space.
constexpr RowLayout LayoutRow(int left, int top, uint32_t flags) {
  const bool has_icon = flags != 0;
  const bool dynamic = (flags & RAMDISK_OPTION_DYNAMIC) != 0;
  return RowLayout{{left, top},
                   100,
                   {left + 110, top},
                   292,
                   {has_icon ? left + 547 : left + 501, top - 8},
                   has_icon,
                   dynamic,
                   {left + 10, top - 7},
                   dynamic,
                   {left + 454, top - 8},
                   {left - 3, top + 25}};
}

}  // namespace mv::ui
