/*
 * These functions do 64-bit fixed-point arithmetic on values held as two 32-bit halves. Bits and
 * FromBits join and split the halves, so carries and borrows pass from the fraction into the
 * integer part, and unsigned arithmetic makes overflow wrap. The comparisons and the rectangle
 * intersection look at the integer half alone. Results are formed before they are stored in
 * negation, subtraction, multiplication and intersection, so an operand may also be the output
 * there.
 */
#include "Core/Geometry/WideValue.h"

#include "Core/Geometry/FixedRect.h"

namespace iw {

namespace {

uint64_t Bits(const WideValue& w) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(w.hi)) << 32) | w.lo;
}

WideValue FromBits(uint64_t bits) {
    WideValue w;
    w.lo = static_cast<uint32_t>(bits);
    w.hi = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    return w;
}

int64_t Signed(const WideValue& w) { return static_cast<int64_t>(Bits(w)); }

const WideValue& Larger(const WideValue& a, const WideValue& b) { return a.hi > b.hi ? a : b; }
const WideValue& Smaller(const WideValue& a, const WideValue& b) { return a.hi < b.hi ? a : b; }

// A Fixed could also hold -32768, but that integer part is refused.
bool InFixedRange(const WideValue& w) { return w.hi >= -32767 && w.hi <= 32767; }

}  // namespace

// The integer part is rounded down and the fraction is never negative: -1.5 becomes hi = -2, lo =
// 0x80000000.
void FixedToWide(Fixed value, WideValue& out) {
    out.hi = value >> 16;
    out.lo = static_cast<uint32_t>(value) << 16;
}

void WideToFixed(const WideValue& wide, Fixed& out) {
    out = static_cast<Fixed>((wide.lo >> 16) | (static_cast<uint32_t>(wide.hi) << 16));
}

bool WideLess(const WideValue& a, const WideValue& b) { return a.hi < b.hi; }
bool WideLessEqual(const WideValue& a, const WideValue& b) { return a.hi <= b.hi; }

void WideNegate(const WideValue& in, WideValue& out) { out = FromBits(~Bits(in) + 1); }

void WideSub(const WideValue& a, const WideValue& b, WideValue& out) {
    WideValue negated;
    WideNegate(b, negated);
    out = FromBits(Bits(a) + Bits(negated));
}

void WideMulFixed(const WideValue& wide, Fixed factor, WideValue& out) {
    const bool wideNegative = wide.hi < 0;
    WideValue magnitude = wide;
    if (wideNegative) WideNegate(wide, magnitude);
    // Widened before negation, since the smallest Fixed has no positive counterpart in 32 bits.
    const uint64_t f = factor < 0 ? 0ull - static_cast<uint64_t>(static_cast<int64_t>(factor))
                                  : static_cast<uint64_t>(factor);
    const uint64_t hiPart = static_cast<uint64_t>(static_cast<uint32_t>(magnitude.hi)) * f;
    const uint64_t loPart = static_cast<uint64_t>(magnitude.lo >> 16) * f;
    // Both parts are brought to 32 fraction bits. For 1.5 x 2.5 the integer half contributes 2.5
    // and the fraction half 1.25, together 3.75.
    WideValue product = FromBits((hiPart << 16) + loPart);
    if (wideNegative != (factor < 0)) WideNegate(product, product);
    out = product;
}

void WideDivFixed(const WideValue& wide, Fixed divisor, WideValue& out) {
    const int64_t w = Signed(wide);
    const bool negative = (w < 0) != (divisor < 0);
    // The 128-bit type is needed because the smallest 64-bit value divided by -1 does not fit 64
    // bits. This quotient has 16 fraction bits, so the range test below saturates results from
    // 32768.0 upward.
    const __int128 quotient = divisor == 0 ? 0 : static_cast<__int128>(w) / divisor;
    if (divisor == 0 || quotient > INT32_MAX || quotient < INT32_MIN) {
        out = negative ? WideValue{0, INT32_MIN} : WideValue{0xFFFFFFFFu, INT32_MAX};
        return;
    }
    // Quotient with 16 fraction bits, then the remainder divided again for
    // 16 more.
    int32_t remainder = 0;
    const int32_t q = WideDivide(w, divisor, &remainder);
    FixedToWide(q, out);
    // The remainder yields the low 16 fraction bits: 65536 over 3.0 (196608) gives 21845. A
    // negative q2 borrows from the first quotient in the addition below.
    const int64_t q2 = static_cast<int64_t>(static_cast<uint64_t>(int64_t{remainder}) << 16) / divisor;
    out = FromBits(Bits(out) + static_cast<uint64_t>(q2));
}

// Rectangles that do not meet are not reported: x ranges 0..1 and 5..6 give x1 = 5 and x2 = 1,
// which the caller has to recognise.
void WideRectIntersect(const WideRect& a, const WideRect& b, WideRect& out) {
    WideRect r;
    r.x1 = Larger(a.x1, b.x1);
    r.y1 = Larger(a.y1, b.y1);
    r.x2 = Smaller(a.x2, b.x2);
    r.y2 = Smaller(a.y2, b.y2);
    out = r;
}

void FixedPointToWide(const FixedPoint& point, WidePoint& out) {
    FixedToWide(point.x, out.x);
    FixedToWide(point.y, out.y);
}

void FixedRectToWide(const FixedRect& rect, WideRect& out) {
    FixedToWide(rect.x0, out.x1);
    FixedToWide(rect.y0, out.y1);
    FixedToWide(rect.x1, out.x2);
    FixedToWide(rect.y1, out.y2);
}

// out is written even when the answer is false, with the integer part wrapped: 40000.0 arrives as
// -25536.0.
bool WidePointToFixed(const WidePoint& wide, FixedPoint& out) {
    WideToFixed(wide.x, out.x);
    WideToFixed(wide.y, out.y);
    return InFixedRange(wide.x) && InFixedRange(wide.y);
}

bool WideRectToFixed(const WideRect& wide, FixedRect& out) {
    FixedPoint first;
    FixedPoint second;
    // Both corners are converted before the results are combined, so both are filled in even when
    // the first alone decides the answer.
    const bool firstOk = WidePointToFixed(WidePoint{wide.x1, wide.y1}, first);
    const bool secondOk = WidePointToFixed(WidePoint{wide.x2, wide.y2}, second);
    out = FixedRect{first.x, first.y, second.x, second.y};
    return firstOk || secondOk;
}

}  // namespace iw
