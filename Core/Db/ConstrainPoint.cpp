#include "Core/Db/ConstrainPoint.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/DocManSnap.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

namespace constrainpoint_detail {

// The vector snapped to the nearest of the eight directions of 45 degrees,
// switching exactly halfway (tan 22.5 degrees = sqrt 2 - 1): along an axis
// the vector keeps its component on that axis, along a diagonal both
// components take the larger magnitude.
FixedPoint SnapToEightDirections(Fixed dx, Fixed dy) {
    const double ax = std::fabs(static_cast<double>(dx));
    const double ay = std::fabs(static_cast<double>(dy));
    const double tan22_5 = std::sqrt(2.0) - 1.0;
    if (ay <= ax * tan22_5)
        return FixedPoint{dx, 0};
    if (ax <= ay * tan22_5)
        return FixedPoint{0, dy};
    const Fixed m = static_cast<Fixed>(std::max(ax, ay));
    return FixedPoint{dx < 0 ? -m : m, dy < 0 ? -m : m};
}

}  // namespace constrainpoint_detail

FixedPoint ConstrainPoint(FixedPoint anchor, FixedPoint point) {
    using namespace constrainpoint_detail;
    const FixedMatrix& rotation = GetConstrainRotation();
    if (rotation.flags & kMtxIdentity) {
        const FixedPoint d = SnapToEightDirections(point.x - anchor.x, point.y - anchor.y);
        return FixedPoint{anchor.x + d.x, anchor.y + d.y};
    }
    // The vector is taken into the frame of the constrain angle, snapped
    // there and turned back.
    FixedMatrix back = kIdentityMatrix;
    if (!MtxInvert(rotation, back))
        return point;
    const FixedPoint local = MtxTransformDelta(back, point.x - anchor.x, point.y - anchor.y);
    const FixedPoint snapped = SnapToEightDirections(local.x, local.y);
    const FixedPoint turned = MtxTransformDelta(rotation, snapped.x, snapped.y);
    return FixedPoint{anchor.x + turned.x, anchor.y + turned.y};
}

}  // namespace iw
