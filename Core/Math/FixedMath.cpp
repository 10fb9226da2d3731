// Scalar 16.16 arithmetic, conversions, the 16-bit and wide helpers and the
// overflow flag.

#include "Core/Math/FixedMath.h"

#include <cmath>
#include <numbers>

#include "Core/Math/FixedInternal.h"

namespace iw {

using mathdetail::DivRound;
using mathdetail::Int128;
using mathdetail::Saturate32;
using mathdetail::SaturatedSign;

namespace {
// Shared by every routine here that saturates; only FixedOverflowTest lowers it, so one raise
// survives later successful operations.
thread_local bool tOverflow = false;

// p / 65536 rounded, a half going away from zero, for |p| < 2^63 - 2^15.
inline int64_t RoundShift16(int64_t p) {
    // The shift rounds down, so negative values need the extra -1 to send halves away from zero:
    // -0x8000 becomes -1 >> 16 = -1, where without it the result would be 0.
    return (p + 0x8000 - (p < 0 ? 1 : 0)) >> 16;
}

inline int16_t Saturate16(int64_t v) {
    if (v > INT16_MAX || v < INT16_MIN) {
        FixedOverflowRaise();
        return v > 0 ? INT16_MAX : INT16_MIN;
    }
    return static_cast<int16_t>(v);
}
}  // namespace

bool FixedOverflowTest() {
    bool was = tOverflow;
    tOverflow = false;
    return was;
}

void FixedOverflowRaise() { tOverflow = true; }

Fixed FixedMul(Fixed a, Fixed b) {
    // The product of two 32-bit values is at most 2^62 in magnitude, within RoundShift16's limit.
    // 200.0 x 200.0 leaves the 16.16 range and saturates.
    int64_t q = RoundShift16(static_cast<int64_t>(a) * b);
    if (q > INT32_MAX || q < INT32_MIN) [[unlikely]] return Saturate32(q);
    return static_cast<Fixed>(q);
}

Fixed FixedMulChecked(Fixed a, Fixed b) { return FixedMul(a, b); }

Fixed FixedDiv(Fixed a, Fixed b) {
    if (b == 0) [[unlikely]] return SaturatedSign(a);
    // Scaling the dividend first makes the quotient 16.16. For 2.0 / 3.0, q is 43690 with
    // remainder 131072; twice that exceeds the divisor 196608, so q becomes 43691. The rounding
    // direction comes from the operands' signs, since q itself may be 0 and carry none.
    int64_t n = static_cast<int64_t>(a) * kFixedOne;
    int64_t q = n / b;
    int64_t r = n % b;
    // |2r| >= |b| without overflow: r and b are below 2^31 in magnitude.
    if (2 * (r < 0 ? -r : r) >= (b < 0 ? -static_cast<int64_t>(b) : b)) q += ((n < 0) != (b < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN) [[unlikely]] return Saturate32(q);
    return static_cast<Fixed>(q);
}

Fixed FixedMulDiv(Fixed a, Fixed b, Fixed c) {
    int64_t n = static_cast<int64_t>(a) * b;
    if (c == 0) [[unlikely]] return SaturatedSign(n);
    return Saturate32(DivRound(n, c));
}

Fixed FixedAdd3(Fixed a, Fixed b, Fixed c) {
    return Saturate32(static_cast<int64_t>(a) + b + c);
}

Fixed DoubleToFixed(double x) {
    if (std::isnan(x)) {
        FixedOverflowRaise();
        return 0;
    }
    const double raw = x * 65536.0;
    // Values at or beyond the limits, infinities included, take the slower path below, where the
    // cast to a 32-bit type is guarded.
    if (raw > -2147483648.0 && raw < 2147483647.0) {
        // Half away from zero, as std::round, without the library call: in
        // this range the truncation and the fraction it leaves are exact, and
        // the result lies within the 32 bits.
        const int64_t whole = static_cast<int64_t>(raw);
        const double frac = raw - static_cast<double>(whole);
        return static_cast<Fixed>(whole + (frac >= 0.5 ? 1 : 0) - (frac <= -0.5 ? 1 : 0));
    }
    double r = std::round(raw);
    // The flag depends on the rounded value: a raw 2147483647.4 rounds to the largest value and
    // fits, so it is returned without raising.
    if (r >= 2147483647.0) {
        if (r > 2147483647.0) FixedOverflowRaise();
        return kFixedMax;
    }
    if (r <= -2147483648.0) {
        if (r < -2147483648.0) FixedOverflowRaise();
        return kFixedMin;
    }
    return static_cast<Fixed>(r);
}

int16_t FixedToInt(Fixed v) {
    return Saturate16(RoundShift16(v));
}

Fixed FixedRoundWhole(Fixed v) {
    int64_t whole = RoundShift16(v);
    // No lower check is needed: the smallest input is exactly -32768.0, which is already whole,
    // while 32767.5 rounds up to 32768.
    if (whole > INT16_MAX) {
        FixedOverflowRaise();
        return INT16_MAX * kFixedOne;
    }
    return static_cast<Fixed>(whole * kFixedOne);
}

int32_t FixedMulShort(Fixed f, int16_t s) {
    // The product is at most 2^46 in magnitude, so the result stays within 2^30 and needs no
    // saturation.
    return static_cast<int32_t>(RoundShift16(static_cast<int64_t>(f) * s));
}

uint16_t DoubleToShort(double fraction) {
    if (!(fraction >= 0.0)) {  // negative or NaN
        FixedOverflowRaise();
        return 0;
    }
    if (fraction > 1.0) {
        FixedOverflowRaise();
        return 65535;
    }
    return static_cast<uint16_t>(std::lround(fraction * 65535.0));
}

int32_t UFracMulShort(uint16_t f, int16_t v) {
    // Dividing by 65535 instead of shifting by 16 makes the full fraction return v exactly.
    return static_cast<int32_t>(DivRound(static_cast<int64_t>(f) * v, 65535));
}

int16_t ShortMulDiv(int16_t a, int16_t b, int16_t c) {
    int32_t n = static_cast<int32_t>(a) * b;
    if (c == 0) {
        FixedOverflowRaise();
        return n < 0 ? INT16_MIN : INT16_MAX;
    }
    return Saturate16(static_cast<int64_t>(DivRound(n, c)));
}

int16_t ShortScale(int16_t value, int16_t num, int16_t den) { return ShortMulDiv(value, num, den); }

int16_t ShortVectorLength(int16_t dx, int16_t dy) {
    // The sum is unsigned because two squares of -32768 add up to 2^31, one more than int32_t
    // holds; that length, 46341, then saturates.
    uint32_t sq = static_cast<uint32_t>(ShortSquare(dx)) + static_cast<uint32_t>(ShortSquare(dy));
    return Saturate16(static_cast<int64_t>(mathdetail::RoundedSqrt(sq)));
}

int32_t LongSqrt(uint32_t v) {
    // Start from the floating-point root and correct it to the exact floor.
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    // The root is at most 65535. Keeping r in 64 bits matters for the correction above, where (r +
    // 1)^2 can reach 2^32.
    return static_cast<int32_t>(r);
}

int16_t PointAngleInt(int16_t dx, int16_t dy) {
    if (dx == 0 && dy == 0) return 0;
    long deg = std::lround(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * (180.0 / std::numbers::pi));
    // atan2 answers -180 to 180, so the lower half is folded up: (1, -1) gives -45, then 315.
    // Rounding comes first, so -0.3 degrees is 0 and not 360.
    if (deg < 0) deg += 360;
    if (deg >= 360) deg -= 360;
    return static_cast<int16_t>(deg);
}

int64_t WideAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        FixedOverflowRaise();
        // A sum can overflow only when both terms have the same sign, so the sign of a picks the
        // limit.
        return a < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

int32_t WideDivide(int64_t dividend, int32_t divisor, int32_t* remainder) {
    if (divisor == 0) {
        if (remainder) *remainder = 0;
        return SaturatedSign(dividend);
    }
    // The 128-bit quotient covers INT64_MIN / -1, which does not fit in 64 bits.
    Int128 q = static_cast<Int128>(dividend) / divisor;
    if (q > INT32_MAX || q < INT32_MIN) {
        if (remainder) *remainder = 0;
        return Saturate32(q);
    }
    // Computed after the range check, which has already turned away INT64_MIN with divisor -1, a
    // remainder undefined in 64 bits. For -7 / 2 the quotient is -3 and the remainder -1.
    if (remainder) *remainder = static_cast<int32_t>(dividend % divisor);
    return static_cast<int32_t>(q);
}

}  // namespace iw
