// How an instance answers the view and the tools: hit tests, its marks and
// snap points, handle drags and their feedback, the pieces a lens gathers
// beneath it, its PostScript up to an excluded element and its lenses. Every
// answer comes from the symbol's contents seen through the instance matrix;
// the contents themselves are never changed through an instance.

#include <algorithm>
#include <cstdlib>

#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Symbols.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/Filer.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawPort.h"

namespace iw {

namespace {

// A corner handle's number 1 to 4 from a part code; 0 for anything else.
int32_t CornerNumber(int32_t part) {
    // Two spellings are accepted: kPartHandleBase + 2 and a plain 3 both give corner 3. HitTest
    // returns the first form.
    if (part >= kPartHandleBase && part < kPartHandleBase + 4)
        return part - kPartHandleBase + 1;
    return part >= 1 && part <= 4 ? part : 0;
}

// The order runs round the box, so the result can be framed as a polygon, and out[i] is corner
// number i + 1. HitTest, GetPartLocation and DrawPartDrag rely on that same order. Without a
// matrix the corners stay in the box's own space.
void BoxCorners(const FixedRect& r, const FixedMatrix* m, FixedPoint out[4]) {
    const FixedPoint corners[4] = {{r.x1, r.y0}, {r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    for (int i = 0; i < 4; ++i)
        out[i] = m ? MtxTransformPoint(*m, corners[i].x, corners[i].y) : corners[i];
}

// Only the first rectangle is tested for being empty, so the running total goes in as a and the
// new piece as b.
FixedRect UnionOf(const FixedRect& a, const FixedRect& b) {
    if (a.x0 > a.x1)
        return b;
    return FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Inverted on purpose: x0 > x1 marks an area that holds nothing yet, which UnionOf replaces by the
// first real rectangle. GetLensArea returns it as it is when no lens is found, so its result may
// be inverted.
constexpr FixedRect kNoArea{kFixedOne, kFixedOne, -kFixedOne, -kFixedOne};

// The request in symbol space: the point through the inverse matrix, the
// tolerance as the vector (t, t) (absolute values), the search rectangle
// around the mapped point.
HitRequest IntoSymbolSpace(const HitRequest& request, const FixedMatrix& inverse) {
    HitRequest local = request;
    const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
    const FixedPoint d = MtxTransformDelta(inverse, request.tolerance, request.tolerance);
    // A rotated or mirrored instance can turn the mapped tolerance negative, which would invert
    // the search rectangle without the absolute values.
    const Fixed dx = std::abs(d.x), dy = std::abs(d.y);
    local.x = p.x;
    local.y = p.y;
    local.rect = FixedRect{p.x - dx, p.y - dy, p.x + dx, p.y + dy};
    // The two axes may scale differently but a request has one tolerance, so the mean is taken: an
    // instance stretched to twice its width maps a tolerance of 4 to dx 2 and dy 4, giving 3. The
    // sum is made in 64 bits so that it can't overflow.
    local.tolerance = static_cast<Fixed>((static_cast<int64_t>(dx) + dy) / 2);
    return local;
}

}  // namespace

// --- Hit tests

template <class Pick>
auto SymbolInstancePick(SymbolInstance& instance, Element* contents, HitRequest& request, Pick pick) {
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(instance.GetInstanceMatrix(), inverse);
    HitRequest local = IntoSymbolSpace(request, inverse);
    // The contents belong to the symbol, not to the document asked.
    AcceptAllScope all(request.context);
    // The saver has to exist before the matrix is concatenated, so that leaving this function
    // takes the port back to its state without the instance matrix. The pick runs while both are
    // in force.
    PortSaver saver;
    PortConcat(instance.GetInstanceMatrix());
    return pick(contents, local);
}

// A hit on anything in the contents is answered with the instance itself, since the elements
// inside belong to the symbol and are not picked through an instance.
Element* SymbolInstance::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions,
                                 int16_t* status) {
    Element* contents = GetContents();
    if (!contents || !OwnsElement(request, this))
        return nullptr;
    Element* hit = SymbolInstancePick(*this, contents, request, [&](Element* c, HitRequest& local) {
        // A cheap rejection in symbol space before the contents are searched. The comparisons are
        // strict, so a box that merely touches the search rectangle is still searched.
        FixedRect box{};
        c->GetBBox(1, &box);
        if (box.x1 < local.rect.x0 || box.x0 > local.rect.x1 || box.y1 < local.rect.y0 || box.y0 > local.rect.y1)
            return static_cast<Element*>(nullptr);
        return c->FindHit(local, anyHit, mode, exclusions, status);
    });
    return hit ? this : nullptr;
}

int16_t SymbolInstance::HitsPoint(HitRequest& request) {
    Element* contents = GetContents();
    if (!contents || !OwnsElement(request, this))
        return 0;
    return SymbolInstancePick(*this, contents, request,
                              [](Element* c, HitRequest& local) { return c->HitsPoint(local); });
}

// Finds corner handles only. Here the corners are moved out through the matrix instead of the
// point being moved in, so the tolerance keeps its size whatever the instance's scale. A given
// matrix replaces matrix_ and is not combined with it. When several corners lie within the
// tolerance, the lowest numbered one wins.
int32_t SymbolInstance::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    if (out)
        *out = nullptr;
    Element* contents = GetContents();
    if (!contents)
        return kPartNone;
    FixedRect box{};
    contents->GetBBox(2, &box);
    FixedPoint corners[4];
    BoxCorners(NormalizeBounds(box), matrix ? matrix : &matrix_, corners);
    const FixedRect hit{x - tolerance, y - tolerance, x + tolerance, y + tolerance};
    for (int i = 0; i < 4; ++i)
        if (corners[i].x >= hit.x0 && corners[i].x <= hit.x1 && corners[i].y >= hit.y0 && corners[i].y <= hit.y1)
            return kPartHandleBase + i;
    return kPartNone;
}

// Corners are answered in symbol space, without the instance matrix; any other part, or an
// instance without contents, is left to Element. Both out pointers may be null.
bool SymbolInstance::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    Element* contents = GetContents();
    const int32_t corner = CornerNumber(part);
    if (!contents || corner == 0)
        return Element::GetPartLocation(part, found, point);
    FixedRect box{};
    contents->GetBBox(2, &box);
    FixedPoint corners[4];
    BoxCorners(NormalizeBounds(box), nullptr, corners);
    if (point)
        *point = corners[corner - 1];
    if (found)
        *found = true;
    return true;
}

// --- Marks and snap points

void SymbolInstance::ReportPoints(FixedRect*, PointSink* sink) {
    if (!sink || !GetContents())
        return;
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, false);
    int16_t count = 0;
    FixedPoint handles[kMaxHandles];
    GetHandles(&count, handles);
    // At most four points are reported, even if GetHandles counts more.
    for (int16_t i = 0; i < count && i < 4; ++i) {
        const FixedPoint p = MtxTransformPoint(toPage, handles[i].x, handles[i].y);
        sink->ReportPoint(5, p.x, p.y);
    }
}

// The first nonzero answer of the callback ends the walk and is returned. Zero means that every
// corner was visited or that there was nothing to visit.
int32_t SymbolInstance::ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) {
    if (!callback || skip || !GetContents())
        return 0;
    int16_t count = 0;
    FixedPoint handles[kMaxHandles];
    GetHandles(&count, handles);
    for (int16_t i = 0; i < count && i < 4; ++i) {
        const FixedPoint p = matrix ? MtxTransformPoint(*matrix, handles[i].x, handles[i].y) : handles[i];
        if (int32_t answer = callback(p.x, p.y, user))
            return answer;
    }
    return 0;
}

// --- Drags

FixedMatrix SymbolInstance::HandleDragScale(int32_t part, int32_t flags, const FixedMatrix& drag) {
    // Turns the drag of one corner into a scale about a fixed point. The drag matrix serves only
    // to find where the corner has gone; the scale then takes its place. The box is that of the
    // instance as currently placed, so this must run before matrix_ changes.
    FixedRect box{};
    GetBBoxXformed(false, nullptr, &box);
    FixedPoint moving{}, anchor{};
    // Handle n sits on the first corner of pair n; the other one stays.
    RectCornerPair(box, CornerNumber(part), &moving, &anchor);
    // With this flag the scale is about the centre, so the opposite corner moves too. A corner 100
    // units from its opposite is then only 50 from the anchor, and the same drag scales more.
    if (flags & 0x10)
        FixedRectCenter(box, anchor);
    const FixedPoint displaced = MtxTransformPoint(drag, moving.x, moving.y);
    FixedMatrix scale = kIdentityMatrix;
    ConstrainDragRect(anchor, moving, displaced, false, (flags & 0x08) != 0, (flags & 0x20) != 0,
                      (flags & 0x10) != 0, nullptr, &scale);
    return scale;
}

// Changes the placement alone. The change applied is the scale of a corner drag, the matrix
// adjusted by AdjustTransformForHandle when the whole instance moves with flag 0x08, or else the
// matrix as given. DrawPartDrag chooses in the same way, and the two must stay in step or the
// feedback will differ from the result.
void SymbolInstance::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    FixedMatrix by = transform.matrix;
    if (part > 0) {
        if (CornerNumber(part) == 0)
            return;  // an instance has no parts but its corners
        by = HandleDragScale(part, flags, transform.matrix);
    } else if (flags & 0x08) {
        TransformRecord snapped = transform;
        AdjustTransformForHandle(this, 0, flags, &snapped);
        by = snapped.matrix;
    }
    // MtxConcat writes its result into the second argument, so a copy goes in: the record passed
    // to Element below still needs the change by itself.
    FixedMatrix moved = by;
    MtxConcat(matrix_, moved);  // the instance's matrix followed by the change
    matrix_ = moved;
    InvalidateBBox();
    // Element is given the change really applied, and as a change of the whole, because the corner
    // drag has already been resolved into by.
    TransformRecord record = transform;
    record.matrix = by;
    Element::Transform(record, kPartWhole, flags);
}

void SymbolInstance::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                                  bool) {
    if (!env || !GetContents())
        return;
    FixedMatrix by = transform.matrix;
    if (part > 0) {
        if (CornerNumber(part) == 0)
            return;
        by = HandleDragScale(part, flags, transform.matrix);
    } else if (flags & 0x08) {
        TransformRecord snapped = transform;
        AdjustTransformForHandle(this, 0, flags, &snapped);
        by = snapped.matrix;
    }
    // The visual box of the instance in symbol space, under the instance
    // matrix followed by the change.
    FixedMatrix m = by;
    MtxConcat(matrix_, m);
    FixedRect box{};
    GetContents()->GetBBox(2, &box);
    box = NormalizeBounds(box);
    FixedPoint corners[4];
    BoxCorners(box, &m, corners);
    // Four corners are framed and not an upright rectangle, since the matrix may rotate or skew
    // the box.
    env->FramePolygon(corners, 4);
}

// --- Copies beneath a rectangle, PostScript up to an element

bool SymbolInstance::CopyIfInRect(Element* target, CopyRequest& request) {
    // False means that the excluded element was reached and gathering must stop; true means carry
    // on, also when this instance contributes nothing. The answer of the contents is passed up
    // unchanged, so an excluded element inside a symbol stops the parent's walk too.
    if (this == request.excluded)
        return false;
    // When an old format is being written, the replacement is copied in place of the instance and
    // is held until that is done. The comparison with this prevents endless recursion when the
    // instance is its own replacement.
    if (Filer* filer = OldFormatFiler()) {
        OPtr<Object> replacement = WriteForOldFormat(*filer);
        auto* element = ObjectCast<Element>(replacement.get());
        if (element && element != this)
            return element->CopyIfInRect(target, request);
    }
    if (Element* artwork = CachedArtwork())
        return artwork->CopyIfInRect(target, request);
    Element* contents = GetContents();
    if (!contents)
        return true;
    FixedRect box{};
    GetBBox(1, &box);
    if (box.x1 < request.rect.x0 || box.x0 > request.rect.x1 || box.y1 < request.rect.y0 ||
        box.y0 > request.rect.y1)
        return true;
    // The caller's request is left alone because it may go on to other elements.
    CopyRequest local = request;
    FixedMatrix m = request.transform.matrix;
    MtxConcat(matrix_, m);  // symbol space to the parent's, then the request's
    local.transform.matrix = m;
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(matrix_, inverse);
    // The matrix is built outwards but the rectangle goes inwards. For an instance scaled by 2 and
    // moved by 10, a request from 10 to 30 becomes 0 to 10 in symbol space.
    local.rect = RectTransform(inverse, request.rect);
    AcceptAllScope all(GetDocContext());
    return contents->CopyIfInRect(target, local);
}

bool SymbolInstance::WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) {
    if (this == excluded)
        return false;
    Element* source = CachedArtwork();
    // From a cached clip group with more than one element, only the element at index 1 is written.
    if (auto* clip = ObjectCast<ClipGroup>(source); clip && clip->GetCount() > 1)
        source = clip->GetElem(1);
    // Cached artwork is already placed; the contents need the matrix.
    const bool placed = source != nullptr;
    if (!source)
        source = GetContents();
    if (!source || !emitter)
        return true;
    AcceptAllScope all(GetDocContext());
    bool answer = true;
    // The grestore follows the try block, so the pair stays balanced when writing throws a
    // standard exception. In that case the answer remains true and the caller carries on.
    emitter->SetState(kPSGsave);
    try {
        if (!placed)
            emitter->SetState(kPSConcat, &matrix_);
        // Only the immediate elements are compared here. A list that doesn't hold the excluded
        // element directly is written with WritePSUntil; a list that does, or a source that is no
        // list, goes through WritePSUnlessSelf.
        auto* list = ObjectCast<ElemList>(source);
        bool direct = false;
        for (int16_t i = 0; list && i < list->GetCount(); ++i)
            direct = direct || list->GetElem(i) == excluded;
        answer = list && !direct ? list->WritePSUntil(emitter, excluded) : source->WritePSUnlessSelf(emitter, excluded);
    } catch (const std::exception&) {
        // Dropped as for WritePS: the page goes on without this instance.
    }
    emitter->SetState(kPSGrestore);
    return answer;
}

// --- Lenses

bool SymbolInstance::ContentsHaveLens() {
    Element* contents = GetContents();
    if (!contents)
        return false;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(contents);
    // A step that returns false gives no element to examine, and the walk is over when the depth
    // falls to zero. The first matching lens ends it early.
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        // The walk goes into nested instances' contents itself (0x4).
        auto* lens = ObjectCast<LensFill>(t.current->GetFill());
        if (lens && (LensFill::HasCenterPointFill(lens) || lens->GetType() == 1))
            return true;
    }
    return false;
}

// Gathers what the lenses in the contents need to see when rect is to be drawn. A lens without a
// centre point needs rect itself; one with a centre point needs an area of the same size around
// that point. For rect 0,0 to 100,40 and a centre at 300,50 that is 250,30 to 350,70, and a second
// lens without a centre widens the union to 0,0 to 350,70. The instance matrix is not applied.
FixedRect SymbolInstance::GetLensArea(const FixedRect& rect) {
    FixedRect area = kNoArea;
    Element* contents = GetContents();
    if (!contents)
        return area;
    const Fixed halfW = (rect.x1 - rect.x0) / 2, halfH = (rect.y1 - rect.y0) / 2;
    ElemTraversal t(0x306, kTraverseNoLimit);
    t.Push(contents);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        auto* lens = ObjectCast<LensFill>(t.current->GetFill());
        if (!lens)
            continue;
        FixedPoint centre{};
        if (lens->HasCenterPoint(&centre))
            area = UnionOf(area, FixedRect{centre.x - halfW, centre.y - halfH, centre.x + halfW, centre.y + halfH});
        else
            area = UnionOf(area, rect);
    }
    return area;
}

}  // namespace iw
