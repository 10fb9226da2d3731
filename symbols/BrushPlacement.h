#pragma once
// The geometry of brush tips along a flattened outline (a path builder
// buffer in the element's own coordinates): the path's length and layout
// space, the corners where stretched artwork is cut, the frame (point and
// direction) at a distance along the path, and the random generator whose
// five streams vary each tip's copies.
//
// Layout space: stretched rows are built over 0..layoutLength on x, y = 0
// being the path and positive y to the left of travel. Paths of 10,000
// points and longer are compressed into 10,000 units (layoutFactor =
// 10000 / L) so that positions stay inside 16.16.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"

namespace iw {

struct PathBuilderBuffer;

inline constexpr double kBrushLayoutLimit = 10000.0;
// The arc-to-chord ratio above which the path bends (a cut), and above
// which the bend is a sharp corner (two cuts a point either side).
inline constexpr double kBrushBendRatio = 1.005;
inline constexpr double kBrushCornerRatio = 1.1;

// The minimal standard generator (multiplier 48271, modulus 2^31 - 1) in
// Schrage's form: the next state; a state that would be 0 or below wraps
// by the modulus.
int32_t AdvanceRandom(int32_t state);

struct BrushTipRun {
    int32_t random[5] = {};     // stream 1 spacing, 2 rotation, 3 offset, 4 size
    Fixed strokeScale = kFixedOne;
    const PathBuilderBuffer* polyline = nullptr;
    std::vector<Fixed> cuts;    // layout positions
    double length = 0;          // L, points
    Fixed layoutLength = 0;
    double layoutFactor = 1.0;  // layout units per path unit
};

// L, layoutLength and layoutFactor of the run's polyline.
void MeasureBrushPath(BrushTipRun& run);
// The cut positions of stretched, bent artwork: 0, each corner (once for a
// gentle bend, at -1.0 and +1.0 for a sharp one), then the layout end.
void FindBrushCorners(BrushTipRun& run);
// The matrix placing (0, 0) at path position p (points), turned to the
// path's direction there when withRotation. Positions before the start
// and past the end extend the first and last pieces.
FixedMatrix BrushFrameAt(const PathBuilderBuffer& polyline, double p, bool withRotation);

}  // namespace iw
