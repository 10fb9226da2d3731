// Hit testing of paths, the selection test and its part codes, part
// locations, handle drags, segment reshapes and the partial transform, the
// selection-mark display with its exclusive-or bookkeeping, and the copy
// hook of association commands.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawView.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace pathhittest_detail {

// Display marks: the in-handle line and the out-handle line are shown.
constexpr uint8_t kMarkInLine = 0x08;
// These two bits record what is on the display now. MarksPass compares them with what should be
// shown and flips them whenever a line is put up or taken off.
constexpr uint8_t kMarkOutLine = 0x10;
// Bits that a drawing pass of MarksPass clears. PointClick sets 0x02 on both ends of a segment it
// deselects.
constexpr uint8_t kMarkDisplay = 0x01 | 0x02 | kPointNew;

// Options of the selection test.
constexpr int32_t kOptHandlesFirst = 0x100;
// Mode 1 of SelectTest normally clears the selection; this bit makes it leave the selection alone.
constexpr int32_t kOptNoDeselect = 0x10;
// Lets PointClick select a segment that is not yet marked. Without it, only segments already
// marked answer.
constexpr int32_t kOptSegments = 0x20000000;

// Outline codes count segments from 0, so segment 3 is 0x1000003, while point codes count from 1.
constexpr int32_t kOutlineBase = 0x1000000;
// Includes kSegmentReshapeBit, so the code PointClick returns for a segment it selected carries
// the bit that Transform looks for.
constexpr int32_t kSegmentSelectedBits = 0x300000;
constexpr int32_t kSegmentReshapeBit = 0x200000;

// Lens centre mark and the empty box of the mark extent (points).
constexpr int16_t kLensCentreShape = 19;

// The difference is taken in 64 bits because two distant 16.16 coordinates can differ by more than
// 32 bits hold. The edge of the square counts as inside.
bool InSquare(FixedPoint q, FixedPoint p, Fixed tolerance) {
    return std::llabs(static_cast<int64_t>(q.x) - p.x) <= tolerance &&
           std::llabs(static_cast<int64_t>(q.y) - p.y) <= tolerance;
}

FixedPoint MapP(const FixedMatrix& m, FixedPoint p) {
    return (m.flags & kMtxIdentity) ? p : MtxTransformPoint(m, p.x, p.y);
}

bool Selected(const PathPoint& p) {
    return (p.marks & kPointSelected) != 0;
}

// The matrix from path coordinates into the pointer's space.
FixedMatrix PointerMatrix(Path* path, const FixedMatrix* matrix) {
    // A matrix from the caller replaces the path's own one; the two are not combined.
    if (matrix)
        return *matrix;
    FixedMatrix toPage = kIdentityMatrix;
    path->GetMatrix(&toPage, nullptr, true);
    return toPage;
}

// Whether the pointer lies within the tolerance of the segment (already in
// the pointer's space): the segment stroked with a pen twice the tolerance
// wide. The drawing port answers when one is set up; without one the
// distance to the curve is measured directly.
bool SegmentHit(const CubicPts& c, FixedPoint p, Fixed tolerance) {
    // Both ways of answering expect the segment, the pointer and the tolerance in one space, so
    // callers map the segment first.
    if (GetCurrentPort() || PortCurrentFrame()) {
        PortSaver saver;
        PortNewPath();
        PortMoveTo(c.p[0].x, c.p[0].y);
        // With both handles on their anchors the curve is a straight line, so it is added to the
        // port path as one.
        if (c.p[1] == c.p[0] && c.p[2] == c.p[3])
            PortLineTo(c.p[3].x, c.p[3].y);
        else
            PortCurveTo(c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y);
        // The pen is centred on the curve and reaches half its width to each side: a tolerance of
        // 3 needs a pen 6 wide.
        PortSetLineWidth(2 * tolerance);
        return PortStrokeContains(p.x, p.y);
    }
    // Coarse samples, then the nearest sample refined by bisection.
    auto point = [&](double t) {
        const double u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        return std::pair<double, double>{b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
                                         b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
    };
    auto dist = [&](double t) {
        const auto [x, y] = point(t);
        return std::hypot(x - p.x, y - p.y);
    };
    // A curve can come near the pointer in more than one place, so the samples first choose the
    // stretch to refine. The narrowing below follows a single minimum only.
    constexpr int kSamples = 64;
    double bestT = 0, best = dist(0);
    for (int i = 1; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const double d = dist(t);
        if (d < best)
            best = d, bestT = t;
    }
    // The bracket reaches one sample to each side of the best one and is held within 0..1. A best
    // t of 0.5 gives 0.484375 to 0.515625, and a best t of 0 gives 0 to 0.015625.
    double lo = std::max(0.0, bestT - 1.0 / kSamples), hi = std::min(1.0, bestT + 1.0 / kSamples);
    // Each round compares the distances at one third and two thirds of the bracket and drops the
    // outer third on the farther side. After 40 rounds its width is about a ten-millionth of what
    // it was.
    for (int k = 0; k < 40; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (dist(a) < dist(b))
            hi = b;
        else
            lo = a;
    }
    // The best sample stays in the comparison, so the refined value can only lower the distance
    // found.
    best = std::min(best, dist((lo + hi) / 2));
    return best <= static_cast<double>(tolerance);
}

// Mapping the four control points gives the same curve as mapping every point of it, so hit tests
// can run in the pointer's space with the tolerance unscaled.
CubicPts MappedSegment(const Path* path, int16_t i, const FixedMatrix& m) {
    CubicPts c;
    path->GetSegment(i, c.p);
    for (auto& q : c.p)
        q = MapP(m, q);
    return c;
}

// A handle code has its kind, 0x1000 to 0x4000, in bits 12-15 and the point number, counted from
// 1, in the low 12 bits. Bit 20 may be set as well: 0x101003 is the out-handle of the third point.
// An outline code such as 0x1000003 fails the mask, and a point number of 0 is refused.
bool IsHandleCode(int32_t part) {
    if (part <= 0 || (part & ~0x10FFFF) != 0)
        return false;
    const int32_t kind = part & 0xF000;
    return kind >= 0x1000 && kind <= 0x4000 && (part & 0xFFF) != 0;
}

}  // namespace pathhittest_detail

// --- Hit test

int32_t Path::HitTestParam(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Fixed* t) {
    using namespace pathhittest_detail;
    // The order of the tests sets the priority: lens centre, anchors, then outlines. Anchors must
    // come before segments, since a segment passes through its own end anchors and would otherwise
    // hide them. Nothing in the path's selection changes here.
    const FixedMatrix m = PointerMatrix(this, matrix);
    const FixedPoint p{x, y};
    FixedPoint centre;
    if (GetLensCenter(this, &centre, false) && InSquare(MapP(m, centre), p, 2 * tolerance))
        return kPartContents;
    const int16_t n = GetPointCount();
    // Point codes start at 1 so that 0 can mean a miss. Where anchors overlap, the lowest index
    // wins.
    for (int16_t i = 0; i < n; ++i)
        if (InSquare(MapP(m, Points()[i].anchor), p, tolerance))
            return i + 1;
    const int16_t segments = SegmentCount();
    for (int16_t i = 0; i < segments; ++i) {
        const CubicPts c = MappedSegment(this, i, m);
        if (SegmentHit(c, p, tolerance)) {
            // The parameter is written only for an outline hit; after any other answer the
            // caller's variable holds what it held before.
            if (t)
                *t = CubicNearestT(c, p);
            return kOutlineBase + i;
        }
    }
    return 0;
}

int32_t Path::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    if (out)
        *out = nullptr;
    return HitTestParam(x, y, tolerance, matrix, nullptr);
}

// --- Selection test

int32_t Path::PointClick(int16_t mode, FixedPoint p, Fixed tolerance, const FixedMatrix& m, int32_t options,
                         bool* changed) {
    using namespace pathhittest_detail;
    // Mode 4 toggles what is under the pointer, while a plain click replaces the selection.
    const bool extend = mode == 4;
    const int16_t n = GetPointCount();
    PathPoint* pts = Points();
    auto anchorIn = [&](int16_t i) { return InSquare(MapP(m, pts[i].anchor), p, tolerance); };
    // Click mode: does the square hold an unselected anchor?
    bool unselectedUnder = false;
    // Looked up ahead of the main loop so that a click on stacked anchors can reach the unselected
    // one. If points 2 and 5 coincide and only 2 is selected, the loop deselects 2, goes on, and
    // selects 5.
    if (!extend)
        for (int16_t i = 0; i < n && !unselectedUnder; ++i)
            unselectedUnder = !Selected(pts[i]) && anchorIn(i);
    // The handles shown around a selected point.
    auto handleHit = [&](int16_t i) -> int32_t {
        // Besides its own two handles, a selected point offers the out-handle of the previous
        // point and the in-handle of the next, which shape the segments meeting here. A handle
        // lying on its anchor is skipped, so the anchor is hit instead. The code names the point
        // that owns the handle, not the selected point i.
        const PathPoint& q = pts[i];
        if (!(q.out == q.anchor) && InSquare(MapP(m, q.out), p, tolerance))
            return 0x101000 + i + 1;
        if (!(q.in == q.anchor) && InSquare(MapP(m, q.in), p, tolerance))
            return 0x102000 + i + 1;
        const int16_t prev = PrevPointIndex(i), next = NextPointIndex(i);
        if (prev >= 0 && !(pts[prev].out == pts[prev].anchor) && InSquare(MapP(m, pts[prev].out), p, tolerance))
            return 0x101000 + prev + 1;
        if (next >= 0 && !(pts[next].in == pts[next].anchor) && InSquare(MapP(m, pts[next].in), p, tolerance))
            return 0x102000 + next + 1;
        return 0;
    };
    const bool handlesFirst = (options & kOptHandlesFirst) != 0;
    for (int16_t i = 0; i < n; ++i) {
        // The option only decides whether a point's handles are tried before or after its own
        // anchor. Both come before the next point is looked at, so a handle around an early point
        // can win over the anchor of a later one.
        const bool selected = Selected(pts[i]);
        if (selected && handlesFirst)
            if (int32_t h = handleHit(i))
                return h;
        if (anchorIn(i)) {
            if (!extend && selected && unselectedUnder) {
                // An unselected anchor under the pointer wins over this one.
                MarkSelected(i, false);
                *changed = true;
                continue;
            }
            if (extend) {
                // The point's code is returned below even when this toggle has just deselected it.
                MarkSelected(i, !selected);
                *changed = true;
            } else if (!selected) {
                // Reached only for an unselected point. A plain click on a selected anchor with no
                // unselected one beneath it changes nothing, so a selection of several points
                // survives the click that starts a drag.
                SelectOnly(i);
                *changed = true;
            }
            return i + 1;
        }
        if (selected && !handlesFirst)
            if (int32_t h = handleHit(i))
                return h;
    }
    // Segments.
    bool anySegmentMark = false;
    // Without a marked segment or the segment option no segment could answer, so the costlier
    // curve tests are skipped.
    for (int16_t i = 0; i < n && !anySegmentMark; ++i)
        anySegmentMark = (pts[i].marks & kPointSegStart) != 0;
    const bool segmentOption = (options & kOptSegments) != 0;
    if (!segmentOption && !anySegmentMark)
        return 0;
    const int16_t segments = SegmentCount();
    for (int16_t i = 0; i < segments; ++i) {
        const CubicPts c = MappedSegment(this, i, m);
        if (!SegmentHit(c, p, tolerance))
            continue;
        const int16_t end = NextPointIndex(i);
        const bool marked = (pts[i].marks & kPointSegStart) != 0;
        if (marked && extend) {
            // A segment is marked on both of its points, as a start on one and as an end on the
            // other, and the two bits must change together. With segments 1-2 and 2-3 selected,
            // taking off 2-3 leaves point 2 selected as the end of 1-2 and deselects point 3.
            pts[i].marks &= static_cast<uint8_t>(~kPointSegStart);
            pts[end].marks &= static_cast<uint8_t>(~kPointSegEnd);
            // An end point keeps its selection only while it bounds another
            // selected segment.
            if (!(pts[i].marks & kPointSegEnd))
                pts[i].marks &= static_cast<uint8_t>(~kPointSelected);
            if (!(pts[end].marks & kPointSegStart))
                pts[end].marks &= static_cast<uint8_t>(~kPointSelected);
            pts[i].marks |= 0x02;
            pts[end].marks |= 0x02;
            *changed = true;
            return i + 1;
        }
        // The first segment hit decides: an unmarked one ends the search without trying those
        // after it.
        if (!marked && !segmentOption)
            return 0;
        const Fixed t = CubicNearestT(c, p);
        int32_t code = SegmentPartCode(i, t);
        if (segmentOption) {
            // A plain click on a segment already marked keeps the other marked segments, so that
            // they can be reshaped together.
            if (!extend && !marked)
                DeselectAll();
            pts = Points();
            // Both values include 0x01 and 0x02, which the next drawing pass of MarksPass clears.
            pts[i].marks |= 0x87;
            pts[end].marks |= 0x47;
            code |= kSegmentSelectedBits;
            *changed = true;
        }
        return code;
    }
    return 0;
}

int32_t Path::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                         bool* keep) {
    using namespace pathhittest_detail;
    // The options are optional: a null data pointer means that no option is set.
    const int32_t options = data ? *static_cast<const int32_t*>(data) : 0;
    const FixedMatrix m = PointerMatrix(this, matrix);
    bool changed = true;
    int32_t answer = 0;
    const int16_t n = GetPointCount();
    // Without a rectangle no point counts as inside.
    auto inside = [&](int16_t i) {
        const FixedPoint q = MapP(m, Points()[i].anchor);
        return rect && FixedRectContains(*rect, q.x, q.y);
    };
    switch (mode) {
    case 0:
        DeselectAll();
        answer = -1;
        break;
    case 1:
        if (!(options & kOptNoDeselect))
            DeselectAll();
        changed = false;
        break;
    case 2:
    case 4: {
        if (!rect) {
            changed = false;
            break;
        }
        // The point modes take the pointer position from the x0, y1 corner of the rectangle.
        const FixedPoint p{rect->x0, rect->y1};
        FixedPoint centre;
        // Tested before the lock, so a locked path still answers for its lens centre.
        if (GetLensCenter(this, &centre, false) && InSquare(MapP(m, centre), p, 2 * tolerance)) {
            answer = kPartContents;
            break;
        }
        if (IsLocked()) {
            changed = false;
            break;
        }
        changed = false;
        answer = PointClick(mode, p, tolerance, m, options, &changed);
        break;
    }
    case 3:
        answer = DeselectAllReport();
        break;
    case 5:
    case 7: {
        if (IsLocked()) {
            changed = false;
            break;
        }
        bool any = false;
        // With option 1 the points inside are toggled and those outside keep their state. Without
        // it, the points inside become the selection and the others lose theirs.
        for (int16_t i = 0; i < n; ++i) {
            const bool in = inside(i);
            const bool selected = Selected(Points()[i]);
            if (in) {
                any = true;
                if (options & 1)
                    MarkSelected(i, !selected);
                else if (!selected)
                    MarkSelected(i, true);
            } else if (selected && !(options & 1)) {
                MarkSelected(i, false);
            }
        }
        if (any) {
            // Mode 7 also accepts a path that merely crosses or touches the rectangle's shape with
            // no anchor inside, for instance a long line running through it. Mode 5 does not go
            // this far.
            answer = -1;
        } else if (mode == 7 && rect) {
            // The rectangle as a closed outline against the path's outline.
            PHandle* box = PHandleNew();
            PHandle* outline = nullptr;
            try {
                PHandleMoveTo(box, rect->x0, rect->y0);
                PHandleLineTo(box, rect->x1, rect->y0);
                PHandleLineTo(box, rect->x1, rect->y1);
                PHandleLineTo(box, rect->x0, rect->y1);
                PHandleLineTo(box, rect->x0, rect->y0);
                PHandleClosePath(box);
                // The outline is built with the same matrix as the anchors were tested with, so it
                // lies in the rectangle's space.
                outline = ElemToPHandlePlain(this, &m);
                answer = outline && PHandleIntersects(box, outline) ? -1 : 0;
            } catch (...) {
                // The two path handles are plain pointers owned here, so they are freed on the
                // exception path as well as on the normal one.
                PHandleFree(box);
                if (outline)
                    PHandleFree(outline);
                throw;
            }
            PHandleFree(box);
            if (outline)
                PHandleFree(outline);
            changed = answer != 0;
        } else {
            changed = false;
        }
        break;
    }
    case 6:
        // Points inside are toggled whatever the options say, and the answer is -2 whether or not
        // any point changed.
        if (!IsLocked())
            for (int16_t i = 0; i < n; ++i)
                if (inside(i))
                    MarkSelected(i, !Selected(Points()[i]));
        answer = -2;
        break;
    default:
        changed = false;
        break;
    }
    if (keep)
        *keep = changed;
    return answer;
}

// --- Part locations

bool Path::GetPartLocationAt(int32_t part, Fixed t, FixedPoint* point) {
    using namespace pathhittest_detail;
    const int16_t n = GetPointCount();
    // An outline code names a whole segment, so t chooses the place on it; for the point and
    // handle codes below t has no effect.
    if (part >= kOutlineBase && part < kOutlineBase + 0x10000) {
        const auto segment = static_cast<int16_t>(part - kOutlineBase);
        if (segment >= SegmentCount())
            return false;
        CubicPts c;
        GetSegment(segment, c.p);
        if (point)
            *point = CubicPointAt(c, std::clamp<Fixed>(t, 0, kFixedOne));
        return true;
    }
    if (part <= 0 || (part & ~0x10FFFF) != 0)
        return false;
    const int32_t index = (part & 0xFFF) - 1;
    if (index < 0 || index >= n)
        return false;
    const PathPoint& p = Points()[index];
    // 0x102004, for example, gives the in-handle of the fourth point. Kinds 0x3000 and 0x4000 name
    // the same handles as 0x1000 and 0x2000 and differ only in DragHandle.
    switch (part & 0xF000) {
    case 0:
        if (point)
            *point = p.anchor;
        return true;
    case 0x1000:
    case 0x3000:
        if (point)
            *point = p.out;
        return true;
    case 0x2000:
    case 0x4000:
        if (point)
            *point = p.in;
        return true;
    default:
        return false;
    }
}

bool Path::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    // A code that cannot be found leaves the caller's point at 0, 0. As t is passed as 0, an
    // outline code gives the start anchor of its segment.
    FixedPoint q{0, 0};
    const bool ok = GetPartLocationAt(part, 0, &q);
    if (point)
        *point = q;
    if (found)
        *found = ok;
    return ok;
}

// --- Edits by part code

void Path::DragHandle(int32_t part, const FixedMatrix& matrix) {
    using namespace pathhittest_detail;
    if (!IsHandleCode(part))
        return;
    const auto index = static_cast<int16_t>((part & 0xFFF) - 1);
    if (index >= GetPointCount())
        return;
    const int32_t code = part & 0xF000;
    const bool in = code == 0x2000 || code == 0x4000;
    PathPoint& p = Points()[index];
    // The matrix is applied to the handle's present position; the anchor stays where it is in
    // every case below.
    const FixedPoint dragged = MapP(matrix, in ? p.in : p.out);
    const double ax = p.anchor.x, ay = p.anchor.y;
    auto length = [&](FixedPoint h) { return std::hypot(h.x - ax, h.y - ay); };
    // The point at distance len from the anchor in direction dx, dy: direction 3, 4 and length 10
    // give an offset of 6, 8. A zero direction gives the anchor itself, which avoids a division by
    // zero.
    auto along = [&](double dx, double dy, double len) {
        const double l = std::hypot(dx, dy);
        if (l == 0)
            return p.anchor;
        return FixedPoint{static_cast<Fixed>(std::lround(ax + dx / l * len)),
                          static_cast<Fixed>(std::lround(ay + dy / l * len))};
    };
    // The low three bits of handleModes belong to the out-handle and the next three to the
    // in-handle. Masking keeps the other handle's mode and the top two bits.
    const uint8_t fixedBits = in ? 0x08 : 0x01;
    const uint8_t modeMask = in ? 0x38 : 0x07;
    if (code == 0x3000 || code == 0x4000) {
        // A new handle pulled from the point: a symmetric curve point.
        p.kind = static_cast<int16_t>((p.kind & ~0xF) | 2);
        p.handleModes = static_cast<uint8_t>((p.handleModes & 0xC0) | kHandlesFixed);
        (in ? p.in : p.out) = dragged;
        (in ? p.out : p.in) = FixedPoint{2 * p.anchor.x - dragged.x, 2 * p.anchor.y - dragged.y};
    } else {
        switch (p.kind & 0xF) {
        case 1: {
            // Onto the ray from the neighbour through the anchor, keeping the
            // projected length (never negative).
            const int16_t from = in ? NextPointIndex(index) : PrevPointIndex(index);
            const int16_t other = in ? PrevPointIndex(index) : NextPointIndex(index);
            double dx = 0, dy = 0;
            // An in-handle points away from the next point and an out-handle away from the
            // previous one. At an open end that neighbour is missing, so the direction towards the
            // other one is used. With neither, the direction stays zero and the handle ends on the
            // anchor.
            if (from >= 0) {
                dx = ax - Points()[from].anchor.x;
                dy = ay - Points()[from].anchor.y;
            } else if (other >= 0) {
                dx = Points()[other].anchor.x - ax;
                dy = Points()[other].anchor.y - ay;
            }
            const double l = std::hypot(dx, dy);
            // With the anchor at 0, 0 and the direction along x, a handle dragged to 30, 40 lands
            // on 30, 0. One dragged to -5, 8 projects to -5, is raised to 0 and lands on the
            // anchor.
            const double projected = l > 0 ? ((dragged.x - ax) * dx + (dragged.y - ay) * dy) / l : 0;
            (in ? p.in : p.out) = along(dx, dy, std::max(0.0, projected));
            p.handleModes = static_cast<uint8_t>((p.handleModes & ~modeMask) | fixedBits);
            break;
        }
        case 2: {
            p.handleModes = static_cast<uint8_t>((p.handleModes & 0xC0) | kHandlesFixed);
            FixedPoint& opposite = in ? p.out : p.in;
            // The opposite handle turns to stay in line but keeps its own length. With the anchor
            // at 0, 0, a drag to 30, 40 puts an opposite handle of length 10 at -6, -8. A handle
            // dropped on the anchor has no direction, so the opposite one then stays put.
            const double keep = length(opposite);
            (in ? p.in : p.out) = dragged;
            if (!(dragged == p.anchor))
                opposite = along(ax - dragged.x, ay - dragged.y, keep);
            break;
        }
        default:
            (in ? p.in : p.out) = dragged;
            p.handleModes = static_cast<uint8_t>((p.handleModes & ~modeMask) | fixedBits);
            break;
        }
    }
    InvalidateBBox();
}

void Path::ReshapeSelectedSegments(int32_t part, const FixedMatrix& matrix) {
    const int16_t n = GetPointCount();
    if (n < 2)
        return;
    // The parameter of the grabbed segment is used for every marked segment, each moved from its
    // own point at t.
    const Fixed t = SegmentPartT(part);
    PathPoint* pts = Points();
    struct Change {
        int16_t start, end;
        CubicPts c;
    };
    // All new curves are computed before any point is written, so segments that share a point both
    // start from the original shape.
    std::vector<Change> changes;
    std::vector<bool> bounds(static_cast<size_t>(n), false);
    for (int16_t i = 0; i < n; ++i) {
        if (!(pts[i].marks & kPointSegStart))
            continue;
        const int16_t end = NextPointIndex(i);
        if (end < 0)
            continue;
        CubicPts c;
        GetSegment(i, c.p);
        const FixedPoint s = CubicPointAt(c, t);
        const FixedPoint e = MtxTransformPoint(matrix, s.x, s.y);
        Change change{i, end, {}};
        ReshapeCubic(c, t, s, e, &change.c);
        changes.push_back(change);
        bounds[static_cast<size_t>(i)] = bounds[static_cast<size_t>(end)] = true;
    }
    // The other selected points follow the drag; the ends of the reshaped
    // segments stay where the reshape puts them.
    std::vector<uint8_t> saved(static_cast<size_t>(n));
    // The ends are deselected for the moment so that EditPoint treats them as unmoved when it
    // works on their neighbours. The saved marks are put back below.
    for (int16_t i = 0; i < n; ++i) {
        saved[static_cast<size_t>(i)] = pts[i].marks;
        if (bounds[static_cast<size_t>(i)])
            pts[i].marks &= static_cast<uint8_t>(~kPointSelected);
    }
    PointEditXform xform;
    xform.unselected = kIdentityMatrix;
    xform.selected = matrix;
    // Results are gathered separately because EditPoint is given the neighbours too, and must not
    // work from one already moved.
    std::vector<PathPoint> edited(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i)
        edited[static_cast<size_t>(i)] =
            bounds[static_cast<size_t>(i)] ? pts[i] : EditPoint(i, PrevPointIndex(i), NextPointIndex(i), true, true, &xform);
    for (int16_t i = 0; i < n; ++i) {
        pts[i] = edited[static_cast<size_t>(i)];
        pts[i].marks = saved[static_cast<size_t>(i)];
    }
    // Both handles shift by the anchor's step, so the segment on the other side keeps its handle
    // relative to the anchor.
    auto moveAnchor = [](PathPoint& p, FixedPoint to) {
        const Fixed dx = to.x - p.anchor.x, dy = to.y - p.anchor.y;
        p.anchor = to;
        p.in = {p.in.x + dx, p.in.y + dy};
        p.out = {p.out.x + dx, p.out.y + dy};
    };
    for (const Change& ch : changes) {
        PathPoint& a = pts[ch.start];
        PathPoint& b = pts[ch.end];
        // The end zones move an anchor with its handles.
        if (!(ch.c.p[0] == a.anchor))
            moveAnchor(a, ch.c.p[0]);
        if (!(ch.c.p[3] == b.anchor))
            moveAnchor(b, ch.c.p[3]);
        // Set after moveAnchor, which would otherwise shift the handles that the reshape has
        // already placed.
        a.out = ch.c.p[1];
        a.handleModes = static_cast<uint8_t>((a.handleModes & ~0x07) | 0x01);
        b.in = ch.c.p[2];
        b.handleModes = static_cast<uint8_t>((b.handleModes & ~0x38) | 0x08);
    }
    InvalidateBBox();
}

void Path::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    using namespace pathhittest_detail;
    const int16_t n = GetPointCount();
    const int16_t selected = CountSelectedPoints();
    // Part codes -1 and -2 ask for the whole element; a partial selection
    // edits only its points unless the request maps the whole element.
    const bool wholeCode = part == kPartWhole || part == kPartWholeCopy;
    const bool partialSelection = selected > 0 && selected < n && !(transform.options & kXformMapped);
    // With 3 of 8 points selected, a negative code other than the two whole-element ones edits
    // those 3. With none or all 8 selected the whole element is transformed. A code of 0 or more
    // is partial whatever the selection.
    const bool partial = part >= 0 || (!wholeCode && partialSelection);
    if (!partial) {
        TransformWhole(transform, part, flags);
        return;
    }
    const FixedMatrix& m = transform.matrix;
    // A handle code moves a single handle whatever is selected, a segment code with the reshape
    // bit bends the marked segments, and anything else moves the selected points.
    if (IsHandleCode(part)) {
        DragHandle(part, m);
    } else if ((part & 0xF000) == 0x5000 && (part & kSegmentReshapeBit) && part > 0) {
        ReshapeSelectedSegments(part, m);
    } else {
        TransformSelectedPoints(m);
    }
    InvalidateBBox();
    NoteElemChanged(this);
    FixedRect discard;
    TakeChangeBox(&discard);
}

// --- Drag feedback

void Path::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env, bool) {
    using namespace pathhittest_detail;
    if (!env)
        return;
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    if (part == kPartContents) {
        FixedPoint centre;
        if (GetLensCenter(this, &centre, true)) {
            const FixedPoint moved = MtxTransformPoint(transform.matrix, centre.x, centre.y);
            env->DrawHandle(kLensCentreShape, moved.x, moved.y);
        }
        return;
    }
    // The feedback comes from transforming a clone with the same call that the real edit uses, so
    // the path itself is unchanged during the drag.
    NewGuard<Path> copy(static_cast<Path*>(Clone()));
    const int16_t n = GetPointCount();
    const bool all = part == kPartWhole || CountSelectedPoints() == n || CountSelectedPoints() == 0;
    copy->Transform(transform, part, flags);
    // Which points moved: the dragged handle's point, the ends of reshaped
    // segments, or the selected points.
    std::vector<bool> moved(static_cast<size_t>(n), all && !IsHandleCode(part));
    if (IsHandleCode(part)) {
        moved[static_cast<size_t>((part & 0xFFF) - 1 < n ? (part & 0xFFF) - 1 : 0)] = true;
    } else if (!all) {
        // Points are compared by index with the original, handles included, so a point counts as
        // moved even when only one of its handles did.
        for (int16_t i = 0; i < n; ++i) {
            const PathPoint& a = Points()[i];
            const PathPoint& b = copy->Points()[i];
            moved[static_cast<size_t>(i)] = !(a.anchor == b.anchor) || !(a.in == b.in) || !(a.out == b.out);
        }
    }
    const int16_t segments = copy->SegmentCount();
    for (int16_t s = 0; s < segments; ++s) {
        const int16_t e = copy->NextPointIndex(s);
        // A segment is redrawn if either end moved, since a moved point bends the segments on both
        // of its sides.
        if (!moved[static_cast<size_t>(s)] && !moved[static_cast<size_t>(e)])
            continue;
        OPtr<Path> piece(NewPath());
        piece->AppendPoint(copy->Points()[s]);
        piece->AppendPoint(copy->Points()[e]);
        env->FramePath(piece.get(), &toPage, 0);
    }
    for (int16_t i = 0; i < n; ++i) {
        const PathPoint& q = copy->Points()[i];
        if (!moved[static_cast<size_t>(i)] || !(Selected(q) || IsHandleCode(part)))
            continue;
        const FixedPoint a = MapP(toPage, q.anchor);
        if (!(q.in == q.anchor))
            env->DrawLine(a, MapP(toPage, q.in));
        if (!(q.out == q.anchor))
            env->DrawLine(a, MapP(toPage, q.out));
    }
}

// --- Selection display

bool Path::MarksPass(DrawEnv* env, FixedRect* box, bool draw, bool off) {
    using namespace pathhittest_detail;
    // Marks are drawn by exclusive-or, so drawing a line a second time removes it. This pass
    // therefore draws only the handle lines whose wanted state differs from the recorded one. With
    // off set nothing is wanted, so each line still shown is drawn once more and its bit cleared.
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    const int16_t n = GetPointCount();
    PathPoint* pts = Points();
    // Starts inside out, so the first point included sets all four sides.
    FixedRect extent{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    bool shown = false;
    auto include = [&](FixedPoint q) {
        extent.x0 = std::min(extent.x0, q.x);
        extent.y0 = std::min(extent.y0, q.y);
        extent.x1 = std::max(extent.x1, q.x);
        extent.y1 = std::max(extent.y1, q.y);
        shown = true;
    };
    for (int16_t i = 0; i < n; ++i) {
        PathPoint& p = pts[i];
        const int16_t prev = PrevPointIndex(i), next = NextPointIndex(i);
        const bool sel = Selected(p);
        // A handle line also shows on an unselected point next to a selected one: with point 3
        // selected, the in-handle of point 4 shows, as it shapes segment 3-4. It does not show
        // when point 3 is the end of a selected segment. The out-handle rule below mirrors this.
        const bool showIn = !off && (sel || (prev >= 0 && Selected(pts[prev]) && !(pts[prev].marks & kPointSegEnd)));
        const bool showOut =
            !off && (sel || (next >= 0 && Selected(pts[next]) && !(pts[next].marks & kPointSegStart)));
        const FixedPoint a = MapP(toPage, p.anchor);
        include(a);
        // The extent covers the lines shown and those taken off.
        if (showIn || (p.marks & kMarkInLine))
            include(MapP(toPage, p.in));
        if (showOut || (p.marks & kMarkOutLine))
            include(MapP(toPage, p.out));
        if (showIn != ((p.marks & kMarkInLine) != 0)) {
            if (draw && env)
                env->DrawLine(a, MapP(toPage, p.in));
            // The bit flips even when nothing is drawn, which lets NoteMarksDrawn update the
            // record alone and obliges GetHighlightBox to restore the marks.
            p.marks ^= kMarkInLine;
        }
        if (showOut != ((p.marks & kMarkOutLine) != 0)) {
            if (draw && env)
                env->DrawLine(a, MapP(toPage, p.out));
            p.marks ^= kMarkOutLine;
        }
        // Unlike the handle lines, the point mark has no recorded state and is drawn on each
        // drawing pass. Shape 5 stands for an unselected point; a selected one uses its kind, with
        // kind 3 sharing shape 2.
        if (draw && env) {
            int16_t shape = 5;
            if (sel) {
                const int16_t kind = static_cast<int16_t>(p.kind & 0xF);
                shape = kind == 3 ? 2 : kind;
            }
            CallPointCb(env, i, shape, a.x, a.y);
        }
        if (draw)
            p.marks &= static_cast<uint8_t>(~kMarkDisplay);
    }
    if (box && shown) {
        // A box that is inside out counts as empty and is replaced. Merging with it would pull its
        // meaningless sides into the result.
        if (box->x0 > box->x1 || box->y0 > box->y1) {
            *box = extent;
        } else {
            box->x0 = std::min(box->x0, extent.x0);
            box->y0 = std::min(box->y0, extent.y0);
            box->x1 = std::max(box->x1, extent.x1);
            box->y1 = std::max(box->y1, extent.y1);
        }
    }
    return shown;
}

void Path::CollectHandles(FixedRect* box, DrawEnv* env) {
    using namespace pathhittest_detail;
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    if (env) {
        FixedPoint centre;
        if (GetLensCenter(this, &centre, true))
            env->DrawHandle(kLensCentreShape, centre.x, centre.y);
        env->FramePath(this, &toPage, 0);
    }
    // Even without an environment this counts as a drawing pass: the box is gathered, the line
    // bits are updated and the display bits are cleared.
    MarksPass(env, box, true);
}

void Path::DrawSelectionMarks(FixedRect* box, DrawInfo& info) {
    using namespace pathhittest_detail;
    if (!info.takingMarksOff) {
        Element::DrawSelectionMarks(box, info);
        return;
    }
    // Returning without an environment leaves the line bits as they are, so they still match what
    // is on the display.
    DrawEnvZero* env = info.view ? info.view->GetDrawEnv() : nullptr;
    if (!env)
        return;
    // The same marks as CollectHandles draws, so that each comes off,
    // with every handle line still drawn.
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    FixedPoint centre;
    if (GetLensCenter(this, &centre, true))
        env->DrawHandle(kLensCentreShape, centre.x, centre.y);
    env->FramePath(this, &toPage, 0);
    // The point marks come off only if they are drawn in the same shapes as before. Those shapes
    // follow the current selection, so this has to run before the selection changes.
    MarksPass(env, box, true, true);
}

bool Path::GetHighlightBox(FixedRect* box, DrawEnv*) {
    // The extent alone: the display state is left as it is.
    const int16_t n = GetPointCount();
    // MarksPass updates the line bits even when it does not draw, so the marks are saved here and
    // put back once the box is known.
    std::vector<uint8_t> saved(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i)
        saved[static_cast<size_t>(i)] = Points()[i].marks;
    if (box)
        *box = FixedRect{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    // The box passed in is inside out, so the extent replaces it. For a path without points it
    // stays that way and the answer is false.
    const bool shown = MarksPass(nullptr, box, false);
    for (int16_t i = 0; i < n; ++i)
        Points()[i].marks = saved[static_cast<size_t>(i)];
    return shown;
}

void Path::NoteMarksDrawn() {
    // Brings the line bits in step with marks already on the display, without drawing and without
    // clearing the display bits.
    MarksPass(nullptr, nullptr, false);
}

void Path::ReportPoints(FixedRect* rect, PointSink* sink) {
    using namespace pathhittest_detail;
    if (!sink)
        return;
    // A sink with its own drawing environment gets the full marks, and the line bits change with
    // them. Otherwise only the anchors are reported and the marks stay untouched.
    if (DrawEnv* env = sink->MarksEnv()) {
        CollectHandles(rect, env);
        return;
    }
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    for (int16_t i = 0; i < GetPointCount(); ++i) {
        const PathPoint& p = Points()[i];
        int16_t shape = 5;
        if (Selected(p)) {
            const int16_t kind = static_cast<int16_t>(p.kind & 0xF);
            shape = kind == 3 ? 2 : kind;
        }
        const FixedPoint a = MapP(toPage, p.anchor);
        // The rectangle only grows here, so the caller must pass one that already holds an area or
        // is inside out.
        if (rect) {
            rect->x0 = std::min(rect->x0, a.x);
            rect->y0 = std::min(rect->y0, a.y);
            rect->x1 = std::max(rect->x1, a.x);
            rect->y1 = std::max(rect->y1, a.y);
        }
        sink->ReportPoint(shape, a.x, a.y);
    }
}

// --- Association commands

Element* Path::AssocTransformCopy(AssocCmd* command, int32_t part, const TransformRecord& transform, int32_t options,
                                  Fixed tolerance) {
    if (part == kPartContents) {
        // The lens centre belongs to the lens fill; the copy is what the
        // command changes.
        return command ? ObjectCast<Element>(command->GetCopy(this)) : nullptr;
    }
    Element* copy = TransformCopy(command, transform, part, options);
    auto* path = ObjectCast<Path>(copy);
    if (path && tolerance > 0 && path->GetPointCount() > 0) {
        const PathPoint& first = path->Points()[0];
        const PathPoint& last = path->Points()[path->GetPointCount() - 1];
        // True only when exactly one of the two ends is selected, so that a partial edit may have
        // brought them together. If both moved together the gap between them is unchanged. In a
        // path of one point both references name the same point and the test fails.
        if (((first.marks ^ last.marks) & kPointSelected) != 0)
            path->CloseIfEndsMeet(tolerance);
    }
    return copy;
}

}  // namespace iw
