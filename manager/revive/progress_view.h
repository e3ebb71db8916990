// What the loader's window shows for a state of the loader: one line of text and a bar.
#pragma once

#include <stdint.h>

#include <string>

#include "revive/revive_loader.h"

namespace revive {

// `disk` of `count` is the disk shown; with one disk the text names none.
std::wstring ProgressText(Phase phase, uint32_t percent, uint32_t disk = 1, uint32_t count = 1);
// The filled width of a bar `width` pixels wide at `percent` (clamped to 0..100).
int FilledWidth(int width, uint32_t percent);

}  // namespace revive
