// The fitter's output as a Path element: a closed pencil stroke becomes a
// closed path of fitted points, the start offset is honoured, and a result
// without points gives no path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/FitCurve.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOutlines.h"

namespace iw::test {
namespace {

class FitCurveTest : public ElementTest {};

std::vector<FitPoint> CircleSamples(double r, int n) {
    std::vector<FitPoint> s;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        FitPoint p;
        p.x = static_cast<int16_t>(std::lround(200 + r * std::cos(a)));
        p.y = static_cast<int16_t>(std::lround(200 + r * std::sin(a)));
        s.push_back(p);
    }
    return s;
}

TEST_F(FitCurveTest, MakesAClosedPathOfFittedPoints) {
    std::vector<FitPoint> s = CircleSamples(120, 400);
    const FitCurveResult r = FitCurve(PencilFitParams(8, nullptr), static_cast<int32_t>(s.size()), s.data(),
                                      kFixedOne, FitPathSource{}, false, 0, 0, 0, nullptr);
    ASSERT_TRUE(r.path);
    EXPECT_FALSE(r.converted);
    EXPECT_TRUE(r.path->IsClosed());
    ASSERT_GE(r.path->GetPointCount(), 4);
    for (int16_t i = 0; i < r.path->GetPointCount(); ++i) {
        PathPoint p;
        r.path->AccessPoint(i, &p, true);
        EXPECT_EQ(p.handleModes, 9) << i;
        EXPECT_EQ(p.marks, 0) << i;
        // Every anchor lies on the circle (whole sample units as 16.16).
        const double d = std::hypot(p.anchor.x / 65536.0 - 200, p.anchor.y / 65536.0 - 200);
        EXPECT_NEAR(d, 120, 1.5) << i;
    }
}

TEST_F(FitCurveTest, StartsAtTheGivenSample) {
    // An open stroke preceded by 50 samples far away that must be ignored.
    std::vector<FitPoint> s(50, FitPoint{-3000, -3000});
    for (int i = 0; i < 200; ++i)
        s.push_back(FitPoint{static_cast<int16_t>(i), static_cast<int16_t>(i / 2)});
    const FitCurveResult r =
        FitCurve(PencilFitParams(5, nullptr), static_cast<int32_t>(s.size()), s.data(), kFixedOne, {}, false, 0, 0, 50,
                 nullptr);
    ASSERT_TRUE(r.path);
    EXPECT_FALSE(r.path->IsClosed());
    PathPoint first;
    r.path->AccessPoint(0, &first, true);
    EXPECT_EQ(first.anchor.x, 0);
    EXPECT_EQ(first.anchor.y, 0);
}

TEST_F(FitCurveTest, OfOneRepeatedSampleGivesNoPath) {
    std::vector<FitPoint> s(2, FitPoint{10, 10});
    const FitCurveResult r =
        FitCurve(PencilFitParams(5, nullptr), static_cast<int32_t>(s.size()), s.data(), kFixedOne, {}, false, 0, 0, 0,
                 nullptr);
    EXPECT_FALSE(r.path);
}

TEST_F(FitCurveTest, PressureStrokeBecomesItsOutline) {
    // A straight stroke whose pressure width grows from 4 to 8.
    std::vector<FitPoint> s;
    for (int i = 0; i <= 100; ++i)
        s.push_back(FitPoint{static_cast<int16_t>(2 * i), 0, kFitPlain, 0, static_cast<int16_t>(4 + i / 25)});
    const FitCurveResult r = FitCurve(PencilFitParams(5, nullptr), static_cast<int32_t>(s.size()), s.data(),
                                      kFixedOne, {}, false, 0, 0, 0, nullptr);
    ASSERT_TRUE(r.path);
    EXPECT_TRUE(r.pressure);
    EXPECT_TRUE(r.converted);
    EXPECT_TRUE(r.path->IsClosed());
    FixedRect box = kEmptyUnionBox;
    for (int16_t i = 0; i < r.path->GetPointCount(); ++i) {
        PathPoint p;
        r.path->AccessPoint(i, &p, true);
        box.y0 = std::min(box.y0, p.anchor.y);
        box.y1 = std::max(box.y1, p.anchor.y);
    }
    // Half widths of at least 2 and at most 4 on either side.
    EXPECT_GE(box.y1 - box.y0, F(4) - 2);
    EXPECT_LE(box.y1 - box.y0, F(8) + 2);
}

TEST_F(FitCurveTest, VariableWidthOutlineOfAStraightLine) {
    // Pen widths 4 and 8 at the ends: 2 from the centre at the start, 4 at
    // the end; four outline points.
    OPtr<Path> line(Polyline({{0, 0}, {100, 0}}));
    for (int16_t i = 0; i < 2; ++i) {
        PathPoint p;
        line->AccessPoint(i, &p, true);
        p.kind = static_cast<int16_t>(16 * (i == 0 ? 4 : 8));
        line->AccessPoint(i, &p, false);
    }
    OPtr<Path> outline = VariableWidthOutline(line.get(), 0, kOutlineCapNone, kOutlineJoinNone, kFixedOne);
    ASSERT_EQ(outline->GetPointCount(), 4);
    EXPECT_TRUE(outline->IsClosed());
    std::vector<Fixed> ys;
    for (int16_t i = 0; i < 4; ++i) {
        PathPoint p;
        outline->AccessPoint(i, &p, true);
        ys.push_back(p.anchor.y < 0 ? -p.anchor.y : p.anchor.y);
    }
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<Fixed>{F(2), F(2), F(4), F(4)}));

    // A round cap on a 10-point stroke: handles of 2/3 of the width.
    OPtr<Path> capped = VariableWidthOutline(line.get(), F(10), kOutlineCapRound, kOutlineJoinNone, kFixedOne);
    PathPoint end;
    capped->AccessPoint(1, &end, true);
    EXPECT_NEAR(std::hypot(end.out.x - end.anchor.x, end.out.y - end.anchor.y), 10 * 65536.0 * 2 / 3, 2);
}

}  // namespace
}  // namespace iw::test
