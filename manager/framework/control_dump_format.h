// The control dump that a running form gives a test: one line per control, the form first,
// then its controls depth first in z-order (bottom first), windowless ones included.
// Fields, separated by tabs: depth, class, name, left, top, width, height (in the parent's
// client coordinates; screen coordinates for the form), x and y in the form's client
// coordinates (for the form: the screen position of its client area), visible, showing (visible with all its parents), enabled, checked (-1 when the
// control has no checked state, else 0 unchecked, 1 checked, 2 grayed) and caption. Tabs, line
// breaks and backslashes in names and captions are escaped as \t, \n, \r and \\.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "framework/types.h"

struct TDumpEntry {
  int32_t Depth = 0;
  std::wstring ClassName;
  std::wstring Name;
  TRect Bounds;
  TPoint FormPos;
  bool Visible = false;
  bool Showing = false;
  bool Enabled = false;
  int32_t Checked = -1;
  std::wstring Caption;

  bool operator==(const TDumpEntry&) const = default;
};

std::wstring FormatDumpLine(const TDumpEntry& entry);
bool ParseDumpLine(const std::wstring& line, TDumpEntry& entry);
// Every line of a dump; false when one line does not parse.
bool ParseDump(const std::wstring& text, std::vector<TDumpEntry>& entries);
