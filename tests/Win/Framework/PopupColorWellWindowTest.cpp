// The popup colour well's geometry: chip layout, shape, hit test, scrolling
// and placement beside the control.

#include "Win/Framework/PopupColorWellWindow.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

TEST(PopupColorWellGeometry, TwentyFiveChipsMakeTwoFullColumnsAndOne) {
    const ChipLayout layout = MakeChipLayout(25);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.lastColumn, 1);
    EXPECT_EQ(ChipWindowWidth(layout), 211);
    // Neighbouring chips share their border.
    EXPECT_EQ(ChipRect(0).right, 11);
    EXPECT_EQ(ChipRect(1).top, 10);
    EXPECT_EQ(ChipRect(12).left, 10);
    // The shape keeps the two full columns and the one chip of the third,
    // and cuts the 18 empty columns and the 11 empty cells of the third.
    const plat::Region shape = ChipWindowRegion(layout);
    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {{0, 0, true},    {20, 120, true}, {25, 5, true},   {30, 10, true},
                            {25, 15, false}, {25, 120, false}, {31, 5, false}, {100, 50, false},
                            {210, 0, false}, {15, 100, true}};
    for (const Probe& p : probes)
        EXPECT_EQ(shape.contains(plat::Point{p.x, p.y}), p.inside) << p.x << ',' << p.y;
}

TEST(PopupColorWellGeometry, HitTestFollowsColumnsAndTheShortLastColumn) {
    const ChipLayout layout = MakeChipLayout(25);
    struct Case {
        int x, y, index;
    };
    const Case cases[] = {
        {5, 5, 0},    {15, 5, 12},  {25, 5, 24}, {5, 115, 11}, {5, 200, 11},
        // Below the last chip: the same row one column left.
        {25, 45, 16}, {25, 115, 23},
        // Right of the last column: the last column.
        {150, 5, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChipHitTest(layout, c.x, c.y), c.index) << c.x << ',' << c.y;
    // A full layout has no short column.
    const ChipLayout full = MakeChipLayout(24);
    EXPECT_EQ(full.lastColumn, 0);
    EXPECT_EQ(ChipHitTest(full, 15, 115), 23);
}

TEST(PopupColorWellGeometry, ThreeHundredChipsScrollFourColumns) {
    const ChipLayout layout = MakeChipLayout(300);
    EXPECT_EQ(layout.columns, 25);
    EXPECT_EQ(ChipWindowWidth(layout), 251);
    EXPECT_TRUE(ChipWindowRegion(layout).empty());  // every cell in use
    ChipScroll scroll = MakeChipScroll(layout);
    EXPECT_EQ(scroll.maximum, 4);
    ScrollChips(scroll, 3, 0);  // page right: columns 4 ... 24 shown
    EXPECT_EQ(scroll.position, 4);
    ScrollChips(scroll, 1, 0);
    EXPECT_EQ(scroll.position, 4);
    ScrollChips(scroll, 0, 0);
    EXPECT_EQ(scroll.position, 3);
    ScrollChips(scroll, 5, 99);
    EXPECT_EQ(scroll.position, 4);
    ScrollChips(scroll, 8, 0);  // end of scroll: nothing
    EXPECT_EQ(scroll.position, 4);
    ScrollChips(scroll, 2, 0);
    EXPECT_EQ(scroll.position, 0);
    EXPECT_EQ(MakeChipScroll(MakeChipLayout(25)).maximum, 0);
}

TEST(PopupColorWellGeometry, PopupOpensBelowOrAboveAndStaysOnTheWorkArea) {
    const plat::Rect work{0, 0, 1600, 1000};
    const int32_t bar = 17, height = bar + 150;
    struct Case {
        plat::Rect control;
        int32_t left, top;
    };
    const Case cases[] = {
        {{100, 100, 140, 120}, 100, 120},                 // below, left-aligned
        {{100, 900, 140, 920}, 100, 900 - height},        // near the bottom: above
        {{1500, 100, 1540, 120}, 1540 - 217, 120},        // near the right: right-aligned with the control
        {{1580, 100, 1620, 120}, 1600 - 217, 120},        // past the right edge: with the work area
        {{-20, 100, 20, 120}, 0, 120},                    // past the left edge
    };
    for (const Case& c : cases) {
        const plat::Rect r = PositionPopupRect(c.control, work, bar);
        EXPECT_EQ(r.left, c.left) << c.control.left;
        EXPECT_EQ(r.top, c.top) << c.control.top;
        EXPECT_EQ(r.width(), 217);
        EXPECT_EQ(r.height(), height);
    }
}

}  // namespace
}  // namespace iw
