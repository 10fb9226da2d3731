// Matrices: classification flags, point and vector mapping against exact
// 128-bit references, the order of concatenation, inversion identities and
// float matrices.

#include "Core/Math/FixedMatrix.h"

#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include <cmath>
#include <cstring>

#include "Core/Math/MouseState.h"
#include "MathReference.h"

namespace iw {
namespace {

using testref::Int128;
using testref::RoundDiv;

using testlit::cut::F;

// The flag word written out from the meaning of each bit, for 16.16 matrices.
uint16_t ExpectedFlags(const FixedMatrix& m) {
    // Bits 0x10 to 0x200 mark nonzero values and are set independently of the bits for 1.0. A
    // translation by 5 in x gives 0x10 + 0x80 + 0x100 + 0x1000 + 0x2000 = 0x3190.
    uint16_t f = 0;
    if (m.a != 0) f |= 0x10;
    if (m.b != 0) f |= 0x20;
    if (m.c != 0) f |= 0x40;
    if (m.d != 0) f |= 0x80;
    if (m.tx != 0) f |= 0x100;
    if (m.ty != 0) f |= 0x200;
    if (m.a == 0x10000) f |= 0x1000;
    if (m.d == 0x10000) f |= 0x2000;
    // The identity bit comes on top of the others, so the identity reads 0x3490 and not just
    // 0x400. The float bit is never produced here, so only 16.16 matrices can be compared with
    // this word.
    if (m.a == 0x10000 && m.d == 0x10000 && m.b == 0 && m.c == 0 && m.tx == 0 && m.ty == 0) f |= 0x400;
    return f;
}

FixedMatrix Make(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
    FixedMatrix m{};
    MtxSetValues(m, a, b, c, d, tx, ty);
    return m;
}

// x' = a x + c y + tx computed exactly, rounded and saturated by the reference.
testref::Saturated RefMap(Fixed a, Fixed c, Fixed t, Fixed x, Fixed y) {
    // Both products carry 32 fraction bits, so t is scaled by 65536 to match and the sum is
    // rounded once. With a = 2.0, x = 3.0, t = 1.0 and c = 0 the sum is 7 * 2^32, which gives
    // 458752, or 7.0. Two products of extreme operands can add up to 2^63, one more than a signed
    // 64-bit integer holds.
    return testref::Sat32(RoundDiv(Int128{a} * x + Int128{c} * y + Int128{t} * 65536, 65536));
}

class MatrixTest : public ::testing::Test {
protected:
    // The overflow flag stays set until it is read, and reading it clears it. This call discards
    // whatever an earlier test left, so that later checks see only their own test's overflows.
    void SetUp() override { FixedOverflowTest(); }
};

TEST_F(MatrixTest, IdentityRecord) {
    EXPECT_EQ(kIdentityMatrix.flags, 0x3490);
    // The six values all differ from the identity's, so a setter that skipped one of them would
    // fail the comparison.
    FixedMatrix m{0x1234, 0, 1, 2, 3, 4, 5, 6};
    MtxSetIdentity(m);
    EXPECT_EQ(m, kIdentityMatrix);
    FixedMatrix n = kIdentityMatrix;
    // With the flag word wiped, the kind can only come from the values, and MtxClassify has to
    // write the word back.
    n.flags = 0;
    EXPECT_EQ(MtxClassify(n), kMtxKindIdentity);
    EXPECT_EQ(n.flags, 0x3490);
    // Stored form: flag word, zero word, then the six 32-bit values.
    EXPECT_EQ(sizeof(FixedMatrix), 28u);
    EXPECT_EQ(offsetof(FixedMatrix, zero), 2u);
    EXPECT_EQ(offsetof(FixedMatrix, a), 4u);
    EXPECT_EQ(offsetof(FixedMatrix, ty), 24u);
}

// The matrix carries its incoming flag word, of which the float bit matters: it decides how the
// six values are read. The separate flags member is the word expected after classification.
struct ClassifyCase {
    const char* label;
    FixedMatrix m;
    uint16_t flags;
    MtxKind kind;
};

TEST_F(MatrixTest, ClassifyTable) {
    const float one = 1.0f, two = 2.0f, half = 0.5f, negZero = -0.0f;
    // Float matrices keep IEEE bit patterns in the same six integer fields, so float entries have
    // to be passed as bits.
    auto fl = [](float v) { return MtxFloatBits(v); };
    // Each matrix lists flag word, zero word, a, b, c, d, tx, ty. The kind follows from the
    // values: b or c nonzero is general, otherwise a and d both 1.0 make a translation or the
    // identity, and anything else is a scale, even the zero matrix. In the last row the bits
    // 0x10000 read as a float are a tiny nonzero number, so the bits for 1.0 stay off.
    const ClassifyCase cases[] = {
        {"identity", {0, 0, F(1), 0, 0, F(1), 0, 0}, 0x3490, kMtxKindIdentity},
        {"translation x", {0, 0, F(1), 0, 0, F(1), F(5), 0}, 0x3190, kMtxKindTranslate},
        {"translation y", {0, 0, F(1), 0, 0, F(1), 0, -1}, 0x3290, kMtxKindTranslate},
        {"scale", {0, 0, F(2), 0, 0, F(3), 0, 0}, 0x0090, kMtxKindScale},
        {"scale x only with translation", {0, 0, F(2), 0, 0, F(1), F(1), F(1)}, 0x2390, kMtxKindScale},
        {"quarter turn", {0, 0, 0, F(1), F(-1), 0, 0, 0}, 0x0060, kMtxKindGeneral},
        {"skew", {0, 0, F(1), 0, F(0.5), F(1), 0, 0}, 0x30D0, kMtxKindGeneral},
        {"zero matrix", {0, 0, 0, 0, 0, 0, 0, 0}, 0x0000, kMtxKindScale},
        {"stray bits are dropped", {0xC00F, 7, F(1), 0, 0, F(1), 0, 0}, 0x3490, kMtxKindIdentity},
        {"float identity", {kMtxFloat, 0, fl(one), 0, 0, fl(one), 0, 0}, 0x3C90, kMtxKindIdentity},
        {"float minus zero counts as zero", {kMtxFloat, 0, fl(one), fl(negZero), 0, fl(one), fl(negZero), 0}, 0x3C90,
         kMtxKindIdentity},
        {"float scale", {kMtxFloat, 0, fl(two), 0, 0, fl(half), fl(half), 0}, 0x0990, kMtxKindScale},
        {"float 1.0 bits are not 16.16 one", {kMtxFloat, 0, F(1), 0, 0, F(1), 0, 0}, 0x0890, kMtxKindScale},
    };
    for (const ClassifyCase& c : cases) {
        // MtxClassify rewrites the flag word, so it works on a copy and the table row keeps its
        // input flags for the test below.
        FixedMatrix m = c.m;
        EXPECT_EQ(MtxClassify(m), c.kind) << c.label;
        EXPECT_EQ(m.flags, c.flags) << c.label;
        // ExpectedFlags compares with 0x10000, while 1.0 in a float matrix is stored as
        // 0x3F800000, so float rows rely on the table's word alone.
        if (!(c.m.flags & kMtxFloat)) {
            EXPECT_EQ(m.flags, ExpectedFlags(m)) << c.label;
        }
    }
}

TEST_F(MatrixTest, SettersBuildTheirMatrices) {
    FixedMatrix m{};
    MtxSetTranslate(m, F(3), F(-4));
    EXPECT_EQ(m, (FixedMatrix{0x3390, 0, F(1), 0, 0, F(1), F(3), F(-4)}));
    MtxSetScale(m, F(2), F(0.5));
    EXPECT_EQ(m, (FixedMatrix{0x0090, 0, F(2), 0, 0, F(0.5), 0, 0}));
    MtxSetRotate(m, F(90));
    EXPECT_EQ(m, (FixedMatrix{0x0060, 0, 0, F(1), F(-1), 0, 0, 0}));
    MtxSetRotate(m, F(30));
    // The cosine is irrational and is compared with FixedCos, whereas sin 30 is exactly one half
    // and can be written as 0x8000.
    EXPECT_EQ(m.a, FixedCos(F(30)));
    EXPECT_EQ(m.b, 0x8000);
    EXPECT_EQ(m.c, -0x8000);
    EXPECT_EQ(m.d, m.a);
    EXPECT_EQ(m.flags, ExpectedFlags(m));
    MtxSetSkew(m, F(0.25), F(-0.5));
    // With x' = a x + c y + tx, kx sits in c: 0.25 * 4 = 1. The next check finds ky in b: -0.5 * 4
    // = -2.
    EXPECT_EQ(MtxTransformPoint(m, 0, F(4)), (FixedPoint{F(1), F(4)})) << "x moves by kx per unit of y";
    EXPECT_EQ(MtxTransformPoint(m, F(4), 0), (FixedPoint{F(4), F(-2)})) << "y moves by ky per unit of x";
    // The value setters also classify and return the kind, so no separate MtxClassify call is
    // needed after them.
    EXPECT_EQ(MtxSetValues(m, F(1), 0, 0, F(1), F(2), 0), kMtxKindTranslate);
    EXPECT_EQ(MtxSetFloatValues(m, 1, 0, 0, 1, 0, 0), kMtxKindIdentity);
    EXPECT_EQ(m.flags, 0x3C90);
}

TEST_F(MatrixTest, RotationTurnsCounterClockwise) {
    FixedMatrix m{};
    MtxSetRotate(m, F(90));
    // The point (1, 0) maps to (a, b), that is to (cos, sin), so a positive angle turns the x axis
    // towards positive y.
    EXPECT_EQ(MtxTransformPoint(m, F(1), 0), (FixedPoint{0, F(1)}));
    MtxSetRotate(m, F(-90));
    EXPECT_EQ(MtxTransformPoint(m, F(1), 0), (FixedPoint{0, F(-1)}));
    MtxSetRotate(m, F(180));
    EXPECT_EQ(MtxTransformPoint(m, F(3), F(2)), (FixedPoint{F(-3), F(-2)}));
}

TEST_F(MatrixTest, PointAndDeltaMatchExactReference) {
    testref::Values v(21);
    for (int i = 0; i < 100000; ++i) {
        // The language leaves the evaluation order of these six calls open, so the reference reads
        // the fields of m and not the drawn sequence.
        FixedMatrix m = Make(v.Next(), v.Next(), v.Next(), v.Next(), v.Next(), v.Next());
        Fixed x = v.Next(), y = v.Next();
        testref::Saturated rx = RefMap(m.a, m.c, m.tx, x, y), ry = RefMap(m.b, m.d, m.ty, x, y);
        FixedPoint p = MtxTransformPoint(m, x, y);
        ASSERT_EQ(p, (FixedPoint{rx.value, ry.value})) << i;
        // One flag covers both coordinates, so it must be set when either one saturates. Reading
        // it here also clears it before the delta is mapped.
        ASSERT_EQ(FixedOverflowTest(), rx.overflow || ry.overflow) << i;
        // A delta ignores the translation, which the reference expresses as t = 0.
        testref::Saturated dx = RefMap(m.a, m.c, 0, x, y), dy = RefMap(m.b, m.d, 0, x, y);
        ASSERT_EQ(MtxTransformDelta(m, x, y), (FixedPoint{dx.value, dy.value})) << i;
        // The delta may have overflowed too. Without this clearing, its flag would be taken for an
        // overflow of the next round's point.
        FixedOverflowTest();
    }
}

TEST_F(MatrixTest, OverflowOfAMappedPointIsReported) {
    // Halving a length until it maps without overflow, as view code does.
    FixedMatrix m{};
    MtxSetScale(m, F(4), F(4));
    Fixed length = F(16000);
    while (true) {
        FixedOverflowTest();
        MtxTransformDelta(m, length, 0);
        MtxTransformDelta(m, 0, length);
        // The flag accumulates over both mappings, so a single read after them is enough. 16000 *
        // 4 = 64000 exceeds the 16.16 range, while 8000 * 4 = 32000 fits, so the loop stops after
        // one halving.
        if (!FixedOverflowTest()) break;
        length /= 2;
    }
    EXPECT_EQ(length, F(8000));
}

TEST_F(MatrixTest, ConcatAppliesTheFirstMatrixFirst) {
    FixedMatrix t{}, s{};
    MtxSetTranslate(t, F(10), 0);
    MtxSetScale(s, F(2), F(2));
    // MtxConcat stores the product in its second operand, so s is copied to remain usable for the
    // other order.
    FixedMatrix ts = s;
    MtxConcat(t, ts);  // translate, then scale
    // (1 + 10) * 2 = 22. The opposite order below gives 1 * 2 + 10 = 12, so the two results tell
    // the orders apart.
    EXPECT_EQ(MtxTransformPoint(ts, F(1), 0), (FixedPoint{F(22), 0}));
    FixedMatrix st = t;
    MtxConcat(s, st);  // scale, then translate
    EXPECT_EQ(MtxTransformPoint(st, F(1), 0), (FixedPoint{F(12), 0}));
    EXPECT_EQ(s.a, F(2)) << "the first operand is unchanged";
    EXPECT_EQ(ts.flags, ExpectedFlags(ts));
    EXPECT_EQ(st.flags, ExpectedFlags(st));

    FixedMatrix r{};
    MtxSetRotate(r, F(90));
    // With both operands in one record, a product written too early would corrupt the inputs of
    // the next one. Two quarter turns must give the half turn, with -1.0 in a and d.
    MtxConcat(r, r);  // the same record as both operands
    EXPECT_EQ(r, (FixedMatrix{0x0090, 0, F(-1), 0, 0, F(-1), 0, 0}));
}

TEST_F(MatrixTest, ConcatMatchesExactProduct) {
    testref::Values v(22);
    for (int i = 0; i < 50000; ++i) {
        FixedMatrix a = Make(v.Next(), v.Next(), v.Next(), v.Next(), v.Next(), v.Next());
        FixedMatrix b = Make(v.Next(), v.Next(), v.Next(), v.Next(), v.Next(), v.Next());
        // The exact sum is rounded once. Rounding each product separately could differ from this
        // in the last unit.
        auto sum = [](Int128 p, Int128 q, Int128 r) { return testref::Sat32(RoundDiv(p + q + r, 65536)); };
        // These must be computed before MtxConcat overwrites b. The last two entries are a's
        // translation mapped through b, plus b's own translation, scaled to 32 fraction bits.
        const testref::Saturated ref[6] = {
            sum(Int128{a.a} * b.a, Int128{a.b} * b.c, 0),
            sum(Int128{a.a} * b.b, Int128{a.b} * b.d, 0),
            sum(Int128{a.c} * b.a, Int128{a.d} * b.c, 0),
            sum(Int128{a.c} * b.b, Int128{a.d} * b.d, 0),
            sum(Int128{a.tx} * b.a, Int128{a.ty} * b.c, Int128{b.tx} * 65536),
            sum(Int128{a.tx} * b.b, Int128{a.ty} * b.d, Int128{b.ty} * 65536),
        };
        MtxConcat(a, b);
        const Fixed got[6] = {b.a, b.b, b.c, b.d, b.tx, b.ty};
        bool overflow = false;
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(got[k], ref[k].value) << i << " value " << k;
            overflow |= ref[k].overflow;
        }
        ASSERT_EQ(FixedOverflowTest(), overflow) << i;
        // The flag word must describe the stored values: an entry whose product rounds to zero has
        // to lose its nonzero bit.
        ASSERT_EQ(b.flags, ExpectedFlags(b)) << i;
    }
}

// A well-conditioned matrix: rotation, scale 0.5..2 (mirrored or not),
// translation within +-5000. The linear part of the product with the inverse
// is then within two units of the identity: each entry of the inverse is off
// by at most half a unit, and the entries it meets are at most about 1.5.
FixedMatrix RandomTransform(testref::Values& v) {
    FixedMatrix r{}, s{}, t{};
    MtxSetRotate(r, v.InRange(F(-360), F(360)));
    // Neither factor can be zero, and the determinant stays at 0.25 or more in size, so the matrix
    // is always invertible. The 0 or 1 draw decides whether x is mirrored.
    MtxSetScale(s, v.InRange(F(0.5), F(2)) * (v.InRange(0, 1) ? 1 : -1), v.InRange(F(0.5), F(2)));
    MtxSetTranslate(t, v.InRange(F(-5000), F(5000)), v.InRange(F(-5000), F(5000)));
    // Each call leaves its product in the second operand, so t ends as rotation, then scale, then
    // translation. Because the translation comes last, its drawn offsets stay unscaled and within
    // 5000.
    MtxConcat(r, s);
    MtxConcat(s, t);
    return t;
}

TEST_F(MatrixTest, ConcatWithInverseIsIdentityWithinTwoUnits) {
    testref::Values v(23);
    for (int i = 0; i < 20000; ++i) {
        FixedMatrix m = RandomTransform(v);
        FixedMatrix inv{};
        ASSERT_TRUE(MtxInvert(m, inv));
        ASSERT_EQ(inv.flags, ExpectedFlags(inv));

        // Both products need their own copy, since the second operand is overwritten and m and inv
        // are used again below.
        FixedMatrix there = inv;  // m, then its inverse
        MtxConcat(m, there);
        FixedMatrix back = m;  // the inverse, then m
        MtxConcat(inv, back);
        for (const FixedMatrix* p : {&there, &back}) {
            ASSERT_NEAR(p->a, F(1), 2) << i;
            ASSERT_NEAR(p->b, 0, 2) << i;
            ASSERT_NEAR(p->c, 0, 2) << i;
            ASSERT_NEAR(p->d, F(1), 2) << i;
            ASSERT_EQ(p->flags, ExpectedFlags(*p)) << i;
        }
        // m followed by its inverse also returns the translation.
        ASSERT_NEAR(there.tx, 0, 2) << i;
        // This tolerance does not grow with the translation, so the offset in inv has to cancel
        // m's translation as mapped by the rounded entries of inv, not by the ideal ones.
        ASSERT_NEAR(there.ty, 0, 2) << i;
        // The other order carries the error of the linear product (two units
        // in 65536, as above) over the size of m's translation.
        double carried = 3 + 2 * (std::abs(double(m.tx)) + std::abs(double(m.ty))) / 65536;
        // For a translation of (5000, 5000) the tolerance is 3 + 2 * 10000 = 20003 raw units,
        // about 0.31.
        ASSERT_NEAR(back.tx, 0, carried) << i;
        ASSERT_NEAR(back.ty, 0, carried) << i;

        // A point mapped through m and back lands within the rounding that
        // the mapped coordinates carry.
        Fixed x = v.InRange(F(-1000), F(1000)), y = v.InRange(F(-1000), F(1000));
        FixedPoint mapped = MtxTransformPoint(m, x, y);
        FixedPoint home = MtxTransformPoint(inv, mapped.x, mapped.y);
        // The tolerance grows with the size of the point: for (1000, 1000) it is 8 + 2000 * 8 =
        // 16008 raw units, about 0.24.
        double pointTolerance = 8 + (std::abs(double(x)) + std::abs(double(y))) * 8 / 65536;
        ASSERT_NEAR(home.x, x, pointTolerance) << i;
        ASSERT_NEAR(home.y, y, pointTolerance) << i;
    }
    // Mapped points stay below about 2 * 1415 + 5000 = 7830 and inverse translations below about
    // 14143, well inside the 16.16 range, so one check after the loop covers every round.
    EXPECT_FALSE(FixedOverflowTest());
}

TEST_F(MatrixTest, InverseTable) {
    FixedMatrix out{};
    ASSERT_TRUE(MtxInvert(Make(F(2), 0, 0, F(4), F(6), F(-8)), out));
    // The inverse translation is the negated offset times the inverted scale: -6 * 0.5 = -3 and 8
    // * 0.25 = 2.
    EXPECT_EQ(out, Make(F(0.5), 0, 0, F(0.25), F(-3), F(2))) << "scale and translation invert exactly";
    FixedMatrix r{};
    MtxSetRotate(r, F(90));
    ASSERT_TRUE(MtxInvert(r, out));
    EXPECT_EQ(out, Make(0, F(-1), F(1), 0, 0, 0)) << "a quarter turn inverts exactly";
    ASSERT_TRUE(MtxInvert(kIdentityMatrix, out));
    EXPECT_EQ(out, kIdentityMatrix);

    // The determinant is 1 * 4 - 2 * 2 = 0.
    FixedMatrix singular = Make(F(1), F(2), F(2), F(4), F(5), F(5));
    // Starting from something other than the identity proves that the failing call itself writes
    // the output.
    out = Make(F(3), 0, 0, F(3), 0, 0);
    EXPECT_FALSE(MtxInvert(singular, out));
    EXPECT_EQ(out, kIdentityMatrix) << "a singular matrix leaves the identity";

    FixedMatrix self = Make(F(2), 0, 0, F(2), F(1), 0);
    ASSERT_TRUE(MtxInvert(self, self));
    EXPECT_EQ(self, Make(F(0.5), 0, 0, F(0.5), F(-0.5), 0)) << "in place";

    // An entry of one raw unit is 1/65536, and the determinant of 2^-32 is far below one 16.16
    // unit, yet the matrix counts as invertible. The call returns true although the result
    // saturates, so only the overflow flag tells the caller.
    FixedMatrix tiny = Make(1, 0, 0, 1, 0, 0);
    ASSERT_TRUE(MtxInvert(tiny, out));
    EXPECT_EQ(out.a, kFixedMax) << "65536.0 does not fit";
    EXPECT_TRUE(FixedOverflowTest());
}

TEST_F(MatrixTest, QuarterRotationsAreExact) {
    FixedMatrix base = Make(F(2), F(0.5), F(-0.25), F(3), F(7), F(-9));
    // Counts outside 0 to 3 wrap around: -5 and 7 both act as 3, and 4 acts as 0.
    for (int count : {-5, -1, 0, 1, 2, 3, 4, 7}) {
        FixedMatrix m = base;
        MtxRotateQuarter(m, count);
        FixedMatrix turn{};
        MtxSetRotate(turn, F(90) * count);
        MtxConcat(base, turn);  // turn becomes base followed by the turn
        // Exact equality is possible because a quarter turn holds only 0 and plus or minus 1.0, so
        // the product needs no rounding.
        EXPECT_EQ(m, turn) << count;
        EXPECT_EQ(m.flags, ExpectedFlags(m)) << count;
    }
}

TEST_F(MatrixTest, RectilinearTestAcceptsOnlyTranslations) {
    EXPECT_TRUE(MtxIsRectilinear(kIdentityMatrix));
    EXPECT_TRUE(MtxIsRectilinear(Make(F(1), 0, 0, F(1), F(-20), F(3))));
    EXPECT_FALSE(MtxIsRectilinear(Make(F(2), 0, 0, F(1), 0, 0)));
    // A single raw unit in b is enough to be refused; there is no tolerance.
    EXPECT_FALSE(MtxIsRectilinear(Make(F(1), 1, 0, F(1), 0, 0)));
    FixedMatrix f{};
    MtxSetFloatValues(f, 1, 0, 0, 1, 12.5, 0);
    EXPECT_TRUE(MtxIsRectilinear(f));
    MtxSetFloatValues(f, 1, 0, 0, 1.0001, 0, 0);
    EXPECT_FALSE(MtxIsRectilinear(f));
}

TEST_F(MatrixTest, RectangleCornersAndAxisAlignment) {
    const Fixed x0 = F(1), y0 = F(2), x1 = F(5), y1 = F(4);
    struct {
        const char* label;
        FixedMatrix m;
        // Aligned means that the sides stay parallel to the axes: either b and c are zero, or a
        // and d are.
        bool aligned;
    } cases[] = {
        {"identity", kIdentityMatrix, true},
        {"scale and translation", Make(F(2), 0, 0, F(-3), F(1), F(1)), true},
        {"quarter turn", Make(0, F(1), F(-1), 0, 0, 0), true},
        {"30 degrees", Make(FixedCos(F(30)), FixedSin(F(30)), -FixedSin(F(30)), FixedCos(F(30)), 0, 0), false},
        {"skew", Make(F(1), 0, F(0.5), F(1), 0, 0), false},
    };
    for (const auto& c : cases) {
        FixedPoint corners[4];
        EXPECT_EQ(MtxTransformRect(c.m, x0, y0, x1, y1, corners), c.aligned) << c.label;
        // Corners keep the order of the source rectangle, going around it, even when the matrix
        // mirrors. In the second case (1, 2) maps to (3, -5) and (5, 4) to (11, -11), so the first
        // corner is not the one with the smallest y.
        EXPECT_EQ(corners[0], MtxTransformPoint(c.m, x0, y0)) << c.label;
        EXPECT_EQ(corners[1], MtxTransformPoint(c.m, x1, y0)) << c.label;
        EXPECT_EQ(corners[2], MtxTransformPoint(c.m, x1, y1)) << c.label;
        EXPECT_EQ(corners[3], MtxTransformPoint(c.m, x0, y1)) << c.label;
    }
}

TEST_F(MatrixTest, FloatMatricesMapAndCombine) {
    FixedMatrix f{};
    MtxSetFloatValues(f, 0.5, 0, 0, 2, 100.25, -3);
    EXPECT_EQ(f.flags, kMtxFloat | 0x0390);
    // 0.5 * 3 + 100.25 = 101.75 and 2 * 1 - 3 = -1. Points go in and come out as 16.16 even though
    // the matrix is float.
    EXPECT_EQ(MtxTransformPoint(f, F(3), F(1)), (FixedPoint{F(101.75), F(-1)}));
    EXPECT_EQ(MtxTransformDelta(f, F(3), F(1)), (FixedPoint{F(1.5), F(2)}));

    FixedMatrix fixedScale = Make(F(2), 0, 0, F(2), 0, 0);
    MtxConcat(f, fixedScale);  // float first, then 16.16: the result is float
    EXPECT_TRUE(fixedScale.flags & kMtxFloat);
    EXPECT_EQ(MtxBitsFloat(fixedScale.a), 1.0f);
    EXPECT_EQ(MtxBitsFloat(fixedScale.tx), 200.5f);
    // The product is classified again: a became 0.5 * 2 = 1.0, a bit that neither operand had set.
    EXPECT_EQ(fixedScale.flags & kMtxAIsOne, kMtxAIsOne);

    FixedMatrix inv{};
    ASSERT_TRUE(MtxInvert(f, inv));
    EXPECT_TRUE(inv.flags & kMtxFloat);
    EXPECT_EQ(MtxBitsFloat(inv.a), 2.0f);
    EXPECT_EQ(MtxBitsFloat(inv.tx), -200.5f);
    FixedMatrix zero{};
    MtxSetFloatValues(zero, 0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(MtxInvert(zero, inv));
    // On failure the output is the 16.16 identity without the float bit, although the input was a
    // float matrix.
    EXPECT_EQ(inv, kIdentityMatrix);

    FixedMatrix q = f;
    MtxRotateQuarter(q, 2);
    // The turns are applied after f, so its translation turns as well: (101.75, -1) becomes
    // (-101.75, 1).
    EXPECT_EQ(MtxTransformPoint(q, F(3), F(1)), (FixedPoint{F(-101.75), F(1)}));
}

TEST_F(MatrixTest, NormalizeTurnsFloatMatricesIntoFixed) {
    FixedMatrix f{};
    MtxSetFloatValues(f, 1.5, 0, 0, 1, 0.1, -7);
    MtxNormalize(f);
    // The matrix stored 0.1 as a float, so the expected value is converted from 0.1f.
    EXPECT_EQ(f, Make(F(1.5), 0, 0, F(1), DoubleToFixed(0.1f), F(-7)));
    EXPECT_FALSE(f.flags & kMtxFloat);
    MtxSetFloatValues(f, 1e6, 0, 0, 1, 0, 0);
    MtxNormalize(f);
    EXPECT_EQ(f.a, kFixedMax);
    EXPECT_TRUE(FixedOverflowTest());
    FixedMatrix g = Make(F(2), 0, 0, F(2), 0, 0);
    g.flags = 0;
    MtxNormalize(g);
    EXPECT_EQ(g.flags, 0x0090) << "a 16.16 matrix is classified";
}

TEST_F(MatrixTest, EqualityComparesValues) {
    FixedMatrix f{};
    MtxSetFloatValues(f, 1, 0, 0, 1, 0, 0);
    EXPECT_TRUE(MtxEqual(f, kIdentityMatrix)) << "float and 16.16 identity";
    FixedMatrix g = kIdentityMatrix;
    g.flags = 0;
    EXPECT_TRUE(MtxEqual(g, kIdentityMatrix)) << "the flag word does not count";
    g.ty = 1;
    EXPECT_FALSE(MtxEqual(g, kIdentityMatrix));
    FixedMatrix h{};
    // The bit pattern of -0.0 is 0x80000000, so comparing the stored integers would wrongly report
    // a difference.
    MtxSetFloatValues(h, 1, -0.0, 0, 1, 0, 0);
    EXPECT_TRUE(MtxEqual(f, h)) << "-0.0 equals 0.0";
}

TEST(MouseState, AnswersThroughTheInstalledQuery) {
    EXPECT_FALSE(MouseStillDown());
    SetMouseStillDownQuery([] { return true; });
    EXPECT_TRUE(MouseStillDown());
    // The query is shared state that outlives the test; a null query brings back the default
    // answer of false.
    SetMouseStillDownQuery(nullptr);
    EXPECT_FALSE(MouseStillDown());
}

}  // namespace
}  // namespace iw
