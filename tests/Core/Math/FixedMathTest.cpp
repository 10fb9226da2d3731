// 16.16 arithmetic, conversions, the 16-bit and wide helpers and the overflow
// flag, against tables and against exact 128-bit reference arithmetic.

#include "Core/Math/FixedMath.h"

#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include <cmath>
#include <initializer_list>
#include <thread>

#include "MathReference.h"

namespace iw {
namespace {

using testref::Int128;

using testlit::cut::F;

// Every test starts with a clear flag.
class MathTest : public ::testing::Test {
protected:
    // Reading the flag is also what clears it, so the result is dropped here. Without this, an
    // overflow left by an earlier test on the same thread would show up in the next one.
    void SetUp() override { FixedOverflowTest(); }
};

struct BinaryCase {
    const char* label;
    // These are raw 16.16 values: F(1.5) is 98304, while a bare 1 is the smallest unit, 1/65536.
    // The tables mix both forms.
    Fixed a, b;
    Fixed expected;
    bool overflow;
};

using BinaryOp = Fixed (*)(Fixed, Fixed);
using BinaryRef = testref::Saturated (*)(Fixed, Fixed);

// Runs each row through op and then reads the flag. The read has to follow the call directly, and
// because it clears the flag, a row that overflows cannot affect the row after it.
void ExpectTable(BinaryOp op, std::initializer_list<BinaryCase> cases) {
    for (const BinaryCase& c : cases) {
        EXPECT_EQ(op(c.a, c.b), c.expected) << c.label;
        EXPECT_EQ(FixedOverflowTest(), c.overflow) << c.label;
    }
}

// Random operands of every magnitude against the exact reference, flag included.
void ExpectReference(BinaryOp op, BinaryRef ref, uint32_t seed) {
    testref::Values v(seed);
    for (int i = 0; i < 200000; ++i) {
        // Each draw is a full initializer of its own, so a is drawn before b. Drawing both inside
        // one argument list would leave their order to the compiler.
        Fixed a = v.Next(), b = v.Next();
        testref::Saturated r = ref(a, b);
        // ASSERT stops at the first mismatch and prints the raw operands, where EXPECT could
        // report up to 200000 failures. It returns from this helper only, which therefore has to
        // return void.
        ASSERT_EQ(op(a, b), r.value) << a << ", " << b;
        ASSERT_EQ(FixedOverflowTest(), r.overflow) << a << ", " << b;
    }
}

// The raw product is divided by 65536 and rounded to nearest, with halves going away from zero.
// 0x7FFF * 1 is 32767/65536, just under a half, and gives 0; 0x8000 * 1 is exactly a half and
// gives 1. The range is lopsided: kFixedMin times -1.0 would be +32768.0, one unit above
// kFixedMax, so it saturates, while kFixedMin times 1.0 is exact.
TEST_F(MathTest, FixedMulTable) {
    ExpectTable(FixedMul, {
        {"1.5 x 2", F(1.5), F(2), F(3), false},
        {"-1.5 x 2", F(-1.5), F(2), F(-3), false},
        {"-1.5 x -2", F(-1.5), F(-2), F(3), false},
        {"below half a unit rounds to 0", 0x7FFF, 1, 0, false},
        {"half a unit rounds up", 0x8000, 1, 1, false},
        {"minus half a unit rounds away from zero", -0x8000, 1, -1, false},
        {"smallest product", 1, 1, 0, false},
        {"32767 x 1 stays", F(32767), kFixedOne, F(32767), false},
        {"32768 x 2 saturates", F(16384), F(4), kFixedMax, true},
        {"negative overflow saturates low", F(-20000), F(3), kFixedMin, true},
        {"most negative x -1 saturates", kFixedMin, -kFixedOne, kFixedMax, true},
        {"most negative x 1 is exact", kFixedMin, kFixedOne, kFixedMin, false},
    });
}

TEST_F(MathTest, FixedMulMatchesExactReference) { ExpectReference(FixedMul, testref::RefMul, 1); }

TEST_F(MathTest, FixedMulCheckedIsFixedMulAndRaisesTheFlag) {
    EXPECT_EQ(FixedMulChecked(F(1.5), F(-2)), F(-3));
    EXPECT_FALSE(FixedOverflowTest());
    EXPECT_EQ(FixedMulChecked(F(30000), F(30000)), kFixedMax);
    EXPECT_TRUE(FixedOverflowTest());
}

// The quotient is a * 65536 / b rounded to nearest, so a scale shared by both operands cancels:
// raw 1 / 3 is 21845.33 and gives 21845, raw 2 / 3 is 43690.67 and gives 43691. A zero divisor
// saturates by the sign of the dividend, with zero counted as positive, and raises the flag.
TEST_F(MathTest, FixedDivTable) {
    ExpectTable(FixedDiv, {
        {"raw 1 / 2 is half a unit", 1, 2, 0x8000, false},
        {"1 / 3 rounds down", 1, 3, 21845, false},
        {"2 / 3 rounds up", 2, 3, 43691, false},
        {"-1 / 3", -kFixedOne, F(3), -21845, false},
        {"-2 / 3", -2, 3, -43691, false},
        {"1 / -0.5", kFixedOne, -0x8000, F(-2), false},
        {"7 / 7", F(7), F(7), kFixedOne, false},
        {"positive by zero saturates high", kFixedOne, 0, kFixedMax, true},
        {"negative by zero saturates low", -kFixedOne, 0, kFixedMin, true},
        {"zero by zero saturates high", 0, 0, kFixedMax, true},
        {"largest by 0.5 saturates", kFixedMax, 0x8000, kFixedMax, true},
        {"largest by 1.0 is exact", kFixedMax, kFixedOne, kFixedMax, false},
        {"most negative by 1.0 is exact", kFixedMin, kFixedOne, kFixedMin, false},
        {"most negative by -1.0 saturates", kFixedMin, -kFixedOne, kFixedMax, true},
    });
}

TEST_F(MathTest, FixedDivMatchesExactReference) { ExpectReference(FixedDiv, testref::RefDiv, 2); }

// a x b / c operations of 32 and 16 bits.
template <typename T>
struct TernaryCase {
    const char* label;
    T a, b, c;
    T expected;
    bool overflow;
};

// The three-operand counterpart of the table runner above, with the same rule that the flag is
// read straight after each call. Callers spell out the template argument, which restricts the call
// to this template and fixes the type of the braced rows.
template <typename T>
void ExpectTable(T (*op)(T, T, T), std::initializer_list<TernaryCase<T>> cases) {
    for (const TernaryCase<T>& c : cases) {
        EXPECT_EQ(op(c.a, c.b, c.c), c.expected) << c.label;
        EXPECT_EQ(FixedOverflowTest(), c.overflow) << c.label;
    }
}

// The product is kept at full width and rounding happens once, after the division: kFixedMax *
// kFixedMax is close to 2^62, yet dividing by kFixedMax gives kFixedMax exactly. Whole and fixed
// operands can be mixed because shared scales cancel: 65536 * 45 / 64 = 46080, and 65535 * 50 /
// 100 = 32767.5 gives 32768.
TEST_F(MathTest, FixedMulDivTable) {
    ExpectTable<Fixed>(FixedMulDiv, {
        {"whole numbers 3 x 5 / 2 rounds 7.5 up", 3, 5, 2, 8, false},
        {"-3 x 5 / 2 rounds away from zero", -3, 5, 2, -8, false},
        {"3 x 5 / -2", 3, 5, -2, -8, false},
        {"no intermediate overflow", kFixedMax, kFixedMax, kFixedMax, kFixedMax, false},
        {"fixed x whole / whole", F(10), 3, 4, F(7.5), false},
        {"16-bit ink from a percentage", 65535, 50, 100, 32768, false},
        {"fixed scaling by two fixed", F(1.0), F(45.0), F(64.0), 46080, false},
        {"result too large saturates", kFixedMax, 4, 2, kFixedMax, true},
        {"by zero saturates with the sign of the product", -5, 3, 0, kFixedMin, true},
        {"zero product by zero", 0, 3, 0, kFixedMax, true},
    });
}

TEST_F(MathTest, FixedMulDivMatchesExactReference) {
    testref::Values v(3);
    for (int i = 0; i < 200000; ++i) {
        Fixed a = v.Next(), b = v.Next(), c = v.Next();
        testref::Saturated ref = testref::RefMulDiv(a, b, c);
        ASSERT_EQ(FixedMulDiv(a, b, c), ref.value) << a << " x " << b << " / " << c;
        ASSERT_EQ(FixedOverflowTest(), ref.overflow) << a << " x " << b << " / " << c;
    }
}

TEST_F(MathTest, FixedAdd3SaturatesTheWholeSum) {
    EXPECT_EQ(FixedAdd3(F(1), F(2), F(-0.5)), F(2.5));
    EXPECT_FALSE(FixedOverflowTest());
    // The limit applies to the final sum only. Adding in two saturating steps would stop at
    // kFixedMax, then give kFixedMax - 1 and raise the flag.
    EXPECT_EQ(FixedAdd3(kFixedMax, 1, -1), kFixedMax) << "intermediate overflow brought back";
    EXPECT_FALSE(FixedOverflowTest());
    EXPECT_EQ(FixedAdd3(kFixedMax, 1, 0), kFixedMax);
    EXPECT_TRUE(FixedOverflowTest());
    // The exact sum is -2^31 - 1, a single unit below kFixedMin, so even the smallest excess has
    // to saturate.
    EXPECT_EQ(FixedAdd3(kFixedMin, kFixedMin, kFixedMax), kFixedMin);
    EXPECT_TRUE(FixedOverflowTest());
}

TEST_F(MathTest, FlagIsReadAndClearedByOverflowTest) {
    EXPECT_FALSE(FixedOverflowTest());
    // Raises the flag through a zero divisor. The flag is sticky: it stays up through later calls
    // until it is read, so a caller can run a chain of operations and test once at the end.
    FixedDiv(1, 0);
    FixedMul(F(2), F(3));  // a later good result does not clear it
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_FALSE(FixedOverflowTest());
    FixedOverflowRaise();
    EXPECT_TRUE(FixedOverflowTest());
}

TEST_F(MathTest, FlagBelongsToTheCallingThread) {
    // The join makes sure the division in the other thread has finished before the flag is read
    // here. A flag shared between threads would therefore be seen as raised.
    std::thread([] { FixedDiv(1, 0); }).join();
    EXPECT_FALSE(FixedOverflowTest());
}

// Both results describe the same whole number: toInt is the plain integer, roundWhole is that
// integer times 65536.
struct ToIntCase {
    const char* label;
    Fixed v;
    int16_t toInt;
    Fixed roundWhole;
    bool roundOverflow;  // both conversions saturate at the same values
};

// The two ends of the range differ. 32767.5 rounds to 32768, which does not fit, so the result
// stops at 32767 and the flag goes up; -32767.5 rounds to -32768, which fits.
TEST_F(MathTest, FixedToIntAndRoundWholeTable) {
    const ToIntCase cases[] = {
        {"1.5 rounds up", F(1.5), 2, F(2), false},
        {"-1.5 rounds away from zero", F(-1.5), -2, F(-2), false},
        {"2.5", F(2.5), 3, F(3), false},
        {"-2.5", F(-2.5), -3, F(-3), false},
        {"just below a half", F(2.5) - 1, 2, F(2), false},
        {"just above minus a half", F(-2.5) + 1, -2, F(-2), false},
        {"zero", 0, 0, 0, false},
        {"32767.0", F(32767), 32767, F(32767), false},
        {"32767.5 rounds to 32768 and saturates", F(32767.5), 32767, F(32767), true},
        {"just below 32767.5", F(32767.5) - 1, 32767, F(32767), false},
        {"largest value", kFixedMax, 32767, F(32767), true},
        {"-32767.5 rounds to -32768 exactly", F(-32767.5), -32768, kFixedMin, false},
        {"-32768.0", kFixedMin, -32768, kFixedMin, false},
    };
    for (const ToIntCase& c : cases) {
        EXPECT_EQ(FixedToInt(c.v), c.toInt) << c.label;
        // This read also clears the flag, so the check after FixedRoundWhole sees only what that
        // call raised.
        EXPECT_EQ(FixedOverflowTest(), c.roundOverflow) << c.label;
        EXPECT_EQ(FixedRoundWhole(c.v), c.roundWhole) << c.label;
        EXPECT_EQ(FixedOverflowTest(), c.roundOverflow) << c.label;
    }
}

TEST_F(MathTest, FixedToIntMatchesReferenceRounding) {
    testref::Values v(4);
    for (int i = 0; i < 100000; ++i) {
        Fixed x = v.Next();
        Int128 whole = testref::RoundDiv(x, 65536);
        // Only the upper side needs a limit: the lowest input is -32768.0, already whole and
        // within 16 bits.
        const Int128 saturated = whole > 32767 ? 32767 : whole;
        ASSERT_EQ(FixedToInt(x), static_cast<int16_t>(saturated)) << x;
        ASSERT_EQ(FixedOverflowTest(), whole > 32767) << x;
        // Beyond this bound whole * 65536 would be 32768 * 65536 = 2^31, which does not fit in a
        // Fixed.
        if (whole <= 32767) {
            ASSERT_EQ(FixedRoundWhole(x), static_cast<Fixed>(whole * 65536)) << x;
        }
    }
}

struct DoubleCase {
    const char* label;
    double x;
    Fixed expected;
    bool overflow;
};

TEST_F(MathTest, DoubleToFixedTable) {
    const DoubleCase cases[] = {
        {"half a unit rounds up", 0.5 / 65536, 1, false},
        {"minus half a unit rounds away from zero", -0.5 / 65536, -1, false},
        {"1.25", 1.25, 81920, false},
        {"-1.25", -1.25, -81920, false},
        {"0.1 to the nearest unit", 0.1, 6554, false},
        {"-0.1", -0.1, -6554, false},
        {"largest exact", 32767.0 + 65535.0 / 65536, kFixedMax, false},
        {"most negative exact", -32768.0, kFixedMin, false},
        {"too large saturates", 1e10, kFixedMax, true},
        {"too small saturates", -1e10, kFixedMin, true},
        {"infinity saturates", INFINITY, kFixedMax, true},
        {"NaN gives 0", NAN, 0, true},
    };
    for (const DoubleCase& c : cases) {
        EXPECT_EQ(DoubleToFixed(c.x), c.expected) << c.label;
        EXPECT_EQ(FixedOverflowTest(), c.overflow) << c.label;
    }
}

// A double has 53 bits of precision, so it holds any 32-bit fixed value exactly and converting
// back must return the same bits.
TEST_F(MathTest, DoubleRoundTripIsExact) {
    testref::Values v(5);
    for (int i = 0; i < 100000; ++i) {
        Fixed x = v.Next();
        ASSERT_EQ(static_cast<long double>(FixedToDouble(x)), testref::Real(x));
        ASSERT_EQ(DoubleToFixed(FixedToDouble(x)), x);
    }
    // One read after the loop is enough, since an overflow in any pass would still be showing.
    EXPECT_FALSE(FixedOverflowTest());
}

// Fixed times a whole 16-bit number gives a whole 32-bit number, rounded with halves away from
// zero.
TEST_F(MathTest, FixedMulShortTable) {
    EXPECT_EQ(FixedMulShort(F(1.5), 3), 5) << "4.5 rounds up";
    EXPECT_EQ(FixedMulShort(F(-1.5), 3), -5);
    EXPECT_EQ(FixedMulShort(65535, 100), 100) << "a full 16-bit fraction as a percentage";
    EXPECT_EQ(FixedMulShort(32768, 100), 50);
    EXPECT_EQ(FixedMulShort(F(300), 72), 21600) << "a resolution in dots per point";
    EXPECT_EQ(FixedMulShort(F(45.3) + 1, 10), 453) << "tenths of a degree";
    // The exact result is -1073741823.5, which rounds away from zero to -2^30. No operands give a
    // larger magnitude, so the result always fits in 32 bits.
    EXPECT_EQ(FixedMulShort(kFixedMax, -32768), -1073741824 + 0);
    testref::Values v(6);
    for (int i = 0; i < 100000; ++i) {
        Fixed f = v.Next();
        auto s = static_cast<int16_t>(v.Next());
        // The operand is widened before multiplying, because f * s can need 47 bits.
        ASSERT_EQ(FixedMulShort(f, s), static_cast<int32_t>(testref::RoundDiv(Int128{f} * s, 65536))) << f << " x " << s;
    }
}

// The 16-bit fraction has 65535 as its 1.0, not 65536, so 0.5 scales to 32767.5. Inputs outside 0
// to 1 are clamped to the nearer end and NaN gives 0, each with the flag raised.
TEST_F(MathTest, SixteenBitFractions) {
    EXPECT_EQ(UFracToDouble(65535), 1.0);
    EXPECT_EQ(UFracToDouble(0), 0.0);
    EXPECT_EQ(DoubleToShort(1.0), 65535);
    EXPECT_EQ(DoubleToShort(0.5), 32768) << "32767.5 rounds up";
    EXPECT_EQ(DoubleToShort(0.0), 0);
    EXPECT_FALSE(FixedOverflowTest());
    EXPECT_EQ(DoubleToShort(-0.1), 0);
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_EQ(DoubleToShort(1.5), 65535);
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_EQ(DoubleToShort(NAN), 0);
    EXPECT_TRUE(FixedOverflowTest());
    // The counter is wider than the fraction on purpose: a uint16_t would wrap from 65535 to 0 and
    // the loop would never end.
    for (uint32_t f = 0; f <= 65535; ++f) {
        ASSERT_EQ(DoubleToShort(UFracToDouble(static_cast<uint16_t>(f))), f) << "round trip of " << f;
    }
}

// A full fraction must return the weight unchanged, so that the three weights add up to exactly
// 10000. Losing one unit in any product would give 9999.
TEST_F(MathTest, UFracMulShortGivesTheGreyWeights) {
    EXPECT_EQ(UFracMulShort(65535, 3000) + UFracMulShort(65535, 5900) + UFracMulShort(65535, 1100), 10000);
    EXPECT_EQ(UFracMulShort(0, 3000), 0);
    EXPECT_EQ(UFracMulShort(32768, 3000), 1500);
    EXPECT_EQ(UFracMulShort(65535, -32768), -32768);
}

// The extreme operands show why each result type is wide enough: (-32768)^2 is 2^30 and fits a
// signed 32-bit integer, 65535^2 exceeds INT32_MAX and needs an unsigned one, and (-2^31)^2 is
// 2^62 and needs 64 bits.
TEST_F(MathTest, ShortProducts) {
    EXPECT_EQ(ShortMul(-32768, -32768), 1073741824);
    EXPECT_EQ(ShortMul(300, -200), -60000);
    EXPECT_EQ(ShortSquare(-32768), 1073741824);
    EXPECT_EQ(UShortMul(65535, 65535), 4294836225u);
    EXPECT_EQ(WideMultiply(kFixedMin, kFixedMin), int64_t{1} << 62);
}

// One table serves both functions, which must agree on value, rounding and flag. The product may
// exceed 16 bits as long as the quotient fits: 30000 * 30000 = 900000000, and dividing by 32000
// gives 28125.
TEST_F(MathTest, ShortMulDivAndScaleTable) {
    const std::initializer_list<TernaryCase<int16_t>> cases = {
        {"two thirds of 100", 100, 2, 3, 67, false},
        {"two thirds of -100", -100, 2, 3, -67, false},
        {"one third of 100", 100, 1, 3, 33, false},
        {"39 percent of 200", 200, 39, 100, 78, false},
        {"large product, small result", 30000, 30000, 32000, 28125, false},
        {"result beyond 16 bits saturates", 30000, 30000, 1, 32767, true},
        {"negative beyond 16 bits", -30000, 30000, 1, -32768, true},
        {"by zero", 5, 5, 0, 32767, true},
    };
    ExpectTable<int16_t>(ShortMulDiv, cases);
    ExpectTable<int16_t>(ShortScale, cases);
}

TEST_F(MathTest, ShortVectorLengthTable) {
    EXPECT_EQ(ShortVectorLength(3, 4), 5);
    EXPECT_EQ(ShortVectorLength(-3, 4), 5);
    EXPECT_EQ(ShortVectorLength(1, 1), 1) << "1.414";
    EXPECT_EQ(ShortVectorLength(2, 3), 4) << "3.606";
    EXPECT_EQ(ShortVectorLength(0, -32768), 32767);
    EXPECT_TRUE(FixedOverflowTest()) << "32768 does not fit";
    EXPECT_EQ(ShortVectorLength(23170, 23170), 32767) << "32767.0";
    EXPECT_FALSE(FixedOverflowTest());
    testref::Values v(7);
    for (int i = 0; i < 100000; ++i) {
        auto dx = static_cast<int16_t>(v.Next()), dy = static_cast<int16_t>(v.Next());
        int16_t len = ShortVectorLength(dx, dy);
        // Each square is at most 2^30 and fits an int, but two of them can add up to 2^31, so they
        // are widened before the sum.
        uint64_t n = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
        // A length of 32767 may be a true result or a saturated one, so only shorter lengths are
        // compared with the exact root.
        if (len < 32767) {
            ASSERT_TRUE(testref::IsRoundedSqrt(n, static_cast<uint64_t>(len))) << dx << ", " << dy;
        }
        // Discards the flag that a saturated length may have raised, so it does not carry over
        // into the next pass.
        FixedOverflowTest();
    }
}

// The root is rounded down, and the table sits on the edges of perfect squares: 0x3FFF0001 is
// 32767^2, so one less gives 32766, and 0xFFFE0001 is 65535^2. The input covers the full unsigned
// 32-bit range.
TEST_F(MathTest, LongSqrtIsTheFloorRoot) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {0x40000, 512}, {0x3FFF0000, 32766}, {0x3FFF0001, 32767}, {0xFFFFFFFF, 65535}, {0xFFFE0001, 65535},
        {0xFFFE0000, 65534},
    };
    for (auto [v, r] : cases) EXPECT_EQ(LongSqrt(v), r) << v;
    testref::Values g(8);
    for (int i = 0; i < 100000; ++i) {
        auto v = static_cast<uint32_t>(g.Next());
        uint64_t r = static_cast<uint64_t>(LongSqrt(v));
        // r is the floor root exactly when r^2 <= v < (r + 1)^2. The check needs 64 bits, because
        // for r = 65535 the upper square is 2^32.
        ASSERT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
    }
}

// Angles are whole degrees from 0 to 359, measured from the positive x axis towards positive y and
// rounded to nearest: (1000, 8) is 0.46 degrees and gives 0, (1000, 9) is 0.52 and gives 1. (1000,
// -1) is about 359.94, which rounds to a full turn and is reported as 0. The zero vector has no
// direction and gives 0.
TEST_F(MathTest, PointAngleIntTable) {
    const struct {
        int16_t dx, dy, degrees;
    } cases[] = {
        {1, 0, 0},     {0, 1, 90},   {-1, 0, 180},    {0, -1, 270},  {1, 1, 45},      {-1, 1, 135},
        {-1, -1, 225}, {1, -1, 315}, {1000, -1, 0},   {0, 0, 0},     {100, 57, 30},   {-100, -57, 210},
        {1000, 8, 0},  {1000, 9, 1}, {-32768, -1, 180},
    };
    for (const auto& c : cases) EXPECT_EQ(PointAngleInt(c.dx, c.dy), c.degrees) << c.dx << ", " << c.dy;
}

// WideAdd saturates at the 64-bit limits, while WideDivide takes a 64-bit dividend down to a
// 32-bit quotient that saturates at the 32-bit ones.
TEST_F(MathTest, WideAddAndDivide) {
    EXPECT_EQ(WideAdd(int64_t{1} << 40, -(int64_t{1} << 41)), -(int64_t{1} << 40));
    EXPECT_FALSE(FixedOverflowTest());
    EXPECT_EQ(WideAdd(INT64_MAX, 1), INT64_MAX);
    EXPECT_TRUE(FixedOverflowTest());
    EXPECT_EQ(WideAdd(INT64_MIN, -1), INT64_MIN);
    EXPECT_TRUE(FixedOverflowTest());

    // The quotient is cut toward zero and the remainder takes the sign of the dividend, so that
    // quotient * divisor + remainder gives the dividend back: -3 * 2 - 1 = -7. On overflow or a
    // zero divisor that relation is dropped: the quotient saturates and the remainder is 0.
    // INT64_MIN by -1 needs care because 2^63 does not fit even in 64 bits.
    const struct {
        const char* label;
        int64_t dividend;
        int32_t divisor, quotient, remainder;
        bool overflow;
    } cases[] = {
        {"7 / 2", 7, 2, 3, 1, false},
        {"-7 / 2 truncates toward zero", -7, 2, -3, -1, false},
        {"7 / -2", 7, -2, -3, 1, false},
        {"wide dividend", (int64_t{1} << 40) + 5, 1 << 10, 1 << 30, 5, false},
        {"quotient beyond 32 bits", int64_t{1} << 40, 3, INT32_MAX, 0, true},
        {"negative quotient beyond 32 bits", -(int64_t{1} << 40), 3, INT32_MIN, 0, true},
        {"most negative by -1", INT64_MIN, -1, INT32_MAX, 0, true},
        {"by zero", -5, 0, INT32_MIN, 0, true},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a remainder left unwritten is caught, including in the overflow
        // rows, where 0 must be stored.
        int32_t rem = 99;
        EXPECT_EQ(WideDivide(c.dividend, c.divisor, &rem), c.quotient) << c.label;
        EXPECT_EQ(rem, c.remainder) << c.label;
        EXPECT_EQ(FixedOverflowTest(), c.overflow) << c.label;
    }
    EXPECT_EQ(WideDivide(100, 7), 14) << "remainder is optional";
}

}  // namespace
}  // namespace iw
