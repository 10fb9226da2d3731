#pragma once
// The geometry of the popup colour well: the chip windows' layout (12 chips
// a column, 10-pixel cells sharing their borders, 21 columns shown), their
// shape, the hit test of a point, the scroll range and position of the
// chips, and where the popup opens beside its control.

#include <cstdint>

#include "platform/base.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr int32_t kChipRows = 12;
inline constexpr int32_t kChipCell = 10;
inline constexpr int32_t kChipColumnsShown = 21;
inline constexpr int32_t kChipAreaHeight = kChipRows * kChipCell + 1;       // 121
inline constexpr int32_t kPopupWidth = 217;
inline constexpr int32_t kPopupExtraHeight = 150;                           // + scroll-bar height

struct ChipLayout {
    int32_t count = 0;
    int32_t columns = 0;     // ceil(count / 12)
    int32_t lastColumn = 0;  // chips in a last column that is not full; 0 when full
};
ChipLayout MakeChipLayout(int32_t count);
// 10 x max(columns, 21) + 1.
int32_t ChipWindowWidth(const ChipLayout& layout);
// The chip of column c, row r: (10c, 10r) to (10c + 11, 10r + 11).
plat::Rect ChipRect(int32_t index);
// The window's shape: the columns in use, the last column cut below its last
// chip. Empty when every cell is in use (no shape needed).
plat::Region ChipWindowRegion(const ChipLayout& layout);
// The chip under a point of the chip window: right of the last column the
// last column; below the last chip of a short last column the column before
// it, same row; 0 when the index is past the chips.
int32_t ChipHitTest(const ChipLayout& layout, int32_t x, int32_t y);

// The chips' scroll bar: range 0 ... columns - 21 (0 ... 0 for 21 columns or
// fewer); a line moves 1 column, a page 21; the position stays in range.
struct ChipScroll {
    int32_t maximum = 0;
    int32_t position = 0;
};
ChipScroll MakeChipScroll(const ChipLayout& layout);
// code: SB_LINELEFT 0, SB_LINERIGHT 1, SB_PAGELEFT 2, SB_PAGERIGHT 3,
// SB_THUMBTRACK 5 (to thumb); SB_ENDSCROLL and others change nothing.
void ScrollChips(ChipScroll& scroll, int code, int32_t thumb);

// The popup's screen rectangle for a control at R on a monitor whose work
// area is work: below the control unless fewer than the popup's height
// remain, then above; left-aligned with the control, or right-aligned with
// the control or the work area where the popup would leave it.
plat::Rect PositionPopupRect(const plat::Rect& control, const plat::Rect& work, int32_t scrollBarHeight);

}  // namespace iw
