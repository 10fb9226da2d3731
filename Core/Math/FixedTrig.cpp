// Angles in 16.16 degrees and vector geometry. The transcendental functions
// run in double precision; multiples of 90 degrees are exact.

#include <cmath>
#include <numbers>

#include "Core/Math/FixedInternal.h"
#include "Core/Math/FixedMath.h"

namespace iw {

using mathdetail::Int128;
using mathdetail::RoundedSqrt;
using mathdetail::Saturate32;

namespace {
constexpr double kRadiansPerRaw = std::numbers::pi / (180.0 * 65536.0);
constexpr double kRawPerRadian = (180.0 * 65536.0) / std::numbers::pi;

// The angle reduced into 0 <= r < 360 degrees (raw 16.16).
inline int64_t ReduceTurn(int64_t degrees) {
    // The remainder takes the sign of the angle: -90 degrees stays -90 and is lifted to 270. The
    // 64-bit parameter leaves room for the 90 degrees FixedCos adds.
    int64_t r = degrees % kFixed360;
    return r < 0 ? r + kFixed360 : r;
}

// sin of a reduced angle, exact at the quarter turns.
Fixed SinReduced(int64_t r) {
    // r has to be reduced already, as r / kFixed90 indexes four entries: 270 degrees picks entry
    // 3, which is -1.0.
    if (r % kFixed90 == 0) {
        static constexpr Fixed kQuarter[4] = {0, kFixedOne, 0, -kFixedOne};
        return kQuarter[r / kFixed90];
    }
    return static_cast<Fixed>(std::lround(std::sin(static_cast<double>(r) * kRadiansPerRaw) * 65536.0));
}

// The direction of (dx, dy) in raw 16.16 degrees, -180..180.
int64_t Atan2Raw(Fixed dx, Fixed dy) {
    return std::llround(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kRawPerRadian);
}
}  // namespace

Fixed FixedSin(Fixed degrees) { return SinReduced(ReduceTurn(degrees)); }

// The cosine is the sine a quarter turn further on. The sum is formed in 64 bits, since the
// largest angles plus 90 degrees do not fit a Fixed.
Fixed FixedCos(Fixed degrees) { return SinReduced(ReduceTurn(int64_t{degrees} + kFixed90)); }

Fixed FixedTan(Fixed degrees) {
    // The tangent repeats after 180 degrees, so -90 and 270 also reduce to 90, where it has no
    // finite value and the overflow is raised.
    int64_t r = int64_t{degrees} % kFixed180;
    if (r < 0) r += kFixed180;
    if (r == 0) return 0;
    if (r == kFixed90) {
        FixedOverflowRaise();
        return kFixedMax;
    }
    return DoubleToFixed(std::tan(static_cast<double>(r) * kRadiansPerRaw));
}

Fixed FixedArcTan(Fixed ratio) {
    return static_cast<Fixed>(std::llround(std::atan(FixedToDouble(ratio)) * kRawPerRadian));
}

Fixed FixedVectorLength(Fixed dx, Fixed dy) {
    using U128 = unsigned __int128;
    U128 sq = static_cast<U128>(int64_t{dx} * dx) + static_cast<U128>(int64_t{dy} * dy);
    // The longest vector is about 1.41 * 2^31 raw units, more than a Fixed holds, so the root
    // saturates.
    return Saturate32(static_cast<Int128>(RoundedSqrt(sq)));
}

Fixed FixedVectorAngle(Fixed dx, Fixed dy) {
    if (dx == 0 && dy == 0) return 0;
    int64_t a = Atan2Raw(dx, dy);
    if (a < 0) a += kFixed360;
    if (a >= kFixed360) a -= kFixed360;
    return static_cast<Fixed>(a);
}

Fixed FixedVectorAngleSigned(Fixed dx, Fixed dy) {
    if (dx == 0 && dy == 0) return 0;
    int64_t a = Atan2Raw(dx, dy);
    // A direction just below the negative x axis, such as dx = -0x80000000, dy = -1, rounds to
    // -180 degrees. It is answered as 180, so the half turn has one value.
    return a <= -kFixed180 ? kFixed180 : static_cast<Fixed>(a);
}

void FixedOffsetPoint(Fixed dx, Fixed dy, Fixed distance, Fixed x0, Fixed y0, FixedPoint* out) {
    if (dx == 0 && dy == 0) {
        *out = {x0, y0};
        return;
    }
    // Raw distance over raw length, so the 16.16 scaling cancels out: (3, 4) with distance 10
    // gives 2 and the offset (6, 8).
    double scale = static_cast<double>(distance) / std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    out->x = Saturate32(Int128{x0} + std::llround(scale * dx));
    out->y = Saturate32(Int128{y0} + std::llround(scale * dy));
}

Fixed PointSegmentDistance(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed px, Fixed py, FixedPoint* nearest) {
    using U128 = unsigned __int128;
    // The difference of two 32-bit values needs 33 bits, and the products of such differences more
    // than 64; hence the two wider types.
    const int64_t vx = int64_t{x1} - x0, vy = int64_t{y1} - y0;
    const int64_t wx = int64_t{px} - x0, wy = int64_t{py} - y0;
    const Int128 dot = Int128{wx} * vx + Int128{wy} * vy;
    const Int128 len2 = Int128{vx} * vx + Int128{vy} * vy;

    // Beyond an end the nearest point is that end.
    auto toEnd = [&](Fixed ex, Fixed ey) {
        if (nearest) *nearest = {ex, ey};
        int64_t ux = int64_t{px} - ex, uy = int64_t{py} - ey;
        U128 sq = static_cast<U128>(Int128{ux} * ux) + static_cast<U128>(Int128{uy} * uy);
        return Saturate32(static_cast<Int128>(RoundedSqrt(sq)));
    };
    // dot / len2 is the position along the segment, 0 at the first end and 1 at the second;
    // comparing the two avoids the division. A segment of no length goes to its first end.
    if (len2 == 0 || dot <= 0) return toEnd(x0, y0);
    if (dot >= len2) return toEnd(x1, y1);

    // The cross product over the length is the distance from the line. For (0, 0)-(4, 0) and the
    // point (1, 3), cross is -12 and len 4, giving 3; t is 4 / 16, so nearest is (1, 0).
    const Int128 cross = Int128{wx} * vy - Int128{wy} * vx;
    const long double len = std::sqrt(static_cast<long double>(len2));
    if (nearest) {
        long double t = static_cast<long double>(dot) / static_cast<long double>(len2);
        nearest->x = static_cast<Fixed>(x0 + std::llround(t * vx));
        nearest->y = static_cast<Fixed>(y0 + std::llround(t * vy));
    }
    long double dist = std::fabs(static_cast<long double>(cross)) / len;
    return Saturate32(static_cast<Int128>(std::llround(dist)));
}

}  // namespace iw
