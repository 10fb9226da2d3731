// Matrix operations. 16.16 matrices are computed exactly in 128-bit integers
// and rounded once per value; float matrices in double precision.

#include "Core/Math/FixedMatrix.h"

#include <cmath>

#include "Core/Math/FixedInternal.h"

namespace iw {

using mathdetail::DivRound;
using mathdetail::Int128;
using mathdetail::Saturate32;
using mathdetail::ShiftRound;

namespace {

bool IsFloat(const FixedMatrix& m) { return (m.flags & kMtxFloat) != 0; }

// The six values as real numbers, in the order a, b, c, d, tx, ty.
struct RealMatrix {
    double a, b, c, d, tx, ty;
};

// A 32-bit 16.16 value and a single-precision float both fit a double without loss, so rounding
// enters with the arithmetic and the store, not here.
RealMatrix ToReal(const FixedMatrix& m) {
    if (IsFloat(m)) {
        return {MtxBitsFloat(m.a), MtxBitsFloat(m.b), MtxBitsFloat(m.c),
                MtxBitsFloat(m.d), MtxBitsFloat(m.tx), MtxBitsFloat(m.ty)};
    }
    return {FixedToDouble(m.a), FixedToDouble(m.b), FixedToDouble(m.c),
            FixedToDouble(m.d), FixedToDouble(m.tx), FixedToDouble(m.ty)};
}

// Replaces the whole record, flag word included, so m ends up a float matrix whatever it was
// before.
void StoreReal(FixedMatrix& m, const RealMatrix& r) {
    MtxSetFloatValues(m, r.a, r.b, r.c, r.d, r.tx, r.ty);
}

// Whether a value slot holds 0 or 1.0 in the matrix's representation.
bool IsZero(const FixedMatrix& m, int32_t v) { return IsFloat(m) ? MtxBitsFloat(v) == 0.0f : v == 0; }
bool IsOne(const FixedMatrix& m, int32_t v) { return IsFloat(m) ? MtxBitsFloat(v) == 1.0f : v == kFixedOne; }

// -v in the matrix's representation (saturated for 16.16).
int32_t Negate(const FixedMatrix& m, int32_t v) {
    // Negating 0.0f gives -0.0f, a different bit pattern; IsZero compares as floats and still
    // counts it as zero.
    if (IsFloat(m)) return MtxFloatBits(-MtxBitsFloat(v));
    // Widened before the sign change, because the negative of -0x80000000 does not fit 32 bits; it
    // saturates to 0x7FFFFFFF.
    return Saturate32(-Int128{v});
}

// A product sum of raw 16.16 values (32 fraction bits) back to 16.16.
int32_t Back16(Int128 sum) { return Saturate32(ShiftRound(sum, 16)); }

}  // namespace

MtxKind MtxClassify(FixedMatrix& m) {
    // The one bit carried over. The tests below read it from m.flags, so the new word is gathered
    // in f and stored only at the end.
    uint16_t f = m.flags & kMtxFloat;
    const bool aZero = IsZero(m, m.a), bZero = IsZero(m, m.b), cZero = IsZero(m, m.c);
    const bool dZero = IsZero(m, m.d), txZero = IsZero(m, m.tx), tyZero = IsZero(m, m.ty);
    const bool aOne = IsOne(m, m.a), dOne = IsOne(m, m.d);
    if (!aZero) f |= kMtxANonZero;
    if (!bZero) f |= kMtxBNonZero;
    if (!cZero) f |= kMtxCNonZero;
    if (!dZero) f |= kMtxDNonZero;
    if (!txZero) f |= kMtxTxNonZero;
    if (!tyZero) f |= kMtxTyNonZero;
    if (aOne) f |= kMtxAIsOne;
    if (dOne) f |= kMtxDIsOne;
    MtxKind kind = kMtxKindGeneral;
    if (bZero && cZero) {
        // Scale wins over translation: a = 2.0, d = 1.0, tx = 5.0 is a scale. Only when both
        // scales are exactly 1 does the translation decide.
        if (!aOne || !dOne) {
            kind = kMtxKindScale;
        } else if (txZero && tyZero) {
            kind = kMtxKindIdentity;
            // For the identity the bits add up to 0x0010 + 0x0080 + 0x0400 + 0x1000 + 0x2000 =
            // 0x3490, which is kMtxIdentityFlags.
            f |= kMtxIdentity;
        } else {
            kind = kMtxKindTranslate;
        }
    }
    m.flags = f;
    return kind;
}

MtxKind MtxSetValues(FixedMatrix& m, Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
    // The flag word starts at 0 so that MtxClassify reads the slots as 16.16, even if m held
    // floats before.
    m = {0, 0, a, b, c, d, tx, ty};
    return MtxClassify(m);
}

MtxKind MtxSetFloatValues(FixedMatrix& m, double a, double b, double c, double d, double tx, double ty) {
    auto bits = [](double v) { return MtxFloatBits(static_cast<float>(v)); };
    // kMtxFloat has to be in place before MtxClassify runs, or the float patterns would be tested
    // as 16.16 numbers.
    m = {kMtxFloat, 0, bits(a), bits(b), bits(c), bits(d), bits(tx), bits(ty)};
    return MtxClassify(m);
}

void MtxSetIdentity(FixedMatrix& m) { m = kIdentityMatrix; }

void MtxSetTranslate(FixedMatrix& m, Fixed tx, Fixed ty) { MtxSetValues(m, kFixedOne, 0, 0, kFixedOne, tx, ty); }

void MtxSetScale(FixedMatrix& m, Fixed sx, Fixed sy) { MtxSetValues(m, sx, 0, 0, sy, 0, 0); }

void MtxSetRotate(FixedMatrix& m, Fixed degrees) {
    Fixed cosine = FixedCos(degrees), sine = FixedSin(degrees);
    // The point (1, 0) goes to (a, b) = (cos, sin). At 90 degrees FixedCos gives exactly 0 and
    // FixedSin exactly 1.0, so it lands on (0, 1) without rounding.
    MtxSetValues(m, cosine, sine, -sine, cosine, 0, 0);
}

void MtxSetSkew(FixedMatrix& m, Fixed kx, Fixed ky) { MtxSetValues(m, kFixedOne, ky, kx, kFixedOne, 0, 0); }

void MtxRotateQuarter(FixedMatrix& m, int32_t count) {
    // One counter-clockwise quarter turn after m maps (x, y) to (-y, x).
    for (int32_t n = ((count % 4) + 4) % 4; n > 0; --n) {
        // Each slot takes its value from another one, so the turn reads from a copy. The copy
        // carries the flag word too, which tells Negate how to read the values.
        FixedMatrix t = m;
        m.a = Negate(t, t.b);
        m.b = t.a;
        m.c = Negate(t, t.d);
        m.d = t.c;
        m.tx = Negate(t, t.ty);
        m.ty = t.tx;
    }
    MtxClassify(m);
}

void MtxConcat(const FixedMatrix& a, FixedMatrix& b) {
    if (IsFloat(a) || IsFloat(b)) {
        // Both operands are read out before StoreReal overwrites b, so a and b may be one record
        // here as well.
        const RealMatrix x = ToReal(a), y = ToReal(b);
        StoreReal(b, {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d,
                      x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d,
                      x.tx * y.a + x.ty * y.c + y.tx, x.tx * y.b + x.ty * y.d + y.ty});
        return;
    }
    const FixedMatrix x = a, y = b;  // a and b may be the same record
    // One product can reach 2^62 in size, and two of them plus a shifted translation can pass the
    // 64-bit range; hence the 128-bit sum, rounded once in Back16.
    auto p = [](int32_t u, int32_t v) { return Int128{u} * v; };
    b.a = Back16(p(x.a, y.a) + p(x.b, y.c));
    b.b = Back16(p(x.a, y.b) + p(x.b, y.d));
    b.c = Back16(p(x.c, y.a) + p(x.d, y.c));
    b.d = Back16(p(x.c, y.b) + p(x.d, y.d));
    // y.tx has 16 fraction bits and the products have 32, so it is shifted up to match. With x.tx
    // = 2.0, y.a = 3.0 and y.tx = 1.0 the sum is 7 * 2^32, and Back16 returns 0x70000, or 7.0.
    b.tx = Back16(p(x.tx, y.a) + p(x.ty, y.c) + (Int128{y.tx} << 16));
    b.ty = Back16(p(x.tx, y.b) + p(x.ty, y.d) + (Int128{y.ty} << 16));
    // operator== compares this word as well, so it is cleared rather than left as it was in b.
    b.zero = 0;
    MtxClassify(b);
}

bool MtxInvert(const FixedMatrix& m, FixedMatrix& out) {
    if (IsFloat(m)) {
        const RealMatrix r = ToReal(m);
        const double det = r.a * r.d - r.b * r.c;
        if (det == 0.0) {
            out = kIdentityMatrix;
            return false;
        }
        // The translation of the inverse is the old one negated and taken through the inverse
        // linear part, written out over the common determinant.
        StoreReal(out, {r.d / det, -r.b / det, -r.c / det, r.a / det,
                        (r.c * r.ty - r.d * r.tx) / det, (r.b * r.tx - r.a * r.ty) / det});
        return true;
    }
    const FixedMatrix s = m;  // out may be m
    // The determinant has 32 fraction bits; so the quotients below are scaled to 16.
    const Int128 det = Int128{s.a} * s.d - Int128{s.b} * s.c;
    // The integer determinant is exact, so a matrix is found singular here only when it truly is,
    // not through rounding.
    if (det == 0) {
        out = kIdentityMatrix;
        return false;
    }
    // A value shifted up by 32 has 48 fraction bits; divided by the determinant's 32 it leaves 16.
    // For a = 2.0, d = 1.0: 2^48 / 2^33 = 0x8000, so the inverse's a is 0.5.
    auto q = [&det](Int128 n) { return Saturate32(DivRound(n, det)); };
    out.a = q(Int128{s.d} << 32);
    out.b = q(-(Int128{s.b} << 32));
    out.c = q(-(Int128{s.c} << 32));
    out.d = q(Int128{s.a} << 32);
    // The translation is taken through the rounded linear part, so that m
    // followed by its inverse carries a point back to where it started up to
    // the rounding of the point alone, however far the translation reaches.
    out.tx = Back16(-(Int128{s.tx} * out.a + Int128{s.ty} * out.c));
    out.ty = Back16(-(Int128{s.tx} * out.b + Int128{s.ty} * out.d));
    // out may have held a float matrix; its flag must go before MtxClassify reads the new 16.16
    // values.
    out.flags = 0;
    out.zero = 0;
    MtxClassify(out);
    return true;
}

void MtxNormalize(FixedMatrix& m) {
    if (IsFloat(m)) {
        const RealMatrix r = ToReal(m);
        MtxSetValues(m, DoubleToFixed(r.a), DoubleToFixed(r.b), DoubleToFixed(r.c), DoubleToFixed(r.d),
                     DoubleToFixed(r.tx), DoubleToFixed(r.ty));
        return;
    }
    MtxClassify(m);
}

bool GuardDegenerateScale(FixedMatrix& m) {
    if (!IsZero(m, m.b) || !IsZero(m, m.c))
        return false;
    bool changed = false;
    auto guard = [&](int32_t& v) {
        if (IsFloat(m)) {
            const float f = MtxBitsFloat(v);
            // Compares in raw 16.16 units against 1.5, the point where rounding reaches 2: a scale
            // of 1.4/65536 would become 1 and is replaced, 1.6/65536 would become 2 and stays. The
            // inverse of 1/65536 is 65536, beyond the 16.16 range.
            if (std::fabs(double(f) * 65536.0) < double(kMtxUnscalable) - 0.5) {
                v = MtxFloatBits(float((f < 0.0f ? -kMtxSmallestScale : kMtxSmallestScale) / 65536.0));
                changed = true;
            }
        } else if (v > -kMtxUnscalable && v < kMtxUnscalable) {
            v = v < 0 ? -kMtxSmallestScale : kMtxSmallestScale;
            changed = true;
        }
    };
    guard(m.a);
    guard(m.d);
    // An untouched matrix keeps its flag word as it came, without being classified again.
    if (changed)
        MtxClassify(m);
    return changed;
}

bool MtxEqual(const FixedMatrix& a, const FixedMatrix& b) {
    if (!IsFloat(a) && !IsFloat(b)) {
        return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
    }
    // In a mixed pair 1.0f equals 0x10000, since both are 1.0 as doubles. The flag words take no
    // part in either comparison.
    const RealMatrix x = ToReal(a), y = ToReal(b);
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

FixedPoint MtxTransformPoint(const FixedMatrix& m, Fixed x, Fixed y) {
    if (IsFloat(m)) {
        const RealMatrix r = ToReal(m);
        const double fx = FixedToDouble(x), fy = FixedToDouble(y);
        return {DoubleToFixed(r.a * fx + r.c * fy + r.tx), DoubleToFixed(r.b * fx + r.d * fy + r.ty)};
    }
    // The translation is lifted to 32 fraction bits and added before the single rounding, so
    // linear part and translation are not rounded apart.
    return {Back16(Int128{m.a} * x + Int128{m.c} * y + (Int128{m.tx} << 16)),
            Back16(Int128{m.b} * x + Int128{m.d} * y + (Int128{m.ty} << 16))};
}

FixedPoint MtxTransformDelta(const FixedMatrix& m, Fixed dx, Fixed dy) {
    if (IsFloat(m)) {
        const RealMatrix r = ToReal(m);
        const double fx = FixedToDouble(dx), fy = FixedToDouble(dy);
        return {DoubleToFixed(r.a * fx + r.c * fy), DoubleToFixed(r.b * fx + r.d * fy)};
    }
    return {Back16(Int128{m.a} * dx + Int128{m.c} * dy), Back16(Int128{m.b} * dx + Int128{m.d} * dy)};
}

bool MtxIsRectilinear(const FixedMatrix& m) {
    return IsOne(m, m.a) && IsOne(m, m.d) && IsZero(m, m.b) && IsZero(m, m.c);
}

bool MtxTransformRect(const FixedMatrix& m, Fixed x0, Fixed y0, Fixed x1, Fixed y1, FixedPoint corners[4]) {
    corners[0] = MtxTransformPoint(m, x0, y0);
    corners[1] = MtxTransformPoint(m, x1, y0);
    corners[2] = MtxTransformPoint(m, x1, y1);
    corners[3] = MtxTransformPoint(m, x0, y1);
    // The corners keep the order of the source corners. After a quarter turn or a mirroring,
    // corners[0] need not be the one with the smallest coordinates, although the answer is true.
    return (IsZero(m, m.b) && IsZero(m, m.c)) || (IsZero(m, m.a) && IsZero(m, m.d));
}

}  // namespace iw
