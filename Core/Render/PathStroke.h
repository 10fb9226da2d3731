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

namespace pathstroke_detail {

// A point or direction of the stroker in device pixels.
struct Vec {
    double x = 0, y = 0;
};

// The area dashes are built for: the visible area widened by the reach of
// the pen.
struct DashBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct DashCut {
    std::vector<std::vector<Vec>> dashes;  // each dash as a polyline
    bool lastOn = false;                   // the last dash runs to the polyline's end
};

// Cuts a polyline into the dashes of the entries (pixels, alternately on
// and off, repeated; an odd count is repeated twice per period), starting
// with the first dash. Dashes that lie wholly outside the box may be left
// out; the others are the same as cutting every dash would give.
DashCut CutDashes(const std::vector<Vec>& points, const std::vector<double>& entries, const DashBox& box);

}  // namespace pathstroke_detail

}  // namespace iw
