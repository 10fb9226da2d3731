/*
 * Checks colour record conversions, curve extents, matrix and vector range guards, byte moves,
 * comparisons, clamping and decimal rounding. The tests are independent of one another: each
 * builds its own inputs and calls the helpers directly. Expected values come either from constants
 * worked out by hand or from a second computation done another way: a double-precision formula, a
 * densely sampled curve, or a Python script fed through standard input. Random inputs come from
 * generators with fixed seeds, and the case number or input is streamed into the failure message
 * so a failing case can be found again.
 */
#include "Core/Db/BuildingUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/SplitMix.h"

namespace iw {
namespace {

using testlit::F;

TEST(BuildingUtilities, ColourRecordsAgainstTheirFormulasOverEveryValueOfOneChannel) {
    // Each conversion against a straight double-precision reading of its
    // formula, one channel swept over all 65536 values with the others
    // fixed at a few levels (greys included).
    for (int other : {0, 1, 30000, 65534, 65535}) {
        // The counter is an int because a uint16_t would wrap from 65535 to 0 and the loop would
        // never end.
        for (int v = 0; v <= 65535; ++v) {
            const auto o = static_cast<uint16_t>(other), u = static_cast<uint16_t>(v);
            CMYKRec16 cmyk;
            RGBToCMYKRec(RGBRec16{u, o, o}, &cmyk);
            // Only an exact grey becomes pure black ink. With other = 30000, u = 30000 gives {0,
            // 0, 0, 35535}, while u = 30001 gives {35534, 35535, 35535, 0}: plain complements and
            // no black taken out.
            if (u == o) {
                ASSERT_EQ(cmyk, (CMYKRec16{0, 0, 0, uint16_t(65535 - u)})) << v;
            } else {
                ASSERT_EQ(cmyk, (CMYKRec16{uint16_t(65535 - u), uint16_t(65535 - o), uint16_t(65535 - o), 0})) << v;
            }
            RGBRec16 rgb;
            CMYKRecToRGB(CMYKRec16{u, 0, o, uint16_t(other / 2)}, &rgb);
            // Black and the ink add up, and a sum of 65535 or more leaves 0 instead of wrapping.
            // The integer division in k must match the one in the record above, or odd levels
            // would be half a unit off.
            auto expect = [&](double ink) {
                const double k = other / 2;
                return k + ink < 65535.0 ? 65535.0 - k - ink : 0.0;
            };
            ASSERT_EQ(rgb.r, expect(v)) << v;
            ASSERT_EQ(rgb.g, expect(0)) << v;
            ASSERT_EQ(rgb.b, expect(other)) << v;
            // Both products stay below 2^32 and so are exact in a double. A quotient that is not
            // whole lies at least 1/65535 from the next integer, far more than the rounding of the
            // division, so floor gives the exact integer result.
            ASSERT_EQ(ScaleComponent(o, u), std::floor(double(other) * v / 65535.0)) << v;
            ASSERT_EQ(LightenComponent(o, u), v + std::floor((65535.0 - other) * (65535.0 - v) / 65535.0)) << v;
        }
    }
}

TEST(BuildingUtilities, ColourRecordEdgeCases) {
    CMYKRec16 cmyk;
    RGBToCMYKRec(RGBRec16{65535, 65535, 65535}, &cmyk);
    EXPECT_EQ(cmyk, (CMYKRec16{0, 0, 0, 0}));
    RGBToCMYKRec(RGBRec16{0, 0, 0}, &cmyk);
    EXPECT_EQ(cmyk, (CMYKRec16{0, 0, 0, 65535}));
    RGBRec16 rgb;
    CMYKRecToRGB(CMYKRec16{30000, 0, 0, 40000}, &rgb);
    // Cyan and black sum to 70000, which is past 65535, so red stops at 0. Green and blue only
    // lose the black: 65535 - 40000 = 25535.
    EXPECT_EQ(rgb, (RGBRec16{0, 25535, 25535}));
    CMYKRecToRGB(CMYKRec16{100, 200, 300, 0}, &rgb);
    EXPECT_EQ(rgb, (RGBRec16{65435, 65335, 65235}));
    EXPECT_EQ(LightenComponent(65535, 1234), 1234);
    EXPECT_EQ(LightenComponent(0, 1234), 65535);
    RGBRec16 tint{0, 65535, 32768};
    LightenRGBRec(32768, &tint);  // a half tint over white
    // The third channel is 32768 + floor(32767 * 32767 / 65535) = 32768 + 16383 = 49151. A channel
    // already at 65535 has no distance to white left and stays put.
    EXPECT_EQ(tint, (RGBRec16{32767, 65535, 49151}));
    CMYKRec16 scaled{65535, 32768, 0, 100};
    ScaleCMYKRec(32768, &scaled);
    EXPECT_EQ(scaled, (CMYKRec16{32768, 16384, 0, 50}));
}

// The extent of one coordinate by dense sampling of the Bezier.
void SampledExtent(double p0, double p1, double p2, double p3, double* lo, double* hi) {
    *lo = std::min(p0, p3), *hi = std::max(p0, p3);
    // Both ends are included: t = 0 and t = 1 give p0 and p3 exactly, and the step between samples
    // is 1/10000.
    for (int i = 0; i <= 10000; ++i) {
        const double t = i / 10000.0, s = 1 - t;
        const double v = s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
        *lo = std::min(*lo, v), *hi = std::max(*hi, v);
    }
}

TEST(BuildingUtilities, CubicExtentFindsTheCurvesTrueExtremesOnSeededSegments) {
    test::SplitMix rng(0xB0B5);
    for (int n = 0; n < 2000; ++n) {
        // Mostly drawing-sized values, some near the 16.16 limits.
        const double range = n % 10 == 0 ? 30000.0 : 2000.0;
        // The cast cannot overflow: 30000 * 65536 is 1966080000, below the 2^31 limit of a 16.16
        // value.
        Fixed p[4];
        for (Fixed& v : p)
            v = static_cast<Fixed>(rng.Real(-range, range) * 65536.0);
        Fixed lo = 0, hi = 0;
        CubicExtent(p[0], p[1], p[2], p[3], &lo, &hi);
        double slo = 0, shi = 0;
        SampledExtent(p[0] / 65536.0, p[1] / 65536.0, p[2] / 65536.0, p[3] / 65536.0, &slo, &shi);
        // Sampling finds at most the true extreme; the curve's extreme lies
        // within the sampling step's change of it. Larger values lose bits
        // to the range scaling.
        const double spread = std::fabs(shi - slo) + 1;
        // The tolerance is one 16.16 unit plus a share of the curve's height. For a spread of 1000
        // that is about 0.001 in the small range and about 0.005 in the large one.
        const double tolerance = 1.0 / 65536 + spread * 1e-6 + (range > 2000 ? spread * 4e-6 : 0);
        ASSERT_NEAR(lo / 65536.0, slo, tolerance) << n;
        ASSERT_NEAR(hi / 65536.0, shi, tolerance) << n;
    }
}

TEST(BuildingUtilities, BezierBoundsGrowTheRectangleToTheCurveNotItsControlPoints) {
    // Control points far above the end points: the curve reaches three
    // quarters of the way up only.
    FixedRect rect{F(0), F(0), F(10), F(10)};
    BezierBoundsUnion(F(0), F(0), F(0), F(100), F(100), F(100), F(100), F(0), rect);
    EXPECT_EQ(rect.x0, F(0));
    EXPECT_EQ(rect.x1, F(100));
    EXPECT_EQ(rect.y0, F(0));
    // At t = 1/2 both inner control points weigh 3/8, so y is 2 * 3/8 * 100 = 75. The rectangle
    // started with y1 = 10, so this is growth to the curve and not to the control points at 100.
    EXPECT_NEAR(rect.y1 / 65536.0, 75.0, 1.0 / 256);
    FixedRect swapped{F(5), F(9), F(1), F(2)};
    NormalizeRect(swapped);
    EXPECT_EQ(swapped.x0, F(1));
    EXPECT_EQ(swapped.x1, F(5));
    EXPECT_EQ(swapped.y0, F(2));
    EXPECT_EQ(swapped.y1, F(9));
}

TEST(BuildingUtilities, MatrixAndVectorRangeGuards) {
    FixedMatrix m{};
    MtxSetValues(m, 0, 0, 0, F(2), 0, 0);
    EXPECT_TRUE(NormalizeScaleMatrix(m));
    // A zero scale is raised to 128 units, which is 1/512 in 16.16, while d is large enough to be
    // kept. The -5 below shows that a small scale keeps its sign when it is raised.
    EXPECT_EQ(m.a, 128);
    EXPECT_EQ(m.d, F(2));
    EXPECT_FALSE(m.flags & kMtxFloat);
    MtxSetValues(m, -5, 0, 0, F(1), 0, 0);
    NormalizeScaleMatrix(m);
    EXPECT_EQ(m.a, -128);
    // Both a and d are zero here, but the nonzero second value makes this more than a plain scale,
    // so nothing may change.
    FixedMatrix skewed{};
    MtxSetValues(skewed, 0, 1, 0, 0, 0, 0);
    const FixedMatrix before = skewed;
    NormalizeScaleMatrix(skewed);
    EXPECT_EQ(skewed, before);
    FixedMatrix floats{};
    MtxSetFloatValues(floats, 0.001, 0, 0, -0.0001, 3, 4);
    NormalizeScaleMatrix(floats);
    EXPECT_TRUE(floats.flags & kMtxFloat);
    // With kMtxFloat set, the fields hold the bits of floats and have to be read through
    // MtxBitsFloat. The smallest size here is 0.005, again with the sign kept.
    EXPECT_FLOAT_EQ(MtxBitsFloat(floats.a), 0.005f);
    EXPECT_FLOAT_EQ(MtxBitsFloat(floats.d), -0.005f);

    // Out-of-range vectors have both components halved, which keeps their direction. The limit is
    // 23169 per component: two components of that size give a length of about 32766, still under
    // the 32768 checked below.
    const struct {
        Fixed a, b, x, y;
    } vectors[] = {
        {F(100), F(-100), F(100), F(-100)},
        {F(30000), F(10), F(15000), F(5)},
        {F(-30000), F(-30000), F(-15000), F(-15000)},
        {0x5A810000, 0, 0x5A810000, 0},  // the limit itself is in range
        {-0x5A810000, 0, -0x2D408000, 0},  // its negation is not
    };
    for (const auto& v : vectors) {
        FixedPoint out{};
        FitVectorRange(&out, v.a, v.b);
        EXPECT_EQ(out.x, v.x) << v.a;
        EXPECT_EQ(out.y, v.y) << v.a;
        EXPECT_LT(std::hypot(out.x / 65536.0, out.y / 65536.0), 32768.0);
    }
}

TEST(BuildingUtilities, BytesNamesAndComparisons) {
    char buffer[] = "abcdefgh";
    // The arguments are source, destination, count, the reverse of memmove's order for the first
    // two. The two calls overlap in opposite directions, so copying in one fixed direction would
    // spoil one of them.
    MoveBytes(buffer, buffer + 2, 5);  // overlapping, source below
    EXPECT_STREQ(buffer, "ababcdeh");
    MoveBytes(buffer + 2, buffer, 5);
    EXPECT_STREQ(buffer, "abcdedeh");
    EXPECT_EQ(ByteSwapLow16(0x1234), 0x3412);
    OPtr<MName> name = InternName("DataTypeEPS");
    EXPECT_EQ(name.get(), MNameIntern("DataTypeEPS"));
    EXPECT_EQ(DecimalPointWide(), u'.');
    OPtr<MString> a = NewMString("one"), b = NewMString("one"), c = NewMString("two");
    // a and b are separate objects with the same text, so the comparison goes by content and not
    // by pointer.
    EXPECT_FALSE(ElemsDiffer(a.get(), b.get()));
    EXPECT_TRUE(ElemsDiffer(a.get(), c.get()));
    EXPECT_TRUE(ElemsDiffer(a.get(), nullptr));
    EXPECT_FALSE(ElemsDiffer(nullptr, nullptr));
}

TEST(BuildingUtilities, ClampToRange) {
    // In the fourth case the bounds are reversed, and hi wins: 5 with lo 10 and hi 0 gives 0. The
    // INT32_MIN case would catch a comparison done by subtraction, which could overflow.
    const struct {
        int32_t v, lo, hi, want;
    } cases[] = {{5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10}, {5, 10, 0, 0}, {INT32_MIN, -1, 1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampToRange(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
}

TEST(BuildingUtilities, RoundToDecimalsAgreesWithPythonsFloorFormOnSeededValues) {
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.375, 2), 2.38);
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.3749, 2), 2.37);
    // The fraction is taken from the floor, so halves go up even below zero: floor is -2, the
    // fraction 0.75 becomes 7.5 + 0.5 = 8 tenths, and -2 + 0.8 is -1.2.
    EXPECT_DOUBLE_EQ(RoundToDecimals(-1.25, 1), -1.2);
    EXPECT_DOUBLE_EQ(RoundToDecimals(3.0, 4), 3.0);
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    test::SplitMix rng(2027);
    std::ostringstream input;
    // Seventeen significant digits are enough for a double to be read back unchanged, so Python
    // works on the same values.
    input.precision(17);
    std::vector<std::pair<double, int>> cases;
    for (int i = 0; i < 3000; ++i) {
        // Eighths are exact in binary and give true ties, such as 19/8 = 2.375 at two decimals,
        // which random reals would hardly ever hit.
        const double x = i % 7 == 0 ? double(rng.Int(-500, 500)) / 8 : rng.Real(-10000, 10000);
        const int n = int(rng.Int(0, 6));
        cases.emplace_back(x, n);
        input << x << " " << n << "\n";
    }
    // Python's repr prints digits that read back as the same double, so the results can be
    // compared for equality. One line comes out for each line in, in the same order.
    const auto out = test::RunTool(
        "python3 -c 'import sys, math\n"
        "for line in sys.stdin:\n"
        "    x, n = line.split(); x = float(x); n = int(n); f = math.floor(x)\n"
        "    print(repr(x if f == x else f + math.floor((x - f) * 10.0 ** n + 0.5) / 10.0 ** n))'",
        input.str());
    ASSERT_TRUE(out.has_value());
    std::istringstream results(*out);
    for (const auto& [x, n] : cases) {
        double want = 0;
        ASSERT_TRUE(results >> want);
        ASSERT_EQ(RoundToDecimals(x, n), want) << x << " " << n;
    }
}

}  // namespace
}  // namespace iw
