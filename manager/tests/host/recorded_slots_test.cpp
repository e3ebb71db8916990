// Which registry value names make a complete disk record.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "control/recorded_slots.h"

namespace control {
namespace {

// A registry key's value names and the bitmask of complete slots they should give, with bit n
// standing for slot n.
struct Case {
  const char* name;
  std::vector<std::wstring> values;
  uint64_t slots;
};

// Builds the four value names a slot needs; the number is text so that cases can pass forms such
// as "07" or "+1".
std::vector<std::wstring> Slot(const std::wstring& n) {
  return {L"Flags" + n, L"DriveLetter" + n, L"Size" + n, L"FileName" + n};
}

std::vector<std::wstring> Join(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// std::erase removes every equal name, so the case lacks that value entirely.
std::vector<std::wstring> Without(std::vector<std::wstring> values, const std::wstring& name) {
  std::erase(values, name);
  return values;
}

// These values live beside the slot values and must never count as a slot.
const std::vector<std::wstring> kSettings = {L"DisallowedDriveLetters", L"LoadDevices", L"MaxDevices"};

const Case kCases[] = {
    {"empty key", {}, 0},
    {"settings only", kSettings, 0},
    {"one slot among the settings", Join(kSettings, Slot(L"0")), 1},
    {"slots 3 and 63", Join(Slot(L"3"), Slot(L"63")), (uint64_t{1} << 3) | (uint64_t{1} << 63)},
    {"slot 64 does not exist", Slot(L"64"), 0},
    {"a missing Flags value", Without(Slot(L"5"), L"Flags5"), 0},
    {"a missing DriveLetter value", Without(Slot(L"5"), L"DriveLetter5"), 0},
    {"a missing Size value", Without(Slot(L"5"), L"Size5"), 0},
    {"a missing FileName value", Without(Slot(L"5"), L"FileName5"), 0},
    {"values of two slots do not make one", Join(Without(Slot(L"1"), L"Size1"), Without(Slot(L"2"), L"Flags2")), 0},
    {"names in other letter case", {L"FLAGS7", L"driveletter7", L"SiZe7", L"filename7"}, uint64_t{1} << 7},
    {"a leading zero is another name", Slot(L"07"), 0},
    {"a sign or suffix is another name", Join(Slot(L"+1"), Slot(L"1x")), 0},
    {"a prefix before the name is another name", {L"xFlags1", L"xDriveLetter1", L"xSize1", L"xFileName1"}, 0},
    {"no number", Slot(L""), 0},
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RecordedSlots : public testing::TestWithParam<Case> {};

TEST_P(RecordedSlots, CompleteSlotsAreThoseWithAllFourValues) {
  const Case& c = GetParam();
  EXPECT_EQ(CompleteSlots(c.values), c.slots);
  // The count must equal the number of set bits in the mask, so the two functions agree on every
  // case.
  EXPECT_EQ(CountCompleteSlots(c.values), static_cast<uint32_t>(__builtin_popcountll(c.slots)));
}

// Test names may hold only letters, digits and underscores, so any other character in a case name
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(Names, RecordedSlots, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(RecordedSlotsAll, SixtyFourSlotsCount) {
  std::vector<std::wstring> values;
  // Slots are added from 63 down to 0, so completeness does not depend on the order of the names,
  // and all 64 bits end up set.
  for (int n = 63; n >= 0; --n) values = Join(values, Slot(std::to_wstring(n)));
  EXPECT_EQ(CompleteSlots(values), ~uint64_t{0});
  EXPECT_EQ(CountCompleteSlots(values), 64u);
}

}  // namespace
}  // namespace control
