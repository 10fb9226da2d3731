// The independent side of the transform tests: affine maps in double
// precision about a centre, the points of an element, and the check that
// every point after a commit is the map of the point before.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMath.h"
#include "Win/Framework/MCursor.h"

namespace iw::tooltest::xform {

inline constexpr double kPi = 3.14159265358979323846;

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
};

// The linear map applied about (cx, cy).
inline Affine About(double la, double lb, double lc, double ld, double cx, double cy) {
    return {la, lb, lc, ld, cx - (la * cx + lc * cy), cy - (lb * cx + ld * cy)};
}
inline Affine Rotation(double degrees, double cx, double cy) {
    const double r = degrees * kPi / 180;
    return About(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), cx, cy);
}
inline Affine Scaling(double sx, double sy, double cx, double cy) { return About(sx, 0, 0, sy, cx, cy); }
inline Affine Skewing(double kx, double ky, double cx, double cy) { return About(1, ky, kx, 1, cx, cy); }
// Reflection across the line through (cx, cy) at the angle.
inline Affine Reflection(double degrees, double cx, double cy) {
    const double r = 2 * degrees * kPi / 180;
    return About(std::cos(r), std::sin(r), std::sin(r), -std::cos(r), cx, cy);
}
inline Affine Translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

inline std::vector<FixedPoint> PointsOf(Element* e) {
    std::vector<FixedPoint> out;
    e->ForEachPoint(nullptr, true,
                    [](Fixed x, Fixed y, void* user) -> int32_t {
                        static_cast<std::vector<FixedPoint>*>(user)->push_back({x, y});
                        return 0;
                    },
                    &out);
    return out;
}

inline void ExpectMapped(const std::vector<FixedPoint>& before, const std::vector<FixedPoint>& after,
                         const Affine& m, double tolerance) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        double x, y;
        m.Apply(FixedToDouble(before[i].x), FixedToDouble(before[i].y), &x, &y);
        EXPECT_NEAR(FixedToDouble(after[i].x), x, tolerance) << "point " << i;
        EXPECT_NEAR(FixedToDouble(after[i].y), y, tolerance) << "point " << i;
    }
}

// Cursors loaded by one name share their handle.
inline bool CursorIs(MCursor* cursor, const char* name) {
    OPtr<MCursor> named(LoadMCursor(classid::kMCursor, name));
    return cursor && named && cursor->GetHandle() == named->GetHandle();
}

}  // namespace iw::tooltest::xform
