/*
 * Pure arithmetic behind the scroll bars and sliders. Clamp, OffsetOfPosition, PositionOfOffset
 * and PageStep map between the 32-bit position range and pixel offsets along a track. The Vertical
 * and Slider functions give thumb heights, travel lengths, the part under a point and the slider's
 * lit bar from picture measures.
 */
#include "gui/controls/scroll_geometry.h"

namespace gs::scroll {

int32_t Clamp(int32_t value, int32_t min, int32_t max) {
  if (value > max) value = max;
  if (value < min) value = min;
  return value;
}

int OffsetOfPosition(int32_t position, int32_t min, int32_t max, int32_t track_length) {
  if (max <= min || track_length <= 0) return 0;
  // 64-bit floating arithmetic: a range near the 32-bit limits must not overflow.
  const double range = static_cast<double>(max) - static_cast<double>(min);
  // Rounded to nearest by adding 0.5 before truncating: position 5 of 0 ... 10 on a 100-pixel
  // track gives 50.5, so offset 50.
  const double offset = (static_cast<double>(position) - min) / range * track_length + 0.5;
  if (offset <= 0) return 0;
  if (offset >= track_length) return track_length;
  return static_cast<int>(offset);
}

int32_t PositionOfOffset(int32_t offset, int32_t min, int32_t max, int32_t track_length) {
  if (max <= min || track_length <= 0) return min;
  const double range = static_cast<double>(max) - static_cast<double>(min);
  // Offset 35 on a 100-pixel track over 0 ... 10 gives 3.5 + 0.5 = 4.0, so position 4.
  const double position = static_cast<double>(offset) / track_length * range + min + 0.5;
  if (position <= min) return min;
  if (position >= max) return max;
  // trunc toward zero, as the mapping is written; below zero that is not the floor.
  return static_cast<int32_t>(position);
}

int32_t PageStep(int32_t target, int32_t position, int32_t page) {
  if (target > position) return page;
  if (target < position) return -page;
  return 0;
}

int VerticalThumbHeight(const VerticalMetrics& m, int32_t min, int32_t max) {
  const int shortest = m.thumb_top + m.thumb_middle + 4;
  const int room = m.track_height - (m.up_height + m.down_height + 6);
  if (room < shortest) return 0;
  // Thumb pieces 5 and 3 give a shortest thumb of 12. A 200-pixel track with 16-pixel arrows
  // leaves room 162, so range 0 ... 10 gives 162 - 10 - 1 = 151, while a range of 200 would fall
  // to 12.
  const int64_t height = static_cast<int64_t>(room) + min - max - 1;
  return height < shortest ? shortest : static_cast<int>(height);
}

int VerticalTrackLength(const VerticalMetrics& m, int thumb_height) {
  // Continuing that example: 200 - 16 - 16 - 151 - 6 = 11 pixels of travel.
  const int length = m.track_height - m.up_height - m.down_height - thumb_height - 6;
  return length < 0 ? 0 : length;
}

int VerticalTrackStart(const VerticalMetrics& m, int thumb_height) { return m.up_height + thumb_height + 2; }

Part VerticalPartAt(const VerticalMetrics& m, int thumb_height, int thumb_offset, int y) {
  const int thumb_y = m.up_height + 2 + thumb_offset;
  // The thumb is tested first, so it wins over the arrows; a thumb of zero height is never hit.
  if (thumb_height > 0 && thumb_y <= y && y < thumb_y + thumb_height) return kThumb;
  if (0 <= y && y < m.up_height) return kDecrement;
  if (m.track_height - m.down_height <= y && y < m.track_height) return kIncrement;
  return kTrack;
}

int SliderTrackLength(int background_width, int thumb_width) {
  const int length = background_width - thumb_width - 3;
  return length < 0 ? 0 : length;
}

Part SliderPartAt(int thumb_width, int thumb_offset, int x) {
  if (thumb_offset + 2 <= x && x < thumb_offset + 2 + thumb_width) return kThumb;
  return kTrack;
}

LitBar SliderLitBar(int offset, int left_cap_width, int right_cap_width) {
  if (offset == 0) return {};
  LitBar bar;
  // Offset 10 with 4-pixel end caps gives length 15 and width 4 + 15 - 4 + 1 = 16.
  bar.length = offset + 5;
  bar.width = left_cap_width + bar.length - right_cap_width + 1;
  if (bar.width < 0) bar.width = 0;
  return bar;
}

}  // namespace gs::scroll
