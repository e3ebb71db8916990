/*
 * Converts a TDumpEntry to one tab-separated line and back, with fourteen fields per line.
 * FormatDumpLine escapes the three text fields so that they can never hold a tab or line break.
 * ParseDumpLine splits on every tab and rejects the whole line if the field count, any number,
 * flag or escape is malformed. ParseDump applies ParseDumpLine to each non-empty line of a text
 * and stops at the first failure.
 */
#include "framework/control_dump_format.h"

#include <wchar.h>

namespace {

// Only backslash, tab, LF and CR are rewritten; every other character passes through as it is.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\t': out += L"\\t"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Reverses Escape. A lone backslash at the end or an unknown escape fails; for example the
// characters a, backslash, t, b give a, TAB, b.
bool Unescape(const std::wstring& text, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case L'\\': out.push_back(L'\\'); break;
      case L't': out.push_back(L'\t'); break;
      case L'n': out.push_back(L'\n'); break;
      case L'r': out.push_back(L'\r'); break;
      default: return false;
    }
  }
  return true;
}

// Accepts an optional leading minus followed by digits only; no plus sign, no spaces, and "-"
// alone is rejected. On failure, value is left unchanged.
bool ParseInt(const std::wstring& text, int32_t& value) {
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == L'-') {
    negative = true;
    i = 1;
  }
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + (text[i] - L'0');
    // Capping the magnitude at 2^31 while accumulating keeps the int64 from overflowing and still
    // lets "-2147483648" through.
    if (v > 0x80000000LL) return false;
  }
  v = negative ? -v : v;
  // A positive 2^31 survives the loop but is rejected here, so "2147483648" fails.
  if (v > 0x7FFFFFFF) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Only the exact strings "0" and "1" are accepted.
bool ParseBool(const std::wstring& text, bool& value) {
  if (text != L"0" && text != L"1") return false;
  value = text == L"1";
  return true;
}

}  // namespace

std::wstring FormatDumpLine(const TDumpEntry& e) {
  std::wstring line;
  auto add = [&line](const std::wstring& field) {
    if (!line.empty()) line.push_back(L'\t');
    line += field;
  };
  // Depth starts the line, so it is never empty and every later add puts a tab before its field.
  line = std::to_wstring(e.Depth);
  add(Escape(e.ClassName));
  add(Escape(e.Name));
  add(std::to_wstring(e.Bounds.Left));
  add(std::to_wstring(e.Bounds.Top));
  // Width and height are written instead of right and bottom; ParseDumpLine rebuilds Bounds from
  // them.
  add(std::to_wstring(e.Bounds.Width()));
  add(std::to_wstring(e.Bounds.Height()));
  add(std::to_wstring(e.FormPos.X));
  add(std::to_wstring(e.FormPos.Y));
  add(e.Visible ? L"1" : L"0");
  add(e.Showing ? L"1" : L"0");
  add(e.Enabled ? L"1" : L"0");
  add(std::to_wstring(e.Checked));
  add(Escape(e.Caption));
  return line;
}

bool ParseDumpLine(const std::wstring& line, TDumpEntry& e) {
  // Starting with one empty field means n tabs give n+1 fields. Empty numeric fields then fail
  // ParseInt, while empty class, name or caption fields are allowed.
  std::vector<std::wstring> fields(1);
  for (wchar_t c : line) {
    if (c == L'\t') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  // The 14 fields are depth, class, name, four bounds values, two form coordinates, three flags,
  // checked and caption. Fields of e that were parsed before a failure stay overwritten.
  if (fields.size() != 14) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (!ParseInt(fields[0], e.Depth) || e.Depth < 0) return false;
  if (!Unescape(fields[1], e.ClassName) || !Unescape(fields[2], e.Name)) return false;
  if (!ParseInt(fields[3], e.Bounds.Left) || !ParseInt(fields[4], e.Bounds.Top) || !ParseInt(fields[5], width) ||
      !ParseInt(fields[6], height) || width < 0 || height < 0) {
    return false;
  }
  e.Bounds = TRect::FromSize(e.Bounds.Left, e.Bounds.Top, width, height);
  if (!ParseInt(fields[7], e.FormPos.X) || !ParseInt(fields[8], e.FormPos.Y)) return false;
  if (!ParseBool(fields[9], e.Visible) || !ParseBool(fields[10], e.Showing) || !ParseBool(fields[11], e.Enabled)) {
    return false;
  }
  if (!ParseInt(fields[12], e.Checked) || e.Checked < -1 || e.Checked > 2) return false;
  return Unescape(fields[13], e.Caption);
}

bool ParseDump(const std::wstring& text, std::vector<TDumpEntry>& entries) {
  entries.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // A trailing CR is dropped so that CRLF line ends parse too.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // Blank lines, including the one after a final newline, are skipped.
    if (!line.empty()) {
      TDumpEntry entry;
      if (!ParseDumpLine(line, entry)) return false;
      entries.push_back(entry);
    }
    // On the last line end is text.size(), so start moves past the end and the loop stops.
    start = end + 1;
  }
  return true;
}
