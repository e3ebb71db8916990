/*
 * Builds the NTFS $AttrDef table from a fixed list of definitions. Each definition becomes one
 * 160-byte entry holding its UTF-16 name, type code, rules, flags and size bounds, written
 * little-endian after the whole table has been zeroed. Compile-time checks tie the list length,
 * the name lengths and the field offsets to the table and entry sizes.
 */
#include "ntfs/attrdef_table.h"

#include <string.h>

#include "ntfs/little_endian.h"

namespace mv::ntfs {
namespace {

constexpr uint32_t kNameBytes = 128;
constexpr uint32_t kTypeOffset = 0x80;
constexpr uint32_t kDisplayRuleOffset = 0x84;
constexpr uint32_t kCollationRuleOffset = 0x88;
constexpr uint32_t kFlagsOffset = 0x8C;
constexpr uint32_t kMinimumSizeOffset = 0x90;
constexpr uint32_t kMaximumSizeOffset = 0x98;
// The maximum size is the entry's last field, so it ends exactly at byte 160.
static_assert(kMaximumSizeOffset + 8 == kAttrDefEntrySize);

// Attribute flags as the table uses them.
constexpr uint32_t kIndexable = 0x02;
constexpr uint32_t kAlwaysResident = 0x40;
constexpr uint32_t kMayBeNonResident = 0x80;

struct AttrDefEntry {
  const char* name;
  uint32_t type;
  uint32_t flags;
  int64_t minimum_size;
  int64_t maximum_size;
};

// Holds fifteen definitions in ascending type order, which leaves the sixteenth entry of the
// 2560-byte table zero.
constexpr AttrDefEntry kEntries[] = {
    {"$STANDARD_INFORMATION", 0x10, kAlwaysResident, 48, 72},
    {"$ATTRIBUTE_LIST", 0x20, kMayBeNonResident, 0, -1},
    {"$FILE_NAME", 0x30, kAlwaysResident | kIndexable, 68, 578},
    {"$OBJECT_ID", 0x40, kAlwaysResident, 0, 256},
    {"$SECURITY_DESCRIPTOR", 0x50, kMayBeNonResident, 0, -1},
    {"$VOLUME_NAME", 0x60, kAlwaysResident, 2, 256},
    {"$VOLUME_INFORMATION", 0x70, kAlwaysResident, 12, 12},
    {"$DATA", 0x80, 0, 0, -1},
    {"$INDEX_ROOT", 0x90, kAlwaysResident, 0, -1},
    {"$INDEX_ALLOCATION", 0xA0, kMayBeNonResident, 0, -1},
    {"$BITMAP", 0xB0, kMayBeNonResident, 0, -1},
    {"$REPARSE_POINT", 0xC0, kMayBeNonResident, 0, 16384},
    {"$EA_INFORMATION", 0xD0, kAlwaysResident, 8, 8},
    {"$EA", 0xE0, 0, 0, 65536},
    {"$LOGGED_UTILITY_STREAM", 0x100, kMayBeNonResident, 0, 65536},
};
// The last entry of the table stays all zero.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) + 1 == kAttrDefSize / kAttrDefEntrySize);

// Each name leaves at least one zero unit of padding in its field.
constexpr bool NamesFit() {
  for (const AttrDefEntry& definition : kEntries) {
    uint32_t length = 0;
    while (definition.name[length] != '\0') ++length;
    // A 64-character name would fill all 128 bytes and leave no zero unit, so it fails the check;
    // a 63-character name fits.
    if (2 * length >= kNameBytes) return false;
  }
  return true;
}
static_assert(NamesFit());

}  // namespace

void BuildAttrDefTable(uint8_t* out) {
  // Zeroing first supplies each name's padding and the terminating empty entry.
  memset(out, 0, kAttrDefSize);
  uint8_t* entry = out;
  for (const AttrDefEntry& definition : kEntries) {
    // The names are ASCII, so each character is one UTF-16 unit.
    for (uint32_t i = 0; definition.name[i] != '\0'; ++i) {
      StoreLe16(entry + 2 * i, static_cast<uint8_t>(definition.name[i]));
    }
    StoreLe32(entry + kTypeOffset, definition.type);
    StoreLe32(entry + kDisplayRuleOffset, 0);
    StoreLe32(entry + kCollationRuleOffset, 0);
    StoreLe32(entry + kFlagsOffset, definition.flags);
    // The signed sizes are stored as their two's-complement bit patterns, so -1 becomes eight 0xFF
    // bytes.
    StoreLe64(entry + kMinimumSizeOffset, static_cast<uint64_t>(definition.minimum_size));
    StoreLe64(entry + kMaximumSizeOffset, static_cast<uint64_t>(definition.maximum_size));
    entry += kAttrDefEntrySize;
  }
}

}  // namespace mv::ntfs
