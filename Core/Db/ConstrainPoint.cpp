#include "Core/Db/ConstrainPoint.h"

#include "Core/Db/DocManSnap.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

FixedPoint ConstrainPoint(FixedPoint anchor, FixedPoint point) {
    const FixedMatrix& rotation = GetConstrainRotation();
    FixedPoint out = point;
    if (rotation.flags & kMtxIdentity) {
        ConstrainTo45(anchor, point, &out);
        return out;
    }
    // Into the constrain frame around the anchor, snapped there, and back.
    FixedMatrix inverse = kIdentityMatrix;
    if (!MtxInvert(rotation, inverse)) {
        ConstrainTo45(anchor, point, &out);
        return out;
    }
    const FixedPoint local = MtxTransformPoint(inverse, point.x - anchor.x, point.y - anchor.y);
    FixedPoint snapped{};
    ConstrainTo45(FixedPoint{0, 0}, local, &snapped);
    const FixedPoint back = MtxTransformPoint(rotation, snapped.x, snapped.y);
    return FixedPoint{anchor.x + back.x, anchor.y + back.y};
}

}  // namespace iw
