// The automatic-handle engine of paths, point selection and the point-level
// edits built on it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/DrawInfo.h"

namespace iw {

namespace pathedit_detail {

// Automatic handles are this fraction of the distance to the anchor they
// point to.
constexpr double kHandleFactor = 25559.0 / 65536.0;

// Coordinates are worked on as doubles, so a difference such as b.x - a.x can't overflow the way
// two 32-bit values can.
struct V2 {
    double x = 0, y = 0;
};

V2 ToV(FixedPoint p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Values beyond the 32-bit range stop at its limits instead of wrapping round. Halves round away
// from zero, so 2.5 gives 3 and -2.5 gives -3.
Fixed Sat(double v) {
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<Fixed>(std::lround(v));
}

FixedPoint ToP(V2 v) {
    return {Sat(v.x), Sat(v.y)};
}

double Len(V2 v) {
    return std::hypot(v.x, v.y);
}

// A zero vector stays zero instead of dividing by zero. Along then returns the anchor itself, so a
// handle without a direction collapses onto its point.
V2 Unit(V2 v) {
    const double l = Len(v);
    return l > 0 ? V2{v.x / l, v.y / l} : V2{0, 0};
}

// A negative length reaches out against dir. EditPoint uses this to place the in handle opposite
// the out handle on one tangent.
V2 Along(FixedPoint anchor, V2 dir, double length) {
    return {anchor.x + dir.x * length, anchor.y + dir.y * length};
}

// The low three bits hold the out handle's mode and the next three the in handle's. The top two
// bits belong to neither, and edits here mask around them.
uint8_t OutMode(uint8_t modes) {
    return modes & 0x7;
}

uint8_t InMode(uint8_t modes) {
    return (modes >> 3) & 0x7;
}

int KindOf(const PathPoint& p) {
    return p.kind & 0xF;
}

// The unit tangent at p of the circle through a, p and b, oriented from
// the side of a towards the side of b: its direction turns with the sign of
// the turn a -> p -> b. Nearly straight (the turn below a quarter of a
// square unit at a scale where the longest side is 256 units) it is the
// direction from a to b; across the sides when a and b lie in one place
// (a closed path of two points), along the other side when one side is
// shorter than 1/32 point.
V2 CircleTangent(V2 a, V2 p, V2 b) {
    const V2 u{a.x - p.x, a.y - p.y}, v{b.x - p.x, b.y - p.y};
    const V2 c{b.x - a.x, b.y - a.y};
    const double longest = std::max({Len(u), Len(v), Len(c)});
    if (longest == 0)
        return {0, 1};
    // The cross product is twice the area of the triangle a, p, b, and its sign tells the side of
    // the turn. The limit grows with the square of the longest side: at 512 units it is 0.25 * 2 *
    // 2 = 1.
    const double k = u.x * v.y - u.y * v.x;
    const double straight = 0.25 * (longest / 256.0) * (longest / 256.0);
    V2 dir;
    if (std::fabs(k) <= straight) {
        auto tiny = [](V2 w) { return std::fabs(w.x) < 2048 && std::fabs(w.y) < 2048; };
        const bool tinyU = tiny(u), tinyV = tiny(v);
        // This test must come first: with a and b in one place c has no usable direction, and the
        // last branch would return a zero vector.
        if (tiny(c) && !tinyU)
            dir = {v.y, -v.x};  // both neighbours in one place: across them
        else if (tinyU && !tinyV)
            dir = v;
        else if (tinyV && !tinyU)
            dir = {-u.x, -u.y};
        else
            dir = c;
    } else {
        // The centre relative to p: equally far from p, a and b.
        const double uu = u.x * u.x + u.y * u.y, vv = v.x * v.x + v.y * v.y;
        // With a = (-1, 0), p = (0, 0) and b = (0, 1), k is -1 and the centre (-0.5, 0.5). The
        // negative k picks (0.5, 0.5), which points the same way as a to b.
        const V2 centre{(v.y * uu - u.y * vv) / (2 * k), (u.x * vv - v.x * uu) / (2 * k)};
        // Perpendicular to the radius at p, turning as a -> p -> b turns.
        dir = k > 0 ? V2{-centre.y, centre.x} : V2{centre.y, -centre.x};
    }
    return Unit(dir);
}

// The matrix follows the selection mark of p, not q, so an anchor and both its handles go through
// the same matrix. Points below xform->first stay where they are, as does everything when xform is
// null.
FixedPoint XformPoint(const PointEditXform* xform, int16_t index, const PathPoint& p, FixedPoint q) {
    if (!xform || index < xform->first)
        return q;
    const FixedMatrix& m = (p.marks & kPointSelected) ? xform->selected : xform->unselected;
    return MtxTransformPoint(m, q.x, q.y);
}

}  // namespace pathedit_detail

// Works on a copy and writes nothing back, so the caller decides when the result is stored. A
// negative prev or next means there is no neighbour on that side. doIn and doOut limit which
// handles are recomputed, but all three positions are still transformed.
PathPoint Path::EditPoint(int16_t i, int16_t prev, int16_t next, bool doIn, bool doOut,
                          const PointEditXform* xform) const {
    using namespace pathedit_detail;
    const PathPoint* pts = Points();
    PathPoint p = pts[i];
    p.anchor = XformPoint(xform, i, pts[i], pts[i].anchor);
    p.in = XformPoint(xform, i, pts[i], pts[i].in);
    p.out = XformPoint(xform, i, pts[i], pts[i].out);
    const bool autoOut = doOut && OutMode(p.handleModes) == kHandleModeAuto;
    const bool autoIn = doIn && InMode(p.handleModes) == kHandleModeAuto;
    if (prev < 0 && next < 0) {
        if (autoOut)
            p.out = p.anchor;
        if (autoIn)
            p.in = p.anchor;
        return p;
    }
    const int kind = KindOf(p);
    // Points of kind 1 go on even with two fixed handles, because those must still be turned into
    // line with the neighbours.
    if (kind != 1 && !autoOut && !autoIn)
        return p;
    const V2 P = ToV(p.anchor);
    auto anchorOf = [&](int16_t k) { return ToV(XformPoint(xform, k, pts[k], pts[k].anchor)); };
    V2 A = prev >= 0 ? anchorOf(prev) : V2{};
    V2 B = next >= 0 ? anchorOf(next) : V2{};
    // A missing neighbour is replaced by the mirror image of the other one. With P = (10, 0) and B
    // = (14, 2), A becomes (6, -2), so the three lie on a line and the tangent follows the only
    // segment.
    if (prev < 0)
        A = {2 * P.x - B.x, 2 * P.y - B.y};
    if (next < 0)
        B = {2 * P.x - A.x, 2 * P.y - A.y};
    const double toPrev = Len({A.x - P.x, A.y - P.y});
    const double toNext = Len({B.x - P.x, B.y - P.y});
    const bool nextCurve = next >= 0 && KindOf(pts[next]) == 2;
    const bool prevCurve = prev >= 0 && KindOf(pts[prev]) == 2;
    if (kind == 1) {
        if (doOut) {
            // The out handle continues the line from the previous anchor through this one. A fixed
            // handle keeps its length and only turns: with A = (0, 0), P = (10, 0) and out at (10,
            // 5), it moves to (15, 0). An automatic one has length 0 unless the next point is a
            // curve point.
            const V2 dir = Unit({P.x - A.x, P.y - A.y});
            const double length = autoOut ? (nextCurve ? kHandleFactor * toNext : 0)
                                          : Len({p.out.x - P.x, p.out.y - P.y});
            p.out = ToP(Along(p.anchor, dir, length));
        }
        if (doIn) {
            const V2 dir = Unit({P.x - B.x, P.y - B.y});
            const double length = autoIn ? (prevCurve ? kHandleFactor * toPrev : 0) : Len({p.in.x - P.x, p.in.y - P.y});
            p.in = ToP(Along(p.anchor, dir, length));
        }
        return p;
    }
    if (kind == 2) {
        // Both handles share one tangent, so the curve passes without a kink, but each length
        // follows the distance to its own neighbour. At a distance of 100 the handle is about 39
        // long.
        const V2 dir = CircleTangent(A, P, B);
        if (autoOut)
            p.out = ToP(Along(p.anchor, dir, kHandleFactor * toNext));
        if (autoIn)
            p.in = ToP(Along(p.anchor, dir, -kHandleFactor * toPrev));
        return p;
    }
    // Corner: an automatic handle reaches out only towards a curve point.
    if (autoOut) {
        if (!nextCurve) {
            p.out = p.anchor;
        } else {
            // The circle runs through this corner, the curve point and the point beyond it, so the
            // handle starts out along that arc. Without a distinct third point there is no circle,
            // and the handle aims straight at the neighbour.
            const int16_t after = NextPointIndex(next);
            V2 dir;
            if (after < 0 || after == i)
                dir = Unit({B.x - P.x, B.y - P.y});
            else
                dir = CircleTangent(anchorOf(after), P, B);
            p.out = ToP(Along(p.anchor, dir, kHandleFactor * toNext));
        }
    }
    if (autoIn) {
        if (!prevCurve) {
            p.in = p.anchor;
        } else {
            const int16_t before = PrevPointIndex(prev);
            V2 dir;
            if (before < 0 || before == i)
                dir = Unit({A.x - P.x, A.y - P.y});
            else
                dir = CircleTangent(anchorOf(before), P, A);
            p.in = ToP(Along(p.anchor, dir, kHandleFactor * toPrev));
        }
    }
    return p;
}

// Recomputes the points from first to last and those around them whose automatic handles depend on
// their anchors. Indexes outside the path make the call do nothing.
void Path::RefreshAutoHandlesAround(int16_t first, int16_t last) {
    const int16_t n = GetPointCount();
    if (n <= 0 || first < 0 || first >= n || last < 0 || last >= n)
        return;
    PathPoint* pts = Points();
    auto edit = [&](int16_t k, bool doIn, bool doOut) {
        pts[k] = EditPoint(k, PrevPointIndex(k), NextPointIndex(k), doIn, doOut, nullptr);
    };
    // The walk follows NextPointIndex rather than counting up, so last may have a lower index than
    // first. The guard ends it after n steps if last is never met.
    for (int16_t k = first, guard = 0; guard < n; ++guard) {
        edit(k, true, true);
        if (k == last)
            break;
        k = NextPointIndex(k);
        if (k < 0)
            break;
    }
    const int16_t before = PrevPointIndex(first);
    if (before >= 0) {
        edit(before, true, true);
        // An automatic corner handle also reads the anchor two points away, so a corner that far
        // off needs a refresh, but only of the handle facing the change. After an edit of point 5
        // inside a contour, points 4 and 6 are redone in full, 3 only for its out handle and 7
        // only for its in handle.
        const int16_t before2 = PrevPointIndex(before);
        if (before2 >= 0 && (pts[before2].kind & 0xF) == 0)
            edit(before2, false, true);
    }
    const int16_t after = NextPointIndex(last);
    if (after >= 0) {
        edit(after, true, true);
        const int16_t after2 = NextPointIndex(after);
        if (after2 >= 0 && (pts[after2].kind & 0xF) == 0)
            edit(after2, true, false);
    }
    InvalidateBBox();
}

void Path::RefreshAutoHandles() {
    // Without a transform a point reads only its neighbours' anchors, which
    // no refresh moves, so the points can be written as they go.
    const int16_t n = GetPointCount();
    if (n <= 0)
        return;
    PathPoint* pts = Points();
    for (int16_t k = 0; k < n; ++k)
        pts[k] = EditPoint(k, PrevPointIndex(k), NextPointIndex(k), true, true, nullptr);
    InvalidateBBox();
}

void Path::RefreshAutoHandlesXformed(const PointEditXform* xform) {
    const int16_t n = GetPointCount();
    if (n <= 0)
        return;
    // Each point reads its neighbours' original anchors, so the results are
    // gathered before being stored.
    std::vector<PathPoint> out(static_cast<size_t>(n));
    for (int16_t k = 0; k < n; ++k)
        out[static_cast<size_t>(k)] = EditPoint(k, PrevPointIndex(k), NextPointIndex(k), true, true, xform);
    std::memcpy(Points(), out.data(), sizeof(PathPoint) * out.size());
    InvalidateBBox();
}

// Unselected points get the identity matrix but are still visited, because their automatic handles
// must follow neighbours that moved.
void Path::TransformSelectedPoints(const FixedMatrix& matrix) {
    PointEditXform xform;
    xform.unselected = kIdentityMatrix;
    xform.selected = matrix;
    xform.first = 0;
    RefreshAutoHandlesXformed(&xform);
}

// Puts one handle at point and makes it fixed, so that later refreshes no longer recompute its
// length. How far the position is obeyed depends on the kind of the point.
void Path::SetHandle(int16_t index, bool in, FixedPoint point) {
    using namespace pathedit_detail;
    const int16_t n = GetPointCount();
    if (index < 0 || index >= n)
        return;
    PathPoint& p = Points()[index];
    const int kind = KindOf(p);
    p.handleModes = static_cast<uint8_t>(in ? ((p.handleModes & ~0x38) | 0x08) : ((p.handleModes & ~0x07) | 0x01));
    const int16_t prev = PrevPointIndex(index), next = NextPointIndex(index);
    const V2 P = ToV(p.anchor);
    if (kind == 1) {
        // Only the distance of point from the anchor counts; the direction comes from the
        // neighbour on the other side. With the previous anchor at (0, 0), P = (10, 0) and the out
        // handle pulled to (13, 4), the length is 5 and the handle lands on (15, 0). With no
        // neighbours the handle falls onto the anchor.
        const double length = Len({point.x - P.x, point.y - P.y});
        V2 dir;
        const int16_t from = in ? next : prev;
        const int16_t other = in ? prev : next;
        if (from >= 0) {
            const V2 f = ToV(Points()[from].anchor);
            dir = Unit({P.x - f.x, P.y - f.y});
        } else if (other >= 0) {
            const V2 o = ToV(Points()[other].anchor);
            dir = Unit({o.x - P.x, o.y - P.y});
        }
        (in ? p.in : p.out) = ToP(Along(p.anchor, dir, length));
    } else if (kind == 2) {
        // Both sides become fixed, since the opposite handle is turned as well and an automatic
        // mode would undo that at the next refresh.
        p.handleModes = static_cast<uint8_t>((p.handleModes & 0xC0) | kHandlesFixed);
        (in ? p.in : p.out) = point;
        // The opposite handle keeps its length and turns to stay in line: with P = (0, 0), one
        // handle at (3, 4) and the other 10 long, the other goes to (-6, -8). A handle on the
        // anchor gives no direction, so the opposite one is left alone.
        if (!(point == p.anchor)) {
            FixedPoint& opposite = in ? p.out : p.in;
            const double length = Len({opposite.x - P.x, opposite.y - P.y});
            const V2 dir = Unit({P.x - point.x, P.y - point.y});
            opposite = ToP(Along(p.anchor, dir, length));
        }
    } else {
        (in ? p.in : p.out) = point;
    }
    InvalidateBBox();
}

// A marked segment is a kPointSegStart on one point and a kPointSegEnd on the next. Selecting
// leaves these marks as they are, while deselecting either end dissolves the pair.
void Path::MarkSelected(int16_t index, bool select) {
    const int16_t n = GetPointCount();
    if (index < 0 || index >= n)
        return;
    PathPoint* pts = Points();
    PathPoint& p = pts[index];
    p.marks = static_cast<uint8_t>(select ? (p.marks | kPointSelected) : (p.marks & ~kPointSelected));
    p.marks |= 0x03;
    const int16_t prev = PrevPointIndex(index), next = NextPointIndex(index);
    if (prev >= 0)
        pts[prev].marks |= 0x02;
    if (next >= 0)
        pts[next].marks |= 0x02;
    if (select)
        return;
    // The far end loses its selection too, unless another marked segment still holds it. With 2-3
    // and 3-4 marked, deselecting 2 leaves 3 selected because 3 still starts 3-4; deselecting 3
    // releases both 2 and 4.
    if ((p.marks & kPointSegStart) && next >= 0) {
        p.marks &= static_cast<uint8_t>(~kPointSegStart);
        PathPoint& q = pts[next];
        q.marks &= static_cast<uint8_t>(~kPointSegEnd);
        if (!(q.marks & kPointSegStart))
            q.marks &= static_cast<uint8_t>(~kPointSelected);
        const int16_t after = NextPointIndex(next);
        if (after >= 0)
            pts[after].marks |= 0x02;
    }
    if ((p.marks & kPointSegEnd) && prev >= 0) {
        p.marks &= static_cast<uint8_t>(~kPointSegEnd);
        PathPoint& q = pts[prev];
        q.marks &= static_cast<uint8_t>(~kPointSegStart);
        if (!(q.marks & kPointSegEnd))
            q.marks &= static_cast<uint8_t>(~kPointSelected);
    }
}

void Path::SelectPoint(int16_t index, bool select) {
    if (index >= 0 && index < GetPointCount())
        MarkSelected(index, select);
}

void Path::SelectAll() {
    for (int16_t i = 0; i < GetPointCount(); ++i)
        if (!(Points()[i].marks & kPointSelected))
            MarkSelected(i, true);
}

void Path::DeselectAll() {
    for (int16_t i = 0; i < GetPointCount(); ++i)
        if (Points()[i].marks & kPointSelected)
            MarkSelected(i, false);
}

int16_t Path::DeselectAllReport() {
    // Must be read before DeselectAll, after which the count no longer tells whether there was a
    // selection.
    const bool any = CountSelectedPoints() > 0;
    DeselectAll();
    return any ? 254 : 255;
}

void Path::SelectOnly(int16_t k) {
    for (int16_t i = 0; i < GetPointCount(); ++i) {
        const bool want = i == k;
        if (((Points()[i].marks & kPointSelected) != 0) != want)
            MarkSelected(i, want);
    }
}

void Path::ClearSegmentMarks() {
    for (int16_t i = 0; i < GetPointCount(); ++i)
        if (Points()[i].marks & kPointSelected)
            Points()[i].marks &= static_cast<uint8_t>(~(kPointSegStart | kPointSegEnd));
}

bool Path::HasMarkedSegment() {
    for (int16_t i = 0; i < GetPointCount(); ++i)
        if (Points()[i].marks & kPointSegStart)
            return true;
    return false;
}

void Path::SetPointAt(int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out, int32_t part) {
    // The low 12 bits of a part code hold the index plus one, so 0x3005 means point 4, and a code
    // with zero there gives -1 and is refused.
    const int16_t index = static_cast<int16_t>((part & 0xFFF) - 1);
    if (index < 0 || index >= GetPointCount())
        return;
    PathPoint& p = Points()[index];
    p.kind = kind;
    p.handleModes = kHandlesFixed;
    p.anchor = anchor;
    p.in = in;
    p.out = out;
    InvalidateBBox();
}

// Kind 3 is stored as kind 0 with both handles fixed on the anchor; other kinds start with
// automatic handles. The returned code carries the index plus one, as SetPointAt expects: a point
// of kind 3 inserted at index 4 returns 0x3005.
int32_t Path::InsertSimplePoint(int16_t index, int16_t kind, Fixed x, Fixed y, bool recompute) {
    const int16_t before = GetPointCount();
    PathPoint p;
    p.anchor = p.in = p.out = FixedPoint{x, y};
    p.marks = kPointNew;
    if (kind == 3) {
        p.kind = 0;
        p.handleModes = kHandlesFixed;
    } else {
        p.kind = kind;
        p.handleModes = kHandlesAutomatic;
    }
    index = std::clamp<int16_t>(index, 0, before);
    InsertPoint(index, p, recompute);
    MarkSelected(index, true);
    int32_t code = index + 1;
    if (kind == 3)
        code += (index == 0 && before > 0) ? 0x4000 : 0x3000;
    return code;
}

// Adds a point where the segment comes nearest to (x, y) by splitting its cubic there, so the two
// halves trace the old curve up to rounding. Automatic handles at both ends are made fixed first,
// because recomputing them would change the shape.
void Path::SmoothPoint(int16_t segment, int16_t kind, Fixed x, Fixed y) {
    const int16_t n = GetPointCount();
    if (segment < 0 || segment >= n)
        return;
    PathPoint* pts = Points();
    auto fix = [](PathPoint& p) {
        if (((p.handleModes >> 3) & 0x7) == kHandleModeAuto)
            p.handleModes = static_cast<uint8_t>((p.handleModes & ~0x38) | 0x08);
        if ((p.handleModes & 0x7) == kHandleModeAuto)
            p.handleModes = static_cast<uint8_t>((p.handleModes & ~0x07) | 0x01);
    };
    fix(pts[segment]);
    const int16_t next = NextPointIndex(segment);
    if (next < 0) {
        InsertSimplePoint(static_cast<int16_t>(segment + 1), kind, x, y, true);
        return;
    }
    fix(pts[next]);
    CubicPts c;
    GetSegment(segment, c.p);
    const bool straight = c.p[1] == c.p[0] && c.p[2] == c.p[3];
    const Fixed t = CubicNearestT(c, FixedPoint{x, y});
    CubicPts a, b;
    CubicSplitAt(c, t, &a, &b);
    PathPoint np;
    np.kind = kind;
    np.handleModes = kHandlesFixed;
    np.marks = kPointNew;
    np.anchor = a.p[3];
    // The split would give a straight segment handles along its line: from 0 to 8, halved at 4,
    // they would lie at 2 and 6. Keeping them on the anchor leaves both halves without handles.
    if (straight) {
        np.in = np.out = np.anchor;
    } else {
        // The neighbours are changed before InsertPoint, which shifts the indexes of later points
        // and may move the storage that pts refers to.
        pts[segment].out = a.p[1];
        pts[next].in = b.p[2];
        np.in = a.p[2];
        np.out = b.p[1];
    }
    // The two ends are about to stop being adjacent, and MarkSelected relies on the marks of a
    // segment sitting on neighbouring points.
    pts[segment].marks &= static_cast<uint8_t>(~kPointSegStart);
    pts[next].marks &= static_cast<uint8_t>(~kPointSegEnd);
    const int16_t at = static_cast<int16_t>(segment + 1);
    InsertPoint(at, np, true);
    MarkSelected(at, true);
}

// Closes the gaps in place: kept never passes i, so no unread point is overwritten. With 1 and 3
// of five points selected, 0, 2 and 4 end up in slots 0, 1 and 2.
void Path::DeleteSelectedPoints() {
    const int16_t n = GetPointCount();
    PathPoint* pts = Points();
    int16_t kept = 0;
    for (int16_t i = 0; i < n; ++i) {
        if (pts[i].marks & kPointSelected)
            continue;
        pts[kept] = pts[i];
        pts[kept].marks |= 0x02;
        ++kept;
    }
    count_ = kept;
    // Fewer than two points can't form a closed path. The flag and the count are settled before
    // the refresh, which looks up neighbours by them.
    if (kept <= 1)
        SetPathFlags(static_cast<uint16_t>(GetPathFlags() & ~kPathClosed));
    RefreshAutoHandles();
    InvalidateBBox();
}

void Path::MovePointTo(const PathPoint& point, int32_t part, DrawEnv* env) {
    const auto index = static_cast<int16_t>((part & 0xFFF) - 1);
    // Codes with 0x5000 in these bits come from SegmentPartCode and name a segment, whose number
    // must not be taken for a point index.
    if ((part & 0xF000) == 0x5000 || index < 0 || index >= GetPointCount())
        return;
    FixedMatrix toPage = kIdentityMatrix;
    if (env)
        GetMatrix(&toPage, nullptr, true);
    auto map = [&](FixedPoint q) { return MtxTransformPoint(toPage, q.x, q.y); };
    // The handle lines shown now are erased (exclusive-or) and drawn again
    // where the point goes.
    auto drawLines = [&](const PathPoint& q) {
        if (!env)
            return;
        if (q.marks & 0x08)
            env->DrawLine(map(q.anchor), map(q.in));
        if (q.marks & 0x10)
            env->DrawLine(map(q.anchor), map(q.out));
    };
    // The old lines have to be drawn before SetPointAt overwrites the coordinates they were drawn
    // from; otherwise the second stroke would miss the first.
    drawLines(Points()[index]);
    SetPointAt(point.kind, point.anchor, point.in, point.out, part);
    RefreshAutoHandlesAround(index, index);
    if (!env)
        return;
    // The two segments that meet at the point, as an open path.
    OPtr<Path> piece(NewPath());
    const int16_t prev = PrevPointIndex(index), next = NextPointIndex(index);
    if (prev >= 0)
        piece->AppendPoint(Points()[prev]);
    piece->AppendPoint(Points()[index]);
    // In a closed path of two points both neighbours are the same point, which must not be
    // appended twice.
    if (next >= 0 && next != prev)
        piece->AppendPoint(Points()[next]);
    env->FramePath(piece.get(), nullptr, 0);
    const PathPoint& now = Points()[index];
    drawLines(now);
    const int16_t kind = static_cast<int16_t>(now.kind & 0xF);
    const FixedPoint at = map(now.anchor);
    CallPointCb(env, index, (now.marks & kPointSelected) ? (kind == 3 ? 2 : kind) : 5, at.x, at.y);
}

}  // namespace iw
