// The arithmetic of the skinned scroll bars and sliders: position and thumb offset, the
// parts under a point, the thumb of the vertical bar. Pure, so the host tests it.
#pragma once

#include <stdint.h>

namespace gs::scroll {

// Parts of a scroll bar under a point.
enum Part : int { kDecrement = 0, kIncrement = 1, kThumb = 2, kTrack = 3 };

// The thumb offset (0 ... track_length) of a position. An empty range (min >= max) or a
// track without length has no thumb travel: the offset is 0 rather than a division by zero.
int OffsetOfPosition(int32_t position, int32_t min, int32_t max, int32_t track_length);
// The position (min ... max) of a thumb offset. A track without length, or an empty range,
// answers min.
int32_t PositionOfOffset(int32_t offset, int32_t min, int32_t max, int32_t track_length);
// The value limited to min ... max (min wins when the range is inverted).
int32_t Clamp(int32_t value, int32_t min, int32_t max);
// The step of a click on the track: +page toward a greater target, -page toward a smaller
// one, 0 when the target is the position.
int32_t PageStep(int32_t target, int32_t position, int32_t page);

// The vertical bar's measures, from its pictures (heights in pixels).
struct VerticalMetrics {
  int track_height = 0;   // the composed track, the control's height
  int up_height = 0;      // the decrement arrow's Raised picture
  int down_height = 0;    // the increment arrow's Raised picture
  int thumb_top = 0;      // the thumb's top piece
  int thumb_middle = 0;   // the thumb's middle piece
};
// The composed thumb's height: 0 (no thumb) when the room between the arrows is below the
// shortest thumb; else that room shrunk by one pixel per unit of the range, at least the
// shortest thumb.
int VerticalThumbHeight(const VerticalMetrics& m, int32_t min, int32_t max);
// The travel of the vertical thumb; never negative.
int VerticalTrackLength(const VerticalMetrics& m, int thumb_height);
int VerticalTrackStart(const VerticalMetrics& m, int thumb_height);
Part VerticalPartAt(const VerticalMetrics& m, int thumb_height, int thumb_offset, int y);

// The slider's travel: background width − thumb width − 3, never negative.
int SliderTrackLength(int background_width, int thumb_width);
Part SliderPartAt(int thumb_width, int thumb_offset, int x);
// The lit bar of a slider with the thumb at `offset`: its length and bitmap width (0 when
// the thumb is at the start and no bar is drawn).
struct LitBar {
  int length = 0;
  int width = 0;
};
LitBar SliderLitBar(int offset, int left_cap_width, int right_cap_width);

}  // namespace gs::scroll
