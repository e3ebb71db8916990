// Tables of the scroll bars' and sliders' arithmetic.
#include <gtest/gtest.h>

#include <limits.h>

#include "gui/controls/scroll_geometry.h"

namespace gs::scroll {
namespace {

struct MapCase {
  int32_t min, max, track;
  int32_t position;
  int offset;  // offset of the position
};

TEST(ScrollMapping, OffsetOfPosition) {
  const MapCase cases[] = {
      {0, 100, 200, 50, 100},    // half way
      {0, 100, 200, 0, 0},       {0, 100, 200, 100, 200},
      {0, 100, 200, 150, 200},   // above the range: the end of the track
      {0, 100, 200, -20, 0},     // below it: the start
      {0, 3, 10, 1, 3},          // 3.33 + 0.5 truncated
      {0, 3, 10, 2, 7},          // 6.67 + 0.5
      {-10, 10, 40, 0, 20},      {16, 17, 60, 17, 60},
      {16, 16, 60, 16, 0},       // empty range (a creatable limit of exactly 16)
      {20, 10, 60, 15, 0},       // inverted range
      {0, 100, 0, 50, 0},        // no track (pictures missing)
      {0, 100, -5, 50, 0},       // negative track
      {INT_MIN, INT_MAX, 1000, 0, 500},  // the whole 32-bit range without overflow
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " track " << c.track << " pos " << c.position);
    EXPECT_EQ(OffsetOfPosition(c.position, c.min, c.max, c.track), c.offset);
  }
}

TEST(ScrollMapping, PositionOfOffset) {
  struct Case {
    int32_t min, max, track, offset, position;
  } const cases[] = {
      {0, 100, 200, 101, 51},  // trunc(50.5 + 0.5)
      {0, 100, 200, 100, 50},  {0, 100, 200, 0, 0},   {0, 100, 200, 200, 100},
      {0, 100, 200, 300, 100},  // beyond the track: the maximum
      {0, 100, 200, -7, 0},     {5, 8, 9, 4, 6},       // 4/9*3 + 5 + 0.5 = 6.83
      {16, 16, 60, 30, 16},     // empty range answers the minimum
      {0, 100, 0, 30, 0},       // no track answers the minimum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " track " << c.track << " off " << c.offset);
    EXPECT_EQ(PositionOfOffset(c.offset, c.min, c.max, c.track), c.position);
  }
}

// A drag to offset 101 gives position 51; the release snaps the thumb to 51's offset, 102.
TEST(ScrollMapping, DragAndSnap) {
  const int32_t position = PositionOfOffset(101, 0, 100, 200);
  EXPECT_EQ(position, 51);
  EXPECT_EQ(OffsetOfPosition(position, 0, 100, 200), 102);
}

TEST(ScrollMapping, ClampAndPageStep) {
  EXPECT_EQ(Clamp(150, 0, 100), 100);
  EXPECT_EQ(Clamp(-1, 0, 100), 0);
  EXPECT_EQ(Clamp(7, 0, 100), 7);
  EXPECT_EQ(Clamp(7, 16, 16), 16);
  EXPECT_EQ(PageStep(80, 50, 10), 10);
  EXPECT_EQ(PageStep(20, 50, 10), -10);
  EXPECT_EQ(PageStep(50, 50, 10), 0);
}

TEST(VerticalBar, ThumbHeight) {
  // Arrows of 19, thumb pieces of 5 and 1: the shortest thumb is 10.
  struct Case {
    int track_height;
    int32_t min, max;
    int thumb;
  } const cases[] = {
      {200, 0, 10, 200 - 44 - 10 - 1},  // room 156, minus range and one
      {200, 0, 0, 155},                 // empty range: the whole room less one
      {200, 0, 1000, 10},               // a long range: the shortest thumb
      {53, 0, 1, 0},                    // room 9, below the shortest thumb of 10: none
      {54, 0, 0, 10},                   // room exactly the shortest
      {40, 0, 10, 0},                   // track shorter than the shortest thumb: none
      {0, 0, 10, 0},                    // no height at all
  };
  for (const auto& c : cases) {
    VerticalMetrics m{c.track_height, 19, 19, 5, 1};
    SCOPED_TRACE(testing::Message() << "track " << c.track_height << " range " << c.min << ".." << c.max);
    EXPECT_EQ(VerticalThumbHeight(m, c.min, c.max), c.thumb);
  }
}

TEST(VerticalBar, TrackAndParts) {
  const VerticalMetrics m{200, 19, 19, 5, 1};
  const int thumb = 20;
  EXPECT_EQ(VerticalTrackLength(m, thumb), 200 - 19 - 19 - 20 - 6);
  EXPECT_EQ(VerticalTrackStart(m, thumb), 19 + 20 + 2);
  struct Case {
    int offset, y;
    Part part;
  } const cases[] = {
      {0, 0, kDecrement},   {0, 18, kDecrement}, {0, 21, kThumb},     {0, 40, kThumb},
      {0, 41, kTrack},      {50, 70, kTrack},    {50, 71, kThumb},    {50, 90, kThumb},   {50, 91, kTrack},
      {0, 181, kIncrement}, {0, 199, kIncrement}, {0, 200, kTrack},
      {136, 176, kThumb},   {136, 177, kTrack},  // the end of the travel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " y " << c.y);
    EXPECT_EQ(VerticalPartAt(m, thumb, c.offset, c.y), c.part);
  }
  // A bar without pictures: no arrows, no thumb, no travel.
  const VerticalMetrics empty{0, 0, 0, 0, 0};
  EXPECT_EQ(VerticalTrackLength(empty, 0), 0);
  EXPECT_EQ(VerticalPartAt(empty, 0, 0, 0), kTrack);
}

TEST(Slider, TrackPartsAndLitBar) {
  EXPECT_EQ(SliderTrackLength(95, 11), 81);
  EXPECT_EQ(SliderTrackLength(0, 0), 0);  // pictures missing: no travel, never negative
  EXPECT_EQ(SliderTrackLength(10, 11), 0);
  struct Case {
    int offset, x;
    Part part;
  } const cases[] = {{0, 1, kTrack},    {0, 2, kThumb},    {0, 12, kThumb},
                     {0, 13, kTrack},   {40, 42, kThumb},  {40, 41, kTrack}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " x " << c.x);
    EXPECT_EQ(SliderPartAt(11, c.offset, c.x), c.part);
  }
  EXPECT_EQ(SliderLitBar(0, 3, 3).width, 0);
  const LitBar bar = SliderLitBar(40, 3, 3);
  EXPECT_EQ(bar.length, 45);
  EXPECT_EQ(bar.width, 3 + 45 - 3 + 1);
}

}  // namespace
}  // namespace gs::scroll
