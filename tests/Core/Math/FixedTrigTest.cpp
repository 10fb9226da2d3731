// Angles and vector geometry against libm in long double precision and exact
// integer checks. Tolerance: one raw unit (1/65536) for every value computed
// through a transcendental function; lengths are checked exactly.

#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include <cmath>

#include "Core/Math/FixedMath.h"
#include "MathReference.h"

namespace iw {
namespace {

using testref::Degrees;
using testref::Radians;
using testref::Real;

using testlit::cut::F;
// The references stay unrounded, so even a perfectly rounded result may lie half a unit away from
// them.
constexpr long double kTolerance = 1.0L;  // raw units

long double Raw(long double v) { return v * 65536.0L; }

class AngleTest : public ::testing::Test {
protected:
    // Reading the overflow flag clears it, so each test begins without one left by its
    // predecessor.
    void SetUp() override { FixedOverflowTest(); }
};

TEST_F(AngleTest, QuarterTurnsAreExact) {
    const struct {
        double degrees;
        Fixed sine, cosine;
    } cases[] = {
        {0, 0, kFixedOne},      {90, kFixedOne, 0},     {180, 0, -kFixedOne}, {270, -kFixedOne, 0},
        {-90, -kFixedOne, 0},   {450, kFixedOne, 0},    {-360, 0, kFixedOne}, {720, 0, kFixedOne},
        {-32760, 0, kFixedOne},
    };
    // Angles beyond one turn must reduce without error: 450 is 360 + 90, and -32760 is -91 * 360,
    // close to the lower end of the 16.16 range.
    for (const auto& c : cases) {
        EXPECT_EQ(FixedSin(F(c.degrees)), c.sine) << c.degrees;
        EXPECT_EQ(FixedCos(F(c.degrees)), c.cosine) << c.degrees;
    }
    EXPECT_EQ(FixedSin(F(30)), 0x8000) << "sin 30 is exactly one half";
    EXPECT_EQ(FixedCos(F(60)), 0x8000);
    EXPECT_EQ(FixedTan(F(45)), kFixedOne);
    EXPECT_EQ(FixedTan(F(-45)), -kFixedOne);
    EXPECT_EQ(FixedTan(F(180)), 0);
    EXPECT_EQ(FixedArcTan(kFixedOne), F(45));
    EXPECT_EQ(FixedArcTan(-kFixedOne), F(-45));
    EXPECT_EQ(FixedArcTan(0), 0);
    EXPECT_FALSE(FixedOverflowTest());
}

TEST_F(AngleTest, SineCosineTangentFollowLibm) {
    testref::Values v(11);
    for (int i = 0; i < 50000; ++i) {
        // The raw value is taken as an angle, so the draws reach nearly 32768 degrees in both
        // directions, about 91 full turns.
        Fixed deg = v.Next();
        long double rad = Radians(Real(deg));
        ASSERT_NEAR(FixedSin(deg), Raw(std::sin(rad)), kTolerance) << Real(deg);
        ASSERT_NEAR(FixedCos(deg), Raw(std::cos(rad)), kTolerance) << Real(deg);
        long double t = Raw(std::tan(rad));
        // Near the poles the tangent exceeds the 16.16 range and saturates. The bound lies a
        // little below the largest raw value, 2147483647, so only representable results are
        // compared.
        if (std::fabs(t) < 2e9L) {
            ASSERT_NEAR(FixedTan(deg), t, kTolerance) << Real(deg);
        }
    }
}

TEST_F(AngleTest, TangentSaturatesAtTheQuarterTurns) {
    EXPECT_EQ(FixedTan(F(90)), kFixedMax);
    EXPECT_TRUE(FixedOverflowTest());
    // Exactly at the pole the result is the positive limit for both signs of the angle. One raw
    // unit above -90 the tangent is hugely negative and saturates to kFixedMin instead.
    EXPECT_EQ(FixedTan(F(-90)), kFixedMax);
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_EQ(FixedTan(F(90) - 1), kFixedMax) << "tan just below 90 degrees is about 3.75 million";
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_EQ(FixedTan(F(-90) + 1), kFixedMin);
    EXPECT_TRUE(FixedOverflowTest());
}

TEST_F(AngleTest, ArcTanFollowsLibmAndStaysWithinNinety) {
    testref::Values v(12);
    for (int i = 0; i < 50000; ++i) {
        Fixed r = v.Next();
        Fixed a = FixedArcTan(r);
        ASSERT_NEAR(a, Raw(Degrees(std::atan(Real(r)))), kTolerance) << Real(r);
        // The largest ratio, just under 32768, has an arc tangent of about 89.998 degrees, so no
        // input may pass 90.
        ASSERT_LE(a, F(90));
        ASSERT_GE(a, F(-90));
    }
}

TEST_F(AngleTest, VectorLengthIsExactlyRounded) {
    EXPECT_EQ(FixedVectorLength(F(3), F(4)), F(5));
    EXPECT_EQ(FixedVectorLength(F(-3), F(-4)), F(5));
    EXPECT_EQ(FixedVectorLength(0, 0), 0);
    EXPECT_EQ(FixedVectorLength(1, 1), 1) << "1.414 raw units";
    // The length is 2147483648 raw units, one more than kFixedMax.
    EXPECT_EQ(FixedVectorLength(kFixedMin, 0), kFixedMax);
    EXPECT_TRUE(FixedOverflowTest()) << "32768.0 does not fit";
    EXPECT_EQ(FixedVectorLength(F(23170), F(23170)), 0x7FFF5408) << "just fits";
    // The check for 32768.0 above already cleared the flag by reading it, so this one speaks for
    // the length that just fits.
    EXPECT_FALSE(FixedOverflowTest());
    testref::Values v(13);
    for (int i = 0; i < 100000; ++i) {
        Fixed dx = v.Next(), dy = v.Next();
        Fixed len = FixedVectorLength(dx, dy);
        // The root of a sum of squared raw values is again in raw units, so no rescaling is
        // needed. The sum can reach 2^63, too large for a signed 64-bit integer.
        testref::U128 n = static_cast<testref::U128>(testref::Int128{dx} * dx + testref::Int128{dy} * dy);
        if (len != kFixedMax) {
            ASSERT_TRUE(testref::IsRoundedSqrt(n, static_cast<testref::U128>(len))) << dx << ", " << dy;
        } else {
            // kFixedMax can be a saturated result or a true length that rounds to it. Only the
            // first has to set the flag, so either explanation is accepted.
            ASSERT_TRUE(FixedOverflowTest() || testref::IsRoundedSqrt(n, kFixedMax));
        }
    }
}

struct AngleCase {
    const char* label;
    Fixed dx, dy;
    // The unsigned angle lies in 0 up to but not including 360, the signed one above -180 up to
    // and including 180. Negative y is therefore 270 in one and -90 in the other.
    Fixed unsignedAngle, signedAngle;
};

TEST_F(AngleTest, VectorAngleTable) {
    const AngleCase cases[] = {
        {"positive x", F(1), 0, 0, 0},
        {"positive y", 0, F(5), F(90), F(90)},
        {"negative x", F(-2), 0, F(180), F(180)},
        {"negative y", 0, -1, F(270), F(-90)},
        {"diagonal", F(1), F(1), F(45), F(45)},
        {"third quadrant", F(-1), F(-1), F(225), F(-135)},
        {"fourth quadrant", F(1), F(-1), F(315), F(-45)},
        {"zero vector", 0, 0, 0, 0},
        {"just below the negative x axis", kFixedMin, -1, F(180), F(180)},
        {"just below the positive x axis", kFixedMax, -1, 0, 0},
    };
    // The last two rows test the wrap after rounding. There the true angle is only a few
    // thousandths of a raw unit off an axis, so -180 must come out as 180, and 360 as 0.
    for (const AngleCase& c : cases) {
        EXPECT_EQ(FixedVectorAngle(c.dx, c.dy), c.unsignedAngle) << c.label;
        EXPECT_EQ(FixedVectorAngleSigned(c.dx, c.dy), c.signedAngle) << c.label;
    }
}

TEST_F(AngleTest, VectorAngleFollowsLibmInItsRange) {
    testref::Values v(14);
    for (int i = 0; i < 50000; ++i) {
        Fixed dx = v.Next(), dy = v.Next();
        if (dx == 0 && dy == 0) continue;
        // Both components share the same scale, which cancels in the ratio, so raw values can go
        // straight into atan2.
        long double ref = Raw(Degrees(std::atan2(static_cast<long double>(dy), static_cast<long double>(dx))));
        Fixed s = FixedVectorAngleSigned(dx, dy);
        Fixed u = FixedVectorAngle(dx, dy);
        ASSERT_GT(s, -F(180));
        ASSERT_LE(s, F(180));
        ASSERT_GE(u, 0);
        ASSERT_LT(u, F(360));
        // Within one unit of the negative x axis, rounding may turn a reference just above -180
        // into +180. The two are a full turn apart, so the comparison is skipped there.
        if (std::fabs(std::fabs(ref) - Raw(180)) > 1) {
            ASSERT_NEAR(s, ref, kTolerance) << dx << ", " << dy;
            // The same direction; 360 degrees itself is 0.
            long double diff = std::remainder(u - ref, Raw(360));
            // The remainder removes whole turns: an angle of 315 against a reference of -45
            // differs by 360, which folds to 0.
            ASSERT_NEAR(diff, 0, kTolerance) << dx << ", " << dy;
        }
    }
}

TEST_F(AngleTest, PointAngleIntAgreesWithVectorAngle) {
    for (int16_t dy = -40; dy <= 40; dy += 3) {
        for (int16_t dx = -40; dx <= 40; dx += 7) {
            long double deg = Degrees(std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)));
            // Negative angles move up by a turn before rounding, so -45 becomes 315; a value that
            // rounded up to 360 would become 0.
            long whole = std::lround(deg < 0 ? deg + 360 : deg) % 360;
            EXPECT_EQ(PointAngleInt(dx, dy), (dx == 0 && dy == 0) ? 0 : whole) << dx << ", " << dy;
        }
    }
}

TEST_F(AngleTest, OffsetPointTable) {
    FixedPoint p{};
    FixedOffsetPoint(F(3), F(4), F(10), F(1), F(2), &p);
    // The direction (3, 4) has length 5, so a distance of 10 adds (6, 8) to the origin (1, 2).
    EXPECT_EQ(p, (FixedPoint{F(7), F(10)}));
    FixedOffsetPoint(F(3), F(4), F(-10), F(1), F(2), &p);
    EXPECT_EQ(p, (FixedPoint{F(-5), F(-6)})) << "a negative distance goes backwards";
    FixedOffsetPoint(F(300), F(400), F(5), 0, 0, &p);
    EXPECT_EQ(p, (FixedPoint{F(3), F(4)})) << "the direction is scaled to unit length";
    FixedOffsetPoint(0, 0, F(5), F(1), F(2), &p);
    EXPECT_EQ(p, (FixedPoint{F(1), F(2)})) << "a zero direction stays at the origin";
    EXPECT_FALSE(FixedOverflowTest());
    FixedOffsetPoint(F(1), 0, F(30000), F(30000), 0, &p);
    // 30000 + 30000 exceeds the range, so x saturates while y is unaffected.
    EXPECT_EQ(p, (FixedPoint{kFixedMax, 0}));
    EXPECT_TRUE(FixedOverflowTest());
}

TEST_F(AngleTest, OffsetPointFollowsLongDoubleReference) {
    testref::Values v(15);
    for (int i = 0; i < 50000; ++i) {
        // The shifts keep the origin and the distance within 8192 each, so a sum stays within
        // 16384 and the final check can demand that nothing overflowed.
        Fixed dx = v.Next() >> 1, dy = v.Next() >> 1, dist = v.Next() >> 2, x0 = v.Next() >> 2, y0 = v.Next() >> 2;
        if (dx == 0 && dy == 0) continue;
        FixedPoint p{};
        FixedOffsetPoint(dx, dy, dist, x0, y0, &p);
        long double len = std::hypot(static_cast<long double>(dx), static_cast<long double>(dy));
        ASSERT_NEAR(p.x, x0 + dist * (dx / len), kTolerance);
        ASSERT_NEAR(p.y, y0 + dist * (dy / len), kTolerance);
    }
    EXPECT_FALSE(FixedOverflowTest());
}

TEST_F(AngleTest, PointSegmentDistanceTable) {
    const struct {
        const char* label;
        double x0, y0, x1, y1, px, py;
        // The foot of the perpendicular is clamped to the segment: (13, 4) is measured to the end
        // (10, 0), with offsets 3 and 4 and distance 5.
        double distance, nx, ny;
    } cases[] = {
        {"perpendicular foot inside", 0, 0, 10, 0, 4, 3, 3, 4, 0},
        {"beyond the end", 0, 0, 10, 0, 13, 4, 5, 10, 0},
        {"before the start", 0, 0, 10, 0, -3, -4, 5, 0, 0},
        {"on the segment", 0, 0, 10, 10, 5, 5, 0, 5, 5},
        {"degenerate segment", 1, 1, 1, 1, 4, 5, 5, 1, 1},
        {"diagonal segment", 0, 0, 4, 4, 0, 4, std::sqrt(8.0), 2, 2},
    };
    for (const auto& c : cases) {
        FixedPoint n{};
        Fixed d = PointSegmentDistance(F(c.x0), F(c.y0), F(c.x1), F(c.y1), F(c.px), F(c.py), &n);
        EXPECT_NEAR(d, F(c.distance), 1) << c.label;
        EXPECT_EQ(n, (FixedPoint{F(c.nx), F(c.ny)})) << c.label;
        // Leaving out the output pointer must not change the distance.
        EXPECT_EQ(PointSegmentDistance(F(c.x0), F(c.y0), F(c.x1), F(c.y1), F(c.px), F(c.py)), d)
            << c.label << ": the nearest point is optional";
    }
}

TEST_F(AngleTest, PointSegmentDistanceFollowsLongDoubleReference) {
    testref::Values v(16);
    for (int i = 0; i < 50000; ++i) {
        Fixed x0 = v.Next(), y0 = v.Next(), x1 = v.Next(), y1 = v.Next(), px = v.Next(), py = v.Next();
        FixedPoint n{};
        Fixed d = PointSegmentDistance(x0, y0, x1, y1, px, py, &n);
        // Reference: clamp the projection parameter, then measure to that point.
        long double vx = static_cast<long double>(x1) - x0, vy = static_cast<long double>(y1) - y0;
        long double len2 = vx * vx + vy * vy;
        // A segment of zero length has no direction; t = 0 then makes its start the nearest point
        // and avoids a division by zero.
        long double t = len2 == 0 ? 0 : ((static_cast<long double>(px) - x0) * vx + (static_cast<long double>(py) - y0) * vy) / len2;
        t = std::fmin(1.0L, std::fmax(0.0L, t));
        long double nx = x0 + t * vx, ny = y0 + t * vy;
        long double ref = std::hypot(px - nx, py - ny);
        // Points drawn from the full range can be farther apart than a Fixed can express, and such
        // rounds are not compared.
        if (ref < 2147483647.0L) {
            ASSERT_NEAR(d, ref, 2 * kTolerance) << i;
            ASSERT_NEAR(n.x, nx, kTolerance) << i;
            ASSERT_NEAR(n.y, ny, kTolerance) << i;
        }
        // Overflow is legitimate with these operands, so the flag is discarded and not checked.
        FixedOverflowTest();
    }
}

}  // namespace
}  // namespace iw
