/*
 * Holds elements together under one optional matrix and, in the clipping variant, shows the
 * members from the second on through the outline of the first. Drawing, picking, copying and
 * PostScript output put the group's matrix in front of the one they were given (picking also uses
 * its inverse) and then hand over to the list code of the base classes. A change of matrix
 * replaces the shared Xform and invalidates the boxes of the whole subtree, because members cache
 * page boxes that include it. A clipping group answers questions of bounds and look from its clip
 * path alone, and a handle point decides whether its contents move without the clip. The inspector
 * edit and the guides page hooks live in the runtime's state, the text clip hooks in a static of
 * the process.
 */
#include "Core/Db/Group.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Xform.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/RasterPass.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(Group);
IW_REGISTER_CLASS(ClipGroup);

namespace {

// Keyline views draw the contents of clipping groups unless switched off.
const PrefDefault kDrawContentsInKeyline("DrawContentsInKeyline", "Yes");

// A local static is built on first use, so a GuidesPageHooksDefault object constructed during
// static initialisation can fill it in whatever order the source files are initialised.
GuidesPageHooks& TheDefaultGuidesPageHooks() {
    static GuidesPageHooks hooks;
    return hooks;
}

// The hooks are copied from the defaults when the state is created, so later changes to the
// defaults do not reach a state that already exists.
struct GroupState : RuntimeState {
    InspectorEdit edit;
    GuidesPageHooks guides = TheDefaultGuidesPageHooks();
};

GroupState& TheGroupState() {
    return Runtime::Get().State<GroupState>();
}

// A master page layer instance as target counts as no target. ClipGroup::DrawUnlessSelf uses this
// to decide whether an excluded element inside it stops the drawing.
bool Targetless(const DrawInfo& context) {
    return !context.target || context.target->IsKindOf(classid::kMasterPageLayerInstance);
}

}  // namespace

// --- Group

Group::Group(const Group& other) : Collector(other), transform_(static_cast<Xform*>(RetainObj(other.transform_))) {}

Group::~Group() {
    ReleaseObj(std::exchange(transform_, nullptr));
}

void Group::SwapMembers(Object& other) {
    Collector::SwapMembers(other);
    std::swap(transform_, static_cast<Group&>(other).transform_);
}

void Group::FileFields(NoteableStream& stream) {
    Collector::FileFields(stream);
    stream.ObjectRefOf(&transform_, true);
}

// Clone of a group is deep: the members are copied as well, which ClipGroup::CopyIfInRect relies
// on when it strips its clone down to the clip path. ShallowClone is the way to the plain ElemList
// clone.
Object* Group::Clone() const {
    return const_cast<Group*>(this)->DeepClone();
}

Object* Group::DeepClone() {
    return ElemList::DeepClone();
}

ElemList* Group::CloneEmpty() {
    return ElemList::CloneEmpty();
}

Object* Group::ShallowClone() {
    return ElemList::Clone();
}

void Group::GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const {
    GetOwnTransforms(transform_, matrix, inverse);
}

bool Group::GetTransform(FixedMatrix* out) const {
    if (out)
        *out = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    return transform_ != nullptr;
}

// Null removes the matrix. The answer tells whether the group holds a matrix afterwards, not
// whether the given one was taken: a singular matrix on a group that already has one still answers
// true.
bool Group::ReplaceTransform(const FixedMatrix* matrix) {
    Xform* made = nullptr;
    if (matrix) {
        FixedMatrix m = *matrix;
        FixedMatrix inverse;
        MtxClassify(m);
        // A singular matrix has no inverse for picking and page mapping:
        // the group keeps what it had.
        if (!MtxInvert(m, inverse))
            return transform_ != nullptr;
        made = NewXform(m);
    }
    // Clones share the Xform, since the copy constructor only retains it, so a new matrix needs a
    // new Xform; changing the old one in place would move the clones too. The new object is
    // retained before the old one is released.
    Xform* old = std::exchange(transform_, static_cast<Xform*>(RetainObj(made)));
    ReleaseObj(old);
    // Members keep page boxes that include this group's matrix, so the boxes of the whole subtree
    // are stale now, not just the group's own.
    InvalidateBoxesDeep(this);
    return transform_ != nullptr;
}

// Invalidates the own box and passes the news upwards, but only to parents that derive their box
// from this one: blends, envelopes, groups and symbol definitions. The walk ends at any other
// parent, such as a layer. The changed child itself is not looked at.
void Group::ChildChanged(Element*) {
    InvalidateBBox();
    Element* parent = GetParentElement();
    if (parent && (parent->IsKindOf(classid::kMultiBlend) || parent->IsKindOf(classid::kEnvelope) ||
                   parent->IsKindOf(classid::kGroup)))
        parent->ChildChanged(this);
    else if (GetParent() && GetParent()->IsKindOf(classid::kSymbolClass))
        if (auto* symbol = ObjectCast<Element>(GetParent()))
            symbol->ChildChanged(this);
}

// The deepest member counts, plus one for this group; with transformsOnly the one is added only
// when the group has a matrix. If the deepest member answers 2, a group without a matrix gives 3,
// or 2 with transformsOnly. An empty group without a matrix gives 1 and 0.
int16_t Group::GroupDepth(bool transformsOnly) {
    int16_t depth = 0;
    for (int16_t i = 0; i < GetCount(); ++i)
        depth = std::max(depth, GetElem(i)->GroupDepth(transformsOnly));
    return static_cast<int16_t>(depth + (!transformsOnly || transform_ ? 1 : 0));
}

void Group::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    if (!transform_) {
        ElemList::GetBBoxXformed(withStroke, matrix, out);
        return;
    }
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    MtxConcat(transform_->GetMatrix(), m);  // the group's matrix first, then the given one
    ElemList::GetBBoxXformed(withStroke, &m, out);
}

bool Group::IsGuidesPageGroup() {
    auto hook = TheGroupState().guides.hasGuidesPage;
    return hook && hook(this);
}

// Draws the members on a local DrawInfo prepared by BeginFigureDraw. With a stop element the list
// code draws up to it and sets answer; without one answer is not touched, so Draw may pass null.
void Group::DrawTransformed(DrawInfo& context, Element* stop, bool* answer) {
    DrawInfo local;
    std::optional<PortSaver> keyline;
    BeginFigureDraw(this, context, false, &local, &keyline);
    const bool guides = IsGuidesPageGroup();
    // The port state is saved only when a clip or a matrix is about to change it. The raster clip
    // is declared after this saver and is therefore popped before the port is restored.
    PortSaver saver(guides || transform_);
    // In mode 8 the page also clips the rasteriser's figures, as a clip
    // level of its own, popped when the group is done (also on errors).
    struct RasterPageClip {
        bool open = false;
        ~RasterPageClip() {
            if (open) {
                RasterPopClip();
                RasterResetMode();
            }
        }
    } rasterClip;
    if (guides) {
        FixedRect page;
        if (auto rect = TheGroupState().guides.pageRect; rect && rect(this, &page)) {
            // One device pixel is added on the x1 and y0 sides, so that what lies exactly on these
            // page edges is not cut off.
            page.x1 += context.pixelSize;
            page.y0 -= context.pixelSize;
            if (context.drawMode == kDrawFast && RasterDrawing()) {
                RasterPushClip();
                // Set right after the push, so that an exception from filling or ending the clip
                // still pops the level.
                rasterClip.open = true;
                RasterFillRect(page);
                RasterEndClip();
            }
            PortClipRect(page);
        }
    }
    // The matrix comes after the page clip: the page rectangle is not in the group's space, and
    // concatenating first would scale or turn the clip along with the artwork.
    if (transform_)
        PortConcat(transform_->GetMatrix());
    if (stop)
        *answer = ElemList::DrawUnlessSelf(local, stop);
    else
        ElemList::Draw(local);
    // The members were counted on the local copy; without these two lines the caller would miss
    // what the group has drawn.
    context.drawnCount = local.drawnCount;
    context.passRect = local.passRect;
}

void Group::Draw(DrawInfo& context) {
    DrawTransformed(context, nullptr, nullptr);
}

// False means that the excluded element was reached and the caller's walk should end there; true
// means go on with the next sibling.
bool Group::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    if (this == excluded)
        return false;
    bool answer = true;
    DrawTransformed(context, excluded, &answer);
    return answer;
}

bool Group::CopyIfInRect(Element* target, CopyRequest& request) {
    if (!transform_)
        return ElemList::CopyIfInRect(target, request);
    CopyRequest local = request;
    // The order is the group's matrix, then the request's. With a group scaled by 2 and a request
    // that moves by 10, a member point at x = 3 lands on 3 * 2 + 10 = 16. Only the matrix is
    // changed; the request's rectangle stays as it is.
    FixedMatrix m = request.transform.matrix;
    MtxConcat(transform_->GetMatrix(), m);
    local.transform.matrix = m;
    return ElemList::CopyIfInRect(target, local);
}

void Group::AdjustColors() {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->AdjustColors();
}

// Runs a picker on a copy of the request whose point and tolerance are in the group's space, with
// the port under the group's matrix for the duration. A matrix without an inverse gives the
// picker's empty answer: null for FindHit, 0 for HitsPoint. Callers must have checked that
// transform_ is set.
template <class Pick>
auto Group::PickTransformed(HitRequest& request, Pick pick) {
    // A transform that flattens the group onto a line cannot carry the
    // point back into the group's space: nothing there is hit.
    if (!transform_->IsInvertible())
        return decltype(pick(request)){};
    HitRequest local = request;
    const FixedMatrix& inverse = transform_->GetInverse();
    const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
    const FixedPoint d = MtxTransformDelta(inverse, request.tolerance, request.tolerance);
    // A flip or turn can make the mapped tolerance negative, hence the absolute values. Their mean
    // is used because the request has one tolerance for both axes: under a scale of 2 a tolerance
    // of 4 maps to (2, 2) and gives (2 + 2) >> 1 = 2.
    const Fixed dx = std::abs(d.x);
    const Fixed dy = std::abs(d.y);
    local.x = p.x;
    local.y = p.y;
    local.tolerance = (dx + dy) >> 1;
    // The members' boxes are page boxes (their matrices include this
    // group's), so the search rectangle stays on the page; the point and
    // the tolerance go into the group's space for the outline tests, which
    // run under the group's matrix.
    PortSaver saver;
    PortConcat(transform_->GetMatrix());
    return pick(local);
}

Element* Group::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) {
    if (!transform_)
        return Collector::FindHit(request, anyHit, mode, exclusions, status);
    return PickTransformed(request, [&](HitRequest& local) {
        return Collector::FindHit(local, anyHit, mode, exclusions, status);
    });
}

int16_t Group::HitsPoint(HitRequest& request) {
    if (!transform_)
        return Collector::HitsPoint(request);
    return PickTransformed(request, [&](HitRequest& local) { return Collector::HitsPoint(local); });
}

// withOwn false leaves the group's matrix out and gives the mapping of the space the group sits
// in, which TransformCopy needs.
int16_t Group::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    const int16_t result = Element::GetMatrix(toPage, fromPage, withOwn);
    return withOwn ? AddOwnTransform(transform_, toPage, fromPage, result) : result;
}

bool Group::GetOwnInverse(FixedMatrix* out) {
    if (out)
        *out = transform_ ? transform_->GetInverse() : kIdentityMatrix;
    return transform_ != nullptr;
}

int16_t Group::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kXformAsUnit))
        return transform_ ? 1 : 0;
    (void)index;
    return 0;
}

void Group::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name != PropName(Prop::kXformAsUnit))
        return;
    // An identity matrix changes nothing on the page, but from now on Transform collects changes
    // in the matrix instead of passing them to the members.
    if (value == 1 && !transform_) {
        ReplaceTransform(&kIdentityMatrix);
    } else if (value == 0 && transform_) {
        TransformRecord record;
        record.matrix = transform_->GetMatrix();
        record.options = kXformFills | kXformContents | kXformMapped;
        // The matrix is read into the record first, because this call releases it, and it must be
        // gone before Transform runs. With it still in place Transform would take the branch for
        // groups with a matrix: a scale of 2 would become a scale of 4 and the members would stay
        // as they were.
        ReplaceTransform(nullptr);
        Transform(record, kPartWhole, 0);
    }
}

bool Group::AccessTransform(FixedMatrix* matrix, bool get) {
    if (get)
        return GetTransform(matrix);
    return ReplaceTransform(matrix);
}

// While the members are asked, the emitter's rectangle is given in the group's space by way of the
// inverse matrix. It is put back on both the normal and the error path, since the siblings that
// follow share the emitter.
void Group::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    if (!transform_ || !emitter) {
        Collector::CollectPSUsage(emitter, rect, flag);
        return;
    }
    FixedRect saved;
    emitter->GetRect(&saved);
    const FixedRect local = RectTransform(transform_->GetInverse(), saved);
    emitter->SetRect(&local);
    try {
        Collector::CollectPSUsage(emitter, rect, flag);
    } catch (...) {
        emitter->SetRect(&saved);
        throw;
    }
    emitter->SetRect(&saved);
}

// Changes the command's copy and leaves this group alone. Without a matrix the members are
// transformed one by one; with one only the copy's matrix is replaced. Null when the command has
// no copy of this group.
Element* Group::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) {
    auto* copy = ObjectCast<Group>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return nullptr;
    if (!copy->transform_)
        return Collector::TransformCopy(command, transform, part, flags);
    TransformRecord record = transform;
    if (part > 0)
        AdjustTransformForHandle(this, part, flags, &record);
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    copy->GetMatrix(&toPage, &fromPage, false);
    // Built back to front: a point goes through the group's matrix, to the page, through the
    // change, and back into the parent's space. Under a parent scaled by 2, a page move of 10
    // takes x to 2x, then 2x + 10, then x + 5, so the group's matrix gains a move of 5.
    FixedMatrix m = fromPage;
    MtxConcat(record.matrix, m);
    MtxConcat(toPage, m);
    MtxConcat(copy->transform_->GetMatrix(), m);
    copy->ReplaceTransform(&m);
    return copy;
}

void Group::GetBoundsUntransformed(FixedRect* out) {
    if (!transform_) {
        ElemList::GetBoundsUntransformed(out);
        return;
    }
    // The box starts inside out, so the first member with an extent sets all four sides. If no
    // member has one it is returned that way, and a calling group skips it by the same test as
    // below.
    FixedRect box{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    for (int16_t i = 0; i < GetCount(); ++i) {
        FixedRect b = kEmptyUnionBox;
        GetElem(i)->GetBoundsUntransformed(&b);
        if (b.x0 > b.x1 || b.y0 > b.y1)
            continue;
        const FixedRect mapped = RectTransform(transform_->GetMatrix(), b);
        box.x0 = std::min(box.x0, mapped.x0);
        box.y0 = std::min(box.y0, mapped.y0);
        box.x1 = std::max(box.x1, mapped.x1);
        box.y1 = std::max(box.y1, mapped.y1);
    }
    *out = box;
}

// While an inspector edit is published and this group is its copy, a group without a matrix hands
// the change to the edit's element, whose TransformCopy carries it out through the command;
// nothing more is done here. A group with a matrix only multiplies it, and the members follow
// without being touched.
void Group::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    const InspectorEdit& edit = TheGroupState().edit;
    if (!transform_ && edit.command && edit.copy == this && edit.element) {
        edit.element->TransformCopy(edit.command, transform, part, flags);
        return;
    }
    if (transform_) {
        TransformRecord record = transform;
        if (part > 0)
            AdjustTransformForHandle(this, part, flags, &record);
        FixedMatrix m = record.matrix;
        MtxConcat(transform_->GetMatrix(), m);  // the old matrix, then the record's
        ReplaceTransform(&m);
        return;
    }
    Collector::Transform(transform, part, flags);
}

// The answer is a list of member clones, not a single path. Each clone takes the parent of the
// group as its own, and the group's matrix is worked into it, since it no longer stands under that
// matrix.
Object* Group::ConvertToPath(AssocCmd* command) {
    (void)command;
    NewGuard<List> list(NewList(classid::kElement));
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* member = GetElem(i);
        NewGuard<Element> copy(static_cast<Element*>(member->Clone()));
        copy->SetParent(GetParent());
        if (transform_) {
            TransformRecord record;
            record.matrix = transform_->GetMatrix();
            record.options = kXformFills | kXformStrokes | kXformContents | kXformMapped;
            copy->Transform(record, kPartWhole, 0);
            copy->InvalidateBBox();
        }
        list->Append(copy.get());
    }
    return list.Hand();
}

void Group::SetOwnTransform(const FixedMatrix* matrix) {
    ReplaceTransform(matrix);
}

// Nothing is written when the emitter does not accept the group's box. The matrix is concatenated
// inside a gsave and the members are written inside a save of their own; both are closed in
// reverse order, so the matrix does not reach later siblings.
void Group::WritePSChildren(PSEmitter* emitter) {
    FixedRect box = kEmptyUnionBox;
    GetBBoxXformed(true, nullptr, &box);
    if (!emitter->AcceptsBox(box))
        return;
    if (!transform_) {
        ElemList::WritePSChildren(emitter);
        return;
    }
    emitter->SetState(kPSGsave);
    emitter->SetState(kPSConcat, &transform_->GetMatrix());
    emitter->SetState(kPSSave);
    ElemList::WritePSChildren(emitter);
    emitter->SetState(kPSRestore);
    emitter->SetState(kPSGrestore);
}

// Like DrawUnlessSelf, false tells the caller that the stop element was reached and that writing
// ends there.
bool Group::WritePSUntil(PSEmitter* emitter, Element* stop) {
    if (this == stop)
        return false;
    FixedRect box = kEmptyUnionBox;
    GetBBoxXformed(true, nullptr, &box);
    if (emitter->AcceptsBox(box)) {
        if (!transform_)
            return ElemList::WritePSUntil(emitter, stop);
        emitter->SetState(kPSOpenUntil);
        emitter->SetState(kPSConcat, &transform_->GetMatrix());
        const bool answer = ElemList::WritePSUntil(emitter, stop);
        emitter->SetState(kPSCloseUntil);
        return answer;
    }
    // Nothing was written, but the stop element may still lie inside. It is searched for, because
    // answering true would let the caller write on past it.
    return !TraversalFinds(this, stop, 0x416);
}

// The group that carries the guides page has to outlive its last member, so it alone is kept when
// empty.
bool Group::RemovedWhenEmpty() {
    return !IsGuidesPageGroup();
}

// True when each member is a path, rectangle or oval, is not an envelope, and has a fill and
// stroke that can be blended with those of the first member. An empty group passes.
bool Group::CheckBlendable(bool convert) {
    try {
        Object* firstFill = nullptr;
        Object* firstStroke = nullptr;
        for (int16_t i = 0; i < GetCount(); ++i) {
            Element* child = GetElem(i);
            const bool shape = child->IsKindOf(classid::kPath) || child->IsKindOf(classid::kRectFigure) ||
                               child->IsKindOf(classid::kOval);
            if (!shape || child->IsKindOf(classid::kEnvelope))
                return false;
            if (convert && !child->IsKindOf(classid::kPath)) {
                OPtr<Object> path(child->ConvertToPath(nullptr));
                if (auto* e = ObjectCast<Element>(path.get())) {
                    OPtr<Element> hold(child);
                    const int16_t index = child->IndexInParent();
                    InsertElem(e, index);
                    child = e;
                }
            }
            Object* fill = child->GetAttr(PropKey(Key::kFill));
            Object* stroke = child->GetAttr(PropKey(Key::kStroke));
            if (i == 0) {
                firstFill = fill;
                firstStroke = stroke;
                continue;
            }
            int16_t status = 0;
            // A trial run at the halfway point: the results are dropped, and only an exception
            // matters. InterpolateAttr throws for a pair it cannot blend, which the handler below
            // turns into false.
            OPtr<Object> f(InterpolateAttr(firstFill, fill, kFixedHalf, 1, &status));
            OPtr<Object> s(InterpolateAttr(firstStroke, stroke, kFixedHalf, 1, &status));
        }
        return true;
    } catch (const ExceptionRec&) {
        return false;
    }
}

// --- ClipGroup

void ClipGroup::SwapMembers(Object& other) {
    Group::SwapMembers(other);
    auto& o = static_cast<ClipGroup&>(other);
    std::swap(handlePass_, o.handlePass_);
    std::swap(contentsOffset_, o.contentsOffset_);
}

// Contents that stick out are cut off by the clip, so they add nothing to the bounds. Without a
// clip path the box is the empty one, which leaves a union unchanged.
void ClipGroup::ComputeBBox(int16_t kind, FixedRect* out) {
    if (Element* clip = GetClipPath())
        clip->ComputeBBox(kind, out);
    else
        *out = kEmptyUnionBox;
}

bool ClipGroup::OutlineQuery(FixedRect* out, HitRequest* request) {
    Element* clip = GetClipPath();
    return clip && clip->OutlineQuery(out, request);
}

// The own matrix goes in front of the given one, as in Group, but only the clip path is measured.
void ClipGroup::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    Element* clip = GetClipPath();
    if (!clip) {
        *out = kEmptyUnionBox;
        return;
    }
    FixedMatrix own;
    if (GetTransform(&own)) {
        FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
        MtxConcat(own, m);
        clip->GetBBoxXformed(withStroke, &m, out);
        return;
    }
    clip->GetBBoxXformed(withStroke, matrix, out);
}

int16_t ClipGroup::HitsPoint(HitRequest& request) {
    Element* clip = GetClipPath();
    return clip ? clip->HitsPoint(request) : 0;
}

bool ClipGroup::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    if (Element* clip = GetClipPath())
        return clip->GetPartLocation(part, found, point);
    if (found)
        *found = false;
    return false;
}

void ClipGroup::GetBoundsUntransformed(FixedRect* out) {
    if (Element* clip = GetClipPath())
        clip->GetBoundsUntransformed(out);
    else
        *out = kEmptyUnionBox;
}

// Clipping counts as a level of its own with transformsOnly. If the members answer 0, a clipping
// group without a matrix gives 1 and one with a matrix gives 2.
int16_t ClipGroup::GroupDepth(bool transformsOnly) {
    return static_cast<int16_t>(Group::GroupDepth(transformsOnly) + (transformsOnly ? 1 : 0));
}

// The place of the contents handle: the middle of the clip's box plus the offset left by a drag of
// the contents. Each side is halved before adding, because the sum can overflow 16.16: 20000 +
// 30000 points is beyond 32767, while 10000 + 15000 fits.
FixedPoint ClipGroup::ContentsPoint() {
    FixedRect box;
    GetBBox(0, &box);
    return FixedPoint{box.x0 / 2 + box.x1 / 2 + contentsOffset_.x, box.y0 / 2 + box.y1 / 2 + contentsOffset_.y};
}

// Adds the contents handle, which exists only for a closed clip path, then the clip's own points.
// Either argument may be null for the handle.
void ClipGroup::ReportPoints(FixedRect* rect, PointSink* sink) {
    Element* clip = GetClipPath();
    if (!clip)
        return;
    if (clip->IsClosed()) {
        const FixedPoint p = ContentsPoint();
        if (rect) {
            rect->x0 = std::min(rect->x0, p.x);
            rect->y0 = std::min(rect->y0, p.y);
            rect->x1 = std::max(rect->x1, p.x);
            rect->y1 = std::max(rect->y1, p.y);
        }
        if (sink)
            sink->ReportPoint(19, p.x, p.y);
    }
    // While this is false, GetMatrix sets bit 2 in its answer, and the clip's points are reported
    // under that answer. It must be true again afterwards, also after an exception, or later
    // matrix queries would keep the bit.
    handlePass_ = false;
    try {
        clip->ReportPoints(rect, sink);
    } catch (...) {
        handlePass_ = true;
        throw;
    }
    handlePass_ = true;
}

// Draws either the whole group, with the contents clipped (kind 4), or only the clip path as a
// plain figure (kind 0). The contents show from picture mode upwards, and in outline mode and
// below when the preference allows it.
void ClipGroup::Draw(DrawInfo& context) {
    handlePass_ = true;
    Element* clip = GetClipPath();
    if (!clip)
        return;
    FixedMatrix own;
    const bool transformed = GetTransform(&own);
    PortSaver saver(transformed);
    if (transformed)
        PortConcat(own);
    const bool keylineContents = GetPrefBool("DrawContentsInKeyline");
    FigureShape request;
    request.evenOdd = clip->IsEvenOdd();
    if (context.drawMode >= kDrawPicture || (context.drawMode <= kDrawOutline && keylineContents)) {
        request.kind = 4;
        request.element = this;
        // A text container as clipping path clips through its characters.
        if (const TextClipHooks& hooks = GetTextClipHooks();
            context.drawMode != kDrawWeb && hooks.draw && hooks.draw(clip, context, request))
            return;
    } else {
        request.kind = 0;
        request.element = clip;
    }
    FigureDrawDispatch(context, request);
}

bool ClipGroup::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    if (this == excluded)
        return false;
    // The group is drawn whole or not at all, since its contents cannot be stopped halfway under
    // one clip. If the excluded element is inside, drawing ends here, but only without a real
    // target; otherwise the group is drawn complete.
    if (excluded && TraversalFinds(this, excluded, 0x16) && Targetless(context))
        return false;
    Draw(context);
    return true;
}

// Copies the clip path whole, and of the contents only those members that meet the rectangle. A
// group outside the rectangle answers true, so that the walk goes on. Boxes that merely touch it
// count as inside: a box ending at x = 100 meets a rectangle starting at 100.
bool ClipGroup::CopyIfInRect(Element* target, CopyRequest& request) {
    if (this == request.excluded)
        return false;
    if (request.excluded && TraversalFinds(this, request.excluded, 0x16))
        return false;
    FixedRect box;
    GetBBox(1, &box);
    if (box.x0 > request.rect.x1 || request.rect.x0 > box.x1 || box.y0 > request.rect.y1 || request.rect.y0 > box.y1)
        return true;
    NewGuard<ClipGroup> clone(static_cast<ClipGroup*>(Clone()));
    clone->SetParent(nullptr);
    // Members are removed from the end, which leaves member 0, the clip path, as the only one. The
    // contents are added again below, one by one and filtered.
    while (clone->GetCount() > 1)
        clone->RemoveElem(clone->GetElem(static_cast<int16_t>(clone->GetCount() - 1)));
    if (auto* path = ObjectCast<Path>(clone->GetClipPath()))
        path->SelectAllPoints(false);
    TransformRecord record = request.transform;
    record.options |= kXformClippedCopy;
    clone->Transform(record, kPartWhole, 0);
    for (int16_t i = 1; i < GetCount(); ++i) {
        Element* member = GetElem(i);
        if (member->IsHidden())
            continue;
        if (!member->CopyIfInRect(clone.get(), request))
            break;
    }
    if (auto* list = ObjectCast<ElemList>(target))
        list->AddElem(clone.get(), true);
    else if (target)
        target->InsertElem(clone.get(), kAppendIndex);
    return true;
}

// A point outside the clip hits nothing, however far the contents reach; text on a path is exempt
// from this check. A hit on the clip's own outline answers the group, or a part of a composite
// path when anyHit asks for it. Only after that are the contents searched.
Element* ClipGroup::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) {
    Element* clip = GetClipPath();
    if (!clip)
        return nullptr;
    HitRequest inside = request;
    inside.mode = 3;
    if (!clip->HitsPoint(inside) && !clip->IsKindOf(classid::kTFOnPath))
        return nullptr;
    if (clip->HitsPoint(request) == 3) {
        if (anyHit && clip->IsKindOf(classid::kCompositePath))
            return clip->FindHit(request, anyHit, mode, exclusions, status);
        return this;
    }
    // In mode 0 the contents are not drawn when the preference is off, so they cannot be picked
    // either.
    if (request.mode == 0 && !GetPrefBool("DrawContentsInKeyline"))
        return nullptr;
    Element* hit = Group::FindHit(request, anyHit, mode, exclusions, status);
    // The clip path is not handed out as a find of its own; the group stands for it.
    return hit == clip ? this : hit;
}

// The contents handle is tried before the clip, so it wins where the two overlap. It catches
// within twice the tolerance on each axis: with a tolerance of 3, a point 6 to the side still
// counts.
int32_t ClipGroup::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    Element* clip = GetClipPath();
    if (!clip)
        return kPartNone;
    if (clip->IsClosed()) {
        FixedPoint p = ContentsPoint();
        if (matrix)
            p = MtxTransformPoint(*matrix, p.x, p.y);
        if (std::abs(p.x - x) <= 2 * tolerance && std::abs(p.y - y) <= 2 * tolerance)
            return kPartContents;
    }
    return clip->HitTest(x, y, tolerance, matrix, out);
}

// Selection is decided by the contents handle and the clip path. As soon as either is hit, the
// contents members get a mode 1 call, so that they are not selected together with the group. Their
// keep answers are ignored.
int32_t ClipGroup::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                              void* data, bool* keep) {
    Element* clip = GetClipPath();
    auto deselectContents = [&] {
        for (int16_t i = 1; i < GetCount(); ++i) {
            bool ignored = false;
            GetElem(i)->SelectTest(1, rect, tolerance, matrix, data, &ignored);
        }
    };
    // Has to come before the handle test, because ContentsPoint adds this offset.
    if (mode == 0 || mode == 1)
        contentsOffset_ = FixedPoint{0, 0};
    if ((mode == 2 || mode == 4) && clip && clip->IsClosed() && rect) {
        FixedPoint p = ContentsPoint();
        if (matrix)
            p = MtxTransformPoint(*matrix, p.x, p.y);
        // The x0, y1 corner of the rectangle serves as the point that was clicked.
        if (std::abs(p.x - rect->x0) <= 2 * tolerance && std::abs(p.y - rect->y1) <= 2 * tolerance) {
            if (keep)
                *keep = true;
            deselectContents();
            return kPartContents;
        }
    }
    if (!clip) {
        if (keep)
            *keep = false;
        return 0;
    }
    const int32_t answer = clip->SelectTest(mode, rect, tolerance, matrix, data, keep);
    if (answer != 0)
        deselectContents();
    return answer;
}

// Dragging the contents handle shows the handle at its new place and the contents as whole pieces,
// while the clip stays put. Every other part is a matter for the clip path alone.
void ClipGroup::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                             bool memberFlag) {
    Element* clip = GetClipPath();
    if (!clip)
        return;
    if (part != kPartContents) {
        clip->DrawPartDrag(part, flags, transform, env, memberFlag);
        return;
    }
    const FixedPoint p = ContentsPoint();
    const FixedPoint moved = MtxTransformPoint(transform.matrix, p.x, p.y);
    if (env)
        env->DrawHandle(19, moved.x, moved.y);
    for (int16_t i = 1; i < GetCount(); ++i)
        GetElem(i)->DrawPartDrag(kPartWhole, flags, transform, env, false);
}

// Says whether a change of the group takes the contents along. It must concern the whole element,
// by the mapped option or by the part, and the clip must be wholly selected: moving single points
// of the clip reshapes the window and leaves the contents in place. Outside copying, a clip that
// is not a figure passes without the selection test.
bool ClipGroup::ContentsMove(const TransformRecord& transform, int32_t part, bool forCopy) {
    Element* clip = GetClipPath();
    if (!clip)
        return false;
    if (!((transform.options & kXformMapped) || part == kPartWholeCopy || part == kPartWhole))
        return false;
    if (forCopy)
        return !clip->IsKindOf(classid::kTextFormatter) && clip->IsWholeSelected();
    return clip->IsKindOf(classid::kFigure) ? clip->IsWholeSelected() : true;
}

void ClipGroup::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    Element* clip = GetClipPath();
    if (!clip)
        return;
    // Both conditions are needed: a whole move without the contents option shifts only the clip
    // over contents that stay where they are.
    if (ContentsMove(transform, part, false) && (transform.options & kXformContents))
        Group::Transform(transform, part, flags);
    else
        clip->Transform(transform, part, flags);
    // The clip's box may have changed, and the handle returns to its middle.
    contentsOffset_ = FixedPoint{0, 0};
    InvalidateBBox();
}

Element* ClipGroup::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) {
    Element* clip = GetClipPath();
    if (!clip || !command)
        return nullptr;
    auto* copy = ObjectCast<ClipGroup>(command->GetCopy(this));
    if (!copy)
        return nullptr;
    // Only the contents move: members from 1 on are transformed through the command and the clip
    // is left out. The copy's offset grows by the way the handle travelled, so a handle going from
    // (100, 50) to (110, 45) adds (10, -5).
    if (part == kPartContents) {
        InvalidateBBox();
        copy->InvalidateBBox();
        const FixedPoint p = ContentsPoint();
        const FixedPoint moved = MtxTransformPoint(transform.matrix, p.x, p.y);
        copy->contentsOffset_.x += moved.x - p.x;
        copy->contentsOffset_.y += moved.y - p.y;
        TransformRecord record = transform;
        record.options |= kXformMapped;
        for (int16_t i = 1; i < GetCount(); ++i)
            GetElem(i)->TransformCopy(command, record, kPartWhole, flags);
        return copy;
    }
    copy->contentsOffset_ = FixedPoint{0, 0};
    const bool move = ContentsMove(transform, part, true);
    if (move)
        contentsOffset_ = FixedPoint{0, 0};
    if (move && (transform.options & kXformContents)) {
        // The part is replaced by the whole-copy one, so clip and contents take the change as one
        // piece whichever part was grabbed.
        Group::TransformCopy(command, transform, kPartWholeCopy, flags);
        return copy;
    }
    // Only the clip's own copy is changed here, and the answer is null although that copy was
    // transformed.
    clip->TransformCopy(command, transform, part, flags);
    return nullptr;
}

Object* ClipGroup::ConvertToPath(AssocCmd* command) {
    return Group::ConvertToPath(command);
}

void ClipGroup::WritePSChildren(PSEmitter* emitter) {
    FigureWritePS(this, emitter);
    Element* clip = GetClipPath();
    if (const TextClipHooks& hooks = GetTextClipHooks(); clip && hooks.writePS)
        hooks.writePS(clip, emitter);
}

bool ClipGroup::WritePSUntil(PSEmitter* emitter, Element* stop) {
    if (this == stop)
        return false;
    // Nothing of the group is written when the stop element lies inside it: the contents share one
    // clip and cannot be broken off halfway.
    if (stop && TraversalFinds(this, stop, 0x16))
        return false;
    WritePS(emitter);
    return true;
}

int16_t ClipGroup::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    const int16_t result = Group::GetMatrix(toPage, fromPage, withOwn);
    return static_cast<int16_t>(handlePass_ ? result : (result | 2));
}

bool ClipGroup::TraverseStep(ElemTraversal& t) {
    switch (t.phase) {
    case kPhaseVisit:
        t.NextPhase();
        return true;
    case kPhaseMembers: {
        // Without the contents flag a traversal sees the clip path alone. A clip with three
        // contents members gives 4 steps with the flag and 1 without; the minimum keeps an empty
        // group at 0.
        const int32_t count = (t.flags & kTraverseContents) ? GetCount() : std::min<int32_t>(GetCount(), 1);
        t.StepMembers(count, [this](int32_t i) { return GetElem(static_cast<int16_t>(i)); });
        return false;
    }
    default:
        return ElemList::TraverseStep(t);
    }
}

// The matrix can be read here but not set: a request to set it answers false and changes nothing.
bool ClipGroup::AccessTransform(FixedMatrix* matrix, bool get) {
    if (get)
        return GetTransform(matrix);
    return false;
}

void ClipGroup::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    if (Element* clip = GetClipPath())
        clip->DropColor(command, color, x, y, mode);
}

// Attributes meant for the group go to its clip path, which carries the visible fill and stroke. A
// lens fill is dropped without an error.
void ClipGroup::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    if (id == tag::kFill && value && value->AsObject() && value->AsObject()->IsKindOf(classid::kLensFill))
        return;
    if (Element* clip = GetClipPath())
        clip->CopyPutTag(command, id, value);
}

void ClipGroup::CopyRemoveTag(AssocCmd* command, TagId id) {
    if (Element* clip = GetClipPath())
        clip->CopyRemoveTag(command, id);
}

// Removing the clip path removes the whole group from its parent, since the contents would have no
// outline to show through. If the parent is not an element list, nothing happens.
void ClipGroup::RemoveChildViaCommand(AssocCmd* command, Element* member) {
    if (member != GetClipPath()) {
        Group::RemoveChildViaCommand(command, member);  // the Collector's, for any content member
        return;
    }
    if (auto* parent = ObjectCast<ElemList>(GetParentElement()))
        parent->RemoveChildViaCommand(command, this);
}

// --- Free functions

Group* NewGroup() {
    return NewObjectWith<Group>([](Group& g) { g.Attach(nullptr, nullptr); });
}

ClipGroup* NewClipGroup() {
    return NewObjectWith<ClipGroup>([](ClipGroup& g) { g.Attach(nullptr, nullptr); });
}

// Descends through collectors only, and a null element is accepted.
void InvalidateBoxesDeep(Element* element) {
    if (!element)
        return;
    element->InvalidateBBox();
    if (element->IsKindOf(classid::kCollector))
        for (int16_t i = 0; i < element->GetCount(); ++i)
            InvalidateBoxesDeep(element->GetElem(i));
}

// The element itself is included, so a clipping group counts as inside one.
bool IsInsideClipGroup(Element* element) {
    for (Element* e = element; e; e = e->GetParentElement())
        if (e->IsKindOf(classid::kClipGroup))
            return true;
    return false;
}

// Turns an element with a "contents" group of its own into a clipping group: a clone without the
// attribute becomes the clip, and the contents follow it. The answer is the new group, or the
// element itself when there is nothing to convert, so callers must go on with the answer.
Element* ContentsToClipGroup(Element* element) {
    // Only contents the element holds itself are the old paste-inside form.
    // Contents it inherits from its style are the style's to show: turning
    // them into a clipping group would change the document on every open and
    // put the style's artwork in the layer as well. An element without
    // attributes of its own is answered before the key is looked up (every
    // figure read comes here).
    PropLst* attrs = element->GetAttrList();
    if (!attrs || attrs->Count() == 0)
        return element;
    MName* contentsKey = PropKey(Key::kContents);
    Object* contents = nullptr;
    if (!attrs->FindOwn(contentsKey, &contents) || !contents)
        return element;
    // Inside a composite path no clipping group is made; the contents are dropped and the element
    // stays.
    for (Element* a = element->GetParentElement(); a; a = a->GetParentElement()) {
        if (a->IsKindOf(classid::kCompositePath)) {
            element->RemoveAttr(contentsKey);
            return element;
        }
    }
    NewGuard<ClipGroup> group(NewClipGroup());
    OPtr<Element> clip(static_cast<Element*>(element->Clone()));
    clip->RemoveAttr(contentsKey);
    group->InsertElem(clip.get(), kAppendIndex);
    if (auto* g = ObjectCast<Group>(contents)) {
        // A contents group with a matrix goes in whole, because taking it apart would lose the
        // matrix. One without is dissolved into its members.
        if (g->GetTransform(nullptr)) {
            group->InsertElem(g, kAppendIndex);
        } else {
            // Moving members out can release the contents group and shift its indices. It is
            // therefore held until the end, and the members are gathered before the first one is
            // moved.
            OPtr<Group> hold(g);
            std::vector<Element*> members;
            for (int16_t i = 0; i < g->GetCount(); ++i)
                members.push_back(g->GetElem(i));
            for (Element* m : members)
                group->InsertElem(m, kAppendIndex);
        }
    }
    Object* parent = element->GetParent();
    group->SetParent(parent);
    // The old element's serial is kept on the group, so the two can still be matched after the
    // exchange.
    const TagValue serial = TagValue::Int(element->GetSerial());
    group->PutTag(tag::kUserWord, &serial);
    group->RelinkChildren();
    // The group takes the element's place in the parent's list, which keeps the stacking order.
    // With any other kind of parent, putting the answer in place is left to the caller.
    if (auto* list = ObjectCast<ElemList>(parent); list && list->GetElems())
        list->GetElems()->ReplaceAll(element, group.get());
    return group.Hand();
}

// Stays in force until the next call. Publishing an edit with a null command ends the redirection
// in Group::Transform.
void PublishInspectorEdit(const InspectorEdit& edit) {
    TheGroupState().edit = edit;
}

const InspectorEdit& CurrentInspectorEdit() {
    return TheGroupState().edit;
}

// Changes the current state only; the defaults, and states created from them later, keep their
// hooks.
void SetGuidesPageHooksForTesting(const GuidesPageHooks& hooks) {
    TheGroupState().guides = hooks;
}

// One set for the whole process, in contrast to the guides page hooks, which each runtime state
// holds as a copy.
static TextClipHooks& TheTextClipHooks() {
    static TextClipHooks hooks;
    return hooks;
}

void SetTextClipHooks(const TextClipHooks& hooks) {
    TheTextClipHooks() = hooks;
}

const TextClipHooks& GetTextClipHooks() {
    return TheTextClipHooks();
}

// Constructing an object of this type is what installs the defaults; it must happen before the
// first use of the group state, which copies them.
GuidesPageHooksDefault::GuidesPageHooksDefault(const GuidesPageHooks& hooks) {
    TheDefaultGuidesPageHooks() = hooks;
}

}  // namespace iw
