// The invalid-rectangle list and the redraw-layer bookkeeping.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/InvalList.h"
#include "tests/support/FixedLiterals.h"

namespace iw::invallist_test {

using testlit::F;

// Takes coordinates in whole units and turns each into fixed point with F, so the tests can spell
// out rectangles as left, top, right, bottom.
FixedRect R(double x0, double y0, double x1, double y1) {
    return FixedRect{F(x0), F(y0), F(x1), F(y1)};
}

// Compares the fixed-point values exactly, with no tolerance; a difference in the lowest fraction
// bit counts as a mismatch.
bool Same(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Edges are inclusive, so a rectangle lies inside itself. The seeded test needs that when the list
// holds one entry equal to its bounds.
bool Inside(const FixedRect& in, const FixedRect& out) {
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

class InvalListTest : public ::testing::Test {
protected:
    // Resetting before and after keeps runtime state from leaking between tests. The lists are
    // locals of the test bodies, so they are destroyed before TearDown runs.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(InvalListTest, TouchingEqualSquaresMergeDistantOnesStayApart) {
    OPtr<InvalList> list(NewInvalList());
    list->Add(R(0, 0, 10, 10));
    list->Add(R(10, 0, 20, 10));
    ASSERT_EQ(list->Count(), 1);
    // The squares share the edge x = 10, and their union has area 200, exactly 100 + 100, so
    // merging adds no extra area to redraw.
    EXPECT_TRUE(Same(list->RectAt(0), R(0, 0, 20, 10)));
    list->Add(R(500, 500, 510, 510));
    EXPECT_EQ(list->Count(), 2);
    // Bounds spans all entries even when they stay separate, here from 0,0 to 510,510.
    EXPECT_TRUE(Same(list->Bounds(), R(0, 0, 510, 510)));
    EXPECT_TRUE(list->HasRects());
    list->Clear();
    EXPECT_FALSE(list->HasRects());
}

TEST_F(InvalListTest, SeventeenthSeparateRectangleCollapsesIntoTheBounds) {
    OPtr<InvalList> list(NewInvalList());
    for (int i = 0; i < 16; ++i)
        list->Add(R(i * 100, 0, i * 100 + 10, 10));
    // Proves that gaps of 90 units keep all sixteen apart, so the drop to one entry below comes
    // from the seventeenth Add and not from earlier merging.
    ASSERT_EQ(list->Count(), 16);
    list->Add(R(0, 1000, 10, 1010));
    ASSERT_EQ(list->Count(), 1);
    // The right edge comes from the last of the row, 15 * 100 + 10 = 1510, and the bottom edge
    // from the extra rectangle at 1010.
    EXPECT_TRUE(Same(list->RectAt(0), R(0, 0, 1510, 1010)));
    EXPECT_TRUE(Same(list->Bounds(), R(0, 0, 1510, 1010)));
}

TEST_F(InvalListTest, InvertedRectanglesAreIgnoredZeroWidthOnesKept) {
    OPtr<InvalList> list(NewInvalList());
    // Inverted in x only (10 > 5); the next one is inverted in y only, so each axis is checked by
    // itself.
    list->Add(R(10, 0, 5, 10));
    list->Add(R(0, 10, 10, 5));
    EXPECT_EQ(list->Count(), 0);
    list->Add(R(3, 0, 3, 10));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_TRUE(Same(list->RectAt(0), R(3, 0, 3, 10)));
}

TEST_F(InvalListTest, GetRectsGrowsByTheOutsetAndCountsWithoutAnArray) {
    OPtr<InvalList> list(NewInvalList());
    list->Add(R(0, 0, 10, 10));
    list->Add(R(100, 100, 110, 110));
    EXPECT_EQ(list->GetRects(nullptr, 0), 2);
    // Sixteen slots are enough for any list, since that is the most entries it holds.
    FixedRect out[16];
    ASSERT_EQ(list->GetRects(out, F(2)), 2);
    // The outset moves all four edges outward: 0 - 2 = -2 and 10 + 2 = 12.
    EXPECT_TRUE(Same(out[0], R(-2, -2, 12, 12)));
    EXPECT_TRUE(Same(out[1], R(98, 98, 112, 112)));
}

// Against an independent union: whatever is added, every added rectangle is
// covered by the list's rectangles, the list holds at most 16, and the
// bounds equal the plain union of everything added.
TEST_F(InvalListTest, SeededRectanglesStayCoveredAndBounded) {
    // The fixed seed repeats the same sequence on each run with a given standard library, so a
    // reported round can be reproduced.
    std::mt19937 random(33);
    std::uniform_int_distribution<int> coord(-2000, 2000);
    std::uniform_int_distribution<int> size(0, 300);
    for (int round = 0; round < 40; ++round) {
        OPtr<InvalList> list(NewInvalList());
        std::vector<FixedRect> added;
        FixedRect bounds{};
        // Gives 1 to 30 rectangles per round; rounds 16 to 29 add more than 16 and so can force
        // the collapse.
        const int n = 1 + round % 30;
        for (int i = 0; i < n; ++i) {
            const int x = coord(random), y = coord(random);
            const FixedRect r = R(x, y, x + size(random), y + size(random));
            // The first rectangle replaces the zero-filled start value. A union with that value
            // would pull the origin into the bounds: 100,100,120,130 would become 0,0,120,130.
            if (added.empty())
                bounds = r;
            else
                bounds = FixedRect{std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                                   std::max(bounds.y1, r.y1)};
            added.push_back(r);
            list->Add(r);
            // Checked after each Add, so the limit must hold at every step and not just at the end
            // of the round.
            ASSERT_LE(list->Count(), 16);
        }
        EXPECT_TRUE(Same(list->Bounds(), bounds)) << "round " << round;
        for (const FixedRect& r : added) {
            // Every corner of every added rectangle lies in some list entry.
            const FixedPoint corners[4] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
            for (const FixedPoint& c : corners) {
                bool covered = false;
                for (int16_t k = 0; k < list->Count(); ++k) {
                    const FixedRect& e = list->RectAt(k);
                    // The comparisons include the edges because a rectangle's own right and bottom
                    // corners lie exactly on x1 and y1, and zero-sized ones have nothing but
                    // edges.
                    covered |= c.x >= e.x0 && c.x <= e.x1 && c.y >= e.y0 && c.y <= e.y1;
                }
                EXPECT_TRUE(covered) << "round " << round;
            }
        }
        for (int16_t k = 0; k < list->Count(); ++k)
            EXPECT_TRUE(Inside(list->RectAt(k), list->Bounds()));
    }
}

// ---- Redraw layers

class CopyLog final : public LayerCopier {
public:
    // Both overrides only record the call, so a test can compare the order, layer numbers and
    // areas of all calls in one go.
    void RestoreLayerRect(int16_t layer, const FixedRect& r) override { log.push_back(Line("restore", layer, r)); }
    void CopyLayerUp(int16_t layer, const FixedRect& r) override { log.push_back(Line("copy", layer, r)); }
    std::vector<std::string> log;

private:
    static std::string Line(const char* what, int16_t layer, const FixedRect& r) {
        // An empty area is logged as a word, so expectations don't depend on which coordinates
        // represent it.
        if (RedrawLayers::IsEmptyArea(r))
            return std::string(what) + " " + std::to_string(layer) + " empty";
        // Shifting right by 16 drops the fraction bits and leaves whole units, so R(10, 10, 20,
        // 20) reads 10,10,20,20.
        return std::string(what) + " " + std::to_string(layer) + " " + std::to_string(r.x0 >> 16) + "," +
               std::to_string(r.y0 >> 16) + "," + std::to_string(r.x1 >> 16) + "," + std::to_string(r.y1 >> 16);
    }
};

TEST(RedrawLayersTest, AreasMoveUpTheLayersAsTheTableSays) {
    RedrawLayers layers;
    CopyLog copier;
    const FixedRect visible = R(0, 0, 100, 100);
    layers.InvalLayerRect(2, nullptr, visible);  // null: the visible area
    EXPECT_TRUE(Same(layers.areas[RedrawLayers::kL2a], visible));
    EXPECT_TRUE(Same(layers.areas[RedrawLayers::kL2b], visible));

    RedrawLayers fresh;
    const FixedRect a = R(10, 10, 20, 20);
    fresh.InvalLayerRect(2, &a, visible);
    fresh.UpdateLayer(2, copier);  // L2b ∪ L1a into the front buffer; L1b takes it
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(fresh.areas[RedrawLayers::kL2b]));
    EXPECT_TRUE(Same(fresh.areas[RedrawLayers::kL1b], a));
    const FixedRect b = R(50, 50, 60, 60);
    fresh.InvalLayerRect(0, &b, visible);
    // The union of 10,10,20,20 and 50,50,60,60 is 10,10,60,60, which also spans the gap between
    // them.
    fresh.UpdateLayer(1, copier);  // L1b ∪ L0a onto the window
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(fresh.areas[RedrawLayers::kL1b]));
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(fresh.areas[RedrawLayers::kL0a]));
    // UpdateLayer (0) only empties L0b and copies nothing.
    EXPECT_TRUE(Same(fresh.areas[RedrawLayers::kL0b], b));
    fresh.UpdateLayer(0, copier);
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(fresh.areas[RedrawLayers::kL0b]));
    // The last entry is layer 0's own call, which received L0b's area before it was emptied.
    EXPECT_EQ(copier.log, (std::vector<std::string>{"copy 2 10,10,20,20", "copy 1 10,10,60,60", "copy 0 50,50,60,60"}));
}

TEST(RedrawLayersTest, RestoringKeepsOrMovesTheAreas) {
    const FixedRect visible = R(0, 0, 100, 100);
    const FixedRect a = R(0, 0, 5, 5), b = R(20, 20, 30, 30);
    RedrawLayers layers;
    CopyLog copier;
    layers.InvalLayerRect(2, &a, visible);
    layers.RestoreLayer(2, copier);  // L2b stays; L0b takes it
    EXPECT_TRUE(Same(layers.areas[RedrawLayers::kL2b], a));
    EXPECT_TRUE(Same(layers.areas[RedrawLayers::kL0b], a));
    layers.InvalLayerRect(1, &b, visible);
    // L2b still holds a from the first step, so the union with b is 0,0,30,30.
    layers.RestoreLayer(1, copier);  // L1a ∪ L2b; both emptied; L1b takes it
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(layers.areas[RedrawLayers::kL2b]));
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(layers.areas[RedrawLayers::kL1a]));
    EXPECT_TRUE(Same(layers.areas[RedrawLayers::kL1b], R(0, 0, 30, 30)));
    layers.RestoreLayer(0, copier);
    EXPECT_TRUE(RedrawLayers::IsEmptyArea(layers.areas[RedrawLayers::kL1b]));
    layers.RestoreLayer(7, copier);  // other layers take an empty area
    EXPECT_EQ(copier.log, (std::vector<std::string>{"restore 2 0,0,5,5", "restore 1 0,0,30,30",
                                                    "restore 0 0,0,30,30", "restore 7 empty"}));
    // Layer numbers other than 0..2 add nothing.
    RedrawLayers other;
    other.InvalLayerRect(3, &a, visible);
    for (const FixedRect& area : other.areas)
        EXPECT_TRUE(RedrawLayers::IsEmptyArea(area));
}

}  // namespace iw::invallist_test
