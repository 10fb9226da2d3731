// The player's mapping of logical coordinates onto the page and its shape
// records: lines, polylines, polygons, Bezier curves, rectangles, ellipses,
// arcs, chords and pies.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Db/DBIF.h"
#include "Core/Db/ElemList.h"
#include "Core/Object/MList.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/BasicProcs.h"
#include "import/ArcSegments.h"
#include "import/emf/EmfState.h"

namespace iw::emf {

namespace {

// A whole number of points as 16.16, held inside the 16.16 range.
Fixed WholeToFixed(double v) {
    // Only a NaN differs from itself. It would pass through clamp, and casting it to an integer
    // has no defined result.
    if (!(v == v))
        return 0;
    // The fraction is cut toward zero, so 12.9 gives 12 and -12.9 gives -12. The limit of 32767
    // keeps the product with kFixedOne inside 32 bits.
    const double cut = std::trunc(std::clamp(v, -32767.0, 32767.0));
    return static_cast<Fixed>(cut) * kFixedOne;
}

// In the mappings where y grows downward, MapCoords gives a y at or below zero for points under
// the origin. Adding the page height measures it from the page's bottom edge instead.
Fixed PageOffsetY(const PlayerState& s, Fixed y, bool twipsToo) {
    switch (s.mapMode) {
    case kMapText:
    case kMapIsotropic:
    case kMapAnisotropic:
        return y + s.pageHeight;
    case kMapTwips:
        return twipsToo ? y + s.pageHeight : y;
    default:
        return y;
    }
}

}  // namespace

// Two steps: the window-to-viewport scale with both origins, cut to a whole number, then the page
// factors fx and fy. A relative value is a length, so it skips the origins and comes out
// non-negative even though fy may be negative. The world transform is not applied here; EndShape
// does that to the finished shape.
FixedPoint MapCoords(const PlayerState& s, int32_t x, int32_t y, bool relative) {
    double px, py;
    if (relative) {
        px = s.sx * x;
        py = s.sy * y;
    } else {
        // The subtraction is done in double because the difference of two 32-bit coordinates may
        // not fit in 32 bits.
        px = s.sx * (static_cast<double>(x) - s.wox) + s.vox;
        py = s.sy * (static_cast<double>(y) - s.woy) + s.voy;
    }
    FixedPoint out{FixedMul(WholeToFixed(px), s.fx), FixedMul(WholeToFixed(py), s.fy)};
    if (relative) {
        out.x = out.x < 0 ? -out.x : out.x;
        out.y = out.y < 0 ? -out.y : out.y;
    }
    return out;
}

// In the text mapping with zero origins and a page 792 high, logical (100, 50) becomes (100, -50)
// in MapCoords and (100, 742) here.
FixedPoint MapPoint(const PlayerState& s, int32_t x, int32_t y) {
    FixedPoint p = MapCoords(s, x, y, false);
    p.y = PageOffsetY(s, p.y, true);
    return p;
}

// The corners are mapped one by one and not sorted, so y0 may be greater than y1. Code that needs
// a size has to take the absolute difference, as Arc does.
FixedRect MapRect(const PlayerState& s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const FixedPoint a = MapCoords(s, left, top, false), b = MapCoords(s, right, bottom, false);
    return FixedRect{a.x, PageOffsetY(s, a.y, false), b.x, PageOffsetY(s, b.y, false)};
}

// Must run after each change of extent, with both window extents non-zero; SetExtent refuses
// zeros. Both axes get the smaller page factor, so the picture fits the page without distortion.
// If the viewport extents times unitFactor are 1224 by 1224 on a 612 by 792 page, the factors are
// 0.5 and about 0.647, and fx becomes 0.5 and fy -0.5.
void RecomputeScale(PlayerState& s) {
    s.sx = static_cast<double>(s.vex) / s.wex;
    s.sy = static_cast<double>(s.vey) / s.wey;
    const double w = FixedToDouble(s.pageWidth), h = FixedToDouble(s.pageHeight);
    // An axis whose scale is exactly 1 gives 0 here. As the smaller value wins, that 0 takes both
    // axes to the fallback of 1 and -1 below.
    const double bx = s.sx != 1.0 && s.unitFactor != 0 ? w / (s.vex * s.unitFactor) : 0;
    const double by = s.sy != 1.0 && s.unitFactor != 0 ? h / (s.vey * s.unitFactor) : 0;
    // The factors drop the signs of the extents; a mirrored axis survives through the sign of sx
    // or sy.
    Fixed fx = std::abs(DoubleToFixed(bx)), fy = -std::abs(DoubleToFixed(by));
    const Fixed smaller = std::min(fx, -fy);
    fx = smaller;
    fy = -smaller;
    if (fy == 0) {
        fx = kFixedOne;
        fy = -kFixedOne;
    }
    s.fx = fx;
    s.fy = fy;
}

void ApplyFill(PlayerState& s) {
    s.dbif->Push(s.fill.get());
    s.dbif->ApplyFill();
}

void ApplyStroke(PlayerState& s) {
    s.dbif->Push(s.stroke.get());
    s.dbif->ApplyStroke();
}

// Sets both paints to null, so a shape that afterwards applies just its stroke, such as a Bezier
// curve or an open arc, has no fill.
void ClearAttrs(PlayerState& s) {
    s.dbif->Push(nullptr);
    s.dbif->ApplyStroke();
    s.dbif->Push(nullptr);
    s.dbif->ApplyFill();
}

// Ends the shape on top of the stack into whatever lies beneath it: the picture's group, or the
// composite path for one figure of a poly-polygon. The depth test below holds for a shape directly
// in the group, so a composite path is never split between two groups.
void EndShape(PlayerState& s, bool withWorld) {
    // A picture group holds at most as many members as a list can: a full
    // one goes to the layer and the picture goes on in a new group.
    if (s.pictureDepth > 0 && s.dbif->GetStack()->Count() == s.pictureDepth + 1) {
        auto* group = ObjectCast<ElemList>(s.dbif->PeekGroup(1));
        if (group && group->GetElems() && !group->GetElems()->HasRoom()) {
            // The shape is held here while it is off the stack, since the full group must be on
            // top to be ended. The new group takes the old one's place before the shape goes back,
            // so s.pictureDepth stays right.
            OPtr<Object> shape(s.dbif->Peek(0, classid::kObject));
            s.dbif->Pop();
            s.dbif->EndElem(true, false);
            s.dbif->NewGroup(true);
            s.dbif->Push(shape.get());
        }
    }
    // The world transform acts on the whole shape, not on its points. A figure inside a composite
    // path passes false, otherwise it would be transformed once alone and again with the
    // composite.
    if (withWorld) {
        const FixedMatrix& m = s.world;
        const bool isFloat = (m.flags & kMtxFloat) != 0;
        // The matrix entries are 32-bit integers that hold either float bits or 16.16 values, as
        // kMtxFloat tells; both kinds are turned into floats here.
        auto value = [&](int32_t v) { return isFloat ? MtxBitsFloat(v) : static_cast<float>(FixedToDouble(v)); };
        s.dbif->ApplyTransformFloat(value(m.a), value(m.b), value(m.c), value(m.d), value(m.tx), value(m.ty));
    }
    s.dbif->EndElem(true, false);
}

namespace {

// The world transform of a record's six single-precision entries.
FixedMatrix XformToMatrix(const float e[6]) {
    FixedMatrix m{};
    MtxSetFloatValues(m, e[0], e[1], -e[2], e[3], e[4], -e[5]);
    return m;
}

bool ReadXform(const Record& r, float e[6]) {
    // The six floats fill offsets 8 to 31. An infinity or NaN rejects the record, which keeps it
    // out of s.world and so out of every later shape. On false, e may be partly filled.
    for (int i = 0; i < 6; ++i)
        if (!r.F32(8 + 4 * static_cast<size_t>(i), &e[i]) || !std::isfinite(e[i]))
            return false;
    return true;
}

void SetMapMode(PlayerState& s, uint32_t mode) {
    s.mapMode = static_cast<int16_t>(mode);
    // Records that a mode was chosen explicitly, so that SetExtent no longer turns the text
    // mapping into the anisotropic one.
    s.mapFlags |= kMapFixed;
    const double metric = 2.834645669291339;
    switch (mode) {
    case kMapText:
        s.fx = kFixedOne, s.fy = -kFixedOne, s.sx = s.sy = 1.0;
        break;
    case kMapLoMetric:
    case kMapHiMetric:
        s.fx = s.fy = DoubleToFixed(metric), s.sx = s.sy = metric;
        break;
    case kMapLoEnglish:
    case kMapHiEnglish:
        s.fx = s.fy = 72 * kFixedOne, s.sx = s.sy = 72.0;
        break;
    case kMapTwips:
        s.fx = 72 * kFixedOne, s.fy = -72 * kFixedOne, s.sx = 72.0, s.sy = -72.0;
        break;
    // The isotropic and anisotropic modes come here: they keep the present scales until an extent
    // record calls RecomputeScale.
    default:
        break;
    }
}

// A new extent, or a scaled one: zero extents would divide by zero, so
// such a record is ignored and the mapping kept.
void SetExtent(PlayerState& s, bool viewport, int64_t x, int64_t y) {
    // The arguments are 64 bits wide because a scaled extent may exceed 32 bits; the range is
    // tested before the casts below could cut it.
    if (x == 0 || y == 0 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return;
    // Extents have no use in a text mapping that was merely the default, so the first extent
    // record switches it to one that scales.
    if (s.mapMode == kMapText && !(s.mapFlags & kMapFixed)) {
        s.mapMode = kMapAnisotropic;
        s.mapFlags |= kMapFixed;
    }
    if (viewport) {
        s.vex = static_cast<int32_t>(x), s.vey = static_cast<int32_t>(y);
        s.mapFlags |= kViewportSet;
    } else {
        s.wex = static_cast<int32_t>(x), s.wey = static_cast<int32_t>(y);
    }
    RecomputeScale(s);
}

}  // namespace

// True means the record type belongs here, even if the record was too short and changed nothing.
// False lets the player offer the record to the shape handler and then to the text and bitmap one.
bool PlayMappingRecord(PlayerState& s, const Record& r) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t mode = 0;
    switch (r.type) {
    case 17:
        if (r.U32(8, &mode))
            SetMapMode(s, mode);
        return true;
    case 9:
    case 11:
        if (r.I32(8, &a) && r.I32(12, &b))
            SetExtent(s, r.type == 11, a, b);
        return true;
    case 10:
        if (r.I32(8, &a) && r.I32(12, &b))
            s.wox = a, s.woy = b;
        return true;
    case 12:
        if (r.I32(8, &a) && r.I32(12, &b))
            s.vox = a, s.voy = b;
        return true;
    case 31:
    case 32:
        if (r.I32(8, &a) && r.I32(12, &b) && r.I32(16, &c) && r.I32(20, &d) && b != 0 && d != 0) {
            const bool viewport = r.type == 31;
            // Types 31 and 32 scale the current extent by a fraction for each axis. Multiplying
            // first keeps the precision: 201 scaled by 3/2 gives 603 / 2 = 301, while 3 / 2 first
            // would leave 201. The product of two 32-bit values fits in 64 bits.
            const int64_t ex = viewport ? s.vex : s.wex, ey = viewport ? s.vey : s.wey;
            SetExtent(s, viewport, int64_t{a} * ex / b, int64_t{c} * ey / d);
        }
        return true;
    case 19:
        if (r.U32(8, &mode)) {
            if (mode == 1)
                s.pathFlags |= kPathEvenOdd;
            else
                s.pathFlags &= static_cast<uint16_t>(~kPathEvenOdd);
        }
        return true;
    case 35: {
        float e[6];
        if (ReadXform(r, e))
            s.world = XformToMatrix(e);
        return true;
    }
    case 36: {
        float e[6];
        if (!ReadXform(r, e) || !r.U32(32, &mode))
            return true;
        FixedMatrix m = XformToMatrix(e);
        // Mode 1 resets the world and ignores the six entries, though they must still have been
        // readable. Modes 2 and 3 combine the same two matrices in opposite order. The result is
        // left in the second argument, so mode 3 has to copy m back.
        if (mode == 1) {
            s.world = kIdentityMatrix;
        } else if (mode == 2) {
            MtxConcat(m, s.world);
        } else if (mode == 3) {
            MtxConcat(s.world, m);
            s.world = m;
        }
        return true;
    }
    case 27:
        // The position is kept in page coordinates, so a later change of mapping does not move it.
        if (r.I32(8, &a) && r.I32(12, &b))
            s.position = MapPoint(s, a, b);
        return true;
    default:
        return false;
    }
}

namespace {

// The points of a record, 32-bit or 16-bit, mapped onto the page; false
// when the record does not hold them.
bool ReadPoints(const PlayerState& s, const Record& r, size_t at, uint32_t count, bool small,
                std::vector<FixedPoint>* out) {
    const size_t each = small ? 4 : 8;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow, and it bounds
    // the reserve below by the record's real size. A 60-byte record with points at 28 has 32 bytes
    // for them: 8 small points or 4 large ones. The min covers a start beyond the record's end.
    if (count > (r.size - std::min<size_t>(r.size, at)) / each)
        return false;
    out->clear();
    out->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t p = at + i * each;
        int32_t x = 0, y = 0;
        // The results of these reads need no test, since the count was checked against the record
        // above.
        if (small) {
            int16_t x16 = 0, y16 = 0;
            r.I16(p, &x16);
            r.I16(p + 2, &y16);
            x = x16, y = y16;
        } else {
            r.I32(p, &x);
            r.I32(p + 4, &y);
        }
        out->push_back(MapPoint(s, x, y));
    }
    return true;
}

// Both control points lie on the anchor itself, which makes straight edges. The fast form is used
// by AddPoints alone, after it has reserved the room.
void AppendCorner(DBIF* dbif, FixedPoint p, bool fast) {
    if (fast)
        dbif->PathAppendPointFast(0, p.x, p.y, 1, p.x, p.y, 1, p.x, p.y);
    else
        dbif->PathAppendPoint(0, p.x, p.y, 1, p.x, p.y, 1, p.x, p.y);
}

// The points from the last to the first; with close, the last once more
// when it differs from the first in both x and y.
void AddPoints(PlayerState& s, const std::vector<FixedPoint>& points, bool close) {
    // One more than the points, for the repeated closing point. The limit is applied before the
    // cast, so a huge count cannot turn negative.
    s.dbif->PathReserve(static_cast<int32_t>(std::min<size_t>(points.size() + 1, 32001)));
    for (size_t i = points.size(); i-- > 0;)
        AppendCorner(s.dbif, points[i], true);
    // The points A, B, C went in as C, B, A, so the path starts at the last point, and appending C
    // again leads back to its start.
    if (close && !points.empty() && points.back().x != points.front().x && points.back().y != points.front().y)
        AppendCorner(s.dbif, points.back(), true);
}

// Bit 0 and bit 2 of the path flags set or cleared.
uint16_t ShapeFlags(const PlayerState& s, bool closed) {
    // Bits other than these two pass through, so the even-odd choice of the polygon fill mode
    // reaches the shape.
    const uint16_t both = kPathClosed | kPathShape;
    return closed ? static_cast<uint16_t>(s.pathFlags | both) : static_cast<uint16_t>(s.pathFlags & ~both);
}

void Polyline(PlayerState& s, const std::vector<FixedPoint>& points, bool closed) {
    s.dbif->NewPath();
    AddPoints(s, points, closed);
    ClearAttrs(s);
    ApplyFill(s);
    s.dbif->SetPathFlags(ShapeFlags(s, closed));
    ApplyStroke(s);
    EndShape(s, true);
}

// Poly-polyline and poly-polygon: the number of figures at 24, the total
// of points at 28, the counts from 32, then the points.
bool ReadFigures(const PlayerState& s, const Record& r, bool small, std::vector<std::vector<FixedPoint>>* out) {
    uint32_t figures = 0, total = 0;
    if (!r.U32(24, &figures) || !r.U32(28, &total))
        return false;
    // Bounds the number of figures by the room for their counts, which also keeps pointsAt within
    // the record.
    if (figures > (r.size - std::min<size_t>(r.size, 32)) / 4)
        return false;
    const size_t pointsAt = 32 + size_t{figures} * 4;
    std::vector<FixedPoint> all;
    if (!ReadPoints(s, r, pointsAt, total, small, &all))
        return false;
    size_t used = 0;
    for (uint32_t i = 0; i < figures; ++i) {
        uint32_t n = 0;
        r.U32(32 + size_t{i} * 4, &n);
        // Each count takes the next slice of the points. With 7 points, counts of 4 and 3 give
        // slices 0 to 3 and 4 to 6; counts of 4 and 4 fail, as 3 points are left. The caller then
        // drops the whole record, including figures already in *out.
        if (n > all.size() - used)
            return false;
        out->emplace_back(all.begin() + static_cast<std::ptrdiff_t>(used),
                          all.begin() + static_cast<std::ptrdiff_t>(used + n));
        used += n;
    }
    return true;
}

void PolyBezier(PlayerState& s, const std::vector<FixedPoint>& points, bool fromCurrent) {
    // A poly-Bezier-to starts at the current position and moves it to its
    // last point; a poly-Bezier starts at its own first point.
    const FixedPoint start = fromCurrent ? s.position : points.empty() ? FixedPoint{0, 0} : points.front();
    const size_t first = fromCurrent ? 0 : 1;
    // This must come before the segment count: with no points, size minus first would wrap round
    // to a huge number.
    if (!fromCurrent && points.empty())
        return;
    // Each segment takes two control points and an end point. Seven points of a poly-Bezier are a
    // start and two segments; six points of a poly-Bezier-to are two segments as well. Points left
    // over after the last full segment are ignored.
    const size_t segments = (points.size() - first) / 3;
    s.dbif->NewPath();
    s.dbif->PathMoveTo(start.x, start.y);
    for (size_t i = 0; i < segments; ++i) {
        const FixedPoint& a = points[first + 3 * i];
        const FixedPoint& b = points[first + 3 * i + 1];
        const FixedPoint& c = points[first + 3 * i + 2];
        s.dbif->PathCurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
    }
    // Without a full segment nothing was drawn, so the position stays where it was.
    if (fromCurrent && segments > 0)
        s.position = points[first + 3 * segments - 1];
    ClearAttrs(s);
    s.dbif->SetPathFlags(static_cast<uint16_t>((s.pathFlags & ~kPathClosed) | kPathShape));
    ApplyStroke(s);
    EndShape(s, true);
}

void FinishBox(PlayerState& s) {
    ClearAttrs(s);
    ApplyFill(s);
    ApplyStroke(s);
    EndShape(s, true);
}

bool ReadBox(const Record& r, size_t at, int32_t box[4]) {
    for (int i = 0; i < 4; ++i)
        if (!r.I32(at + 4 * static_cast<size_t>(i), &box[i]))
            return false;
    return true;
}

// The whole-degree angle of a radial point about the record box's centre,
// then put in its quadrant by the mapped point against the mapped centre.
int32_t ArcAngle(const PlayerState& s, const int32_t box[4], int32_t x, int32_t y) {
    // The sums are made in double, as two 32-bit edges may add up to more than 32 bits.
    const double cx = (static_cast<double>(box[0]) + box[2]) / 2, cy = (static_cast<double>(box[1]) + box[3]) / 2;
    const double dx = x - cx, dy = y - cy;
    int32_t angle;
    if (dx == 0)
        angle = 90;
    else
        angle = static_cast<int32_t>(FixedArcTan(DoubleToFixed(std::clamp(dy / dx, -32767.0, 32767.0))) >> 16);
    if (angle < 0)
        angle = -angle;
    const FixedPoint p = MapPoint(s, x, y);
    const FixedRect mapped = MapRect(s, box[0], box[1], box[2], box[3]);
    const Fixed mcx = mapped.x0 / 2 + mapped.x1 / 2, mcy = mapped.y0 / 2 + mapped.y1 / 2;
    // The angle is now 0 to 90 without a sign, and the side of the centre picks the quadrant. In
    // the text mapping, for a box from (0, 0) to (100, 100), the corner (100, 0) is at the upper
    // right and gives 45; (0, 0) gives 135, (0, 100) gives 225 and (100, 100) gives 315.
    if (p.x < mcx)
        return p.y >= mcy ? 180 - angle : angle + 180;
    return p.y < mcy ? 360 - angle : angle;
}

}  // namespace

namespace {

void Arc(PlayerState& s, const Record& r) {
    int32_t box[4], sx = 0, sy = 0, ex = 0, ey = 0;
    if (!ReadBox(r, 8, box) || !r.I32(24, &sx) || !r.I32(28, &sy) || !r.I32(32, &ex) || !r.I32(36, &ey))
        return;
    const int32_t start = ArcAngle(s, box, sx, sy), end = ArcAngle(s, box, ex, ey);
    const FixedRect m = MapRect(s, box[0], box[1], box[2], box[3]);
    // Each edge is halved before adding, because the sum of two 16.16 coordinates may overflow.
    const Fixed cx = m.x0 / 2 + m.x1 / 2, cy = m.y0 / 2 + m.y1 / 2;
    // The angles run counter-clockwise on the page (y up), so the radii
    // are taken as lengths: a signed radius would mirror the arc.
    const Fixed rx = std::abs(m.x1 / 2 - m.x0 / 2), ry = std::abs(m.y1 / 2 - m.y0 / 2);
    int32_t sweep = start - end;
    // Makes the sweep run counter-clockwise from start to end, across 0 where needed. From 45 to
    // 225 it is -180, so 180 degrees in direction 1; from 350 to 10 it is 340 - 360 = -20, so 20
    // degrees in the same direction.
    if (end < start)
        sweep -= 360;
    const int direction = sweep < 0 ? 1 : -1;
    sweep = std::abs(sweep);
    // ArcAngle can answer 360, which becomes 0 here.
    const int32_t from = ((start % 360) + 360) % 360;
    const std::vector<ArcPoint> points = ArcPoints(from, sweep, direction, cx, cy, rx, ry);
    s.dbif->NewPath();
    ClearAttrs(s);
    // A pie starts with its centre, so that closing the path draws both radii.
    if (r.type == 47)
        AppendCorner(s.dbif, FixedPoint{cx, cy}, false);
    for (const ArcPoint& p : points)
        s.dbif->PathAppendPoint(0, p.anchor.x, p.anchor.y, 1, p.in.x, p.in.y, 1, p.out.x, p.out.y);
    // A plain arc stays open and unfilled. A chord and a pie are closed and take the fill.
    if (r.type != 45) {
        ApplyFill(s);
        s.dbif->SetPathFlags(7);
    }
    ApplyStroke(s);
    EndShape(s, true);
}

}  // namespace

// As with the mapping records, true means the type is a shape, drawn or not. Counts and points are
// read before anything is pushed, so a record too short for them leaves nothing half built on the
// stack.
bool PlayShapeRecord(PlayerState& s, const Record& r) {
    std::vector<FixedPoint> points;
    uint32_t count = 0;
    // These types store their points as 16-bit pairs, 4 bytes a point instead of 8.
    const bool small = r.type >= 85 && r.type <= 91;
    switch (r.type) {
    case 54: {  // line to
        int32_t x = 0, y = 0;
        if (!r.I32(8, &x) || !r.I32(12, &y))
            return true;
        s.dbif->NewPath();
        // The old position has to be appended before the next line replaces it with the end of the
        // line.
        AppendCorner(s.dbif, s.position, false);
        s.position = MapPoint(s, x, y);
        AppendCorner(s.dbif, s.position, false);
        ApplyFill(s);
        ApplyStroke(s);
        EndShape(s, true);
        return true;
    }
    case 4: case 6: case 87: case 89:  // polyline, polyline-to
    case 3: case 86:                   // polygon
        if (!r.U32(24, &count) || !ReadPoints(s, r, 28, count, small, &points))
            return true;
        if (r.type == 6 || r.type == 89) {
            // From the current position, which moves to the last point.
            points.insert(points.begin(), s.position);
            // With a count of zero, the position just inserted is itself the last point, so back()
            // is valid and the position does not move.
            s.position = points.back();
        }
        if (points.empty())
            return true;
        Polyline(s, points, r.type == 3 || r.type == 86);
        return true;
    case 7: case 90: {  // poly-polyline
        std::vector<std::vector<FixedPoint>> figures;
        if (!ReadFigures(s, r, small, &figures))
            return true;
        // Each figure becomes a shape of its own, unlike the figures of a poly-polygon below,
        // which share one composite path.
        for (const auto& figure : figures)
            if (!figure.empty())
                Polyline(s, figure, false);
        return true;
    }
    case 8: case 91: {  // poly-polygon
        std::vector<std::vector<FixedPoint>> figures;
        if (!ReadFigures(s, r, small, &figures))
            return true;
        // One composite path holds all the figures, so they are painted together and an inner
        // figure can cut a hole in an outer one.
        s.dbif->NewCompositePath();
        for (const auto& figure : figures) {
            if (figure.empty())
                continue;
            s.dbif->NewPath();
            AddPoints(s, figure, true);
            EndShape(s, false);
        }
        ClearAttrs(s);
        ApplyFill(s);
        s.dbif->SetPathFlags(ShapeFlags(s, true));
        ApplyStroke(s);
        EndShape(s, true);
        return true;
    }
    case 2: case 5: case 85: case 88:  // poly-Bezier, poly-Bezier-to
        if (!r.U32(24, &count) || !ReadPoints(s, r, 28, count, small, &points))
            return true;
        PolyBezier(s, points, r.type == 5 || r.type == 88);
        return true;
    case 43: case 44: case 42: {  // rectangle, rounded rectangle, ellipse
        int32_t box[4];
        if (!ReadBox(r, 8, box))
            return true;
        const FixedRect m = MapRect(s, box[0], box[1], box[2], box[3]);
        if (r.type == 42) {
            s.dbif->NewEllipse(m);
        } else {
            FixedPoint radius{0, 0};
            int32_t cw = 0, ch = 0;
            // The record holds the full width and height of the corner ellipse, so 20 by 10 gives
            // radii of 10 and 5 before mapping. A plain rectangle keeps zero radii and square
            // corners.
            if (r.type == 44 && r.I32(24, &cw) && r.I32(28, &ch))
                radius = MapCoords(s, cw / 2, ch / 2, true);
            s.dbif->NewRectangle(m, radius.x, radius.y);
        }
        FinishBox(s);
        return true;
    }
    case 45: case 46: case 47:
        Arc(s, r);
        return true;
    default:
        return false;
    }
}

}  // namespace iw::emf
