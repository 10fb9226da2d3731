#include "Core/Geometry/FixedDegrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace iw {
namespace {

// Reference: a / b with n fraction bits, rounded half away from zero, in
// 128-bit arithmetic; saturated as the division saturates.
int32_t DivReference(int32_t a, int32_t b, int n) {
    const bool negative = (a < 0) != (b < 0);
    const int32_t sat = negative ? INT32_MIN : INT32_MAX;
    if (b == 0) return sat;
    const __int128 ua = a == INT32_MIN ? 0x7FFFFFFF : (a < 0 ? -static_cast<__int128>(a) : a);
    const __int128 ub = b == INT32_MIN ? 0x7FFFFFFF : (b < 0 ? -static_cast<__int128>(b) : b);
    if (ua / ub >= (static_cast<__int128>(1) << (31 - n))) return sat;
    __int128 q = (ua << n) / ub;
    if (2 * ((ua << n) % ub) >= ub) ++q;
    if (q > 0x7FFFFFFF) return sat;
    return static_cast<int32_t>(negative ? -q : q);
}

TEST(FixedDivSaturate, Table) {
    struct Case {
        int32_t a, b, expected;
    };
    const Case cases[] = {
        {1, 2, 0x8000},
        {1, 3, 21845},
        {2, 3, 43691},
        {0x10000, 0, 0x7FFFFFFF},
        {-0x10000, 0, INT32_MIN},
        {0x7FFFFFFF, 0x8000, 0x7FFFFFFF},
        {0x7FFFFFFF, 0x10000, 0x7FFFFFFF},
        {-3, 2, -0x18000},
        {INT32_MIN, 0x10000, -0x7FFFFFFF},
        {0, -5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedDivSaturate(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixedDivBits, AgreesWith128BitDivision) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-100000, 100000);
    for (int i = 0; i < 200000; ++i) {
        const int n = i % 31;
        const int32_t a = i % 3 == 0 ? small(rng) : any(rng);
        const int32_t b = i % 2 == 0 ? small(rng) : any(rng);
        ASSERT_EQ(FixedDivBits(a, b, n), DivReference(a, b, n)) << a << " / " << b << " bits " << n;
    }
}

double Degrees(int32_t v, int bits) { return v / std::ldexp(1.0, bits); }

TEST(FixedSinCosDeg, EdgeValues) {
    struct Case {
        double degrees;
        int32_t sin, cos;
    };
    const Case cases[] = {{0, 0, 0x10000},    {90, 0x10000, 0}, {180, 0, -0x10000}, {270, -0x10000, 0},
                          {-90, -0x10000, 0}, {450, 0x10000, 0}, {-360, 0, 0x10000}};
    for (const Case& c : cases) {
        const int32_t a = static_cast<int32_t>(c.degrees * 65536);
        EXPECT_EQ(FixedSinDeg(a, 16, 16), c.sin) << c.degrees;
        EXPECT_EQ(FixedCosDeg(a, 16, 16), c.cos) << c.degrees;
    }
}

TEST(FixedSinCosDeg, WithinTwoRawUnitsOfLibm) {
    // Formats of angle and result: the common 16.16 and a few others. The
    // table interpolates linearly over quarter degrees (an error below 2.5e-6),
    // so results of up to 18 fraction bits stay within two raw units.
    const int formats[][2] = {{16, 16}, {8, 18}, {20, 14}, {2, 12}, {24, 16}};
    std::mt19937 rng(11);
    for (const auto& f : formats) {
        const int b = f[0];
        const int c = f[1];
        const int64_t range = std::min<int64_t>(int64_t{720} << b, INT32_MAX);
        std::uniform_int_distribution<int64_t> dist(-range, range);
        for (int i = 0; i < 20000; ++i) {
            const int32_t a = static_cast<int32_t>(dist(rng));
            const double rad = Degrees(a, b) * M_PI / 180.0;
            const double scale = std::ldexp(1.0, c);
            ASSERT_NEAR(FixedSinDeg(a, b, c), std::sin(rad) * scale, 2.0) << a << " bits " << b << "/" << c;
            ASSERT_NEAR(FixedCosDeg(a, b, c), std::cos(rad) * scale, 2.0) << a << " bits " << b << "/" << c;
        }
    }
}

TEST(FixedSinCosDeg, LargeNegativeAnglesDoNotOverflow) {
    // Raising INT32_MIN by whole turns needs more than 32 bits.
    for (int32_t a : {INT32_MIN, INT32_MIN + 1, -0x7FFF0000}) {
        const double rad = Degrees(a, 16) * M_PI / 180.0;
        EXPECT_NEAR(FixedSinDeg(a, 16, 16), std::sin(rad) * 65536, 2.0);
        EXPECT_NEAR(FixedCosDeg(a, 16, 16), std::cos(rad) * 65536, 2.0);
    }
}

TEST(FixedAtanDeg, KnownValues) {
    EXPECT_EQ(FixedAtanDeg(0x10000, 16, 16), 2949120);
    EXPECT_NEAR(Degrees(FixedAtanDeg(0x4000, 16, 16), 16), 14.0362, 0.0001);
    EXPECT_EQ(FixedAtan2Deg(0, -0x10000, 16, 16), 180 * 65536);
    EXPECT_EQ(FixedAtan2Deg(-0x10000, 0, 16, 16), -90 * 65536);
    EXPECT_EQ(FixedAtan2Deg(0x10000, 0x10000, 16, 16), 45 * 65536);
    EXPECT_EQ(FixedAtan2Deg(0, 0, 16, 16), 90 * 65536);
}

TEST(FixedAtanDeg, AgreesWithLibm) {
    std::mt19937 rng(5);
    // Ratios up to 1.0 go straight into the interpolation polynomial, whose
    // own error peaks at 13.1 raw units near 0.965 (evaluated in doubles).
    std::uniform_int_distribution<int32_t> unit(-0x10000, 0x10000);
    for (int i = 0; i < 50000; ++i) {
        const int32_t r = unit(rng);
        ASSERT_NEAR(FixedAtanDeg(r, 16, 16), std::atan(r / 65536.0) * 180 / M_PI * 65536, 14.0) << r;
    }
    // Near 0, 0.5 and 1.0 the polynomial is exact to two raw units.
    for (int32_t r : {0, 1, 100, 3276, 0x8000, 0xFFFF, 0x10000}) {
        EXPECT_NEAR(FixedAtanDeg(r, 16, 16), std::atan(r / 65536.0) * 180 / M_PI * 65536, 2.0) << r;
    }
    // Larger ratios go through the 16.16 reciprocal, whose rounding (half a
    // raw unit, 28.6 raw units of degrees at most) adds to that.
    std::uniform_int_distribution<int32_t> large(0x10001, 0x4000000);
    for (int i = 0; i < 50000; ++i) {
        const int32_t r = i % 2 ? large(rng) : -large(rng);
        ASSERT_NEAR(FixedAtanDeg(r, 16, 16), std::atan(r / 65536.0) * 180 / M_PI * 65536, 43.0) << r;
    }
    // atan2 rounds the ratio y / x to 16.16 first: the same bound.
    std::uniform_int_distribution<int32_t> coord(-0x1000000, 0x1000000);
    for (int i = 0; i < 50000; ++i) {
        const int32_t y = coord(rng);
        const int32_t x = coord(rng);
        if (x == 0 || std::abs(static_cast<int64_t>(y)) / std::abs(static_cast<int64_t>(x)) > 30000) continue;
        ASSERT_NEAR(FixedAtan2Deg(y, x, 16, 16), std::atan2(y, x) * 180 / M_PI * 65536, 43.0) << y << ", " << x;
    }
}

TEST(FixedFpu, Conversions) {
    EXPECT_EQ(FixedToDoubleFpu(0x18000), 1.5);
    EXPECT_EQ(DoubleToFixedFpu(1.5), 0x18000);
    EXPECT_EQ(DoubleToFixedFpu(-1.99999999), -0x1FFFF);  // truncated toward zero
    EXPECT_EQ(DoubleToFixedFpu(65536.0), 0);             // low 32 bits of 2^32
    EXPECT_EQ(DoubleToFixedFpu(NAN), 0);
    EXPECT_EQ(FixedMulFpu(0, 0x7FFFFFFF), 0);
    EXPECT_EQ(FixedMulFpu(0x30000, -0x8000), -0x18000);
    EXPECT_EQ(FixedMulFpu(1, 0x7FFF), 0);
    EXPECT_EQ(FixedDivFpu(0, 0), 0);
    EXPECT_EQ(FixedDivFpu(0x10000, 3 * 0x10000), 21845);
    EXPECT_EQ(FixedDivFpu(0x10000, 0), 0x7FFFFFFF);
    EXPECT_EQ(FixedDivFpu(-0x10000, 0), INT32_MIN);
}

}  // namespace
}  // namespace iw
