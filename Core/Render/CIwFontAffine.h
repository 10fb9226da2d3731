#pragma once
// The double-precision maps and roundings that the face's text drawing and
// its drawing of glyphs by index share.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Render/DrawPort.h"

namespace iw::ciwfont_detail {

// An affine map in doubles: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    std::pair<double, double> Map(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    std::pair<double, double> Delta(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
    Affine Linear() const { return Affine{a, b, c, d, 0, 0}; }
};

inline Affine ToAffine(const FixedMatrix& m) {
    double v[6];
    MatrixGetDoubleValues(m, v);
    return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// first followed by second.
inline Affine Then(const Affine& first, const Affine& second) {
    return Affine{second.a * first.a + second.c * first.b, second.b * first.a + second.d * first.b,
                  second.a * first.c + second.c * first.d, second.b * first.c + second.d * first.d,
                  second.a * first.tx + second.c * first.ty + second.tx,
                  second.b * first.tx + second.d * first.ty + second.ty};
}

// Path space (where the frame keeps its current point) to device pixels.
inline Affine PathToDevice(const PortFrame& f) {
    return (f.flags & kPortTransformedPaths) ? ToAffine(f.pathMatrix) : Affine{};
}

inline int32_t Round(double v) {
    return static_cast<int32_t>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}

inline Fixed ToFixed(double v) {
    return DoubleToFixed(std::clamp(v, -32767.0, 32767.0));
}

}  // namespace iw::ciwfont_detail
