/*
 * These are stateless helpers for fixed-point geometry, 16-bit color, matrices and small
 * conversions, and they need no order of calls. Curve bounds are found one axis at a time from the
 * cubic's turning points, and the color record functions apply a single-component formula to each
 * channel.
 */
#include "Core/Db/BuildingUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/Geometry/Segment.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"

namespace iw {

FixedRect& NormalizeRect(FixedRect& rect) {
    if (rect.x1 < rect.x0)
        std::swap(rect.x0, rect.x1);
    if (rect.y1 < rect.y0)
        std::swap(rect.y0, rect.y1);
    return rect;
}

void CubicExtent(Fixed p0, Fixed p1, Fixed p2, Fixed p3, Fixed* lo, Fixed* hi) {
    Fixed low = std::min(p0, p3), high = std::max(p0, p3);
    // A Bezier curve stays within the range of its control points, so when the inner two lie
    // between the ends, the ends are the extremes.
    if (p1 >= low && p1 <= high && p2 >= low && p2 <= high) {
        *lo = low, *hi = high;
        return;
    }
    // Work relative to the smallest value, scaled down so that the
    // polynomial's coefficients stay within 16.16 range.
    const int64_t g = std::min({p0, p1, p2, p3});
    int64_t q[4] = {p0 - g, p1 - g, p2 - g, p3 - g};
    int s = 0;
    int64_t largest = *std::max_element(q, q + 4);
    // For a largest value of 0x10000000 the loop leaves s = 3, and the shift brings that value
    // down to 0x2000000.
    if (largest > 0x2000000) {
        s = 1;
        while (largest > 0x4000001) {
            largest >>= 1;
            ++s;
        }
        for (int64_t& v : q)
            v >>= s;
    }
    // These are the power-form coefficients. Control values 0, 4.0, 4.0, 0 give a = 0, b = 12.0, c
    // = -12.0, d = 0; the derivative vanishes at t = 0.5, where the curve reaches 3.0.
    const Fixed a = static_cast<Fixed>(q[0]);
    const Fixed b = static_cast<Fixed>(3 * (q[1] - q[0]));
    const Fixed c = static_cast<Fixed>(3 * (q[2] - q[1]) - b);
    const Fixed d = static_cast<Fixed>(q[3] - c - b - q[0]);
    // The extremes lie where the derivative 3D t^2 + 2C t + B vanishes.
    Fixed roots[2] = {};
    const int count = SolveQuadratic(3.0 * d, 2.0 * c, static_cast<double>(b), roots);
    for (int i = 0; i < count; ++i) {
        const Fixed t = roots[i];
        if (t < 0 || t > kFixedOne)
            continue;
        const int64_t local = a + FixedMul(b + FixedMul(c + FixedMul(d, t), t), t);
        // The shift and offset are undone in 64 bits, since the result may pass the 32-bit range
        // before it is clamped.
        const int64_t value = (local << s) + g;
        const Fixed clamped = static_cast<Fixed>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        low = std::min(low, clamped);
        high = std::max(high, clamped);
    }
    *lo = low, *hi = high;
}

// The rectangle can only grow, so it must start with real bounds; an all-zero one would take in
// the origin.
FixedRect& BezierBoundsUnion(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3,
                             FixedRect& rect) {
    Fixed lo = 0, hi = 0;
    CubicExtent(x0, x1, x2, x3, &lo, &hi);
    rect.x0 = std::min(rect.x0, lo);
    rect.x1 = std::max(rect.x1, hi);
    CubicExtent(y0, y1, y2, y3, &lo, &hi);
    rect.y0 = std::min(rect.y0, lo);
    rect.y1 = std::max(rect.y1, hi);
    return rect;
}

const RGBRec16& RGBToCMYKRec(const RGBRec16& rgb, CMYKRec16* out) {
    // Equal channels become black ink alone: a gray of 16384 gives k = 49151, which CMYKRecToRGB
    // turns back into 16384.
    if (rgb.r == rgb.g && rgb.g == rgb.b)
        *out = CMYKRec16{0, 0, 0, static_cast<uint16_t>(65535 - rgb.r)};
    else
        *out = CMYKRec16{static_cast<uint16_t>(65535 - rgb.r), static_cast<uint16_t>(65535 - rgb.g),
                         static_cast<uint16_t>(65535 - rgb.b), 0};
    return rgb;
}

void CMYKRecToRGB(const CMYKRec16& cmyk, RGBRec16* out) {
    auto channel = [&](uint16_t ink) -> uint16_t {
        // Ink plus black can reach 131070, so the sum is held in 32 bits and anything from 65535
        // up gives 0.
        const int32_t sum = int32_t(cmyk.k) + ink;
        return sum < 65535 ? static_cast<uint16_t>(65535 - sum) : 0;
    };
    *out = RGBRec16{channel(cmyk.c), channel(cmyk.m), channel(cmyk.y)};
}

// A factor of 65535 stands for 1.0 and returns the value unchanged; other results round down.
uint16_t ScaleComponent(uint16_t factor, uint16_t value) {
    return static_cast<uint16_t>(UShortMul(factor, value) / 65535u);
}

void ScaleCMYKRec(uint16_t factor, CMYKRec16* cmyk) {
    for (uint16_t* ink : {&cmyk->c, &cmyk->m, &cmyk->y, &cmyk->k})
        *ink = ScaleComponent(factor, *ink);
}

// The factor is the share of darkness kept: 65535 leaves the value alone, 0 gives 65535, and 32768
// turns 0 into 32767.
uint16_t LightenComponent(uint16_t factor, uint16_t value) {
    return static_cast<uint16_t>(value + UShortMul(uint16_t(65535 - factor), uint16_t(65535 - value)) / 65535u);
}

void LightenRGBRec(uint16_t factor, RGBRec16* rgb) {
    for (uint16_t* c : {&rgb->r, &rgb->g, &rgb->b})
        *c = LightenComponent(factor, *c);
}

bool NormalizeScaleMatrix(FixedMatrix& m) {
    if (m.b != 0 || m.c != 0)
        return true;
    if (m.flags & kMtxFloat) {
        constexpr float kSmallest = 0.005f;
        // Scales too near zero are pushed out to the smallest size with their sign kept, so a
        // mirrored axis stays mirrored.
        for (int32_t* v : {&m.a, &m.d}) {
            const float f = MtxBitsFloat(*v);
            if (std::fabs(f) < kSmallest)
                *v = MtxFloatBits(std::signbit(f) ? -kSmallest : kSmallest);
        }
        // Just the storage-format flag is kept before MtxClassify runs on the changed values.
        m.flags = kMtxFloat;
    } else {
        constexpr Fixed kSmallest = 128;  // 1/512
        for (int32_t* v : {&m.a, &m.d})
            if (*v > -kSmallest && *v < kSmallest)
                *v = *v < 0 ? -kSmallest : kSmallest;
        m.flags = 0;
    }
    MtxClassify(m);
    return true;
}

FixedPoint& FitVectorRange(FixedPoint* out, Fixed a, Fixed b) {
    constexpr Fixed kLimit = 0x5A810000;  // 23169.0: sqrt(2) x 23169 < 32768
    auto inRange = [](Fixed v) { return v > -kLimit && v <= kLimit; };
    // Both parts are halved together, which keeps the direction, apart from lost low bits, but not
    // the length.
    while (!inRange(a) || !inRange(b)) {
        a >>= 1;
        b >>= 1;
    }
    out->x = a, out->y = b;
    return *out;
}

void MoveBytes(const void* source, void* destination, uint16_t length) {
    // A zero length never touches the pointers, and memmove allows the two ranges to overlap.
    if (length)
        std::memmove(destination, source, length);
}

bool ElemsDiffer(const Object* a, const Object* b) {
    if (!a || !b)
        return a != b;
    return CompareObjects(a, b) != 0;
}

OPtr<MName> InternName(const char* text) {
    return OPtr<MName>(MNameIntern(text ? text : ""));
}

char16_t DecimalPointWide() {
    const uint8_t point = '.';
    char16_t wide = 0;
    BytesToWChars(&point, &wide, 1);
    return wide;
}

double RoundToDecimals(double x, int32_t n) {
    const double f = std::floor(x);
    if (f == x)
        return x;
    const double scale = std::pow(10.0, n);
    // Only the fraction is scaled, and halves round upward: with n = 1, 1.25 gives 1.3 and -1.25
    // gives -1.2.
    return f + std::floor((x - f) * scale + 0.5) / scale;
}

}  // namespace iw
