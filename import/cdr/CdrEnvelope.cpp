// CorelDRAW envelopes and perspectives: the effect records, the perspective
// mesh, the envelope stack and the warp of each new element.

#include "import/cdr/CdrEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/DBIF.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/EnvelopeMap.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "import/cdr/CdrContainer.h"
#include "text/composition/TextBlock.h"

namespace iw::cdr {

namespace cdr_envelope_local {

// The largest absolute x or y of a crossing that is accepted, in file units, the limit itself
// included.
constexpr int32_t kFarthestCrossing = 32752;

// CdrConv looks at the low 16 bits only, so coordinates must already lie within -32768..32767;
// 32768 would come out as a large negative length.
FixedPoint ConvPoint16(CdrPoint16 p) {
    return FixedPoint{CdrConv(p.x), CdrConv(p.y)};
}

// The rectangle fields right, bottom, left, top, corners put in order.
void ReadSourceRect(CdrBuf& b, CdrMesh* mesh) {
    // The declarators are evaluated from left to right, so the four reads follow the order of the
    // fields.
    const int16_t right = b.Short(), bottom = b.Short(), left = b.Short(), top = b.Short();
    const Fixed l = CdrConv(left), r = CdrConv(right), t = CdrConv(top), bo = CdrConv(bottom);
    mesh->left = std::min(l, r);
    mesh->right = std::max(l, r);
    mesh->top = std::min(t, bo);
    mesh->bottom = std::max(t, bo);
}

// The rounding 32-bit multiply-divide: a x b / c, half away from zero.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    const int64_t num = static_cast<int64_t>(a) * b;
    // The division truncates toward zero and the remainder decides the rounding: 7 x 3 / 2 gives q
    // = 10, r = 1 and so 11, and -7 x 3 / 2 gives -11. c must not be 0.
    int64_t q = num / c;
    const int64_t r = num % c;
    if (2 * std::llabs(r) >= std::llabs(static_cast<int64_t>(c)))
        q += ((num < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

double RoundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Takes 64-bit values because a coordinate plus a clamped MulDivRound result can exceed 32 bits.
bool WithinReach(int64_t x, int64_t y) {
    return x <= kFarthestCrossing && x >= -kFarthestCrossing && y <= kFarthestCrossing && y >= -kFarthestCrossing;
}

// Moves an element out of the group or list that holds it into the
// composite path on top of the building stack, in front of what is there.
void MoveIntoComposite(DBIF* dbif, Element* path) {
    dbif->Push(path);
    dbif->EndElem(false, false);
}

// The glyph outlines of a member in the order that, each moved to the
// front, leaves them in glyph order: groups and composite paths visited
// from their last member to their first, two levels deep.
void CollectOutlines(Element* element, int depth, std::vector<OPtr<Element>>* out) {
    const int32_t id = element->GetClassId();
    const bool group = id == classid::kGroup;
    const bool composite = id == classid::kCompositePath;
    // Groups are opened at depths 0 and 1 only, composite paths at any depth. Both kinds of
    // container add one to the depth of their members.
    if ((group && depth < 2) || composite) {
        auto* list = static_cast<ElemList*>(element);
        for (int16_t i = static_cast<int16_t>(list->GetCount() - 1); i >= 0; --i)
            if (Element* member = list->GetElem(i))
                CollectOutlines(member, depth + 1, out);
        return;
    }
    if (group)
        return;  // groups nested deeper are left out
    // The extra reference keeps the outline alive once it is taken out of its parent list.
    out->push_back(OPtr<Element>(element));
}

void ConvertTextToOutlines(DBIF* dbif) {
    // Anything but a text block on top of the stack leaves outlines empty and ends in the same
    // error as text that yields no outline.
    auto* block = ObjectCast<TextBlock>(dbif->PeekFileable(0));
    OPtr<List> outlines;
    if (block)
        outlines = OPtr<List>(block->ConvertToPaths());
    if (!outlines || outlines->Count() == 0)
        Raise(kCdrTextOutline);
    std::vector<OPtr<Element>> paths;
    for (int32_t i = 0; i < outlines->Count(); ++i)
        if (auto* entry = ObjectCast<Element>(outlines->At(i)))
            CollectOutlines(entry, 0, &paths);
    if (paths.empty())
        Raise(kCdrTextOutline);
    // Each outline is moved to the front of the composite path in the
    // visiting order, which gives the glyph order back.
    dbif->Pop(1);
    dbif->NewCompositePath();
    for (const OPtr<Element>& path : paths) {
        // The outline leaves its old parent before it is added to the composite path, so that it
        // never sits in two lists at once.
        if (auto* holder = ObjectCast<ElemList>(path->GetParent()))
            holder->RemoveElem(path.get());
        MoveIntoComposite(dbif, path.get());
    }
}

}  // namespace cdr_envelope_local

// The point count lies 20 bytes after the cursor (4 skipped, 8 of rectangle, 8 skipped) and the
// points follow it. Any count from 0 up is accepted here; CdrStoreEnvelope turns down a mesh of
// fewer than 25 points.
CdrMesh CdrReadEnvelope(CdrBuf& b) {
    using namespace cdr_envelope_local;
    CdrMesh mesh;
    b.Skip(4);
    ReadSourceRect(b, &mesh);
    b.Skip(8);
    const int16_t count = b.Short();
    if (count < 0)
        Raise(kCdrBadLength);
    // Each point takes 4 bytes. Checking them all first means a false count fails before the
    // vector grows.
    b.Need(static_cast<size_t>(count) * 4);
    mesh.points.resize(static_cast<size_t>(count));
    for (auto& p : mesh.points) {
        const int16_t x = b.Short(), y = b.Short();
        p = FixedPoint{CdrConv(x), CdrConv(y)};
    }
    return mesh;
}

// Crosses the line through p along d with the line through q along e; both are endless, so the
// crossing may lie far outside the segments. Returns false for parallel lines and for crossings
// out of reach, and then leaves *out alone. Vertical and horizontal directions have their own
// branches because the general formula divides by d.x.
bool CdrIntersectLines(CdrPoint16 p, CdrPoint16 d, CdrPoint16 q, CdrPoint16 e, CdrPoint16* out) {
    using namespace cdr_envelope_local;
    int64_t x = 0, y = 0;
    if (d.y != 0 && e.y != 0) {
        if (d.x == 0) {
            if (e.x == 0)
                return false;
            x = p.x;
            y = q.y + static_cast<int64_t>(MulDivRound(p.x - q.x, e.y, e.x));
        } else if (e.x == 0) {
            x = q.x;
            y = p.y + static_cast<int64_t>(MulDivRound(q.x - p.x, d.y, d.x));
        } else {
            const double dx = d.x, dy = d.y, ex = e.x, ey = e.y;
            // det is zero when the directions are parallel. For p = (0,0), d = (1,1), q = (10,0),
            // e = (-1,1) it is -2, fx is -10 / -2 = 5 and fy is 5.
            const double det = dy * ex - dx * ey;
            if (det == 0)
                return false;
            const double fx = (dx * ex * (q.y - p.y) + dy * ex * p.x - dx * ey * q.x) / det;
            const double fy = p.y + dy * (fx - p.x) / dx;
            const double rx = RoundHalfAway(fx), ry = RoundHalfAway(fy);
            // Tested while still floating point, since converting a huge value to an integer is
            // undefined. The negated form also turns away a NaN.
            if (!(std::fabs(rx) <= kFarthestCrossing) || !(std::fabs(ry) <= kFarthestCrossing))
                return false;
            x = static_cast<int64_t>(rx);
            y = static_cast<int64_t>(ry);
        }
    } else if (d.y != 0) {  // e.y == 0
        if (d.x != 0) {
            y = q.y;
            x = p.x + static_cast<int64_t>(MulDivRound(q.y - p.y, d.x, d.y));
        } else {
            x = p.x;
            y = q.y;
        }
    } else {  // d.y == 0
        if (e.x == 0) {
            x = q.x;
            y = p.y;
        } else {
            // Both lines are horizontal, which counts as parallel even when they coincide.
            if (e.y == 0)
                return false;
            y = p.y;
            x = q.x + static_cast<int64_t>(MulDivRound(p.y - q.y, e.x, e.y));
        }
    }
    // Every crossing, not only the general one, must stay in the file's
    // 16-bit range: farther ones are taken as parallel.
    if (!WithinReach(x, y))
        return false;
    *out = CdrPoint16{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

// The share of a side of length b covered after n of 6 perspective steps, counted from its far
// corner, with the vanishing point at distance a from that corner. n = 0 gives 0 and n = 6 gives
// 1, with the steps shrinking toward the vanishing point: for a = 200, b = 100, n = 3 the result
// is 2 x (1 - 1/1.5) = 0.667. When a equals b, n = 0 gives a NaN, which CdrPerspectiveSide relies
// on.
double CdrPerspectiveParam(double a, double b, int n) {
    return a * (1 - 1 / ((1 / (1 - b / a) - 1) * n / 6 + 1)) / b;
}

// Fills the seven mesh points from index s to index e, which must be six apart; s may be the
// larger one.
void CdrStraightSide(CdrPoint16 a, CdrPoint16 b, int s, int e, std::vector<FixedPoint>* mesh) {
    using namespace cdr_envelope_local;
    const int step = s < e ? 1 : -1;
    // Whole-number steps drop the remainder, and the last segment takes it up because the end is
    // set to b itself: from 0 to 100 the points are 0, 16, 32, 48, 64, 80, 100.
    const int32_t ddx = (b.x - a.x) / 6, ddy = (b.y - a.y) / 6;
    (*mesh)[static_cast<size_t>(s)] = ConvPoint16(a);
    for (int k = 1; k <= 5; ++k)
        (*mesh)[static_cast<size_t>(s + k * step)] = ConvPoint16(CdrPoint16{a.x + k * ddx, a.y + k * ddy});
    (*mesh)[static_cast<size_t>(e)] = ConvPoint16(b);
}

void CdrPerspectiveSide(CdrPoint16 v, CdrPoint16 a, CdrPoint16 b, int s, int e, bool alongX,
                        std::vector<FixedPoint>* mesh) {
    using namespace cdr_envelope_local;
    // Only one axis is compared to find the corner nearer the vanishing point; alongX should name
    // the axis along which the side mainly runs.
    const int32_t dA = std::abs(alongX ? v.x - a.x : v.y - a.y);
    const int32_t dB = std::abs(alongX ? v.x - b.x : v.y - b.y);
    const bool nearA = dA < dB;
    const double l1 = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
    const CdrPoint16 far = nearA ? b : a;
    const double l2 = std::hypot(static_cast<double>(v.x - far.x), static_cast<double>(v.y - far.y));
    double w[7];
    for (int i = 0; i <= 6; ++i) {
        // CdrPerspectiveParam counts from the far corner, but w[i] must be the share of the way
        // from a to b. When a is the near one, both the step and the result are reversed: a
        // midpoint share of 0.667 from b becomes 0.333 from a.
        const int n = nearA ? 6 - i : i;
        w[i] = CdrPerspectiveParam(l2, l1, n);
        if (nearA)
            w[i] = 1 - w[i];
        // A vanishing point on a corner (or a side of no length) leaves the
        // spacing undefined: the side is spaced evenly instead.
        if (!std::isfinite(w[i])) {
            // Nothing has been written to the mesh yet, as all seven weights are worked out first,
            // so no mixture of the two spacings can arise.
            CdrStraightSide(a, b, s, e, mesh);
            return;
        }
    }
    const int step = s < e ? 1 : -1;
    for (int i = 0; i <= 6; ++i) {
        const double x = a.x * (1 - w[i]) + b.x * w[i];
        const double y = a.y * (1 - w[i]) + b.y * w[i];
        // Weights can leave 0..1 when the vanishing point is closer to the far corner than the
        // side is long: l2 = 60, l1 = 100, n = 3 gives 3. Without the clamp such a point would
        // wrap around in CdrConv.
        const auto clamp16 = [](double t) {
            return static_cast<int32_t>(std::clamp(std::trunc(t), -32768.0, 32767.0));
        };
        (*mesh)[static_cast<size_t>(s + i * step)] = ConvPoint16(CdrPoint16{clamp16(x), clamp16(y)});
    }
}

CdrMesh CdrReadPerspective(CdrBuf& b) {
    using namespace cdr_envelope_local;
    CdrMesh mesh;
    // The whole record is 4 + 8 + 20 + 38 = 70 bytes, checked once before anything is taken from
    // it.
    b.Need(70);
    b.Skip(4);
    ReadSourceRect(b, &mesh);
    // Five corners are read to move the cursor past them, but only the first four shape the mesh.
    CdrPoint16 corner[5];
    for (auto& c : corner) {
        c.x = b.Short();
        c.y = b.Short();
    }
    b.Skip(38);
    mesh.points.assign(kCdrMeshPoints, FixedPoint{});
    auto minus = [](CdrPoint16 u, CdrPoint16 w) { return CdrPoint16{u.x - w.x, u.y - w.y}; };
    const CdrPoint16 p0 = corner[0], p1 = corner[1], p2 = corner[2], p3 = corner[3];
    CdrPoint16 v;
    // The ring has p0 at index 0 and again at 24, p1 at 6, p2 at 12 and p3 at 18. Opposite sides
    // share a vanishing point, so they are handled in pairs, each side running in the same
    // direction as its partner. That is why p0 to p3 is filled backwards from 24 to 18.
    if (CdrIntersectLines(p1, minus(p2, p1), p0, minus(p3, p0), &v)) {
        CdrPerspectiveSide(v, p1, p2, 6, 12, true, &mesh.points);
        CdrPerspectiveSide(v, p0, p3, 24, 18, true, &mesh.points);
    } else {
        CdrStraightSide(p1, p2, 6, 12, &mesh.points);
        CdrStraightSide(p0, p3, 24, 18, &mesh.points);
    }
    if (CdrIntersectLines(p0, minus(p1, p0), p3, minus(p2, p3), &v)) {
        CdrPerspectiveSide(v, p0, p1, 0, 6, false, &mesh.points);
        CdrPerspectiveSide(v, p3, p2, 18, 12, false, &mesh.points);
    } else {
        CdrStraightSide(p0, p1, 0, 6, &mesh.points);
        CdrStraightSide(p3, p2, 18, 12, &mesh.points);
    }
    return mesh;
}

// Maps the mesh through the matrix and pushes it as the innermost envelope. On false the stack is
// unchanged, so there is no entry to pop later. Mesh points beyond the first 25 are ignored.
bool CdrStoreEnvelope(const FixedMatrix& matrix, const CdrMesh& mesh, CdrContext* context) {
    if (mesh.points.size() < static_cast<size_t>(kCdrMeshPoints) || context->envelopes.size() >= kCdrMaxEnvelopes)
        return false;
    std::vector<FixedPoint> mapped(kCdrMeshPoints);
    for (int i = 0; i < kCdrMeshPoints; ++i)
        mapped[static_cast<size_t>(i)] =
            MtxTransformPoint(matrix, mesh.points[static_cast<size_t>(i)].x, mesh.points[static_cast<size_t>(i)].y);
    CdrEnvelopeRecord record;
    record.first = MtxTransformPoint(matrix, mesh.left, mesh.top);
    record.second = MtxTransformPoint(matrix, mesh.right, mesh.bottom);
    // An envelope reaching beyond the drawing area would overflow the
    // mapping's 16.16 arithmetic: it is not stored, and the objects under it
    // stay unwarped.
    const auto inside = [](FixedPoint p) {
        // The limit itself is already outside: a point at exactly 16000 points is refused.
        return std::fabs(FixedToDouble(p.x)) < kCdrMaxCoordinate && std::fabs(FixedToDouble(p.y)) < kCdrMaxCoordinate;
    };
    if (!inside(record.first) || !inside(record.second) || !std::all_of(mapped.begin(), mapped.end(), inside))
        return false;
    // First and last ring index of sides A, B, C and D. A and D run against the ring, so that
    // opposite sides point the same way; point 2 of side A is mapped[22].
    static constexpr int kSides[4][2] = {{24, 18}, {6, 12}, {0, 6}, {18, 12}};
    for (int side = 0; side < 4; ++side) {
        const int s = kSides[side][0], e = kSides[side][1], step = s < e ? 1 : -1;
        for (int k = 0; k < 7; ++k)
            record.sides[side][k] = mapped[static_cast<size_t>(s + k * step)];
    }
    context->envelopes.push_back(record);
    return true;
}

// The caller receives a reference it must release, whether the result is a new element or, after a
// failure, the element itself.
Element* CdrWarpElement(const CdrEnvelopeRecord& record, Element* element) {
    // This reference becomes the return value on failure and is given back on success.
    element->Retain();
    Element* result = nullptr;
    try {
        PHandle* ph = ElemToPHandle(element, nullptr);
        if (!ph)
            Raise(-1);
        EnvelopeFrame frame;
        frame.left = record.first.x;
        frame.top = record.first.y;
        frame.right = record.second.x;
        frame.bottom = record.second.y;
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k < 7; ++k)
                frame.sides[side][k] = record.sides[side][k];
        // The mapping's frame is set up apart from the call that uses it, so each path, the error
        // path included, ends with a reset before the next element is warped.
        EnvelopeMapSetup(frame);
        PHandle* warped = PHandleEnvelopeMap(ph, false);
        EnvelopeMapReset();
        if (!warped)
            Raise(-1);
        result = PHandleToElems(warped, nullptr);
        // The handles are freed only after the warped one has been turned back into elements.
        PHandleFreeAll();
        if (!result)
            Raise(-1);
        CopyElemAttrs(element, result);
    } catch (const ExceptionRec&) {
        // The Raise(-1) calls above land here too: a failed warp costs the object its distortion
        // but does not stop the import.
        EnvelopeMapReset();
        PHandleFreeAll();
        if (result)
            result->Release();
        return element;
    }
    element->Release();
    return result;
}

void CdrApplyEnvelopes(DBIF* dbif, int16_t* objectType, CdrContext* context) {
    using namespace cdr_envelope_local;
    // Type 3 takes the text on top of the stack to a composite path of outlines first. The type
    // becomes 2 in every case, even when no envelope is in force, so the caller must not expect
    // the old value back.
    if (*objectType == 3)
        ConvertTextToOutlines(dbif);
    *objectType = 2;
    // Runs from the innermost envelope to the outermost, each warping the result of the one
    // before. With two envelopes i is 1, then 0; with none the loop does not run.
    for (size_t i = context->envelopes.size(); i-- > 0;) {
        auto* element = ObjectCast<Element>(dbif->PeekFileable(0));
        if (!element)
            return;
        // Keeps the element alive after the pop, which may drop the stack's reference to it.
        OPtr<Element> held(element);
        dbif->Pop(1);
        Element* result = CdrWarpElement(context->envelopes[i], held.get());
        dbif->Push(result);
        // Gives back the reference from CdrWarpElement, as the element now lives on the stack.
        result->Release();
    }
}

}  // namespace iw::cdr
