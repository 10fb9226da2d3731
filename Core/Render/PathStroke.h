#pragma once
// The flattening of the dashed stroker: the port's current path as device
// polylines.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

class MPath;

// Separates subpaths in DashFlattenResult::points.
inline constexpr int32_t kDashSeparator = INT32_MIN;

struct DashFlattenResult {
    std::vector<FixedPoint> points;  // subpaths separated by (kDashSeparator, kDashSeparator)
    bool closed = false;             // some subpath was closed
    // For each closepath: the count of points up to it.
    std::vector<int32_t> closedSubpaths;
    Fixed totalLength = 0;  // 32767.0 when it overflows
};

// The port's current path in device coordinates (through the port: a pushed
// frame with the identity matrix), or the given path's records when the
// port has no path; curves flattened after doubling their coordinates up to
// 8192.0 (a curve entirely at the origin is not doubled).
DashFlattenResult FlattenPathForDash(const MPath* path);

}  // namespace iw
