// The PNG row filters, undone in place.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kromalo::png {

// rows holds height rows of one filter-type byte followed by row_bytes bytes; each row's
// bytes are replaced by the unfiltered ones. pixel_bytes is the distance to the byte of
// the same channel in the pixel to the left. False on a filter type above 4.
bool Unfilter(uint8_t* rows, size_t row_bytes, uint32_t height, size_t pixel_bytes);

}  // namespace kromalo::png
