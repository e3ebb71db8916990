/*
 * Tests the one-line, tab-separated dump of a control: FormatDumpLine writes fourteen fields in a
 * fixed order, ParseDumpLine reads them back and rejects malformed lines, and ParseDump reads a
 * whole text line by line with LF or CRLF endings.
 */
#include "framework/control_dump_format.h"

#include <gtest/gtest.h>

namespace {

TDumpEntry Sample() {
  TDumpEntry e;
  e.Depth = 2;
  e.ClassName = L"GsButton";
  e.Name = L"create";
  // Given as left, top, width and height; the line writes them in that order, so 503, -8, 100, 28
  // appear as they are.
  e.Bounds = TRect::FromSize(503, -8, 100, 28);
  e.FormPos = TPoint(528, 313);
  e.Visible = true;
  e.Showing = false;
  e.Enabled = true;
  // Written as a number; -1 also parses, as the broken-line table uses it, while 3 is rejected.
  e.Checked = 1;
  e.Caption = L"Add";
  return e;
}

TEST(ControlDumpFormat, LineHasTheDocumentedFields) {
  EXPECT_EQ(FormatDumpLine(Sample()), L"2\tGsButton\tcreate\t503\t-8\t100\t28\t528\t313\t1\t0\t1\t1\tAdd");
}

TEST(ControlDumpFormat, RoundTripsAwkwardTexts) {
  // Tabs, newlines, carriage returns, backslashes and non-ASCII text must all be escaped so the
  // result stays one line with fourteen fields and parses back equal.
  const wchar_t* captions[] = {L"", L"tab\there", L"two\nlines\r", L"back\\slash\\t", L"\x00e4\x20ac"};
  for (const wchar_t* caption : captions) {
    TDumpEntry e = Sample();
    e.Caption = caption;
    e.Name = caption;
    const std::wstring line = FormatDumpLine(e);
    EXPECT_EQ(line.find(L'\n'), std::wstring::npos);
    TDumpEntry parsed;
    ASSERT_TRUE(ParseDumpLine(line, parsed)) << line.size();
    EXPECT_EQ(parsed, e);
  }
}

TEST(ControlDumpFormat, RejectsBrokenLines) {
  const wchar_t* lines[] = {
      L"",
      L"0\tTForm\t\t1\t2\t3\t4\t5\t6\t1\t1\t1\t-1",                // a field short
      L"0\tTForm\t\t1\t2\t3\t4\t5\t6\t1\t1\t1\t-1\tx\ty",          // a field too many
      L"x\tTForm\t\t1\t2\t3\t4\t5\t6\t1\t1\t1\t-1\tx",             // depth not a number
      L"0\tTForm\t\t1\t2\t-3\t4\t5\t6\t1\t1\t1\t-1\tx",            // negative width
      L"0\tTForm\t\t1\t2\t3\t4\t5\t6\t2\t1\t1\t-1\tx",             // visible not 0/1
      L"0\tTForm\t\t1\t2\t3\t4\t5\t6\t1\t1\t1\t3\tx",              // checked out of range
      L"0\tTForm\t\t1\t2\t3\t4\t5\t6\t1\t1\t1\t-1\tbad\\q",        // unknown escape
      L"0\tTForm\t\t99999999999\t2\t3\t4\t5\t6\t1\t1\t1\t-1\tx",   // overflow
  };
  for (const wchar_t* line : lines) {
    TDumpEntry e;
    // Streams only the size of the line on failure, not the line itself.
    EXPECT_FALSE(ParseDumpLine(line, e)) << std::wstring(line).size();
  }
}

TEST(ControlDumpFormat, ParsesAWholeDump) {
  TDumpEntry form = Sample();
  form.Depth = 0;
  form.ClassName = L"TForm";
  TDumpEntry child = Sample();
  child.Depth = 1;
  const std::wstring text = FormatDumpLine(form) + L"\r\n" + FormatDumpLine(child) + L"\n";
  std::vector<TDumpEntry> entries;
  ASSERT_TRUE(ParseDump(text, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], form);
  EXPECT_EQ(entries[1], child);
  // One unparseable line makes the whole dump fail.
  EXPECT_FALSE(ParseDump(text + L"garbage\n", entries));
}

}  // namespace
