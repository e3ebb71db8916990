/*
 * Sets one bit per slot for each of the four value kinds whose names it finds, then ANDs the four
 * masks so that only slots holding every value count. A name matches its kind's prefix without
 * regard to case and must end in the slot number written in plain decimal.
 */
#include "control/recorded_slots.h"

#include <bit>

namespace control {
namespace {

constexpr const wchar_t* kSlotValues[] = {L"Flags", L"DriveLetter", L"Size", L"FileName"};

// Only ASCII letters are folded, which covers the letters of the value names.
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, size_t& length) {
  length = 0;
  for (; prefix[length] != L'\0'; ++length) {
    if (length >= text.size() || Lower(text[length]) != Lower(prefix[length])) return false;
  }
  return true;
}

// The slot number after the prefix, written as the driver writes it ("%u": no sign, no
// leading zero), or -1.
int SlotNumber(const std::wstring& text, size_t at) {
  // At most two digits are allowed, since slots stop at 63; "Flags" with no digit fails.
  if (at >= text.size() || text.size() - at > 2) return -1;
  // "Size07" is refused, while "Size0" gives slot 0.
  if (text[at] == L'0' && text.size() - at > 1) return -1;
  int number = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return -1;
    number = number * 10 + (text[i] - L'0');
  }
  // "Flags64" has two digits but lies past the last slot.
  return number < static_cast<int>(kRecordSlots) ? number : -1;
}

}  // namespace

uint64_t CompleteSlots(const std::vector<std::wstring>& value_names) {
  uint64_t seen[4] = {};
  for (const std::wstring& name : value_names) {
    for (int kind = 0; kind < 4; ++kind) {
      size_t length = 0;
      if (!StartsWithNoCase(name, kSlotValues[kind], length)) continue;
      const int slot = SlotNumber(name, length);
      if (slot >= 0) seen[kind] |= uint64_t{1} << slot;
    }
  }
  return seen[0] & seen[1] & seen[2] & seen[3];
}

uint32_t CountCompleteSlots(const std::vector<std::wstring>& value_names) {
  return static_cast<uint32_t>(std::popcount(CompleteSlots(value_names)));
}

}  // namespace control
