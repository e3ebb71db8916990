/*
 * Provides two stateless helpers: a first-fit scan over the record slots, and a merge of letters
 * into the disallowed set.
 */
#include "control/disk_records.h"

namespace mv {

uint32_t ChooseRecordSlot(const bool complete[kRecordSlots], const bool image_exists[kRecordSlots]) {
  for (uint32_t slot = 0; slot < kRecordSlots; ++slot) {
    // A slot is taken when it is either complete or holds an image.
    if (!complete[slot] && !image_exists[slot]) return slot;
  }
  return kNoRecordSlot;
}

void AddDisallowedLetters(const char16_t* text, uint32_t chars, bool disallowed[26]) {
  for (uint32_t i = 0; i < chars; ++i) {
    const char16_t upper = static_cast<char16_t>(text[i] & ~char16_t{0x20});
    if (upper >= u'A' && upper <= u'Z') disallowed[upper - u'A'] = true;
  }
}

}  // namespace mv
