/*
 * Works out division and degree trigonometry in 64-bit integers, so that intermediate products do
 * not overflow. Sine and cosine reduce the angle to one turn, fold it into the first quadrant,
 * interpolate in a table and then restore the sign. The arctangents run a polynomial on ratios up
 * to one, with FixedDivBits supplying quotients and reciprocals. The sine table, built on first
 * use, is the only shared state. Results computed in floating point return to 32 bits through
 * LowWord.
 */
#include "Core/Geometry/FixedDegrees.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace iw {

namespace {

constexpr int32_t kSatPos = 0x7FFFFFFF;
constexpr int32_t kSatNeg = INT32_MIN;

// INT32_MIN has no positive counterpart, so it gives 0x7FFFFFFF, one short of its true size; every
// result therefore still fits an int32_t.
uint32_t Magnitude(int32_t v) {
    if (v == INT32_MIN) return 0x7FFFFFFFu;
    return static_cast<uint32_t>(v < 0 ? -v : v);
}

// Sine of k quarter degrees times 2^31, truncated, for k = 0..361; entry 360
// is exactly 1.0 and entry 361 repeats entry 359 so that interpolation past
// 90 degrees folds back.
const std::array<uint32_t, 362>& SineTable() {
    static const std::array<uint32_t, 362> table = [] {
        std::array<uint32_t, 362> t{};
        for (int k = 0; k < 360; ++k) {
            long double s = std::sin(static_cast<long double>(k) * 3.14159265358979323846264338327950288L / 720.0L);
            t[k] = static_cast<uint32_t>(s * 2147483648.0L);
        }
        t[360] = 0x80000000u;
        t[361] = t[359];
        return t;
    }();
    return table;
}

// Reduces an angle to 0 <= a <= one full turn. Computed in 64 bits: the raise
// of a negative angle by whole turns overflows 32 bits for large magnitudes.
int64_t ReduceTurn(int32_t angle, int bits) {
    const int64_t full = int64_t{360} << bits;
    int64_t a = angle;
    if (a >= full) a %= full;
    // An exact negative multiple comes out as one full turn, not 0: -360 becomes -360 + 2 * 360 =
    // 360. The callers' folding must accept that end value.
    if (a < 0) a += full * (-a / full + 1);
    return a;
}

// Takes f from 0 to 90 degrees with b fraction bits. The table index k counts quarter degrees and
// r is the rest: with b = 16, 30.125 degrees gives k = 120 and r = 8192, halfway through a step of
// 16384. Below two bits every angle falls exactly on an entry.
int32_t SinQuadrant(int64_t f, int b, int c) {
    const auto& T = SineTable();
    int64_t k;
    int64_t r;
    if (b >= 2) {
        k = (f >> (b - 2)) & 0x1FF;
        r = f - (k << (b - 2));
    } else {
        k = (f << (2 - b)) & 0x1FF;
        r = 0;
    }
    if (k > 360) k = 360;
    int64_t v = T[k];
    if (r != 0 && b > 2) {
        const int shift = b - 2;
        const bool falling = T[k + 1] < T[k];
        const int64_t diff = falling ? int64_t{T[k]} - T[k + 1] : int64_t{T[k + 1]} - T[k];
        const int64_t prod = diff * r;
        const int64_t step = (prod >> shift) + ((prod >> (shift - 1)) & 1);
        v = falling ? v - step : v + step;
    }
    if (c >= 31) return static_cast<int32_t>(v);
    const uint64_t rounded = (static_cast<uint64_t>(v) + (uint64_t{1} << (30 - c))) >> (31 - c);
    return static_cast<int32_t>(rounded);
}

// One step of the nested polynomial: node is subtracted from the argument and coefficient added
// after the product, both with 25 fraction bits. The closing row of zeros makes the arctangent of
// 0 exactly 0.
struct AtanRow {
    int32_t node;
    int32_t coefficient;
};
constexpr int32_t kAtanStart = -30088283;
constexpr std::array<AtanRow, 10> kAtanRows{{
    {30198988, -51671014},
    {23488102, 172290461},
    {16777216, -174281885},
    {10066329, -104783335},
    {3355443, 381432251},
    {335544, 4459892},
    {33554, -640841711},
    {16777, -384492},
    {3355, 1922527331},
    {0, 0},
}};

// Newton-form interpolation of arctan(e) in degrees on 0 <= e <= 1, in 7.25.
int32_t AtanPoly(int64_t e, int b, int c) {
    const int64_t x = b <= 25 ? (e << (25 - b)) : (e >> (b - 25));
    int64_t d = kAtanStart;
    for (const AtanRow& row : kAtanRows) {
        const int64_t prod = d * (x - row.node);
        d = (prod >> 25) + ((prod >> 24) & 1) + row.coefficient;
    }
    if (c < 25) return static_cast<int32_t>((d + (int64_t{1} << (24 - c))) >> (25 - c));
    if (c == 25) return static_cast<int32_t>(d);
    return static_cast<int32_t>(static_cast<uint64_t>(d) << (c - 25));
}

// 180 degrees fits an int32_t with up to 23 fraction bits, 90 degrees with up to 24; beyond that
// the cast drops high bits.
int32_t WholeDegrees(int degrees, int bits) {
    return static_cast<int32_t>(static_cast<int64_t>(degrees) * (int64_t{1} << bits));
}

Fixed LowWord(long double v) {
    // Converting a NaN or an out-of-range value to int64_t is undefined, so this test must come
    // first.
    if (!std::isfinite(v) || v >= 9223372036854775807.0L || v <= -9223372036854775808.0L) return 0;
    const int64_t whole = static_cast<int64_t>(v);  // truncates toward zero
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

}  // namespace

Fixed FixedDivBits(int32_t a, int32_t b, int n) {
    const bool negative = (a < 0) != (b < 0);
    const int32_t saturated = negative ? kSatNeg : kSatPos;
    if (b == 0) return saturated;
    const uint64_t ua = Magnitude(a);
    const uint64_t ub = Magnitude(b);
    // Rejects quotients too large for the format before the shift: with n = 16, a whole part of
    // 32768 or more saturates.
    if (((ua / ub) >> (31 - n)) != 0) return saturated;
    uint64_t q = (ua << n) / ub;
    const uint64_t rem = (ua << n) % ub;
    if (2 * rem >= ub) ++q;
    if (q > 0x7FFFFFFFu) return saturated;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

Fixed FixedDivSaturate(Fixed a, Fixed b) { return FixedDivBits(a, b, 16); }

int32_t FixedSinDeg(int32_t angle, int b, int c) {
    const int64_t half = int64_t{180} << b;
    const int64_t quarter = int64_t{90} << b;
    const int64_t a = ReduceTurn(angle, b);
    // The second half turn is the first one negated, and angles past 90 mirror back: 210 degrees
    // gives f = 30 and a result of -0.5.
    int64_t f = a < half ? a : a - half;
    if (f > quarter) f = half - f;
    const int32_t s = SinQuadrant(f, b, c);
    return a < half ? s : -s;
}

int32_t FixedCosDeg(int32_t angle, int b, int c) {
    const int64_t half = int64_t{180} << b;
    const int64_t quarter = int64_t{90} << b;
    const int64_t threeQuarters = int64_t{270} << b;
    // Cosine is sine shifted by a quarter turn: 120 degrees becomes -sin 30, and 300 degrees
    // becomes sin 30.
    const int64_t a = ReduceTurn(angle, b);
    if (a < quarter) return SinQuadrant(quarter - a, b, c);
    if (a < threeQuarters) {
        int64_t f = a - quarter;
        if (f > quarter) f = half - f;
        return -SinQuadrant(f, b, c);
    }
    return SinQuadrant(a - threeQuarters, b, c);
}

int32_t FixedAtanDeg(int32_t r, int b, int c) {
    const int64_t e = Magnitude(r);
    int32_t result;
    // The polynomial covers only 0 to 1, so steeper ratios use 90 - arctan(1 / r): a ratio of 2
    // looks up 0.5 and gives 90 - 26.57 = 63.43.
    if (e > (int64_t{1} << b)) {
        const int32_t one = static_cast<int32_t>(int64_t{1} << b);
        result = WholeDegrees(90, c) - AtanPoly(FixedDivBits(one, static_cast<int32_t>(e), b), b, c);
    } else {
        result = AtanPoly(e, b, c);
    }
    return r < 0 ? -result : result;
}

int32_t FixedAtan2Deg(int32_t y, int32_t x, int n, int m) {
    if (x == 0) return y < 0 ? -WholeDegrees(90, m) : WholeDegrees(90, m);
    // The ratio loses the signs of x and y, so for negative x a half turn is added back: x = -1, y
    // = 1 gives -45 + 180 = 135.
    const int32_t t = FixedAtanDeg(FixedDivBits(y, x, n), n, m);
    if (x >= 0) return t;
    return y >= 0 ? t + WholeDegrees(180, m) : t - WholeDegrees(180, m);
}

double FixedToDoubleFpu(Fixed value) { return static_cast<double>(value) / 65536.0; }

Fixed DoubleToFixedFpu(double value) { return LowWord(static_cast<long double>(value) * 65536.0L); }

// Truncates where FixedDivBits rounds: raw 2 / 3 gives 43690 here and 43691 there. Testing a first
// makes 0 / 0 zero, not saturated.
Fixed FixedDivFpu(Fixed a, Fixed b) {
    if (a == 0) return 0;
    if (b == 0) return a < 0 ? kSatNeg : kSatPos;
    return LowWord(static_cast<long double>(a) / static_cast<long double>(b) * 65536.0L);
}

Fixed FixedMulFpu(Fixed a, Fixed b) {
    if (a == 0 || b == 0) return 0;
    return LowWord(static_cast<long double>(a) * static_cast<long double>(b) / 65536.0L);
}

}  // namespace iw
