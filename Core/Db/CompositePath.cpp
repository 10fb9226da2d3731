/*
 * Makes a group of subpaths act as one painted figure. SetAttr and AttrChanged pass paint down to
 * the children, while ChildChanged takes it from one child and spreads it to the siblings;
 * CopyAttrsToChild does the copying for the last two. Runaround is kept on the composite's own
 * list and off the children's. Drawing, hits, bounds and PostScript output go to the shared Figure
 * functions. Point calls number the children's points in one run and go to the child that holds
 * the index. Edits made through a command change the copy that the command holds.
 */
#include "Core/Db/CompositePath.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Figure.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(CompositePath);

namespace {

// These four attributes alone decide whether ChildChanged has paint to spread. A difference in
// another entry, such as runaround, does not count.
bool SameAttrs(Element* a, Element* b) {
    for (Key key : {Key::kContents, Key::kFill, Key::kStroke, Key::kHalftone})
        if (CompareObjects(a->GetAttr(PropKey(key)), b->GetAttr(PropKey(key))) != 0)
            return false;
    return true;
}

// Every element below the composite (children and deeper), the composite
// itself skipped.
template <class F>
void ForEachInside(Element* composite, F f) {
    ElemTraversal t(kTraverseMembers | kTraverseSkipRoot);
    t.Push(composite);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            f(t.current);
}

}  // namespace

// Works in both directions: ChildChanged also calls it with the composite as the child and one of
// its members as the source. It writes a single element and goes no deeper, so callers must reach
// nested elements themselves. A source without a list changes nothing.
void CopyAttrsToChild(Element* child, Element* source) {
    PropLst* from = source ? source->GetAttrList() : nullptr;
    if (!child || !from || child == source)
        return;
    PropLst* into = child->GetAttrList();
    MName* contentsKey = PropKey(Key::kContents);
    // The layer an element was grouped from is the element's own, not paint
    // the composite shares with its children: each list keeps its own entry
    // (or its lack of one), so that a change of a child's paint does not
    // take it from the composite, nor an undo leave it changed.
    MName* layerKey = PropKey(Key::kOldLayerName);
    // The child's stroke may change with its list: its boxes are measured
    // again.
    child->InvalidateBBox();
    if (!into) {
        OPtr<PropLst> copy(static_cast<PropLst*>(from->Clone()));
        // The clone brought the source's layer name along, which is not the child's own.
        copy->MDict::Remove(layerKey);
        child->SetAttrList(copy.get());
        return;
    }
    OPtr<Object> oldContents(into->Get(contentsKey));
    // The kept name keeps its place among the entries (the list is filed in
    // its order), so that the paint copied back by an undo gives back the
    // list as it was.
    int32_t layerAt = -1;
    OPtr<Object> keptLayerName;
    for (int32_t i = 0; i < into->Count() && layerAt < 0; ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        into->GetAt(i, &key, &value);
        if (key == layerKey) {
            layerAt = i;
            keptLayerName = value;
        }
    }
    // The list is detached before its entries and its parent change, and attached again under the
    // new parent at the end. A list that was not attached stays that way.
    const bool attached = into->GetPrevDependent() != nullptr;
    if (attached)
        into->DetachFromParent(0);
    // The list keeps its identity: its entries become the source's.
    while (into->Count() > 0) {
        // Taking the last entry each time leaves the indices of the others unchanged.
        Object* key = nullptr;
        into->GetAt(into->Count() - 1, &key, nullptr);
        into->MDict::Remove(key);
    }
    for (int32_t i = 0; i < from->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        from->GetAt(i, &key, &value);
        if (key == layerKey)
            continue;
        // With the entries fill, layer name, stroke, layerAt is 1: after the first source entry
        // the count is 1, so the name goes in before the second one.
        if (into->Count() == layerAt)
            into->MDict::Set(layerKey, keptLayerName.get());
        into->MDict::Set(key, value);
    }
    // The source had too few entries to reach the old place, so the name goes last.
    if (layerAt >= 0 && !into->MDict::Contains(layerKey))
        into->MDict::Set(layerKey, keptLayerName.get());
    into->SetParent(from->GetParent());
    if (attached)
        into->AttachToParent(0);
    // The old contents were held before the list was emptied, so they still exist here and can be
    // unlinked when the source brought different ones.
    if (oldContents.get() != into->Get(contentsKey))
        if (auto* old = ObjectCast<Element>(oldContents.get()))
            old->LinkAttrs(false, 0);
}

// A nested composite is searched child by child instead of being asked for its count. The search
// ends at the first selected point; an empty composite has none.
bool HasSelectedPoints(Element* composite) {
    for (int16_t i = 0; i < composite->GetCount(); ++i) {
        Element* child = composite->GetElem(i);
        if (child->IsKindOf(classid::kCompositePath) ? HasSelectedPoints(child) : child->CountSelectedPoints() > 0)
            return true;
    }
    return false;
}

// Answers false and leaves out untouched when the composite is null, its effective fill is no
// Procedure, or the fill has no centre. A null out merely asks whether there is one.
bool GetLensCenter(Element* composite, FixedPoint* out, bool toPage) {
    // The centre point of a lens fill that has one (in the element's space,
    // or mapped to the page through the element's matrix). Only a lens the
    // element shows has a centre to draw and drag: an open path shows none.
    auto* fill = composite ? ObjectCast<Procedure>(composite->GetEffectiveFill()) : nullptr;
    FixedPoint centre{};
    if (!fill || !fill->HasCenterPoint(&centre))
        return false;
    if (toPage) {
        FixedMatrix m = kIdentityMatrix;
        composite->GetMatrix(&m, nullptr, true);
        centre = MtxTransformPoint(m, centre.x, centre.y);
    }
    if (out)
        *out = centre;
    return true;
}

// --- CompositePath

void CompositePath::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kFigureCapability) {
        if (value)
            *value = TagValue::Int(1);
        return;
    }
    Element::GetTag(id, value);
}

// A null child means that the composite's own list is the source. A child that is not a direct
// member, or whose paint already matches, spreads nothing; the cached object is dropped all the
// same, since the child may have changed in some other way.
void CompositePath::ChildChanged(Element* child) {
    Element* parent = GetParentElement();
    const bool parentComposite = parent && parent->IsKindOf(classid::kCompositePath);
    // A parent that is no composite hears of every change, even one that spreads no paint. A
    // composite parent is told last, when this list already holds the paint that the parent has to
    // copy.
    if (parent && !parentComposite)
        parent->ChildChanged(this);
    DropCachedObject();
    if (child && (IndexOfChild(child) < 0 || SameAttrs(child, this)))
        return;
    Element* source = child ? child : this;
    PropLst* own = GetAttrList();
    MName* runaroundKey = RunaroundKey();
    Object* held = nullptr;
    OPtr<Object> runaround;
    // Runaround is taken out while the lists are copied, so that no child receives it from this
    // list, and is put back afterwards.
    if (own && own->FindOwn(runaroundKey, &held)) {
        runaround = held;
        own->MDict::Remove(runaroundKey);
    }
    if (source != this)
        CopyAttrsToChild(this, source);
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* c = GetElem(i);
        if (c == source)
            continue;
        CopyAttrsToChild(c, source);
        // Null makes a nested composite use its freshly copied list as the source and spread it
        // further down. It then calls back to this composite, where the recursion ends at
        // SameAttrs because both lists carry the same paint by now.
        c->ChildChanged(nullptr);
    }
    if (runaround && GetAttrList())
        GetAttrList()->MDict::Set(runaroundKey, runaround.get());
    if (parentComposite)
        parent->ChildChanged(this);
}

bool CompositePath::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    if (auto* fill = ObjectCast<Procedure>(GetAttr(PropKey(Key::kFill))))
        uses = fill->UsesColor(color, flags, redraw, docMan);
    // The call stands before uses in the expression, so it runs even when the fill already uses
    // the colour. With the operands swapped, the stroke would be skipped, along with any redraw
    // work it does. The contents below follow the same order.
    if (auto* stroke = ObjectCast<Procedure>(GetAttr(PropKey(Key::kStroke))))
        uses = stroke->UsesColor(color, flags, redraw, docMan) || uses;
    if (auto* contents = ObjectCast<Element>(GetAttr(PropKey(Key::kContents))))
        if (ContentsEntry entry(ContentsWalk::kUsesColor, contents); entry.Entered())
            uses = contents->UsesColor(color, flags, false, docMan) || uses;
    if (uses && redraw && docMan)
        docMan->NoteAffected(this, 0);
    return uses;
}

int16_t CompositePath::ClipDepth() {
    int16_t depth = Collector::ClipDepth();
    if (IsEvenOdd() && GetCount() > 1)
        ++depth;
    return depth;
}

// Works on a clone, so the composite itself keeps its points. Null has two meanings: no point was
// selected, or nothing is left once the selected ones are gone.
Element* CompositePath::CopyMinusSelectedPoints() {
    if (!HasSelectedPoints(this))
        return nullptr;
    NewGuard<CompositePath> clone(static_cast<CompositePath*>(Clone()));
    // Runs backwards because a removal shifts the children above it. When child 1 of 0, 1, 2 goes,
    // the former 2 becomes 1, and it has already been handled.
    for (int16_t i = static_cast<int16_t>(clone->GetCount() - 1); i >= 0; --i) {
        Element* child = clone->GetElem(i);
        const bool selected = child->IsKindOf(classid::kCompositePath) ? HasSelectedPoints(child)
                                                                       : child->CountSelectedPoints() > 0;
        if (!selected)
            continue;
        NewGuard<Element> rest(child->CopyMinusSelectedPoints());
        // Keeps the old child alive while it is replaced or removed.
        OPtr<Element> hold(child);
        if (rest.get())
            ReplaceElemAt(clone.get(), i, rest.get());
        else
            clone->RemoveElem(child);
    }
    if (clone->GetCount() == 0)
        return nullptr;
    return clone.Hand();
}

Object* CompositePath::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    auto* copy = static_cast<CompositePath*>(Collector::Duplicate(target, block, container, docMan));
    // Elements at every depth take over the entries of the copy's list, so the whole duplicate
    // shows the same paint.
    ForEachInside(copy, [copy](Element* e) { CopyAttrsToChild(e, copy); });
    return copy;
}

void CompositePath::ReportPoints(FixedRect* rect, PointSink* sink) {
    FixedPoint centre;
    if (GetLensCenter(this, &centre, true) && sink)
        sink->ReportPoint(19, centre.x, centre.y);
    Collector::ReportPoints(rect, sink);
}

// The first child speaks for all of them, since SetEvenOdd writes every child. An empty composite
// is not even-odd.
bool CompositePath::IsEvenOdd() {
    return GetCount() > 0 && GetElem(0)->IsEvenOdd();
}

void CompositePath::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    FigureBoundsXformed(this, withStroke, matrix, out);
}

void CompositePath::Draw(DrawInfo& context) {
    DrawAsFigure(this, context, true);
}

// False is the answer for the excluded element alone. An element that the request does not want is
// passed over with true.
bool CompositePath::CopyIfInRect(Element* target, CopyRequest& request) {
    if (this == request.excluded)
        return false;
    if (!WantedByCopyRequest(request))
        return true;
    // A lens-filled composite is copied with a frozen lens that keeps what
    // it shows here: in the clipped copy the lens has nothing under it.
    OPtr<Element> copy = FreezeLensCopy(this);
    // The parent is cleared before Transform runs, so the old surroundings have no part in it. The
    // clipped-copy option then makes Transform take the matrix as given, without the handle
    // adjustment or the change to own space.
    copy->SetParent(nullptr);
    TransformRecord record = request.transform;
    record.options |= kXformClippedCopy;
    copy->Transform(record, kPartWhole, 0);
    if (target)
        target->InsertElem(copy.get(), kAppendIndex);
    return true;
}

// The excluded element is left out when there is no target or the target is a master page layer
// instance; for another target it is drawn after all. WritePSUnlessSelf makes no such distinction.
bool CompositePath::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    if (this == excluded && (!context.target || context.target->IsKindOf(classid::kMasterPageLayerInstance)))
        return false;
    Draw(context);
    return true;
}

void CompositePath::AdjustColors() {
    FigureAdjustColors(this);
}

int16_t CompositePath::HitsPoint(HitRequest& request) {
    return FigureHitsPoint(this, request);
}

Element* CompositePath::FindHit(HitRequest& request, bool anyHit, int16_t, MList*, int16_t*) {
    if (!HitsPoint(request))
        return nullptr;
    if (!anyHit)
        return this;
    HitRequest outline = request;
    // Mode 0 is tried on all members first, and the request's own mode only if that finds none. So
    // a member hit in mode 0 wins over an earlier one that answers just to the request's mode. The
    // walks run to their end but keep the first hit. The result can be null although the composite
    // as a whole was hit.
    outline.mode = 0;
    Element* picked = nullptr;
    ForEachInside(this, [&](Element* e) {
        if (!picked && e->HitsPoint(outline))
            picked = e;
    });
    if (!picked && request.mode != 0)
        ForEachInside(this, [&](Element* e) {
            if (!picked && e->HitsPoint(request))
                picked = e;
        });
    return picked;
}

void CompositePath::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->PathForAll(matrix, sink);
}

bool CompositePath::TraverseStep(ElemTraversal& t) {
    switch (t.phase) {
    case kPhaseVisit:
        t.NextPhase();
        return true;
    case kPhaseContents: {
        // The phase moves on before the push, so that the walk does not enter the contents again
        // when it comes back to this element. Contents that the walk already holds are skipped,
        // which stops a cycle from being followed forever.
        t.NextPhase();
        if (auto* contents = ObjectCast<Element>(GetAttr(PropKey(Key::kContents))); contents && !t.Holds(contents))
            t.Push(contents);
        return false;
    }
    case kPhaseMembers:
        if (t.flags & kTraverseNoSubpaths) {
            t.NextPhase();
            return false;
        }
        return ElemList::TraverseStep(t);
    default:
        return ElemList::TraverseStep(t);
    }
}

Object* CompositePath::GetColorAt(Fixed x, Fixed y, int16_t kind) {
    return FigureColorAt(this, x, y, kind);
}

int32_t CompositePath::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    FixedPoint centre;
    if (GetLensCenter(this, &centre, true)) {
        if (matrix)
            centre = MtxTransformPoint(*matrix, centre.x, centre.y);
        // The handle is hit within a square reaching twice the tolerance each way, edges included:
        // with tolerance 3 and the centre at x 100, 94 to 106 counts. Testing it before the
        // outline lets the handle win over a path beneath it. In this case out is not written.
        if (std::abs(centre.x - x) <= 2 * tolerance && std::abs(centre.y - y) <= 2 * tolerance)
            return kPartContents;
    }
    return Element::HitTest(x, y, tolerance, matrix, out);
}

void CompositePath::WritePS(PSEmitter* emitter) {
    FigureWritePS(this, emitter);
}

bool CompositePath::WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) {
    if (this == excluded)
        return false;
    WritePS(emitter);
    return true;
}

Object* CompositePath::GetFill() {
    return GetAttr(PropKey(Key::kFill));
}

// Even-odd is the one short property handled here; other names read as 0 and are ignored when set.
int16_t CompositePath::GetShortProp(MName* name, int32_t) {
    return name == PropName(Prop::kEvenOdd) ? (IsEvenOdd() ? 1 : 0) : 0;
}

void CompositePath::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name == PropName(Prop::kEvenOdd))
        SetEvenOdd(value != 0);
}

void CompositePath::CheckReadMembers() {
    // Summed in 32 bits so that the total is not cut to 16 bits before it is compared. InsertElem
    // applies the same limit to later additions.
    int32_t total = 0;
    for (int16_t i = 0; i < GetCount(); ++i)
        total += GetElem(i)->GetPointCount();
    if (total > kMaxCompositePoints)
        Raise(err::kBadData);
}

int16_t CompositePath::GetPointCount() {
    int32_t total = 0;
    for (int16_t i = 0; i < GetCount(); ++i)
        total += GetElem(i)->GetPointCount();
    return static_cast<int16_t>(total);
}

// Zero selects the stroke, any other value the fill. Reading answers null when the composite has
// no such procedure.
void CompositePath::AccessColor(int16_t which, Object** color, bool get) {
    const Key key = which == 0 ? Key::kStroke : Key::kFill;
    auto* procedure = ObjectCast<Procedure>(GetAttr(PropKey(key)));
    if (get) {
        if (color) {
            *color = nullptr;
            if (procedure)
                procedure->AccessColor(color, 0, true);
        }
        return;
    }
    Collector::AccessColor(which, color, false);
    // The colour goes into a clone, because SetAttr gives one and the same procedure object to the
    // own list and to the children. Without a procedure, a reset basic line or fill is the
    // starting point. The SetAttr at the end hands the result to every child as well.
    NewGuard<Procedure> made(procedure ? static_cast<Procedure*>(procedure->Clone())
                                       : (which == 0 ? static_cast<Procedure*>(NewBasicLine())
                                                     : static_cast<Procedure*>(NewBasicFill())));
    if (!procedure)
        made->Reset();
    made->AccessColor(color, 0, false);
    SetAttr(PropKey(key), InternOrDrop(made.Hand()));
}

// Reading asks the first child alone and gives 0 for an empty composite; writing goes to every
// child.
int16_t CompositePath::AccessFlatness(int16_t* value, bool get) {
    if (get) {
        int16_t f = 0;
        if (GetCount() > 0)
            GetElem(0)->AccessFlatness(&f, true);
        if (value)
            *value = f;
        return f;
    }
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->AccessFlatness(value, false);
    return value ? *value : 0;
}

void CompositePath::InsertElem(Element* element, int16_t index) {
    // An element that is already a child has its points in the total, so moving it is not checked.
    // The counts are added in 32 bits, as two 16-bit values could overflow.
    if (element && IndexOfChild(element) < 0 &&
        static_cast<int32_t>(element->GetPointCount()) + GetPointCount() > kMaxCompositePoints)
        Raise(err::kCompositeTooBig);
    ElemList::InsertElem(element, index);
}

// An empty composite counts as closed; otherwise one open child is enough to make it open.
bool CompositePath::IsClosed() {
    for (int16_t i = 0; i < GetCount(); ++i)
        if (!GetElem(i)->IsClosed())
            return false;
    return true;
}

Object* CompositePath::ShallowClone() {
    return Clone();
}

bool CompositePath::AttrChanged(MName* name, DocMan* docMan) {
    // The walk covers every depth because CopyAttrsToChild writes a single element.
    ForEachInside(this, [this](Element* e) { CopyAttrsToChild(e, this); });
    return Element::AttrChanged(name, docMan);
}

void CompositePath::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    Element::CollectPSUsage(emitter, rect, flag);
    if (emitter)
        emitter->NeedResource(kPSOutlineProcSet);  // the outline operators
    // The subpaths are not asked in this method: they carry the composite's paint, so its own
    // contents, fill and stroke stand for them.
    if (auto* contents = ObjectCast<Element>(GetAttr(PropKey(Key::kContents))))
        if (ContentsEntry entry(ContentsWalk::kPSUsage, contents); entry.Entered())
            contents->CollectPSUsage(emitter, nullptr, flag);
    for (Key key : {Key::kFill, Key::kStroke})
        if (auto* p = ObjectCast<Procedure>(GetAttr(PropKey(key))))
            p->CollectPSUsage(emitter, nullptr, flag);
}

void CompositePath::InsertElemNotified(Element* element, int16_t index, DocMan*) {
    MList* members = GetElems();
    if (!members || !element)
        return;
    OPtr<Element> hold(element);
    const int32_t former = members->IndexOf(element);
    members->InsertAt(index, element);
    // The insertion moved the entries from index upwards by one. With A, B, C, moving A to 2 gives
    // A, B, A, C and entry 0 goes; moving C to 0 gives C, A, B, C and entry 2 + 1 = 3 goes.
    if (former >= 0)
        members->RemoveAt(former < index ? former : former + 1);
    element->SetParent(this);
    InvalidateBBox();
    if (Element* parent = GetParentElement(); parent && parent->IsKindOf(classid::kMultiBlend))
        parent->ChildChanged(this);
}

void CompositePath::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    // With a command the change goes to its copy and this element stays as it is. Without a copy
    // the colour lands on the composite itself, whereas CopyPutTag and CopyRemoveTag then skip a
    // runaround tag.
    auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr);
    DropColorAsFigure(copy ? copy : this, nullptr, color, x, y, mode);
}

void CompositePath::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // Runaround belongs to the composite as a whole, so the tag is put on the composite's copy
    // directly and does not take Collector's route.
    if (id == tag::kRunaround) {
        if (auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr))
            copy->PutTag(id, value);
        return;
    }
    Collector::CopyPutTag(command, id, value);
}

void CompositePath::CopyRemoveTag(AssocCmd* command, TagId id) {
    if (id == tag::kRunaround) {
        if (auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr))
            copy->RemoveTag(id);
        return;
    }
    Collector::CopyRemoveTag(command, id);
}

// Rewrites a page transformation so that it acts on own coordinates: a point goes to the page, is
// transformed there and comes back. If the page shows the element at twice its size, a page move
// of 10 becomes an own move of 5, since (2p + 10) / 2 = p + 5.
void CompositePath::ToOwnSpace(TransformRecord* record) {
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    GetMatrix(&toPage, &fromPage, false);
    FixedMatrix m = fromPage;
    MtxConcat(record->matrix, m);
    MtxConcat(toPage, m);
    record->matrix = m;
}

Element* CompositePath::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part,
                                      int32_t flags) {
    auto* copy = ObjectCast<Element>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return nullptr;
    InvalidateBBox();
    if (part == kPartContents) {
        // Dragging the lens centre handle moves only the centre of the
        // copy's lens; the subpaths stay where they are.
        copy->InvalidateBBox();
        if (auto* lens = ObjectCast<LensFill>(copy->GetFill())) {
            TransformRecord record = transform;
            ToOwnSpace(&record);
            OPtr<LensFill> moved(TransformLensCenter(lens, record.matrix));
            // The OPtr has taken a hold of its own, so the one that came with the returned lens is
            // given up.
            moved->Release();
            // Getting the same lens back means there is nothing new to set.
            if (moved.get() != lens)
                copy->SetAttr(PropKey(Key::kFill), moved.get());
        }
        return copy;
    }
    TransformRecord record = transform;
    copy->Transform(record, part, flags);
    return copy;
}

// The name is removed from every child, but from the own list only for runaround and the enveloper
// marker, the two entries that this method treats as the composite's own.
void CompositePath::RemoveAttr(MName* name) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->RemoveAttr(name);
    if (name == RunaroundKey() || name == PropKey(Key::kEnveloperMarker))
        Element::RemoveAttr(name);
}

int32_t CompositePath::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                                  void* data, bool* keep) {
    if (mode != 1)
        return Collector::SelectTest(mode, rect, tolerance, matrix, data, keep);
    if (keep)
        *keep = false;
    for (int16_t i = 0; i < GetCount(); ++i) {
        // Each child gets a throwaway flag. In mode 1 the caller sees keep false and a result of
        // 0, whatever the children answer.
        bool ignored = false;
        GetElem(i)->SelectTest(1, rect, tolerance, matrix, data, &ignored);
    }
    return 0;
}

void CompositePath::SetEvenOdd(bool on) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->SetEvenOdd(on);
}

void CompositePath::SetAttr(MName* name, Object* value) {
    // A value nobody holds yet (a fresh copy) goes to every member and to
    // the own list, each of which may take it or let it go: it is held
    // until the last of them has had it.
    OPtr<Object> holdValue(value);
    PropLst* own = GetAttrList();
    // Writes the own list, if there is one. The previous value is held so that it can be set back
    // when storing throws, before the exception goes on to the caller. Fill and stroke take the
    // converting PutValue, the other names Put.
    auto storeOwn = [&](bool converting) {
        if (!own)
            return;
        Object* held = nullptr;
        const bool had = own->FindOwn(name, &held);
        OPtr<Object> previous(held);
        try {
            if (converting)
                own->PutValue(name, value);
            else
                own->Put(name, value);
        } catch (...) {
            if (had)
                own->MDict::Set(name, previous.get());
            throw;
        }
    };
    const bool fill = name == PropKey(Key::kFill);
    const bool stroke = name == PropKey(Key::kStroke);
    if (fill || stroke) {
        for (int16_t i = 0; i < GetCount(); ++i)
            GetElem(i)->SetAttr(name, value);
        // The stroke can change the measured box; a fill cannot.
        if (stroke)
            InvalidateBBox();
        storeOwn(true);
        NoteElemChanged(this);
        return;
    }
    if (name == RunaroundKey()) {
        // The children lose any runaround of their own, which leaves the composite's list as its
        // one place.
        for (int16_t i = 0; i < GetCount(); ++i)
            GetElem(i)->RemoveAttr(name);
        storeOwn(false);
        return;
    }
    if (name == PropKey(Key::kContents)) {
        for (int16_t i = 0; i < GetCount(); ++i)
            GetElem(i)->SetAttr(name, value);
        // Held before storing, because replacing the entry may release the old contents, which
        // RelinkAttrElement still needs.
        OPtr<Object> old(own ? own->Get(name) : nullptr);
        storeOwn(false);
        RelinkAttrElement(old.get(), value);
        NoteElemChanged(this);
        return;
    }
    if (name == OriginalLensKey()) {
        storeOwn(false);
        return;
    }
    if (name == PropKey(Key::kEnveloperMarker)) {
        storeOwn(false);
        for (int16_t i = 0; i < GetCount(); ++i)
            GetElem(i)->SetAttr(name, value);
        return;
    }
    // Any other attribute is stored in the children and not in the own list.
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->SetAttr(name, value);
}

void CompositePath::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                                 bool memberFlag) {
    FixedPoint centre;
    // Only the centre handle follows this drag, matching TransformCopy, which moves just the lens
    // centre for the same part.
    if (part == kPartContents && GetLensCenter(this, &centre, true)) {
        const FixedPoint moved = MtxTransformPoint(transform.matrix, centre.x, centre.y);
        if (env)
            env->DrawHandle(19, moved.x, moved.y);
        return;
    }
    Collector::DrawPartDrag(part, flags, transform, env, memberFlag);
}

Object* CompositePath::SplitAtSelection() {
    return Collector::ConvertToPath(nullptr);
}

void CompositePath::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    TransformRecord record = transform;
    Element* parent = GetParentElement();
    const bool blendOnPath = parent && parent->IsKindOf(classid::kNewBlend) && parent->GetStepMatrix(this, nullptr);
    // A clipped copy, or a member for which a blend parent supplies a step matrix, takes the
    // matrix as given. In the other cases it is adjusted for the dragged handle first and then
    // brought into own space.
    if (!(record.options & kXformClippedCopy) && !blendOnPath) {
        AdjustTransformForHandle(this, part, flags, &record);
        ToOwnSpace(&record);
    }
    MName* fillKey = PropKey(Key::kFill);
    MName* strokeKey = PropKey(Key::kStroke);
    MName* contentsKey = PropKey(Key::kContents);
    Object* fill = GetAttr(fillKey);
    Object* stroke = GetAttr(strokeKey);
    Object* contents = GetAttr(contentsKey);
    FigureTransformAttrs(this, record);
    // The children need the own list's new paint when a value was replaced, which shows as a
    // different pointer. A change in place keeps the pointer, so that option spreads the paint
    // without comparing.
    const bool spread = (record.options & kXformInPlace) ||
                        ((record.options & kXformFills) && GetAttr(fillKey) != fill) ||
                        ((record.options & kXformStrokes) && GetAttr(strokeKey) != stroke) ||
                        ((record.options & kXformContents) && GetAttr(contentsKey) != contents);
    if (spread)
        ChildChanged(nullptr);
    // The paint is already transformed and passed down. With these bits left on, the children
    // would transform it a second time, and a fill scaled by 2 would end up scaled by 4.
    record.options &= static_cast<uint16_t>(~(kXformFills | kXformStrokes | kXformContents));
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* child = GetElem(i);
        child->Transform(record, kPartWhole, 0);
        child->InvalidateBBox();
    }
    Element::Transform(record, part, flags);
}

bool CompositePath::IsPaintAttr(MName* name) {
    return name == PropKey(Key::kFill) || name == PropKey(Key::kStroke) || name == PropKey(Key::kContents);
}

// Turns an index over all points into a child and an index within it. With children of 4 and 3
// points, index 5 is point 1 of the second child, and index 7 finds none. When it answers null,
// local is not written.
Element* CompositePath::ChildOfPoint(int32_t index, int16_t* local) {
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* child = GetElem(i);
        const int16_t n = child->GetPointCount();
        if (index < n) {
            *local = static_cast<int16_t>(index);
            return child;
        }
        index -= n;
    }
    return nullptr;
}

void CompositePath::DeletePoint(int16_t index) {
    int16_t local = 0;
    if (Element* child = ChildOfPoint(index, &local))
        child->DeletePoint(local);
}

void CompositePath::AccessPoint(int16_t index, PathPoint* point, bool get) {
    int16_t local = 0;
    // An index past the last point finds no child, so point keeps whatever the caller put there.
    if (Element* child = ChildOfPoint(index, &local))
        child->AccessPoint(local, point, get);
}

void CompositePath::InsertPoint(int16_t index, const PathPoint& point, bool recompute) {
    int16_t local = 0;
    if (Element* child = ChildOfPoint(index, &local))
        child->InsertPoint(local, point, recompute);
}

void CompositePath::SetClosed(bool closed, bool recompute) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->SetClosed(closed, recompute);
}

CompositePath* NewCompositePath() {
    return NewObjectWith<CompositePath>([](CompositePath& c) { c.Attach(nullptr, nullptr); });
}

}  // namespace iw
