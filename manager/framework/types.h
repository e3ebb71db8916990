// Plain value types shared by the framework and its host-tested logic.
#pragma once

#include <stdint.h>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;

  constexpr TPoint() = default;
  constexpr TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
  bool operator==(const TPoint&) const = default;
};

// Right and Bottom are exclusive, as in the system's RECT.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  constexpr TRect() = default;
  constexpr TRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
      : Left(left), Top(top), Right(right), Bottom(bottom) {}

  // Turns a size into exclusive edges: FromSize(200, 150, 300, 200) gives Left 200, Top 150, Right
  // 500 and Bottom 350.
  static constexpr TRect FromSize(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRect(left, top, left + width, top + height);
  }
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  // A zero or negative width or height counts as empty, so a default TRect is empty.
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Edges are half-open: TRect(0, 0, 10, 10) contains (9, 9) but not (10, 0).
  constexpr bool Contains(TPoint p) const {
    return Left <= p.X && p.X < Right && Top <= p.Y && p.Y < Bottom;
  }
  constexpr TRect Offset(int32_t dx, int32_t dy) const {
    return TRect(Left + dx, Top + dy, Right + dx, Bottom + dy);
  }
  // The common part; empty (all zero) when the two do not overlap.
  constexpr TRect Intersect(const TRect& o) const {
    // Takes the larger left and top and the smaller right and bottom: (20, 20, 140, 140) with (60,
    // 60, 180, 180) gives (60, 60, 140, 140); rectangles that only touch, such as (0, 0, 10, 10)
    // and (10, 0, 20, 10), give Left 10 and Right 10, which is empty.
    TRect r(Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
            Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom);
    return r.IsEmpty() ? TRect() : r;
  }
  bool operator==(const TRect&) const = default;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = uint32_t;
enum : TShiftState {
  // Each flag is its own bit, so a state combines them with |; ssShift | ssLeft is 9.
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// ModalResult values.
enum : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
