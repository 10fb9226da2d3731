// Calligraphic outlines: the loops that the two sides of the nib make where
// they swap at a cusp are cut off.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOutlines.h"

namespace iw::pathcalligraphy_test {

using test::F;
using CalligraphicLoops = test::ElementTest;

double Shoelace(const std::vector<std::pair<double, double>>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& [x0, y0] = p[i];
        const auto& [x1, y1] = p[(i + 1) % p.size()];
        a += x0 * y1 - x1 * y0;
    }
    return std::fabs(a) / 2;
}

TEST_F(CalligraphicLoops, ACuspLoopIsCutAtTheCrossing) {
    // A V under a horizontal nib 10 points wide: at the top the near side
    // jumps back across itself; the loop is cut where its two lines cross.
    OPtr<Path> centre(test::Polyline({{0, 0}, {50, 50}, {100, 0}}));
    OPtr<Path> outline = CalligraphicOutline(centre.get(), F(10), 0);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->IsClosed());
    EXPECT_TRUE(outline->IsSimpleOutline());
    std::vector<std::pair<double, double>> pts;
    for (int16_t i = 0; i < outline->GetPointCount(); ++i)
        pts.push_back({outline->Points()[i].anchor.x / 65536.0, outline->Points()[i].anchor.y / 65536.0});
    const std::vector<std::pair<double, double>> expected = {{5, 0},   {50, 45}, {95, 0},  {105, 0},
                                                             {55, 50}, {45, 50}, {-5, 0}};
    ASSERT_EQ(pts.size(), expected.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i].first, expected[i].first, 0.01) << i;
        EXPECT_NEAR(pts[i].second, expected[i].second, 0.01) << i;
    }
    EXPECT_NEAR(Shoelace(pts), Shoelace(expected), 0.5);
}

TEST_F(CalligraphicLoops, GeneratedZigzagsGiveSimpleOutlines) {
    // Zigzags of straight pieces under a nib across them: every cusp loop
    // is cut, so the outline does not cross itself.
    for (int teeth = 2; teeth <= 6; ++teeth) {
        OPtr<Path> centre(test::Polyline({}));
        for (int i = 0; i <= teeth; ++i)
            centre->AppendPoint(MakeCornerPoint(F(i * 40.0), F(i % 2 ? 40.0 + teeth : 0.0)));
        OPtr<Path> outline = CalligraphicOutline(centre.get(), F(8), 0);
        EXPECT_TRUE(outline->IsSimpleOutline()) << teeth;
        EXPECT_EQ(outline->GetPointCount(), 4 * (teeth - 1) + 4 - (teeth - 1)) << teeth;
    }
}

TEST_F(CalligraphicLoops, AWideNibNearTheCoordinateLimitStaysInRange) {
    // A line close to the largest coordinate under a nib wider than the
    // room left: the outline's points stop at the limit instead of
    // wrapping round to the other end of the range.
    const Fixed nearLimit = 32000 * kFixedOne;
    OPtr<Path> centre(test::Polyline({}));
    centre->AppendPoint(MakeCornerPoint(nearLimit, nearLimit));
    centre->AppendPoint(MakeCornerPoint(nearLimit - F(500), nearLimit));
    OPtr<Path> outline = CalligraphicOutline(centre.get(), F(20000), F(90));
    ASSERT_TRUE(outline);
    ASSERT_GT(outline->GetPointCount(), 0);
    for (int16_t i = 0; i < outline->GetPointCount(); ++i) {
        const PathPoint& p = outline->Points()[i];
        EXPECT_GT(p.anchor.x, 0) << i;
        EXPECT_GT(p.anchor.y, 0) << i << ": the nib's upper end wrapped round";
    }
}

}  // namespace iw::pathcalligraphy_test
