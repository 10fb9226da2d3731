/*
 * Checks WideValue, a signed high word of whole units over a low word of fraction, against plain
 * integer arithmetic. Raw and FromRaw convert between the struct and one int64_t counting units of
 * 2^-32, so expected results can be written as shifted integers. The multiply and divide tests add
 * seeded random operands checked against __int128; the others use chosen values, some too large
 * for the result type.
 */
#include "Core/Geometry/WideValue.h"

#include <gtest/gtest.h>

#include <random>

#include "Core/Geometry/FixedRect.h"

namespace iw {
namespace {

int64_t Raw(const WideValue& w) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(w.hi)) << 32) | w.lo);
}

WideValue FromRaw(int64_t v) {
    // The low word comes first in the initialiser: 7 << 31 gives lo 0x80000000 and hi 3, which is
    // 3.5.
    return WideValue{static_cast<uint32_t>(v), static_cast<int32_t>(static_cast<uint64_t>(v) >> 32)};
}

TEST(WideValue, FixedRoundTrip) {
    WideValue w;
    FixedToWide(static_cast<Fixed>(0xFFFF0000), w);
    EXPECT_EQ(w.hi, -1);
    EXPECT_EQ(w.lo, 0u);
    Fixed back = 0;
    WideToFixed(w, back);
    EXPECT_EQ(back, -0x10000);
    FixedToWide(0x18000, w);
    EXPECT_EQ(Raw(w), int64_t{3} << 31);
}

TEST(WideValue, ComparesIntegerPartsOnly) {
    WideValue a;
    WideValue b;
    FixedToWide(0x14000, a);  // 1.25
    FixedToWide(0x1C000, b);  // 1.75
    EXPECT_FALSE(WideLess(a, b));
    EXPECT_TRUE(WideLessEqual(a, b));
    FixedToWide(0x20000, b);
    EXPECT_TRUE(WideLess(a, b));
}

TEST(WideValue, NegateAndSubtract) {
    WideValue a = FromRaw(0x123456789ABCLL);
    WideValue n;
    WideNegate(a, n);
    EXPECT_EQ(Raw(n), -0x123456789ABCLL);
    // Source and destination are the same object here, so the result must not depend on a word
    // already overwritten.
    WideNegate(n, n);
    EXPECT_EQ(Raw(n), 0x123456789ABCLL);
    WideValue d;
    // 5.0 - 3.5: the low words are 0 and 0x80000000, so the subtraction has to borrow from the
    // high word.
    WideSub(FromRaw(5LL << 32), FromRaw(7LL << 31), d);
    EXPECT_EQ(Raw(d), (10LL - 7LL) << 31);
}

TEST(WideValue, MulFixed) {
    WideValue three;
    FixedToWide(0x30000, three);
    WideValue out;
    WideMulFixed(three, -0x8000, out);
    EXPECT_EQ(Raw(out), -(3LL << 31));  // -1.5
    // Against 128-bit products: the lowest 16 fraction bits of the wide value
    // do not take part.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 10000; ++i) {
        const int64_t w = static_cast<int64_t>(rng()) >> 20;
        const int32_t f = static_cast<int32_t>(rng()) >> 4;
        // Working on magnitudes makes the dropped bits round toward zero: a raw w of -1
        // contributes 0, whereas -1 >> 16 would be -1.
        const __int128 mw = w < 0 ? -static_cast<__int128>(w) : w;
        const __int128 mf = f < 0 ? -static_cast<__int128>(f) : f;
        __int128 p = ((mw >> 16) * mf);
        if ((w < 0) != (f < 0)) p = -p;
        WideMulFixed(FromRaw(w), f, out);
        ASSERT_EQ(Raw(out), static_cast<int64_t>(p)) << w << " x " << f;
    }
}

TEST(WideValue, DivFixed) {
    WideValue one;
    FixedToWide(0x10000, one);
    WideValue out;
    WideDivFixed(one, 0x30000, out);
    EXPECT_EQ(out.hi, 0);
    EXPECT_EQ(out.lo, 0x55555555u);
    std::mt19937_64 rng(9);
    for (int i = 0; i < 10000; ++i) {
        const int64_t w = static_cast<int64_t>(rng()) >> 24;
        int32_t d = static_cast<int32_t>(rng()) >> 8;
        if (d == 0) d = 1;
        // Scaling by 65536 cancels the divisor's 16 fraction bits, leaving the quotient in units
        // of 2^-32.
        const __int128 q = (static_cast<__int128>(w) * 65536) / d;
        // w / d counts 1/65536 units, so this skips quotients outside the range of Fixed, about
        // -32768 to 32768.
        if (q > INT64_MAX / 2 || q < INT64_MIN / 2 || static_cast<__int128>(w) / d > INT32_MAX ||
            static_cast<__int128>(w) / d < INT32_MIN) {
            continue;
        }
        WideDivFixed(FromRaw(w), d, out);
        ASSERT_EQ(Raw(out), static_cast<int64_t>(q)) << w << " / " << d;
    }
}

TEST(WideValue, DivisionByZeroSaturates) {
    WideValue out;
    WideDivFixed(FromRaw(5LL << 32), 0, out);
    EXPECT_EQ(out.hi, INT32_MAX);
    EXPECT_EQ(out.lo, 0xFFFFFFFFu);
    // The dividend's sign picks the end of the range.
    WideDivFixed(FromRaw(-(5LL << 32)), 0, out);
    EXPECT_EQ(out.hi, INT32_MIN);
    EXPECT_EQ(out.lo, 0u);
    // A quotient beyond 32 integer bits saturates too.
    WideDivFixed(FromRaw(INT64_MAX), 1, out);
    EXPECT_EQ(out.hi, INT32_MAX);
}

TEST(WideValue, PointsAndRects) {
    WidePoint wp{FromRaw(40000LL << 32), FromRaw(0)};
    FixedPoint p;
    EXPECT_FALSE(WidePointToFixed(wp, p));
    wp.x = FromRaw(-32767LL << 32);
    EXPECT_TRUE(WidePointToFixed(wp, p));
    EXPECT_EQ(p.x, static_cast<Fixed>(0x80010000));

    WideRect a;
    WideRect b;
    FixedRectToWide(FixedRect{0, 0, 10 << 16, 10 << 16}, a);
    FixedRectToWide(FixedRect{5 << 16, 0x8000, 20 << 16, 8 << 16}, b);
    WideRect r;
    WideRectIntersect(a, b, r);
    EXPECT_EQ(r.x1.hi, 5);
    // The tops are 0 and 0.5, equal in their high words, so swapping the arguments could change
    // this result.
    EXPECT_EQ(r.y1.lo, 0x80000000u);  // equal integer parts: b's coordinate
    EXPECT_EQ(r.x2.hi, 10);
    EXPECT_EQ(r.y2.hi, 8);
    FixedRect back;
    EXPECT_TRUE(WideRectToFixed(r, back));
    EXPECT_EQ(back.x0, 5 << 16);
    EXPECT_EQ(back.y0, 0x8000);
    WideRect far{FromRaw(40000LL << 32), FromRaw(0), FromRaw(50000LL << 32), FromRaw(0)};
    EXPECT_FALSE(WideRectToFixed(far, back));
}

}  // namespace
}  // namespace iw
