// Whole-path operations for other features: the steps of a blend made by
// interpolating two matched key paths point by point, and the clean-up of
// traced outlines (near-axis straightening, point offsetting, holes merged
// into their shapes, neighbouring shapes fused).

#include "Core/Db/PathBlendStep.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Core/Props/MpObject.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Paint/Procedure.h"

namespace iw {

namespace pathblendstep_detail {

// Fixed handle modes of a step's points.
constexpr uint8_t kStepHandleModes = 0x09;
constexpr int16_t kInsetJoin = 2;
// The value is 16.16 fixed point: 1.1 * 65536 is 72089.6, cut to 72089.
constexpr Fixed kInsetMiter = 72089;  // 1.1
// This is 4.0 in 16.16 coordinates. StraightenNearAxis compares dy with this constant, while dx is
// compared with the tolerance its caller passes.
constexpr Fixed kHorizontalTolerance = 0x40000;

// Linear mix in 16.16, where t = 0 gives p and t = 0x10000 gives q. With p.x = 10, q.x = 20 and t
// = 0x4000 (one quarter), x becomes 10 + 10 * 0.25 = 12.5. t is not clamped, so a value outside
// that range extrapolates beyond the two points.
FixedPoint Mix(const FixedPoint& p, const FixedPoint& q, Fixed t) {
    return FixedPoint{p.x + FixedMul(q.x - p.x, t), p.y + FixedMul(q.y - p.y, t)};
}

// A null list, an index out of range and an entry that is not an Element all come back as null, so
// callers need only one test.
Element* PathElemAt(MList* list, int32_t i) {
    return list && i >= 0 && i < list->Count() ? ObjectCast<Element>(list->At(i)) : nullptr;
}

bool IsRetracted(const PathPoint& p) {
    return p.in == p.anchor && p.out == p.anchor;
}

// The left perpendicular of (dx, dy) scaled to the distance.
FixedPoint LeftNormal(Fixed dx, Fixed dy, Fixed distance) {
    // For a direction of (3, 4) and a distance of 10 the length is 5, and the result is (-4/5 *
    // 10, 3/5 * 10) = (-8, 6), give or take fixed-point rounding. A negative distance gives the
    // opposite side.
    const Fixed len = FixedVectorLength(dx, dy);
    // Coincident points have no direction. The zero vector avoids a division by zero and leaves
    // the caller's point where it was.
    if (len == 0)
        return {0, 0};
    return FixedPoint{FixedMul(FixedDiv(-dy, len), distance), FixedMul(FixedDiv(dx, len), distance)};
}

// A null element counts as unfilled, so callers that treat the two cases differently must test the
// element as well.
bool HasFill(Element* e) {
    return e && e->GetAttr(PropKey(Key::kFill)) != nullptr;
}

// White has to be proven: a missing element, a missing fill, a fill of another class or a fill
// without a Color6 all answer false.
bool FillIsWhite(Element* e) {
    auto* fill = e ? ObjectCast<MpObject>(e->GetAttr(PropKey(Key::kFill))) : nullptr;
    auto* color = fill ? ObjectCast<Color6>(fill->GetObjectProp(PropName(Prop::kColor), 0)) : nullptr;
    return color && color->IsWhite();
}

// A path-library result as an element with the attributes of source,
// re-derived point kinds and the fill rule; null for an empty result.
OPtr<Element> ResultElement(PHandle* ph, Element* source, bool evenOdd) {
    OPtr<Element> result = AdoptPHandleElems(ph, nullptr, true);
    if (!result)
        return result;
    // The attributes are copied before the fill rule is set, so the evenOdd argument decides the
    // rule whatever the copy brought along.
    CopyElemAttrs(source, result.get());
    RetypePathPoints(result.get());
    result->SetEvenOdd(evenOdd);
    return result;
}

// A result that is a composite path contributes each of its children.
void AppendPieces(MList* out, Element* result) {
    if (!result)
        return;
    if (result->IsKindOf(classid::kCompositePath)) {
        // The children are gathered first and then cloned, so the composite keeps its own children
        // and the list receives separate elements. Each clone takes the composite's attributes and
        // fill rule, because it has to stand alone afterwards. Only one level is opened: a child
        // that is itself a composite is appended as it is.
        std::vector<OPtr<Element>> children;
        for (int16_t i = 0; i < result->GetCount(); ++i)
            children.emplace_back(result->GetElem(i));
        for (auto& child : children) {
            OPtr<Element> copy(static_cast<Element*>(child->Clone()));
            CopyElemAttrs(result, copy.get());
            copy->SetEvenOdd(result->IsEvenOdd());
            out->Append(copy.get());
        }
        return;
    }
    out->Append(result);
}

// The two lists must be different objects: list is emptied before results is read, so passing the
// same list twice would leave it empty.
void ReplaceContents(MList* list, MList* results) {
    list->RemoveAll();
    for (int32_t i = 0; i < results->Count(); ++i)
        list->Append(results->At(i));
}

}  // namespace pathblendstep_detail

// --- Step interpolation

Path* Path::NewStepTemplate(Path* a, Path* b) {
    // Both keys are required, and the check comes before anything is allocated.
    if (!a || !b)
        Raise(err::kBadData);
    OPtr<Path> step(NewPath());
    PropLst* list = a->GetAttrList();
    step->SetupTrack(nullptr, nullptr, nullptr, a->IsClosed() && b->IsClosed(), 0, nullptr);
    // The attribute list is cloned so that FillBlendStep can set and remove attributes on the step
    // without changing key a.
    if (list)
        step->SetAttrList(static_cast<PropLst*>(list->Clone()));
    // The shorter key sets the number of points. Keys with 8 and 6 points give a step of 6, and
    // the last two points of the longer key take no part.
    const int16_t n = std::min(a->GetPointCount(), b->GetPointCount());
    uint16_t word = step->GetPathFlags();
    // The step is closed only if both keys are. The flag is cleared explicitly in the other case,
    // so the result does not depend on what the new path started with.
    word = static_cast<uint16_t>(a->IsClosed() && b->IsClosed() ? (word | kPathClosed) : (word & ~kPathClosed));
    step->SetPathFlags(word);
    for (int16_t i = 0; i < n; ++i)
        step->AppendPoint(MakeCornerPoint(0, 0));
    if (!a->IsClosed())
        step->RemoveAttr(PropKey(Key::kContents));
    // The reference added here belongs to the caller, which must release it as NewBlendStep does.
    return static_cast<Path*>(RetainObj(step.get()));
}

// Overwrites an existing step in place and never adds points, so step should come from
// NewStepTemplate for the same keys, which supplies the placeholder points. The matrix is
// optional; when given, it is applied after the interpolation.
void Path::FillBlendStep(Path* step, Path* a, Path* b, Fixed f, const FixedMatrix* matrix) {
    using namespace pathblendstep_detail;
    // Flatness: a's plus f of the difference to b's.
    int16_t fa = 0, fb = 0;
    a->AccessFlatness(&fa, true);
    b->AccessFlatness(&fb, true);
    // The difference is raised to 16.16, scaled by f and brought back to an integer. Values of 2
    // and 5 at f = 0x8000 give 2 + 1 = 3, because the 1.5 is cut towards zero.
    int16_t flat = static_cast<int16_t>(fa + FixedMul(static_cast<Fixed>(fb - fa) << 16, f) / 65536);
    step->AccessFlatness(&flat, false);
    const int16_t n = std::min({a->GetPointCount(), b->GetPointCount(), step->GetPointCount()});
    PathPoint* out = step->Points();
    for (int16_t i = 0; i < n; ++i) {
        PathPoint p, q;
        a->AccessPoint(i, &p, true);
        b->AccessPoint(i, &q, true);
        // Starting from a's point keeps a's value in each field that is not set below, including
        // the kind when both keys agree on it.
        PathPoint s = p;
        s.anchor = Mix(p.anchor, q.anchor, f);
        s.in = Mix(p.in, q.in, f);
        s.out = Mix(p.out, q.out, f);
        if (p.kind != q.kind)
            s.kind = 0;
        s.marks = 0;
        s.handleModes = kStepHandleModes;
        if (matrix) {
            s.anchor = MtxTransformPoint(*matrix, s.anchor.x, s.anchor.y);
            s.in = MtxTransformPoint(*matrix, s.in.x, s.in.y);
            s.out = MtxTransformPoint(*matrix, s.out.x, s.out.y);
        }
        out[i] = s;
    }
    // The fill rule and the fill-open flag switch keys at one half.
    const uint16_t from = (f < 0x8000 ? a : b)->GetPathFlags();
    // Just these two bits are taken from the nearer key; the others, such as the closed bit set by
    // the template, stay as they are. At exactly f = 0x8000 the bits come from b.
    const uint16_t keep = static_cast<uint16_t>(step->GetPathFlags() & ~(kPathEvenOdd | kPathFillOpen));
    step->SetPathFlags(static_cast<uint16_t>(keep | (from & (kPathEvenOdd | kPathFillOpen))));
    int16_t status = 0;
    OPtr<Object> fill(InterpolateAttr(a->GetAttr(PropKey(Key::kFill)), b->GetAttr(PropKey(Key::kFill)), f, 0, &status));
    // The points were already moved by the matrix, so a Procedure fill has to be transformed too
    // or it would stay behind the shape. Fills of other classes are used as interpolated.
    if (matrix)
        if (auto* proc = ObjectCast<Procedure>(fill.get())) {
            TransformRecord place;
            place.matrix = *matrix;
            place.options = kXformFills;
            fill = OPtr<Object>(proc->Transformed(place));
        }
    OPtr<Object> stroke(
        InterpolateAttr(a->GetAttr(PropKey(Key::kStroke)), b->GetAttr(PropKey(Key::kStroke)), f, 0, &status));
    // The removal matters because the template cloned a's attributes: without it, a step whose
    // interpolation yields no fill would still show a's. The stroke below follows the same rule.
    if (fill)
        step->SetAttr(PropKey(Key::kFill), fill.get());
    else
        step->RemoveAttr(PropKey(Key::kFill));
    if (stroke)
        step->SetAttr(PropKey(Key::kStroke), stroke.get());
    else
        step->RemoveAttr(PropKey(Key::kStroke));
    // The points were written directly through the Points() pointer, so the cached object and the
    // bounding box still describe the old geometry and must be discarded last.
    step->DropCachedObject();
    step->InvalidateBBox();
}

Path* Path::NewBlendStep(Path* a, Path* b, Fixed f, const FixedMatrix* matrix) {
    OPtr<Path> step;
    Path* made = NewStepTemplate(a, b);
    // The assignment takes a reference of its own, and the Release below gives back the one
    // NewStepTemplate returned. The smart pointer then owns the step while it is filled, and the
    // caller gets a further reference to release.
    step = made;
    made->Release();
    FillBlendStep(step.get(), a, b, f, matrix);
    return static_cast<Path*>(RetainObj(step.get()));
}

// --- Traced-path clean-up

void Path::StraightenNearAxis(Path* path, Fixed tolerance) {
    using namespace pathblendstep_detail;
    const int16_t n = path ? path->GetPointCount() : 0;
    if (n < 2)
        return;
    PathPoint* pts = path->Points();
    // Moves an anchor and takes along only the handles that sat on it, so a retracted handle stays
    // retracted and an extended one keeps its position. Both tests must run before the anchor
    // changes.
    const auto moveAnchor = [](PathPoint& p, Fixed x, Fixed y) {
        const Fixed dx = x - p.anchor.x, dy = y - p.anchor.y;
        const bool inOn = p.in == p.anchor, outOn = p.out == p.anchor;
        p.anchor = {x, y};
        if (inOn)
            p.in = p.anchor;
        if (outOn)
            p.out = p.anchor;
        (void)dx;
        (void)dy;
    };
    for (int16_t i = 0; i < n; ++i) {
        // The index wraps from the last point to the first, which forms the closing segment. An
        // open path has none, so the loop stops there.
        const int16_t k = static_cast<int16_t>((i + 1) % n);
        if (k == 0 && !path->IsClosed())
            break;
        PathPoint& p = pts[i];
        PathPoint& q = pts[k];
        // Straight: the segment's two handles retracted.
        if (p.out != p.anchor || q.in != q.anchor)
            continue;
        // The subtraction is done in 64 bits because the difference of two far-apart Fixed values
        // can overflow 32.
        const int64_t dx = std::llabs(int64_t{q.anchor.x} - p.anchor.x);
        const int64_t dy = std::llabs(int64_t{q.anchor.y} - p.anchor.y);
        // Both ends move to their average: x values of 10 and 13 with a tolerance of 4 both become
        // 11.5, while the y values stay. The points are edited in place, so the next segment
        // already sees the moved end. A segment straightened here is not tested against the
        // horizontal limit.
        if (dx != 0 && dx <= tolerance) {
            const Fixed mid = static_cast<Fixed>((int64_t{p.anchor.x} + q.anchor.x) / 2);
            moveAnchor(p, mid, p.anchor.y);
            moveAnchor(q, mid, q.anchor.y);
        } else if (dy != 0 && dy <= kHorizontalTolerance) {
            const Fixed mid = static_cast<Fixed>((int64_t{p.anchor.y} + q.anchor.y) / 2);
            moveAnchor(p, p.anchor.x, mid);
            moveAnchor(q, q.anchor.x, mid);
        }
    }
    path->InvalidateBBox();
}

void Path::OffsetPoints(Path* path, Fixed d, const FixedRect* rect) {
    using namespace pathblendstep_detail;
    const int16_t n = path ? path->GetPointCount() : 0;
    if (n < 1)
        return;
    // Directions are computed from this copy. Reading neighbours from the live array would mix
    // points already offset with points still to come.
    const std::vector<PathPoint> before(path->Points(), path->Points() + n);
    PathPoint* pts = path->Points();
    for (int16_t i = 0; i < n; ++i) {
        const PathPoint& src = before[static_cast<size_t>(i)];
        // The test is strict, so a point lying exactly on an edge of the rectangle is not moved. A
        // null rect lets every point through.
        if (rect && !(src.anchor.x > rect->x0 && src.anchor.x < rect->x1 && src.anchor.y > rect->y0 &&
                      src.anchor.y < rect->y1))
            continue;
        PathPoint& p = pts[i];
        const int32_t kind = src.kind & 0x0F;
        // For these two kinds the anchor and both handles shift by one common vector,
        // perpendicular to the line from in to out. The handles therefore keep their lengths and
        // directions relative to the anchor.
        if (kind == 1 || kind == 2) {
            const FixedPoint nrm = LeftNormal(src.out.x - src.in.x, src.out.y - src.in.y, d);
            p.anchor = {src.anchor.x + nrm.x, src.anchor.y + nrm.y};
            p.in = {src.in.x + nrm.x, src.in.y + nrm.y};
            p.out = {src.out.x + nrm.x, src.out.y + nrm.y};
            continue;
        }
        const bool inRetracted = src.in == src.anchor, outRetracted = src.out == src.anchor;
        // A retracted handle gives no direction, so the neighbouring anchor stands in for it.
        const FixedPoint outSide = outRetracted ? before[static_cast<size_t>((i + 1) % n)].anchor : src.out;
        FixedPoint inSide = inRetracted ? before[static_cast<size_t>((i + n - 1) % n)].anchor : src.in;
        // The in-side point re-placed along its direction at the out side's distance.
        const Fixed outLen = FixedVectorLength(outSide.x - src.anchor.x, outSide.y - src.anchor.y);
        const Fixed inLen = FixedVectorLength(inSide.x - src.anchor.x, inSide.y - src.anchor.y);
        // Equal distances on both sides make the line between them perpendicular to the corner's
        // bisector, so the anchor moves along that bisector. With the anchor at (0, 0), the in
        // side at (-10, 0) and the out side at (0, 5), the in side becomes (-5, 0); the line is
        // (5, 5), and d = 2 moves the anchor by about (-1.41, 1.41).
        if (inLen != 0)
            inSide = {src.anchor.x + FixedMul(FixedDiv(inSide.x - src.anchor.x, inLen), outLen),
                      src.anchor.y + FixedMul(FixedDiv(inSide.y - src.anchor.y, inLen), outLen)};
        const FixedPoint nrm = LeftNormal(outSide.x - inSide.x, outSide.y - inSide.y, d);
        p.anchor = {src.anchor.x + nrm.x, src.anchor.y + nrm.y};
        if (inRetracted) {
            p.in = p.anchor;
        } else {
            // An extended handle is offset by the normal of its own direction rather than the
            // anchor's, so its shift can differ from that of the anchor.
            const FixedPoint h = LeftNormal(src.anchor.x - src.in.x, src.anchor.y - src.in.y, d);
            p.in = {src.in.x + h.x, src.in.y + h.y};
        }
        if (outRetracted) {
            p.out = p.anchor;
        } else {
            const FixedPoint h = LeftNormal(src.out.x - src.anchor.x, src.out.y - src.anchor.y, d);
            p.out = {src.out.x + h.x, src.out.y + h.y};
        }
    }
    path->InvalidateBBox();
}

Path* Path::FromIntegerPoints(const int16_t* points, int32_t count, Object* parent) {
    OPtr<Path> path(NewPath());
    path->SetupTrack(nullptr, nullptr, parent, true, 0, nullptr);
    path->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | kPathClosed | kPathEvenOdd));
    // The array holds x, y pairs of whole units, which are shifted up to 16.16. Pair 0 is not
    // added, so a count of 5 gives four points, from pairs 1 to 4. A null array or a count below 2
    // gives a closed path without points.
    for (int32_t i = 1; points && i < count; ++i) {
        PathPoint p = MakeCornerPoint(static_cast<Fixed>(points[2 * i]) << 16, static_cast<Fixed>(points[2 * i + 1]) << 16);
        p.kind = 0;
        p.handleModes = 0x01;
        path->AppendPoint(p);
    }
    return static_cast<Path*>(RetainObj(path.get()));
}

OPtr<Element> Path::InsetElement(Element* element, Fixed distance) {
    using namespace pathblendstep_detail;
    if (!element)
        return {};
    PathOpJob job;
    OPtr<Element> source(element);
    PHandle* outline = ElemToPHandle(element, nullptr);
    PHandle* inset = PHandleInset(outline, distance, kInsetJoin, kInsetMiter, false);
    OPtr<Element> result = AdoptPHandleElems(inset, nullptr, true);
    if (result) {
        CopyElemAttrs(element, result.get());
        RetypePathPoints(result.get());
    }
    // One reference on element is given up here, so the caller must own one to hand over. This
    // comes after the attribute copy, which still needs the element, and happens even when the
    // inset yields no result. A null element returns earlier.
    element->Release();
    return result;
}

void MergeWhiteHoles(MList* paths, MList* target) {
    using namespace pathblendstep_detail;
    const int32_t n = paths ? paths->Count() : 0;
    if (n == 0 || !target)
        return;
    // A single path has nothing to merge with and passes through unchanged, even if it is white.
    if (n == 1) {
        target->Append(paths->At(0));
        return;
    }
    std::vector<FixedRect> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto* path = ObjectCast<Path>(paths->At(i));
        // The boxes share the index of paths. An entry that is not a Path gets a zeroed box, so
        // the indexes stay aligned.
        boxes[static_cast<size_t>(i)] = path ? path->AnchorBox() : FixedRect{};
    }
    const auto contains = [](const FixedRect& outer, const FixedRect& inner) {
        // Edges may touch, so two equal boxes contain each other.
        return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
    };
    std::vector<bool> marked(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
        if (!FillIsWhite(PathElemAt(paths, i)))
            continue;
        // A white path is marked even if no box contains it. Otherwise the first container in list
        // order is marked with it, not the smallest, and the search stops there.
        marked[static_cast<size_t>(i)] = true;
        for (int32_t k = 0; k < n; ++k)
            if (k != i && contains(boxes[static_cast<size_t>(k)], boxes[static_cast<size_t>(i)])) {
                marked[static_cast<size_t>(k)] = true;
                break;
            }
    }
    Element* firstMarked = nullptr;
    PathOpJob job;
    PHandle* combined = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        if (!marked[static_cast<size_t>(i)]) {
            // Unmarked paths go to target at once and the merged one follows after the loop. For
            // an outer shape, a white shape inside it and a separate third one, target receives
            // the third and then the merged pair.
            target->Append(paths->At(i));
            continue;
        }
        Element* e = PathElemAt(paths, i);
        if (!firstMarked)
            firstMarked = e;
        PHandle* h = ElemToPHandlePlain(e, nullptr);
        // All marked paths end up in one outline, however many white shapes there are. Its
        // even-odd rule leaves the area covered by both a shape and its hole unpainted.
        combined = combined ? PHandleConcat(combined, h) : h;
    }
    if (firstMarked) {
        OPtr<Element> merged = ResultElement(combined, firstMarked, true);
        if (merged)
            target->Append(merged.get());
    }
}

void CombineUnfilledFollowers(MList* paths) {
    using namespace pathblendstep_detail;
    const int32_t n = paths ? paths->Count() : 0;
    if (n < 2)
        return;
    bool anyUnfilled = false;
    for (int32_t i = 0; i < n; ++i)
        anyUnfilled = anyUnfilled || !HasFill(PathElemAt(paths, i));
    // If every entry has a fill, the list is left exactly as it was.
    if (!anyUnfilled)
        return;
    PathOpJob job;
    OPtr<MList> results(NewMList());
    for (int32_t i = 0; i < n;) {
        Element* e = PathElemAt(paths, i);
        if (!e || !HasFill(e)) {
            ++i;  // an unfilled path that follows no filled one is dropped
            continue;
        }
        e->RemoveAttr(PropKey(Key::kFill));
        int32_t k = i + 1;
        // Extends k over the run of unfilled paths behind e. For unfilled, filled, unfilled,
        // unfilled, filled, the first is dropped, the next three become one path and the last
        // stays alone. A null entry ends the run.
        while (k < n && PathElemAt(paths, k) && !HasFill(PathElemAt(paths, k)))
            ++k;
        if (k == i + 1) {
            results->Append(e);
        } else {
            PHandle* combined = ElemToPHandlePlain(e, nullptr);
            for (int32_t m = i + 1; m < k; ++m)
                combined = PHandleConcat(combined, ElemToPHandlePlain(PathElemAt(paths, m), nullptr));
            OPtr<Element> merged = ResultElement(combined, e, true);
            if (merged)
                results->Append(merged.get());
        }
        // Continues at the first entry after the run, since those in between are already part of
        // the merged path.
        i = k;
    }
    ReplaceContents(paths, results.get());
}

void FuseTracedShapes(MList* paths) {
    using namespace pathblendstep_detail;
    const int32_t n = paths ? paths->Count() : 0;
    if (n < 2)
        return;
    PathOpJob job;
    PHandle* all = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        Element* e = PathElemAt(paths, i);
        if (!e)
            continue;
        PHandle* h = PHandleRemoveOverlap(ElemToPHandle(e, nullptr), 0);
        if (!h)
            continue;
        // Every shape is offset by one unit before the union, and the union is offset back by the
        // same amount below. Shapes whose outlines meet after the first offset become one. The two
        // distances must stay equal and opposite, or the result would change size.
        h = PHandleInset(h, kFixedOne, kInsetJoin, kInsetMiter, false);
        all = all ? PHandleUnion(all, h, 0) : h;
    }
    if (all)
        all = PHandleRemoveOverlap(all, 0);
    if (all)
        all = PHandleInset(all, -kFixedOne, kInsetJoin, kInsetMiter, false);
    OPtr<MList> results(NewMList());
    if (all) {
        // The first entry supplies the attributes for the whole result, so it has to be read
        // before the list is replaced.
        OPtr<Element> fused = ResultElement(all, PathElemAt(paths, 0), false);
        AppendPieces(results.get(), fused.get());
    }
    // This runs even if no outline was produced, in which case paths ends up empty.
    ReplaceContents(paths, results.get());
}

}  // namespace iw
