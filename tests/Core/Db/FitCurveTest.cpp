// The fitter's output as a Path element: a closed pencil stroke becomes a
// closed path of fitted points, the start offset is honoured, and a result
// without points gives no path.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/FitCurve.h"
#include "Core/Db/Path.h"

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
                                      kFixedOne, FitPathSource{}, 0, nullptr);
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
        FitCurve(PencilFitParams(5, nullptr), static_cast<int32_t>(s.size()), s.data(), kFixedOne, {}, 50, nullptr);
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
        FitCurve(PencilFitParams(5, nullptr), static_cast<int32_t>(s.size()), s.data(), kFixedOne, {}, 0, nullptr);
    EXPECT_FALSE(r.path);
}

}  // namespace
}  // namespace iw::test
