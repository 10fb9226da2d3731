/*
 * Integer arithmetic that lays out colour chips column by column, finds the chip under a point,
 * limits scrolling and places the popup. MakeChipLayout comes first: its column count and
 * last-column remainder feed the width, shape, hit test and scroll range, so a change to its
 * rounding reaches all of them. The functions keep no state; ScrollChips alone changes an
 * argument, the caller's ChipScroll.
 */
#include "Win/Framework/PopupColorWellWindow.h"

#include <algorithm>
#include <vector>

#include "platform/constants.h"

namespace iw {

ChipLayout MakeChipLayout(int32_t count) {
    ChipLayout layout;
    layout.count = std::max(count, 0);
    // Rounds up: 30 chips give (30 + 11) / 12 = 3 columns, with 6 chips in the last.
    layout.columns = (layout.count + kChipRows - 1) / kChipRows;
    layout.lastColumn = layout.count % kChipRows;
    return layout;
}

int32_t ChipWindowWidth(const ChipLayout& layout) {
    return kChipCell * std::max(layout.columns, kChipColumnsShown) + 1;
}

plat::Rect ChipRect(int32_t index) {
    const int32_t c = index / kChipRows, r = index % kChipRows;
    return plat::Rect{kChipCell * c, kChipCell * r, kChipCell * c + 11, kChipCell * r + 11};
}

plat::Region ChipWindowRegion(const ChipLayout& layout) {
    // A full last column is not enough: 240 chips fill 20 columns, but the window is never
    // narrower than 21, so the unused column must still be cut off.
    if (layout.columns >= kChipColumnsShown && layout.lastColumn == 0)
        return plat::Region();
    // The full columns, then the short last column down to its last chip.
    const int32_t full = layout.lastColumn ? layout.columns - 1 : layout.columns;
    plat::Region shape;
    if (full > 0)
        shape = plat::Region(plat::Rect{0, 0, kChipCell * full + 1, kChipAreaHeight});
    if (layout.lastColumn) {
        const plat::Region tail(plat::Rect{kChipCell * full, 0, kChipCell * layout.columns + 1,
                                           kChipCell * layout.lastColumn + 1});
        if (shape.empty())
            shape = tail;
        else {
            const plat::Region head = shape;
            shape.combine(head, tail, plat::RGN_OR);
        }
    }
    return shape;
}

int32_t ChipHitTest(const ChipLayout& layout, int32_t x, int32_t y) {
    if (layout.count <= 0)
        return 0;
    const int32_t c = layout.columns, k = layout.lastColumn;
    int32_t column = std::max(x, 0) / kChipCell;
    if (column >= c)
        column = c - 1;
    // With 30 chips the last column ends at y = 60. Point (25, 75) moves back to column 1, row 7,
    // chip 19; point (25, 60) is on the closing border, stays in column 2 and has its row cut to
    // 5, chip 29.
    if (k > 0 && column == c - 1 && y > kChipCell * k && c >= 2)
        column = c - 2;
    int32_t row = std::max(y, 0) / kChipCell;
    if (row >= kChipRows)
        row = kChipRows - 1;
    else if (k > 0 && column == c - 1 && y >= kChipCell * k)
        row = k - 1;
    const int32_t index = column * kChipRows + row;
    return index < layout.count ? index : 0;
}

ChipScroll MakeChipScroll(const ChipLayout& layout) {
    ChipScroll scroll;
    scroll.maximum = std::max(0, layout.columns - kChipColumnsShown);
    return scroll;
}

void ScrollChips(ChipScroll& scroll, int code, int32_t thumb) {
    int32_t position = scroll.position;
    switch (code) {
    case 0: position -= 1; break;
    case 1: position += 1; break;
    case 2: position -= kChipColumnsShown; break;
    case 3: position += kChipColumnsShown; break;
    case 5: position = thumb; break;
    default: return;
    }
    // Steps may overshoot; this clamp keeps the range. With 30 columns the maximum is 9, so a page
    // right from 0 stops at 9.
    scroll.position = std::clamp(position, 0, scroll.maximum);
}

plat::Rect PositionPopupRect(const plat::Rect& control, const plat::Rect& work, int32_t scrollBarHeight) {
    const int32_t height = scrollBarHeight + kPopupExtraHeight;
    // A 17-pixel scroll bar makes the popup 167 high; with 140 pixels left below the control it
    // opens above.
    const int32_t top = work.bottom - control.bottom < height ? control.top - height : control.bottom;
    int32_t left = 0;
    if (control.left < work.left)
        left = work.left;
    else if (control.right > work.right)
        left = work.right - kPopupWidth;
    else if (work.right - control.left >= kPopupWidth)
        left = control.left;
    else if (control.right - work.left < kPopupWidth)
        left = 0;
    else
        left = control.right - kPopupWidth;
    return plat::Rect{left, top, left + kPopupWidth, top + height};
}

}  // namespace iw
