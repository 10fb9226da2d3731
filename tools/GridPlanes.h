#pragma once
// The projection of flat artwork onto the planes of a perspective grid and
// back, as the perspective grid tool uses it. A plane is an anchor O, an
// optional horizontal vanishing point H and an optional vertical vanishing
// point V (a missing one leaves that direction parallel). A flat offset d
// along a receding direction is foreshortened toward the vanishing point's
// height: base + d / (1 + d / h).
//
// Everything is 16.16 document units (y up), computed in doubles where a
// result is converted back. Each operation answers false when it cannot:
// parallel lines, a result of 17000 points or more, a point at or beyond a
// vanishing point; the outputs are then left as they were.

#include <array>
#include <cstdint>

#include "Core/Db/PerspectiveGrid.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"

namespace iw::gridplane {

// Results of this magnitude or more fail.
inline constexpr double kLimitPt = 17000.0;

// Plane codes: 0 flat, 1 left wall, 2 right wall, 3 floor, 4 floor turned.
inline constexpr int16_t kFlat = 0, kLeftWall = 1, kRightWall = 2, kFloor = 3, kFloorTurned = 4;

struct Plane {
    FixedPoint o{};
    bool hasH = false;
    FixedPoint h{};
    bool hasV = false;
    FixedPoint v{};
};

// Four corners: flat bottom-left, bottom-right, top-right, top-left.
using Quad = std::array<FixedPoint, 4>;

// The plane of a grid record: 1 and 2 the walls (anchored at the ground
// points, receding to their vanishing points, upright unless there is a
// third), 3 and 4 the floor anchored between the two vanishing points on
// the ground line. False for another code.
bool PlaneOf(const PageGridRec& grid, int16_t plane, Plane* out);

// x of the line a-b at y (fails when a.y = b.y), y at x (fails when
// a.x = b.x).
bool LineXAtY(FixedPoint a, FixedPoint b, Fixed y, Fixed* out);
bool LineYAtX(FixedPoint a, FixedPoint b, Fixed x, Fixed* out);
// Where the lines a1-a2 and b1-b2 meet; fails when parallel.
bool Meet(FixedPoint a1, FixedPoint a2, FixedPoint b1, FixedPoint b2, FixedPoint* out);

// The foreshortened position of the flat offset d from base toward the
// vanishing height top; fails when top = base or d / h = -1.
bool Depth(Fixed d, Fixed base, Fixed top, Fixed* out);
// The flat offset of the foreshortened offset e (from base toward top);
// fails when 1 - e / h = 0.
bool InverseDepth(Fixed e, Fixed base, Fixed top, Fixed* out);

// The quad of the flat bounds placed with their ratio point at the flat
// position on the plane, grown by the steps on every side.
bool ProjectToPlane(const Plane& plane, FixedPoint flatPos, const FixedRect& bounds, FixedPoint ratios,
                    FixedPoint steps, Quad* out);
// The flat position of a point of the plane; fails when the point does not
// lie short of the vanishing points.
bool PlaneToFlat(const Plane& plane, FixedPoint q, FixedPoint* out);

// Whether p lies strictly on o's side of the height (or width) of a
// vanishing point.
bool OnSideY(FixedPoint o, FixedPoint vp, FixedPoint p);
bool OnSideX(FixedPoint o, FixedPoint vp, FixedPoint p);

// The plane's scale: with two or more vanishing points s = |horizon -
// ground| / |left VP x - right VP x|, the walls (s, 1), the floor (s, s);
// with one (1, 1).
FixedPoint PlaneScale(const PageGridRec& grid, int16_t plane);
// The bounds scaled about the point: from inside, every edge moves toward
// it by (1 - s) of its distance; otherwise the right and top edges move
// toward the left and bottom by (1 - s) of the size. A size that becomes
// 0 becomes 1 point.
FixedRect ScaleBoundsAbout(const FixedRect& bounds, FixedPoint scale, FixedPoint about);

// The square root of the quad's bounds' area over the copy's bounds' area;
// the ratio of the nonzero sides when the copy is flat in one direction;
// 1.0 when both are flat.
Fixed AreaScale(const FixedRect& envelopeBounds, const FixedRect& copyBounds);

}  // namespace iw::gridplane
