/*
 * Keeps two forms of each framework exception's text: a wide message, and an ASCII copy for
 * what(). Builds assertion messages that name the failed expression and the file. Gives back a
 * wide message for any std::exception.
 */
#include "framework/exceptions.h"

#include <string.h>

namespace {

// Keeps code points below 0x80 unchanged and turns every other character into '?', so L"café"
// becomes "caf?".
std::string Narrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Maps each byte to the wide character of the same value, read as unsigned so bytes above 0x7F
// don't turn negative.
std::wstring Widen(const char* text) {
  std::wstring out;
  for (; *text != '\0'; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

Exception::Exception(std::wstring message) : message_(std::move(message)), narrow_(Narrow(message_)) {}

void AssertionFailed(const char* expression, const char* file, int line) {
  // Only the file's own name: build folders differ between machines.
  const char* name = file;
  for (const char* p = file; *p != '\0'; ++p) {
    // The last slash of either kind wins: "src/app\\main.cpp" leaves name at "main.cpp".
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  throw EAssertionFailed(L"Assertion failed: " + Widen(expression) + L" (" + Widen(name) + L", line " +
                         std::to_wstring(line) + L")");
}

std::wstring ExceptionMessage(const std::exception& error) {
  // Own exceptions return their wide message, not the lossy narrow copy.
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return Widen(error.what());
}
