// Path geometry for plug-ins: the PHandle operations of the main callback
// interface (outlines of elements as path records, booleans, insets, stroke
// expansion, simplification, splitting, shape matching, the rectangle
// boundary record) and the walk along an element's outline.
//
// Plug-ins hold PHandles as opaque values. Every value the host hands out is
// kept in a registry of live records; a value the registry does not know
// (freed, kept past its call, or made up) raises 8200 inside the operation,
// which answers null or 0 without a message, and is never used as a
// pointer. All records made for the plug-in go at the end of its call
// (CbkSweepPHandles, run with the element handle sweep).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/ContainTree.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathCompare.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/StrokePoint.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace callbackphandles_detail {

constexpr int32_t kBadPHandle = 8200;

struct PHandleRegistry {
    std::unordered_set<PHandle*> live;
    bool used = false;  // records were made during this call
};
PHandleRegistry& Registry() {
    static PHandleRegistry r;
    return r;
}

bool OnLibraryList(const PHandle* ph) {
    for (const PHandle* p = PathState().live; p; p = p->next)
        if (p == ph)
            return true;
    return false;
}

// The record behind a plug-in's value; 8200 unless it is a live record made
// for the plug-in (and still on the library's own list).
PHandle* Use(::PexPHandle value) {
    auto* ph = reinterpret_cast<PHandle*>(value);
    PHandleRegistry& r = Registry();
    if (!ph || !r.live.count(ph) || !OnLibraryList(ph) || ph->tag != kPHandleLiveTag)
        PHandleRaise(kBadPHandle);
    return ph;
}

::PexPHandle Give(PHandle* ph) {
    if (!ph)
        return nullptr;
    PHandleRegistry& r = Registry();
    r.live.insert(ph);
    r.used = true;
    return reinterpret_cast<::PexPHandle>(ph);
}

void Forget(PHandle* ph) {
    Registry().live.erase(ph);
    PHandleFree(ph);
}

// Library errors (and 8200) answer the failure value without a message.
template <class R, class F>
R Quiet(R failure, F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return failure;
    }
}

FixedMatrix FromPex(const PexFixedMatrix& m) {
    FixedMatrix out;
    static_assert(sizeof(out) == sizeof(m));
    std::memcpy(&out, &m, sizeof(out));
    return out;
}
PexFixedMatrix ToPex(const FixedMatrix& m) {
    PexFixedMatrix out;
    std::memcpy(&out, &m, sizeof(out));
    return out;
}

// Join and cap words of the plug-in interface to the offsetter's codes.
int JoinCode(int32_t join) {
    return join == 1 ? kJoinRound : join == 2 ? kJoinBevel : kJoinMiter;
}
int CapCode(int32_t cap) {
    return cap == 1 ? kCapRound : cap == 2 ? kCapSquare : kCapButt;
}

// --- Elements and records

::PexPHandle ElemToPHandleSlot(::IPexIwCallback*, ::ElemHandle h) {
    return Quiet<::PexPHandle>(nullptr, [&]() -> ::PexPHandle {
        Element* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIElemToPHandle", kCbkRead));
        if (!element)
            return nullptr;
        const bool outline = element->IsKindOf(classid::kFigure) || element->IsKindOf(classid::kTextFormatter) ||
                             element->IsKindOf(classid::kCompositePath);
        if (!outline || element->IsKindOf(classid::kEnvelope))
            return nullptr;
        FixedMatrix m = kIdentityMatrix;
        element->GetMatrix(&m, nullptr, false);
        return Give(ElemToPHandle(element, &m));
    });
}

::ElemHandle PHandleToElemSlot(::IPexIwCallback*, ::PexPHandle value) {
    return Quiet<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        if (!value)
            return nullptr;
        OPtr<Element> made = AdoptPHandleElems(Use(value), nullptr, false);
        if (!made)
            return nullptr;
        RetypePathPoints(made.get());
        CbkKeepTillExit(made.get());
        return reinterpret_cast<::ElemHandle>(GetElemHandle(made.get(), false));
    });
}

void PHandleFreeSlot(::IPexIwCallback*, ::PexPHandle value) {
    Quiet(0, [&] {
        if (value)
            Forget(Use(value));
        return 0;
    });
}

// --- One-operand operations

template <class F>
::PexPHandle Unary(::PexPHandle value, F&& op) {
    return Quiet<::PexPHandle>(nullptr, [&]() -> ::PexPHandle {
        if (!value)
            return nullptr;
        return Give(op(Use(value)));
    });
}

::PexPHandle PHandleOrientSlot(::IPexIwCallback*, ::PexPHandle value) {
    return Unary(value, [](PHandle* ph) {
        PHandleOrientByNesting(ph);
        return ph;
    });
}

// Only closed contours are offset; an outset is resolved afterwards.
::PexPHandle PHandleInsetSlot(::IPexIwCallback*, ::PexPHandle value, int32_t distance, int32_t join,
                              int32_t miterLimit) {
    return Unary(value, [&](PHandle* ph) {
        PHandle* closed = PHandleNew();
        closed->nonZeroWinding = ph->nonZeroWinding;
        for (const PContour* c = ph->contours; c; c = c->next)
            if (ContourIsClosed(c))
                PHandleAppendContour(closed, c);
        PHandle* result = PHandleInset(closed, distance, JoinCode(join), miterLimit, false);
        PHandleFree(closed);
        if (result && distance < 0) {
            PHandle* resolved = PHandleRemoveOverlap(result, 0);
            PHandleFree(result);
            result = resolved;
        }
        return result;
    });
}

::PexPHandle PHandleExpandStrokeSlot(::IPexIwCallback*, ::PexPHandle value, int32_t width, int32_t join,
                                     int32_t miterLimit, int32_t cap) {
    return Unary(value, [&](PHandle* ph) {
        return PHandleExpandStroke(ph, width, JoinCode(join), miterLimit, CapCode(cap));
    });
}

::PexPHandle PHandleRemoveOverlapSlot(::IPexIwCallback*, ::PexPHandle value) {
    return Unary(value, [](PHandle* ph) { return PHandleRemoveOverlap(ph, 0); });
}

// The copy keeps the old directions; the given record is turned in place.
::PexPHandle PHandleReverseSlot(::IPexIwCallback*, ::PexPHandle value) {
    return Unary(value, [](PHandle* ph) {
        PHandle* copy = PHandleDuplicate(ph);
        PHandleReverse(ph);
        return copy;
    });
}

::PexPHandle PHandleSimplifySlot(::IPexIwCallback*, ::PexPHandle value) {
    return Unary(value, [](PHandle* ph) { return PHandleRebuildContours(ph, false, false, false); });
}

::PexPHandle PHandleTransformSlot(::IPexIwCallback*, ::PexPHandle value, int32_t tolerance, int32_t cornerAngle,
                                  int32_t density, int32_t keepXExtremes, int32_t keepYExtremes) {
    return Unary(value, [&](PHandle* ph) {
        return PHandleMapContours(ph, tolerance, cornerAngle, density, keepXExtremes != 0, keepYExtremes != 0);
    });
}

::PexPHandle PHandleDuplicateSlot(::IPexIwCallback*, ::PexPHandle value) {
    return Unary(value, [](PHandle* ph) { return PHandleDuplicate(ph); });
}

// --- Two operands

template <class F>
::PexPHandle Binary(::PexPHandle a, ::PexPHandle b, F&& op) {
    return Quiet<::PexPHandle>(nullptr, [&]() -> ::PexPHandle {
        if (!a || !b)
            return nullptr;
        return Give(op(Use(a), Use(b)));
    });
}

::PexPHandle PHandleUnionSlot(::IPexIwCallback*, ::PexPHandle a, ::PexPHandle b) {
    return Binary(a, b, [](PHandle* x, PHandle* y) { return PHandleUnion(x, y, 0); });
}
::PexPHandle PHandleIntersectSlot(::IPexIwCallback*, ::PexPHandle a, ::PexPHandle b) {
    return Binary(a, b, [](PHandle* x, PHandle* y) {
        PHandleSetWinding(x, true);
        return PHandleIntersect(x, y, 0);
    });
}
// The area of the second operand that the first does not cover.
::PexPHandle PHandlePunchSlot(::IPexIwCallback*, ::PexPHandle a, ::PexPHandle b) {
    return Binary(a, b, [](PHandle* x, PHandle* y) { return PHandleCombine(x, y, 0); });
}

::PexPHandle PHandleAddPointsSlot(::IPexIwCallback*, ::PexPHandle value, ::PexPHandle other) {
    return Quiet<::PexPHandle>(nullptr, [&]() -> ::PexPHandle {
        if (!value)
            return nullptr;
        PHandle* ph = Use(value);
        return Give(PHandleAddPoints(ph, other ? Use(other) : nullptr));
    });
}

// --- Walking a record

int32_t PHandleForAllSlot(::IPexIwCallback*, ::PexPHandle value, const PexFixedMatrix* matrix, void* user,
                          PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo,
                          PexPathCloseProc closePath) {
    return Quiet(0, [&]() -> int32_t {
        if (!value)
            return 0;
        PHandle* ph = Use(value);
        const bool mapped = matrix != nullptr;
        const FixedMatrix m = mapped ? FromPex(*matrix) : kIdentityMatrix;
        auto at = [&](Fixed x, Fixed y) {
            const FixedPoint p = mapped ? MtxTransformPoint(m, x, y) : FixedPoint{x, y};
            return PexFixedPoint{p.x, p.y};
        };
        PHandleWalker walker;
        walker.moveTo = [&](Fixed x, Fixed y) {
            const PexFixedPoint p = at(x, y);
            if (moveTo)
                moveTo(&p, user);
        };
        walker.lineTo = [&](Fixed x, Fixed y) {
            const PexFixedPoint p = at(x, y);
            if (lineTo)
                lineTo(&p, user);
        };
        walker.curveTo = [&](Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
            const PexFixedPoint c1 = at(c1x, c1y), c2 = at(c2x, c2y), end = at(x, y);
            if (curveTo)
                curveTo(&c1, &c2, &end, user);
        };
        walker.close = [&] {
            if (closePath)
                closePath(user);
        };
        PHandleForAll(ph, walker);
        return PHandleCheckError() == 0 ? 1 : 0;
    });
}

// --- Splitting

// The splitters' setting: the turn (16.16 degrees) above which an anchor is
// a corner. 30 degrees until a plug-in sets another.
Fixed gSplitCornerAngle = 30 * kFixedOne;

double TurnDegrees(const CubicSegment& in, const CubicSegment& out) {
    auto incoming = [](const CubicSegment& s) {
        for (const FixedPoint* from : {&s.c2, &s.c1, &s.p0})
            if (!PointsEqual(*from, s.p3))
                return std::pair<double, double>(double(s.p3.x) - from->x, double(s.p3.y) - from->y);
        return std::pair<double, double>(0, 0);
    };
    auto outgoing = [](const CubicSegment& s) {
        for (const FixedPoint* to : {&s.c1, &s.c2, &s.p3})
            if (!PointsEqual(*to, s.p0))
                return std::pair<double, double>(double(to->x) - s.p0.x, double(to->y) - s.p0.y);
        return std::pair<double, double>(0, 0);
    };
    const auto [ax, ay] = incoming(in);
    const auto [bx, by] = outgoing(out);
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0))
        return 180;
    return std::abs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) * 180.0 / M_PI;
}

// Every contour cut into open pieces: at its corners (flag 0) or at every
// anchor (flag set). A contour without a cut is copied whole.
PHandle* SplitContours(PHandle* ph, bool everyAnchor) {
    PHandle* out = PHandleNew();
    out->nonZeroWinding = ph->nonZeroWinding;
    const double corner = FixedToDouble(gSplitCornerAngle);
    std::vector<CubicSegment> segs;
    for (const PContour* c = ph->contours; c; c = c->next) {
        segs.clear();
        const bool closed = ContourStoredSegments(c, segs);
        const size_t n = segs.size();
        // cut[i]: a piece starts at the start of segment i.
        std::vector<unsigned char> cut(n, 0);
        for (size_t i = 1; i < n; ++i)
            cut[i] = everyAnchor || TurnDegrees(segs[i - 1], segs[i]) > corner;
        if (closed && n > 1)
            cut[0] = everyAnchor || TurnDegrees(segs[n - 1], segs[0]) > corner;
        size_t first = 0;
        while (first < n && !cut[first])
            ++first;
        if (first == n) {
            PHandleAppendContour(out, c);
            continue;
        }
        // Open contours start a piece at segment 0 whatever the flags say.
        const size_t start = closed ? first : 0;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (start + k) % n;
            const CubicSegment& s = segs[i];
            if (k == 0 || cut[i])
                PHandleMoveTo(out, s.p0.x, s.p0.y);
            PHandleCurveTo(out, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p3.x, s.p3.y);
        }
    }
    return out;
}

::PexPHandle PHandleSplitSlot(::IPexIwCallback*, ::PexPHandle value, const PexSplitParams* params, int32_t flag) {
    return Quiet<::PexPHandle>(nullptr, [&]() -> ::PexPHandle {
        if (!value)
            return nullptr;
        PHandle* ph = Use(value);
        if (params)
            gSplitCornerAngle = std::clamp<Fixed>(params->cornerAngle, 0, 180 * kFixedOne);
        return Give(SplitContours(ph, flag != 0));
    });
}

// --- Queries

int32_t PHandleGetBoundsSlot(::IPexIwCallback*, ::PexPHandle value, PexFixedPoint* minPoint,
                             PexFixedPoint* maxPoint) {
    return Quiet(0, [&] {
        if (!value)
            return 0;
        FixedPoint lo{}, hi{};
        PHandleGetBounds(Use(value), lo, hi);
        if (minPoint)
            *minPoint = {lo.x, lo.y};
        if (maxPoint)
            *maxPoint = {hi.x, hi.y};
        return 0;
    });
}

int32_t PHandleIsEmptySlot(::IPexIwCallback*, ::PexPHandle value) {
    return Quiet(1, [&] {
        if (!value)
            return 1;
        PHandle* ph = Use(value);
        return ph->contourCount == 0 || !ph->contours ? 1 : 0;
    });
}

void PHandleSetEvenOddSlot(::IPexIwCallback*, ::PexPHandle value, int32_t flag) {
    Quiet(0, [&] {
        if (value)
            PHandleSetWinding(Use(value), (flag & 1) == 0);
        return 0;
    });
}

// The matrix that maps a onto b: scale, then rigid, then a general fit (the
// library's shape match), written as a float matrix.
int32_t PHandleMatchMatrixSlot(::IPexIwCallback*, ::PexPHandle a, ::PexPHandle b, int32_t general,
                               PexFixedMatrix* out) {
    return Quiet(0, [&]() -> int32_t {
        if (!a || !b)
            return 0;
        ShapeTransform t;
        bool reversed = false;
        if (!PHandleMatchShape(Use(a), Use(b), general != 0, t, reversed))
            return 0;
        if (out) {
            FixedMatrix m;
            MtxSetFloatValues(m, t.m0, t.m2, t.m1, t.m3, t.tx, t.ty);
            *out = ToPex(m);
        }
        return 1;
    });
}

// Six points a side, k sixths of the way along it (integer arithmetic,
// truncated towards zero), round the rectangle from (x0, y0) up the left.
void RectToBoundarySlot(::IPexIwCallback*, const PexFixedPoint* corner, const PexFixedPoint* opposite,
                        PexRectBoundary* out) {
    if (!out || !corner || !opposite)
        return;
    const int32_t x0 = corner->x, y0 = corner->y, x1 = opposite->x, y1 = opposite->y;
    out->x0 = x0;
    out->y0 = y0;
    out->x1 = x1;
    out->y1 = y1;
    const PexFixedPoint from[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    const PexFixedPoint to[4] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 6; ++k) {
            const int64_t dx = int64_t{to[side].x} - from[side].x, dy = int64_t{to[side].y} - from[side].y;
            out->points[side * 6 + k] = {static_cast<int32_t>(from[side].x + dx * k / 6),
                                         static_cast<int32_t>(from[side].y + dy * k / 6)};
        }
}

// --- A point of the outline moved onto the stroke's edge

// For a point on the element's outline, the point where the ray from it in
// the tangent's direction meets the edge of the element's stroke (width,
// join, cap and miter limit of the stroke); the point is written back. A
// point off the outline, an element without a stroke, or a part of another
// class leaves it as it was. The outline is the element's under its
// matrix to page space.
void OGetPointOnStrokeSlot(::IPexIwCallback*, int32_t part, PexFixedPoint* point, ::ElemHandle h,
                           PexFixedPoint* tangent) {
    Quiet(0, [&] {
        Element* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIOGetPointOnStroke", kCbkRead));
        if (!element || !point || !tangent)
            return 0;
        const int32_t kind = (part >> 24) & 0xF;
        if (kind != 0 && kind != 1 && kind != 3 && kind != 4)
            return 0;
        auto* stroke = ObjectCast<Procedure>(element->GetAttr(PropKey(Key::kStroke)));
        if (!stroke)
            return 0;
        LineParams pen;
        stroke->GetLineParams(&pen, true);
        FixedMatrix m = kIdentityMatrix;
        element->GetMatrix(&m, nullptr, false);
        PHandle* outline = ElemToPHandle(element, &m);
        if (!outline)
            return 0;
        struct Freed {
            PHandle* ph;
            ~Freed() { PHandleFree(ph); }
        } freed{outline};
        int32_t segment = 0;
        Fixed t = 0;
        if (!FindPathPoint(outline, FixedPoint{point->x, point->y}, segment, t))
            return 0;
        FixedPoint at{point->x, point->y};
        StrokeOutlinePoint(outline, pen.width, StrokeJoinCode(pen.join), pen.miterLimit, StrokeCapCode(pen.cap),
                           tangent->x, tangent->y, t, segment, at);
        *point = {at.x, at.y};
        return 0;
    });
}

// --- Along a path

// The one walk of the process: the element's outline flattened into
// vertices by the path builder.
PathBuilderBuffer* gWalk = nullptr;

void DropWalk() {
    if (gWalk)
        PathBuilderFree(gWalk);
    gWalk = nullptr;
}

int32_t InitAlongAPathSlot(::IPexIwCallback*, ::ElemHandle h) {
    return Quiet(0, [&] {
        Element* element = ObjectCast<Element>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIInitAlongAPath", kCbkRead));
        DropWalk();
        if (!element)
            return 0;
        PathBuilderState saved;
        PathBuilderSave(&saved);
        PathBuilderNew();
        PathBuilderSink sink;
        try {
            element->PathForAll(nullptr, sink);
        } catch (...) {
            PathBuilderDiscard();
            PathBuilderRestore(saved);
            throw;
        }
        gWalk = PathBuilderDetach();
        PathBuilderRestore(saved);
        if (gWalk && gWalk->count < 1)
            DropWalk();
        return gWalk ? 1 : 0;
    });
}

int32_t AlongAPathLengthSlot(::IPexIwCallback*) {
    return gWalk ? gWalk->totalLength : 0;
}

bool IsSeparator(const FixedPoint& p) {
    return p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator;
}

}  // namespace callbackphandles_detail

// The placement at a distance along a walk: orientation by mode (0 turned
// with the segment, 1 skewed in x, 2 skewed in y, 3 upright), then the
// translation to the point. A closed walk wraps a negative distance; an
// open one continues beyond either end along the end segment.
void AlongPathMatrix(const PathBuilderBuffer& walk, Fixed distance, int32_t mode, FixedMatrix* out) {
    using callbackphandles_detail::IsSeparator;
    const std::vector<FixedPoint>& v = walk.points;
    const size_t n = static_cast<size_t>(std::max(walk.count, 0));
    MtxSetIdentity(*out);
    if (n == 0)
        return;
    const bool closed = walk.closed != 0;
    int64_t d = distance;
    const int64_t total = walk.totalLength;
    if (d < 0 && closed && total > 0)
        for (int i = 0; i < 21 && d < 0; ++i)
            d += total;
    int64_t walked = 0;
    FixedPoint start = v[0];
    FixedPoint vec{0, 0};
    size_t e = 1;
    // A closed walk laps whole lengths at once; the bound only guards a walk
    // whose pieces have no length.
    for (size_t steps = 0; steps < 4 * n + 8 && n > 1; ++steps) {
        if (e >= n) {
            if (!closed || total <= 0)
                break;
            e = 1;
            if (d - walked >= total)
                walked += (d - walked) / total * total;
            continue;
        }
        if (IsSeparator(v[e]) || IsSeparator(start)) {
            start = v[e];
            ++e;
            continue;
        }
        const FixedPoint s{v[e].x - start.x, v[e].y - start.y};
        const int64_t length = FixedVectorLength(s.x, s.y);
        // The last segment with a length gives the direction (also beyond
        // an open walk's end).
        if (length > 0 || d - walked < 0)
            vec = s;
        if (d - walked < length)
            break;
        walked += length;
        start = v[e];
        ++e;
    }
    const int64_t remaining = d - walked;
    // The position: the start point moved by the remaining distance along
    // the segment (the last one, beyond an open walk's end).
    FixedPoint at = start;
    if (vec.x != 0 || vec.y != 0) {
        const Fixed r = static_cast<Fixed>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
        FixedOffsetPoint(vec.x, vec.y, r, start.x, start.y, &at);
    }
    FixedMatrix orient;
    MtxSetIdentity(orient);
    const double angle = FixedToDouble(FixedVectorAngle(vec.x, vec.y));
    if (mode == 0) {
        MtxSetRotate(orient, DoubleToFixed(angle));
    } else if (mode == 1 || mode == 2) {
        double a = angle;
        if (a > 180)
            a -= 360;
        if (a == 180)
            a = -180;
        double t = std::clamp(std::tan(a * M_PI / 180.0), -100.0, 100.0);
        if (t >= 0 && t < 0.005)
            t = 327.0 / 65536.0;
        else if (t > -0.005 && t <= 0)
            t = -327.0 / 65536.0;
        double s = 1.0 / t;
        const bool differ = (t < 0) != (a < 0);
        if (differ) {
            s = -std::abs(s);
            if (s <= -1)
                s = -65535.0 / 65536.0;
        } else {
            s = std::abs(s);
        }
        const Fixed tf = DoubleToFixed(t);
        MtxSetSkew(orient, mode == 1 ? -tf : 0, mode == 2 ? tf : 0);
        if (s > -1 && s < 1) {
            FixedMatrix scale;
            MtxSetScale(scale, DoubleToFixed(s), kFixedOne);
            MtxConcat(scale, orient);
        }
    }
    if ((orient.flags & kMtxFloat) == 0) {
        constexpr Fixed kLeast = 6553;
        if (std::abs(orient.a) < kLeast && std::abs(orient.b) < kLeast)
            orient.a = orient.a < 0 ? -kLeast : kLeast;
        if (std::abs(orient.c) < kLeast && std::abs(orient.d) < kLeast)
            orient.d = orient.d < 0 ? -kLeast : kLeast;
        MtxClassify(orient);
    }
    FixedMatrix move;
    MtxSetTranslate(move, at.x, at.y);
    MtxConcat(orient, move);
    *out = move;
}

namespace callbackphandles_detail {

int32_t AlongAPathGetPointSlot(::IPexIwCallback*, PexFixedMatrix* out, int32_t distance, int32_t kind) {
    FixedMatrix m;
    MtxSetIdentity(m);
    if (!gWalk) {
        if (out)
            *out = ToPex(m);
        return 0;
    }
    return Quiet(0, [&] {
        gWalk->walkPosition = 0;
        gWalk->walkState = 0;
        const int32_t mode = kind == 2 ? 2 : kind == 1 ? 3 : 0;
        AlongPathMatrix(*gWalk, distance, mode, &m);
        if (out)
            *out = ToPex(m);
        return 1;
    });
}

}  // namespace callbackphandles_detail

void CbkSweepPHandles() {
    using namespace callbackphandles_detail;
    PHandleRegistry& r = Registry();
    const bool used = r.used;
    r.live.clear();
    r.used = false;
    // The records made for the plug-in, and whatever a failed operation left
    // on the library's list, end with the call.
    if (used)
        PHandleFreeAll();
}

size_t CbkPHandleCount() {
    return callbackphandles_detail::Registry().live.size();
}

void FillPHandleSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackphandles_detail;
    t.IWIElemToPHandle = ElemToPHandleSlot;
    t.IWIPHandleToElem = PHandleToElemSlot;
    t.IWIPHandleFree = PHandleFreeSlot;
    t.IWIPHandleOrient = PHandleOrientSlot;
    t.IWIPHandleInset = PHandleInsetSlot;
    t.IWIPHandleExpandStroke = PHandleExpandStrokeSlot;
    t.IWIPHandleUnion = PHandleUnionSlot;
    t.IWIPHandleIntersect = PHandleIntersectSlot;
    t.IWIPHandleRemoveOverlap = PHandleRemoveOverlapSlot;
    t.IWIPHandleReverse = PHandleReverseSlot;
    t.IWIPHandleSimplify = PHandleSimplifySlot;
    t.IWIPHandleTransform = PHandleTransformSlot;
    t.IWIPHandlePunch = PHandlePunchSlot;
    t.IWIPHandleForAll = PHandleForAllSlot;
    t.IWIPHandleSplit = PHandleSplitSlot;
    t.IWIRectToBoundary = RectToBoundarySlot;
    t.IWIPHandleMatchMatrix = PHandleMatchMatrixSlot;
    t.IWIPHandleAddPoints = PHandleAddPointsSlot;
    t.IWIPHandleDuplicate = PHandleDuplicateSlot;
    t.IWIPHandleGetBounds = PHandleGetBoundsSlot;
    t.IWIPHandleIsEmpty = PHandleIsEmptySlot;
    t.IWIPHandleSetEvenOdd = PHandleSetEvenOddSlot;
    t.IWIOGetPointOnStroke = OGetPointOnStrokeSlot;
    t.IWIInitAlongAPath = InitAlongAPathSlot;
    t.IWIAlongAPathLength = AlongAPathLengthSlot;
    t.IWIAlongAPathGetPoint = AlongAPathGetPointSlot;
}

}  // namespace iw
