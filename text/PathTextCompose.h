#pragma once
// The pieces of per-glyph placement along a polyline that TFOnPath's
// composition uses: the walk to the segment holding an arc position and the
// glyph matrix that follows that segment.

#include <cstdint>

#include "Core/Db/PathBuilder.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Tag.h"

namespace iw {
namespace pathlayout {

// Spacing correction on curves (orientation 0, left alignment).
inline constexpr TagId kCurveSpacingTag = 5202;

// The segment a walk stopped on: its start point and unit direction, its
// angle in degrees and the arc position of its start (closed polylines
// count the turns already made), all in points.
struct Placement {
    double startX = 0, startY = 0;
    double dirX = 1, dirY = 0;
    double angle = 0;
    double segmentStart = 0;
};

// Walks a polyline by arc position (16.16), remembering the segment where
// the last walk stopped; a position before it starts again from the first
// segment. A closed polyline wraps past its end.
class GlyphWalker {
public:
    explicit GlyphWalker(const PathBuilderBuffer* polyline) : polyline_(polyline) {}
    // The distance from a to the end of the segment holding it; 0 past the
    // end of an open polyline (or on one without length). out (may be null)
    // receives the segment.
    Fixed Walk(int64_t a, Placement* out);

private:
    const PathBuilderBuffer* polyline_;
    int32_t segment_ = 0;
    int64_t segmentStart_ = 0;
};

// A glyph's linear map and its origin, in points.
struct GlyphMatrix {
    double a = 1, b = 0, c = 0, d = 1;
    double originX = 0, originY = 0;
    // The map acting about the origin, as a 16.16 matrix.
    FixedMatrix AboutOrigin() const;
};

// The glyph at arc position b (points) of width W on the segment where: its
// origin on that segment's line, moved by the baseline offset shift; the
// orientation 0 rotated, 1 rotated and skewed, 2 skewed vertically, 3
// upright and centred.
GlyphMatrix MakeGlyphMatrix(const Placement& where, double b, double width, double shift, int32_t orientation);

}  // namespace pathlayout
}  // namespace iw
