// The page overview's geometry: the free-space map against a brute-force
// search over seeded boards, the snap to other pages' corners (less than 36
// points on both axes, exactly 36 not), and the mapping between the
// overview's area and its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/FreeSpace.h"
#include "Win/Panels/PageOverview.h"

namespace pageoverview_test {

using namespace iw;

constexpr Fixed P(int32_t points) { return points * kFixedOne; }

bool Overlaps(const FixedRect& a, const FixedRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The nearest whole-point position (by distance) of a w x h rectangle inside
// the board that meets no occupied rectangle: searched over every point of
// a coarse board, so the oracle knows nothing of free rectangles.
bool BruteNearest(const FixedRect& board, const std::vector<FixedRect>& used, const FixedRect& rect, double* best) {
    const int32_t w = (rect.x1 - rect.x0) / kFixedOne, h = (rect.y1 - rect.y0) / kFixedOne;
    bool found = false;
    *best = 1e18;
    for (int32_t y = board.y0 / kFixedOne; y + h <= board.y1 / kFixedOne; ++y)
        for (int32_t x = board.x0 / kFixedOne; x + w <= board.x1 / kFixedOne; ++x) {
            const FixedRect at{P(x), P(y), P(x + w), P(y + h)};
            bool free = true;
            for (const FixedRect& u : used)
                if (Overlaps(at, u)) {
                    free = false;
                    break;
                }
            if (!free)
                continue;
            const double d = std::hypot(double(x) - rect.x0 / kFixedOne, double(y) - rect.y0 / kFixedOne);
            if (d < *best) {
                *best = d;
                found = true;
            }
        }
    return found;
}

TEST(PageFreeSpace, NearestPlaceMatchesABruteForceSearch) {
    std::mt19937 random(20270101);
    const FixedRect board{0, 0, P(60), P(40)};
    for (int32_t round = 0; round < 150; ++round) {
        FreeSpace map = NewFreeSpace(board);
        std::vector<FixedRect> used;
        const int32_t count = int32_t(random() % 6);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t x = int32_t(random() % 55), y = int32_t(random() % 35);
            const FixedRect r{P(x), P(y), P(x + 1 + int32_t(random() % 20)), P(y + 1 + int32_t(random() % 15))};
            used.push_back(r);
            FreeSpaceSubtract(map, r);
        }
        const int32_t w = 1 + int32_t(random() % 25), h = 1 + int32_t(random() % 20);
        const int32_t x = int32_t(random() % 70) - 5, y = int32_t(random() % 50) - 5;
        const FixedRect rect{P(x), P(y), P(x + w), P(y + h)};
        double want = 0;
        const bool fits = BruteNearest(board, used, rect, &want);
        FixedRect got{P(-1), P(-1), P(-1), P(-1)};
        ASSERT_EQ(FreeSpaceNearest(map, rect, &got), fits) << "round " << round;
        if (!fits) {
            EXPECT_EQ(got.x0, P(-1)) << "left as it was, round " << round;
            continue;
        }
        EXPECT_EQ(got.x1 - got.x0, rect.x1 - rect.x0);
        EXPECT_EQ(got.y1 - got.y0, rect.y1 - rect.y0);
        for (const FixedRect& u : used)
            EXPECT_FALSE(Overlaps(got, u)) << "round " << round;
        EXPECT_TRUE(got.x0 >= board.x0 && got.y0 >= board.y0 && got.x1 <= board.x1 && got.y1 <= board.y1);
        const double d = std::hypot(double(got.x0 - rect.x0) / kFixedOne, double(got.y0 - rect.y0) / kFixedOne);
        EXPECT_NEAR(d, want, 1e-6) << "round " << round;
    }
}

TEST(PageFreeSpace, ARectangleWiderThanEveryFreeOneStaysWhereItIs) {
    FreeSpace map = NewFreeSpace(FixedRect{0, 0, P(100), P(100)});
    FreeSpaceSubtract(map, FixedRect{P(40), P(-10), P(60), P(110)});
    FixedRect out{P(1), P(2), P(3), P(4)};
    EXPECT_FALSE(FreeSpaceNearest(map, FixedRect{0, 0, P(50), P(10)}, &out));
    EXPECT_EQ(out.x0, P(1));
    // An empty subtraction changes nothing.
    FreeSpaceSubtract(map, FixedRect{P(5), P(5), P(5), P(50)});
    EXPECT_TRUE(FreeSpaceNearest(map, FixedRect{0, 0, P(40), P(100)}, &out));
    EXPECT_EQ(out.x0, 0);
}

TEST(PageCornerSnap, CornersCloserThan36PointsOnBothAxesSnap) {
    OPtr<MList> pages(NewMList(classid::kObject));
    OPtr<VMpObj> fixed(NewPageRecord(1, 0, false, P(612), P(792)));
    // A page alone needs no guides (they would hold it in a cycle).
    PageSetGuideGroup(fixed.get(), nullptr);
    PageSetGuides(fixed.get(), nullptr);
    pages->Append(fixed.get());  // 0, 0 .. 612, 792
    const struct {
        const char* label;
        double dx, dy;  // offset of the dragged page's lower-left from the fixed page's lower-right
        bool snaps;
    } cases[] = {
        {"on the corner", 0, 0, true},
        {"35.99 right and up", 35.99, 35.99, true},
        {"35.99 left and down", -35.99, -35.99, true},
        {"exactly 36 across", 36, 0, false},
        {"exactly 36 up", 0, 36, false},
        {"near on one axis only", 10, 200, false},
    };
    for (const auto& c : cases) {
        const Fixed x = P(612) + Fixed(std::lround(c.dx * 65536)), y = Fixed(std::lround(c.dy * 65536));
        FixedRect rect{x, y, x + P(300), y + P(400)};
        const FixedRect before = rect;
        EXPECT_EQ(SnapToPageCorners(pages.get(), nullptr, &rect), c.snaps) << c.label;
        if (c.snaps) {
            EXPECT_EQ(rect.x0, P(612)) << c.label;
            EXPECT_EQ(rect.y0, 0) << c.label;
            EXPECT_EQ(rect.x1 - rect.x0, P(300)) << c.label;
        } else {
            EXPECT_EQ(rect.x0, before.x0) << c.label;
            EXPECT_EQ(rect.y0, before.y0) << c.label;
        }
    }
    // The dragged page itself is no target.
    FixedRect own = PageGetRect(fixed.get());
    own.x0 += P(5), own.x1 += P(5);
    EXPECT_FALSE(SnapToPageCorners(pages.get(), fixed.get(), &own));
}

TEST(PageOverviewMapping, AreaAndPixelsMapBothWays) {
    const FixedRect area{P(-36), P(100), P(3564), P(1900)};  // 3600 x 1800 points
    const plat::Rect client{0, 0, 200, 100};
    plat::Rect r{};
    // The area's top-left is the client's top-left; y turns over.
    DocRectToOverview(FixedRect{P(-36), P(1882), P(-18), P(1900)}, area, client, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 1);
    DocRectToOverview(area, area, client, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    FixedRect back{};
    OverviewRectToDoc(plat::Rect{50, 25, 150, 75}, client, area, &back);
    EXPECT_EQ(back.x0, P(864));
    EXPECT_EQ(back.x1, P(2664));
    EXPECT_EQ(back.y1, P(1450));
    EXPECT_EQ(back.y0, P(550));
    // An empty area or client maps without dividing by zero.
    DocRectToOverview(area, FixedRect{}, client, &r);
    OverviewRectToDoc(plat::Rect{1, 1, 2, 2}, plat::Rect{}, area, &back);
}

}  // namespace pageoverview_test
