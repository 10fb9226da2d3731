// The output and interaction side of blends: drawing with the generated
// steps, hit testing and picking, PostScript (steps between two spot inks
// split into two overprinting tints), conversion to plain elements,
// reordering and reversal, start points and the update after a key changed.

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathWalker.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Db/GradientFills.h"
#include "Core/Paint/Procedure.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

namespace newblendoutput_detail {

constexpr int32_t kErrMiddleStartPoint = 2;
constexpr TagId kFillTag = 809;
constexpr int32_t kLensFillClassId = 194;
// The tolerance of a pick: 1/1000 point.
constexpr Fixed kPickTolerance = 65;

// Answers null for a null list, for an index outside 0..Count()-1 and for a member that is no
// Element, so the loops of this file can test the result instead of checking the list first.
Element* ListElem(MList* list, int32_t i) {
    return list && i >= 0 && i < list->Count() ? ObjectCast<Element>(list->At(i)) : nullptr;
}

// The last element a pick answered for a step, kept alive until replaced.
OPtr<Element>& TheLastPickedStep() {
    // Made on first use and shared by all blends. PickAt assigns to it, which lets go of the step
    // held before.
    static OPtr<Element> held;
    return held;
}

// Just these three plain fill kinds take part in the spot ink handling; any other fill answers
// false, and CountsAsSpot and SpotColorsCompatible then leave the pair alone.
bool IsFillKind(Object* o) {
    return o && (o->IsKindOf(classid::kBasicFill) || o->IsKindOf(classid::kPSFill) ||
                 o->IsKindOf(classid::kPatternFill));
}

bool IsStrokeKind(Object* o) {
    return o && (o->IsKindOf(classid::kBasicLine) || o->IsKindOf(classid::kPSLine) ||
                 o->IsKindOf(classid::kPatternLine));
}

Color6* ColorOf(Object* proc) {
    auto* mp = ObjectCast<MpObject>(proc);
    return mp ? ObjectCast<Color6>(mp->GetObjectProp(PropName(Prop::kColor), 0)) : nullptr;
}

// A spot ink: an ink kind other than 1 (the black plate).
bool IsSpotInk(Color6* c) {
    // The order of the tests matters: r is filled by IsSpot, so its kind may be read only after
    // IsSpot has answered true.
    SpotRecord r;
    return c && c->IsSpot(&r) && r.kind != kSpotBlackPlate;
}

// A fill or stroke that counts for spot handling: of the plain kinds, its
// colour a spot ink and not white.
bool CountsAsSpot(Object* proc, bool fill) {
    if (!(fill ? IsFillKind(proc) : IsStrokeKind(proc)))
        return false;
    Color6* c = ColorOf(proc);
    return IsSpotInk(c) && !c->IsWhite();
}

// The clone of a step's attribute with its colour replaced (and overprint
// on when asked), set on the step.
void SetTintedAttr(Element* step, MName* key, Object* proc, Color6* tint, bool overprint) {
    auto* p = ObjectCast<Procedure>(proc);
    if (!p)
        return;
    // The step's attribute is cloned because the object it comes from must keep its own colour for
    // the second copy that WritePS makes. Overprint is set while the clone still belongs to the
    // guard; after InternOrDrop the step gets the object that call answers, which need not be the
    // clone.
    NewGuard<Procedure> copy(CloneWithColorAt(p, tint, 0, 0));
    if (overprint)
        copy->SetShortProp(PropName(Prop::kOverprint), 0, 1);
    Procedure* shared = InternOrDrop(copy.Hand());
    step->SetAttr(key, shared);
}

// The new tint is the colour's tint times weight / 65536, made on the colour's base or, when it
// has none, on the colour itself. A tint of 65535 at weight 32768 gives 32767. The product is
// formed in 64 bits because 65535 x 65536 does not fit in 32, and the clamp keeps the result in
// the 16-bit range. A null colour gives a tint with a null base.
OPtr<Color6> WeightedTint(Color6* color, int32_t weight) {
    OPtr<TintColor6> tint(NewTintColor6());
    tint->Init(color ? color->GetBaseColor() ? color->GetBaseColor() : color : nullptr,
               static_cast<uint16_t>(std::clamp<int64_t>(
                   (int64_t{color ? color->GetTint() : 65535} * weight) >> 16, 0, 65535)));
    return OPtr<Color6>(tint.get());
}

}  // namespace newblendoutput_detail

// --- Start points

int32_t BlendStartPoint(Element* path) {
    using namespace newblendoutput_detail;
    // A null path counts as having no points: nothing is found selected, nothing is raised and the
    // answer is 0.
    const int16_t n = path ? path->GetPointCount() : 0;
    int32_t chosen = -1;
    // The loop stops at the first selected point, so with points 2 and 5 selected the answer is 2.
    for (int16_t i = 0; i < n && chosen < 0; ++i) {
        PathPoint p;
        path->AccessPoint(i, &p, true);
        if (p.marks & kPointSelected)
            chosen = i;
    }
    if (chosen < 0)
        chosen = path && path->IsClosed() ? PathLeftmostPoint(path) : 0;
    // An open path can start only at one of its ends. With five points 0 and 4 pass, while a
    // selected point 2 raises the error. A closed path may start anywhere, since its points can be
    // counted round from any of them.
    if (path && !path->IsClosed() && chosen != 0 && chosen != n - 1)
        Raise(kErrMiddleStartPoint);
    // The marks are cleared only after the check above, so a path that raises the error keeps its
    // selection. The inverted mask leaves the other mark bits as they were. Elements that are no
    // Path have no point array to clear and are skipped.
    if (auto* p = ObjectCast<Path>(path)) {
        PathPoint* pts = p->Points();
        for (int16_t i = 0; i < n; ++i)
            pts[i].marks &= static_cast<uint8_t>(~(0x04 | 0x40 | 0x80));
    }
    return chosen;
}

// No reference is added for the caller: the pointer stays good until PickAt replaces the held
// step, unless the caller retains it.
Element* LastPickedBlendStep() {
    return newblendoutput_detail::TheLastPickedStep().get();
}

// The arguments have an order of precedence: another blend's records first, then reverse, then
// reset. With none of them the start points come from the keys. n counts every member of the key
// list, so on a path the path has a record too, after those of the keys.
void NewBlend::SetKeyRecords(NewBlend* other, bool reset, bool reverse) {
    const int32_t n = keys_ ? keys_->Count() : 0;
    // The table only grows here. A multi-path blend holds one record per subpath, which can be
    // more than its keys, and those further records must survive.
    if (GetElemCount() < n && !SetElemCount(n))
        Raise(err::kMemory);
    if (other) {
        // Only the start points are copied, the other two words of each record stay. When the
        // other blend has fewer records, the remaining start points keep their old values.
        const int32_t m = std::min<int32_t>(n, other->GetElemCount());
        for (int32_t k = 0; k < m; ++k)
            Records()[k].startPoint = other->Records()[k].startPoint;
        return;
    }
    if (reverse) {
        // Whole records change places, so each key's start point moves along with the key.
        // KeyCount leaves out the path of a blend on a path, whose record stays last as the path
        // itself does in the key list.
        std::reverse(Records(), Records() + KeyCount());
        return;
    }
    // Computed first, so that an error leaves the start points unchanged.
    std::vector<int16_t> starts(static_cast<size_t>(n), 0);
    // With reset the loop body never runs and all start points become 0. A key that is a group or
    // composite path also gets 0. BlendStartPoint uses up the selection of each path it reads, so
    // a second call falls back to the first or leftmost point.
    for (int32_t k = 0; k < n && !reset; ++k)
        if (Element* key = KeyAt(k); key && key->IsKindOf(classid::kPath))
            starts[static_cast<size_t>(k)] = static_cast<int16_t>(BlendStartPoint(key));
    for (int32_t k = 0; k < n; ++k)
        Records()[k].startPoint = starts[static_cast<size_t>(k)];
}

// The order is needed: CheckReadKeys makes sure that there is a key list and that its members are
// elements, and it may raise before anything else uses them. The start points come last because
// they read both the checked keys and the prepared paths.
Object* NewBlend::ResolveAfterRead(bool* flag) {
    CheckReadKeys();
    Object* self = Element::ResolveAfterRead(flag);
    StartPointsFromStoredPaths();
    return self;
}

// The start points are recovered through the selection: on each key the point nearest to the first
// point of its prepared path is marked as selected, and SetKeyRecords then reads those marks
// through BlendStartPoint, which clears them again.
void NewBlend::StartPointsFromStoredPaths() {
    const int32_t keys = KeyCount();
    if (from_ && to_ && from_->Count() > 0 && keys >= 2) {
        const auto selectNearest = [](Element* key, Element* prepared) {
            auto* path = ObjectCast<Path>(key);
            auto* p = ObjectCast<Path>(prepared);
            if (!path || !p || p->GetPointCount() == 0 || path->GetPointCount() == 0)
                return;
            // A prepared path begins at the start point its key was matched from, so its first
            // anchor leads back to that point. The nearest point is searched, not an equal index,
            // because prepared paths can have more points than the key.
            PathPoint first;
            p->AccessPoint(0, &first, true);
            const int16_t i = path->NearestPointIndex(first.anchor);
            if (i >= 0 && i < path->GetPointCount())
                path->Points()[i].marks |= kPointSelected;
        };
        // The first key begins an interval and is found in the start list; every later key ends
        // one and is found in the end list. With three keys the sources are from_[0], to_[0] and
        // to_[1].
        selectNearest(KeyAt(0), newblendoutput_detail::ListElem(from_, 0));
        for (int32_t i = 0; i + 1 < keys && i < to_->Count(); ++i)
            selectNearest(KeyAt(i + 1), newblendoutput_detail::ListElem(to_, i));
        // Running out of memory is passed on, since a second try would not help. Any other error
        // is answered by giving every member start point 0, so one unsuitable key does not stop
        // the document from being read.
        try {
            SetKeyRecords(nullptr, false, false);
        } catch (const ExceptionRec& x) {
            if (x.code() == err::kMemory)
                throw;
            // A stored start path that matches a middle point of an open
            // key: the keys keep their first points.
            SetKeyRecords(nullptr, true, false);
        }
    }
}

// --- State

void NewBlend::UpdateIfDirty(DocMan* docMan) {
    // Without steps nothing is rebuilt and the dirty bit stays set, so the blend is brought up to
    // date by a later call once it has steps.
    if (!(flags_ & kBlendDirty) || steps_ <= 0)
        return;
    try {
        // The invalid bit is cleared before the rebuild so that a blend that failed earlier gets a
        // new chance. A rebuild that fails again can set it, and it then stays set after this
        // call.
        flags_ &= static_cast<uint16_t>(~kBlendInvalid);
        Rebuild();
        InvalidateBBox();
        if (docMan)
            docMan->ElementChanged(this, 0, true);
        flags_ &= static_cast<uint16_t>(~kBlendDirty);
    } catch (...) {
        // The dirty bit is cleared on failure too: the blend counts as invalid, not as waiting,
        // and the next update does not run into the same error again. The keys are still drawn,
        // and the caller gets the exception.
        flags_ &= static_cast<uint16_t>(~kBlendDirty);
        flags_ |= kBlendInvalid;
        throw;
    }
}

void NewBlend::ApplyPendingChange(DocMan* docMan) {
    // The blend to update is found through the parent of the first key, not taken to be this
    // object. With no key, or a first key whose parent is no blend, nothing happens.
    Element* first = KeyAt(0);
    if (auto* blend = first ? ObjectCast<NewBlend>(first->GetParent()) : nullptr)
        blend->UpdateIfDirty(docMan);
}

// The loop covers the whole key list, so the path of a blend on a path has its box dropped too.
// The rebuild runs whether or not the blend is dirty, and the dirty bit is left as it is.
void NewBlend::Recompute() {
    for (int32_t i = 0; keys_ && i < keys_->Count(); ++i)
        if (Element* e = newblendoutput_detail::ListElem(keys_, i))
            e->InvalidateBBox();
    Rebuild();
}

bool NewBlend::SpotColorsCompatible() {
    using namespace newblendoutput_detail;
    // A missing colour or white on either side never clashes, nor do two tints on the same base
    // colour object: 20% and 80% of one spot ink can be blended. Two different process colours
    // pass as well, as neither is a spot ink.
    const auto clash = [](Object* a, Object* b) {
        Color6* ca = ColorOf(a);
        Color6* cb = ColorOf(b);
        if (!ca || !cb || ca->IsWhite() || cb->IsWhite())
            return false;
        if (ca->GetBaseColor() == cb->GetBaseColor())
            return false;
        return IsSpotInk(ca) || IsSpotInk(cb);
    };
    const int32_t keys = KeyCount();
    // Only neighbours are compared, because steps are made only between them. With keys A, B and C
    // the pairs are A-B and B-C; A and C may hold inks that would clash.
    for (int32_t i = 0; i + 1 < keys; ++i) {
        Element* a = KeyAt(i);
        Element* b = KeyAt(i + 1);
        if (!a || !b)
            continue;
        Object* fa = a->GetAttr(PropKey(Key::kFill));
        Object* fb = b->GetAttr(PropKey(Key::kFill));
        if (fa && fb && IsFillKind(fa) && clash(fa, fb))
            return false;
        Object* sa = a->GetAttr(PropKey(Key::kStroke));
        Object* sb = b->GetAttr(PropKey(Key::kStroke));
        if (sa && sb && IsStrokeKind(sa) && clash(sa, sb))
            return false;
    }
    return true;
}

// --- Structure

bool NewBlend::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    // The call stands before the || so that every key is asked, even after one has answered true.
    // In the other order the keys after the first user of the colour would be skipped and would
    // miss the redraw.
    for (int32_t i = 0; keys_ && i < keys_->Count(); ++i)
        if (Element* e = newblendoutput_detail::ListElem(keys_, i))
            uses = e->UsesColor(color, flags, redraw, docMan) || uses;
    if (redraw && uses) {
        if (docMan)
            docMan->NoteAffected(this, 1);
        flags_ |= kBlendDirty;
    }
    // A null colour without redraw marks the blend dirty whatever the keys answered, and without
    // noting it in the document as affected.
    if (!color && !redraw)
        flags_ |= kBlendDirty;
    return uses;
}

bool NewBlend::TraverseStep(ElemTraversal& t) {
    if (t.phase == kPhaseMembers) {
        t.StepMembers(GetCount(), [this](int32_t i) { return newblendoutput_detail::ListElem(keys_, i); });
        return false;
    }
    return Element::TraverseStep(t);
}

int16_t NewBlend::IndexOfChild(Element* child) {
    return static_cast<int16_t>(keys_ ? keys_->IndexOf(child) : -1);
}

void NewBlend::InsertElem(Element* element, int16_t index) {
    if (!element)
        return;
    if (!keys_)
        keys_ = static_cast<MList*>(RetainObj(NewMList()));
    // An index below 0 inserts at the front and one past the end appends. The key list is created
    // on the first insertion. The dirty bit is not set here, unlike RemoveElem, which reports
    // through ChildChanged.
    element->SetParent(this);
    InvalidateBBox();
    keys_->InsertAt(std::clamp<int32_t>(index, 0, keys_->Count()), element);
}

int16_t NewBlend::RemoveElem(Element* element) {
    const int32_t index = keys_ ? keys_->IndexOf(element) : -1;
    if (index < 0)
        return -1;
    // The list may hold the last reference, so the element is kept alive until ChildChanged has
    // used it.
    OPtr<Element> hold(element);
    keys_->RemoveAt(index);
    ChildChanged(element);
    return static_cast<int16_t>(index);
}

void NewBlend::RelinkChildren() {
    for (int32_t i = 0; keys_ && i < keys_->Count(); ++i)
        if (Element* e = newblendoutput_detail::ListElem(keys_, i))
            e->SetParent(this);
    // The prepared paths of an invalid blend are not in use, so they are left alone. The cached
    // measure is dropped afterwards and built again from the path on its next use.
    if (!(flags_ & kBlendInvalid))
        for (MList* list : {from_, to_})
            for (int32_t i = 0; list && i < list->Count(); ++i)
                if (Element* e = newblendoutput_detail::ListElem(list, i))
                    e->SetParent(this);
    DropPathWalker();
}

void NewBlend::AttachToDocument(DocMan* docMan) {
    if ((flags_ & kBlendDirty) && docMan)
        docMan->NoteAffected(this, 1);
    Element::AttachToDocument(docMan);
}

void NewBlend::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    using namespace newblendoutput_detail;
    if (id == kFillTag && value && value->AsObject() && value->AsObject()->IsKindOf(kLensFillClassId))
        return;
    // On a path the path is the last member of the key list, so it receives the tag as well.
    for (int32_t i = 0; keys_ && i < keys_->Count(); ++i)
        if (Element* e = newblendoutput_detail::ListElem(keys_, i))
            e->CopyPutTag(command, id, value);
}

Object* NewBlend::AssocPrepareCopy(AssocCmd* command) {
    Object* last = nullptr;
    for (int32_t i = 0; keys_ && i < keys_->Count(); ++i)
        if (Element* e = newblendoutput_detail::ListElem(keys_, i))
            last = e->AssocPrepareCopy(command);
    return last;
}

// The answer is the index at which the object ends up, which need not be the one asked for, or -1
// for an object that is not in the key list.
int16_t NewBlend::MoveChild(Element* child, int16_t index) {
    const int32_t at = keys_ ? keys_->IndexOf(child) : -1;
    if (at < 0)
        return -1;
    const int32_t keys = KeyCount();
    // The path keeps its place at the end of the list whatever index is asked for; only the
    // drawing order changes. With three keys and the path at 3, index 3 puts the path in front and
    // index 1 puts it behind, and both calls answer 3.
    if (IsOnPath() && at == keys_->Count() - 1) {
        if (index >= at)
            flags_ &= static_cast<uint16_t>(~kBlendPathBehind);
        else
            flags_ |= kBlendPathBehind;
        ChildChanged(child);
        return static_cast<int16_t>(at);
    }
    // The steps run from key to key, so the list can only be turned round as a whole. With keys 0,
    // 1 and 2, moving key 0 to 1 or key 2 to 0 reverses it, while moving key 1 changes nothing and
    // answers 1.
    const bool reverse = (at == 0 && index >= 1) || (at == keys - 1 && index < at);
    if (!reverse)
        return static_cast<int16_t>(at);
    // Turning the path round along with the key order leaves every key at its old place. With two
    // intervals of spacing D, the key at 0 becomes the last, at 2D from the new start, which is
    // the same point.
    if (IsOnPath()) {
        if (auto* path = ObjectCast<Path>(newblendoutput_detail::ListElem(keys_, keys_->Count() - 1))) {
            // The parent is cleared meanwhile so that the change of the path does not reach this
            // blend halfway through the reversal.
            path->SetParent(nullptr);
            path->ReverseDirection();
            path->SetParent(this);
        }
        // The cached measure was taken in the old direction and would place the members from the
        // wrong end.
        DropPathWalker();
        TransformRecord turn;
        // This matrix is a half turn about the origin, sending (10, 5) to (-10, -5). The members
        // are centred there, so they turn in place. It answers the path's direction, which now
        // points the opposite way at every place. The prepared paths need the same turn to go on
        // matching their keys.
        MtxSetValues(turn.matrix, -kFixedOne, 0, 0, -kFixedOne, 0, 0);
        for (int32_t k = 0; k < keys; ++k)
            if (Element* key = KeyAt(k)) {
                PlaceBy(key, turn);
                key->InvalidateBBox();
            }
        for (MList* list : {from_, to_})
            for (int32_t i = 0; list && i < list->Count(); ++i)
                if (Element* e = newblendoutput_detail::ListElem(list, i)) {
                    PlaceBy(e, turn);
                    e->InvalidateBBox();
                }
    }
    // Each key in turn goes to the front: A B C becomes B A C, then C B A. The loop ends before
    // the path, which must stay last. The held reference keeps the key alive while it is out of
    // the list.
    for (int32_t k = 1; k < keys; ++k) {
        OPtr<Object> moved(keys_->At(k));
        keys_->RemoveAt(k);
        keys_->Prepend(moved.get());
    }
    ChildChanged(child);
    SetKeyRecords(nullptr, false, true);
    InvalidateBBox();
    return static_cast<int16_t>(keys_->IndexOf(child));
}

// --- Conversion

Object* NewBlend::ConvertToPath(AssocCmd*) {
    if (!from_ || !to_ || (flags_ & kBlendDirty))
        Rebuild();
    NewGuard<MList> parts(NewMList());
    const int32_t keys = KeyCount();
    const Fixed spacing = IsOnPath() ? KeySpacing() : 0;
    const auto placedKey = [&](int32_t k) {
        // Clones are used so that the blend keeps its own keys. PlaceAt makes the blend the parent
        // again, so the final parent must be set after it.
        OPtr<Element> clone(static_cast<Element*>(KeyAt(k)->Clone()));
        if (IsOnPath())
            PlaceAt(clone.get(), spacing * k, GetOrientation());
        clone->SetParent(GetParent());
        return clone;
    };
    // Top first: the path, the last key, then per interval from the last
    // its step group and the key before it.
    if (IsOnPath()) {
        OPtr<Element> path(static_cast<Element*>(newblendoutput_detail::ListElem(keys_, keys_->Count() - 1)->Clone()));
        path->SetParent(GetParent());
        parts->Append(path.get());
    }
    if (keys > 0)
        parts->Append(placedKey(keys - 1).get());
    // With keys A, B and C off a path the list becomes C, steps B-C, B, steps A-B, A. An invalid
    // blend or one without steps yields only its keys.
    for (int32_t i = keys - 2; i >= 0; --i) {
        if (!(flags_ & kBlendInvalid) && steps_ > 0) {
            OPtr<Group> group(NewGroup());
            group->SetParent(GetParent());
            for (int32_t j = 0; j < steps_; ++j)
                if (OPtr<Element> step = MakeStep(i, j)) {
                    // A step comes parented to the blend and is cut loose before the group takes
                    // it over. A step that could not be made is left out, and a group left empty
                    // is not added.
                    step->SetParent(nullptr);
                    group->InsertElem(step.get(), kAppendIndex);
                }
            if (group->GetCount() > 0)
                parts->Append(group.get());
        }
        parts->Append(placedKey(i).get());
    }
    return parts.Hand();
}

// --- Drawing

void NewBlend::Draw(DrawInfo& context) {
    using namespace newblendoutput_detail;
    if (flags_ & kBlendDirty || !from_ || !to_)
        Rebuild();
    DrawInfo local;
    std::optional<PortSaver> keyline;
    BeginFigureDraw(this, context, false, &local, &keyline);
    const auto meets = [&](const FixedRect& box) { return DrawInfoMeets(local, RectTransform(local.matrix, box)); };
    // Draws one key, step or the path when it meets the update area and is
    // not excluded (as itself; a placed clone stands for its key); false
    // when the user asked to stop.
    const auto drawOne = [&](Element* e, Element* self) {
        if (CheckUserAbort())
            return false;
        // Hidden or excluded members count as done, so drawing goes on; only a user abort ends it.
        // The tests use self because the placed clone of a key is a new object that no exclusion
        // list can contain.
        if (!e || self->IsHidden() || (local.exclusionList && local.exclusionList->IndexOf(self) >= 0))
            return true;
        FixedRect box = kEmptyUnionBox;
        e->GetBBox(1, &box);
        if (meets(box)) {
            e->Draw(local);
            ++local.drawnCount;
        }
        return true;
    };
    const bool onPath = IsOnPath();
    Element* path = onPath ? KeyAt(keys_->Count() - 1) : nullptr;
    const bool pathFirst = onPath && (flags_ & kBlendPathBehind) && showPath_;
    const Fixed spacing = onPath ? KeySpacing() : 0;
    const auto drawKey = [&](int32_t k) {
        Element* key = KeyAt(k);
        if (!onPath || !key)
            return drawOne(key, key);
        // The stored key stays centred on the origin; only a clone is moved to its place along the
        // path.
        OPtr<Element> placed(static_cast<Element*>(key->Clone()));
        PlaceAt(placed.get(), spacing * k, orientation_);
        return drawOne(placed.get(), key);
    };
    // Plain blends refill one template path per interval; multi-path
    // blends make each step.
    const bool templated = !IsKindOf(classid::kMultiBlend);
    bool going = true;
    if (pathFirst)
        going = drawOne(path, path);
    const int32_t keys = KeyCount();
    const bool cached = HasStepBoxes();
    if (going && keys > 0 && drawKey(0)) {
        for (int32_t k = 0; going && k + 1 < keys; ++k) {
            if (!(flags_ & kBlendInvalid)) {
                auto* a = ObjectCast<Path>(newblendoutput_detail::ListElem(from_, k));
                auto* b = ObjectCast<Path>(newblendoutput_detail::ListElem(to_, k));
                OPtr<Path> step;
                if (templated && a && b) {
                    // The new template comes with a reference of its own. Once step holds it that
                    // reference is released, so the path goes away with step at the end of the
                    // interval.
                    Path* made = Path::NewStepTemplate(a, b);
                    step = made;
                    made->Release();
                }
                // The step numbers come from the caller's draw mode, so a fast preview can leave
                // some out. The cached box, where there is one, rules out a step before any work
                // is spent on making it.
                for (int32_t j : DrawnSteps(context.drawMode)) {
                    const FixedRect* box = cached ? CachedStepBox(k, j) : nullptr;
                    if (box && !meets(*box))
                        continue;
                    OPtr<Element> drawn;
                    if (step) {
                        // The template is filled again for each step. Its parent is cleared first
                        // so that the blend does not hear of the change, and set again before
                        // drawing.
                        step->SetParent(nullptr);
                        FixedMatrix place;
                        if (onPath)
                            place = StepPlacement(k, j);
                        Path::FillBlendStep(step.get(), a, b, StepFraction(j), onPath ? &place : nullptr);
                        step->SetParent(this);
                        drawn = OPtr<Element>(step.get());
                    } else {
                        drawn = MakeStep(k, j);
                    }
                    if (drawn && !drawOne(drawn.get(), drawn.get())) {
                        going = false;
                        break;
                    }
                }
                // Reached after a break as well, so the template never goes away still pointing to
                // the blend.
                if (step)
                    step->SetParent(nullptr);
            }
            going = going && drawKey(k + 1);
        }
    }
    // In draw mode 0 the path is drawn here even when showPath_ is 0 or the path lies behind. In
    // the other modes it must be shown and lie in front.
    if (going && onPath && (context.drawMode == 0 || (!(flags_ & kBlendPathBehind) && showPath_)))
        drawOne(path, path);
    context.drawnCount = local.drawnCount;
}

void NewBlend::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                            bool memberFlag) {
    TransformRecord feedback = transform;
    AdjustTransformForHandle(this, part >= 1 ? part : 0, flags, &feedback);
    if (memberFlag) {
        for (int32_t k = 0; k < KeyCount(); ++k)
            if (Element* key = KeyAt(k))
                key->DrawPartDrag(kPartWhole, flags, feedback, env, false);
        return;
    }
    if (!env)
        return;
    FixedRect box = kEmptyUnionBox;
    GetBBox(0, &box);
    // Each corner is transformed on its own, so a rotation shows a turned frame and not a larger
    // upright box. The corners go round the box in order, which keeps the polygon from crossing
    // itself.
    const FixedPoint corners[4] = {
        MtxTransformPoint(feedback.matrix, box.x0, box.y0), MtxTransformPoint(feedback.matrix, box.x1, box.y0),
        MtxTransformPoint(feedback.matrix, box.x1, box.y1), MtxTransformPoint(feedback.matrix, box.x0, box.y1)};
    env->FramePolygon(corners, 4);
}

void NewBlend::ReportPoints(FixedRect*, PointSink* sink) {
    if (!sink)
        return;
    int16_t count = 0;
    FixedPoint points[kMaxHandles];
    GetHandles(&count, points);
    for (int16_t i = 0; i < count; ++i)
        sink->ReportPoint(5, points[i].x, points[i].y);
}

// --- Hit testing

int16_t NewBlend::HitsPoint(HitRequest& request) {
    const int32_t keys = KeyCount();
    const bool onPath = IsOnPath();
    const Fixed spacing = onPath ? KeySpacing() : 0;
    const Fixed total = onPath ? GetPathWalker().total : 0;
    if (onPath)
        if (Element* path = newblendoutput_detail::ListElem(keys_, keys_->Count() - 1))
            if (int16_t hit = path->HitsPoint(request))
                return hit;
    // The last key is tested first because it is drawn on top. Distances are counted back from the
    // end of the path, which puts the last key exactly there whatever was lost in rounding the
    // spacing. With a total of 100 and a spacing of 50, keys 2, 1 and 0 lie at 100, 50 and 0.
    for (int32_t k = keys - 1; k >= 0; --k) {
        Element* key = KeyAt(k);
        if (!key)
            continue;
        int16_t hit = 0;
        if (onPath) {
            OPtr<Element> placed(static_cast<Element*>(key->Clone()));
            PlaceAt(placed.get(), total - (keys - 1 - k) * spacing, orientation_);
            hit = placed->HitsPoint(request);
        } else {
            hit = key->HitsPoint(request);
        }
        if (hit)
            return hit;
    }
    if (flags_ & kBlendInvalid)
        return 0;
    for (int32_t i = keys - 2; i >= 0; --i)
        for (int32_t j = 0; j < steps_; ++j) {
            if (CheckUserAbort())
                return 0;
            if (OPtr<Element> step = MakeStep(i, j))
                if (int16_t hit = step->HitsPoint(request))
                    return hit;
        }
    return 0;
}

Element* NewBlend::HitElement(HitRequest& request, bool deep, bool cycle, MList* picks, int16_t* state) {
    const int32_t n = keys_ ? keys_->Count() : 0;
    const int32_t keys = KeyCount();
    const bool onPath = IsOnPath();
    const Fixed spacing = onPath ? KeySpacing() : 0;
    const Fixed total = onPath ? GetPathWalker().total : 0;
    Element* firstFree = nullptr;
    bool passedOver = false;
    // The loop runs over the whole list, so on a path the path comes first, at n - 1, and is
    // tested where it is; the keys after it are tested as placed clones.
    for (int32_t k = n - 1; k >= 0; --k) {
        Element* key = newblendoutput_detail::ListElem(keys_, k);
        if (!key)
            continue;
        const bool isPath = onPath && k == n - 1;
        OPtr<Element> placed;
        Element* tested = key;
        if (onPath && !isPath) {
            placed = OPtr<Element>(static_cast<Element*>(key->Clone()));
            PlaceAt(placed.get(), total - (keys - 1 - k) * spacing, orientation_);
            tested = placed.get();
        }
        if (!tested->HitsPoint(request))
            continue;
        if (!deep)
            return this;
        Element* answer = key;
        if (!key->IsKindOf(classid::kPath)) {
            int16_t inner = 0;
            Element* found = tested->FindHit(request, false, 2, nullptr, &inner);
            if (found && found != tested) {
                // What was found belongs to the clone, which goes away at the end of this round.
                // The answer must be the stored child at the same index, or the key itself when
                // the found element is no direct child.
                if (tested != key) {
                    // The stored key's child at the placed clone's index.
                    const int16_t idx = tested->IndexOfChild(found);
                    Element* stored = idx >= 0 ? key->GetElem(idx) : nullptr;
                    answer = stored ? stored : key;
                } else {
                    answer = found;
                }
            }
        }
        // State 1 records that a current pick was passed over. Say C, B and A are hit, top first.
        // With B picked, C is remembered, B is passed and A is answered with state 3. With A
        // picked, nothing free lies below it, so the remembered C is answered and the state stays
        // 1.
        if (cycle && picks && picks->IndexOf(answer) >= 0) {
            if (state)
                *state = 1;
            passedOver = true;
            continue;
        }
        if (cycle && passedOver) {
            if (state)
                *state = 3;
            return answer;
        }
        if (!cycle)
            return answer;
        if (!firstFree)
            firstFree = answer;
    }
    if (firstFree)
        return firstFree;
    if (flags_ & kBlendInvalid)
        return nullptr;
    // Steps are tried only after all keys, even where a step is drawn above a key. Without cached
    // boxes each step has to be made to be tested.
    for (int32_t i = keys - 2; i >= 0; --i)
        for (int32_t j = steps_ - 1; j >= 0; --j) {
            const FixedRect* box = CachedStepBox(i, j);
            if (box && !FixedRectContains(*box, request.x, request.y))
                continue;
            OPtr<Element> step = MakeStep(i, j);
            if (!step || !step->HitsPoint(request))
                continue;
            if (!deep)
                return this;
            if (cycle && state && *state != 0)
                *state = 3;
            // A step is no stored element, so the key nearer to it stands for it. With five steps,
            // 0 and 1 answer key i, and 2 to 4 answer key i + 1.
            return KeyAt(j < steps_ / 2 ? i : i + 1);
        }
    return nullptr;
}

Element* NewBlend::FindHit(HitRequest& request, bool anyHit, int16_t, MList* exclusions, int16_t* status) {
    return HitElement(request, true, anyHit, exclusions, status);
}

Element* NewBlend::PickAt(Fixed x, Fixed y, int16_t mode) {
    using namespace newblendoutput_detail;
    HitRequest request = MakeHitRequest(x, y, kPickTolerance, mode);
    const int32_t keys = KeyCount();
    const bool onPath = IsOnPath();
    const Fixed spacing = onPath ? KeySpacing() : 0;
    const Fixed total = onPath ? GetPathWalker().total : 0;
    Element* path = onPath ? newblendoutput_detail::ListElem(keys_, keys_->Count() - 1) : nullptr;
    // The plain hit test comes first; FindHit then looks for something more exact inside, and the
    // element itself is the answer when it finds nothing.
    const auto pickIn = [&](Element* e) -> Element* {
        if (!e || !e->HitsPoint(request))
            return nullptr;
        int16_t state = 0;
        Element* found = e->FindHit(request, false, mode, nullptr, &state);
        return found ? found : e;
    };
    const auto pickKey = [&](int32_t k) -> Element* {
        Element* key = KeyAt(k);
        if (!key)
            return nullptr;
        if (!onPath)
            return pickIn(key);
        OPtr<Element> placed(static_cast<Element*>(key->Clone()));
        PlaceAt(placed.get(), total - (keys - 1 - k) * spacing, orientation_);
        // The clone is released on return, so the stored key is answered and not what was found
        // inside the clone.
        return pickIn(placed.get()) ? key : nullptr;
    };
    // The order of the tests is the drawing order backwards: the path if in front, the last key,
    // then each interval's steps from the last and the key before them, and at the end a path
    // behind. A path that is not shown cannot be picked here, although HitsPoint does test it.
    if (path && showPath_ && !(flags_ & kBlendPathBehind))
        if (Element* hit = pickIn(path))
            return hit;
    if (keys > 0)
        if (Element* hit = pickKey(keys - 1))
            return hit;
    for (int32_t i = keys - 2; i >= 0; --i) {
        if (!(flags_ & kBlendInvalid))
            for (int32_t j = steps_ - 1; j >= 0; --j) {
                const FixedRect* box = CachedStepBox(i, j);
                FixedRect common{};
                if (box && !FixedRectIntersect(*box, request.rect, common))
                    continue;
                OPtr<Element> step = MakeStep(i, j);
                if (Element* hit = step ? pickIn(step.get()) : nullptr) {
                    // The step made for this test is released when the round ends. Holding the hit
                    // keeps the returned pointer good until the next pick that hits a step.
                    TheLastPickedStep() = OPtr<Element>(hit);
                    return hit;
                }
            }
        if (Element* hit = pickKey(i))
            return hit;
    }
    if (path && showPath_ && (flags_ & kBlendPathBehind))
        if (Element* hit = pickIn(path))
            return hit;
    return nullptr;
}

int32_t NewBlend::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                             void* data, bool* keep) {
    if (mode != 7)
        return Element::SelectTest(mode, rect, tolerance, matrix, data, keep);
    const int32_t keys = KeyCount();
    const Fixed spacing = IsOnPath() ? KeySpacing() : 0;
    // The first answer other than 0 ends the test, for keys and steps alike. KeyCount leaves out
    // the path, so it is not tested in this mode.
    for (int32_t k = 0; k < keys; ++k) {
        Element* key = KeyAt(k);
        if (!key)
            continue;
        int32_t answer = 0;
        if (IsOnPath()) {
            OPtr<Element> placed(static_cast<Element*>(key->Clone()));
            PlaceAt(placed.get(), spacing * k, orientation_);
            answer = placed->SelectTest(mode, rect, tolerance, matrix, data, keep);
        } else {
            answer = key->SelectTest(mode, rect, tolerance, matrix, data, keep);
        }
        if (answer)
            return answer;
    }
    if (!(flags_ & kBlendInvalid))
        for (int32_t i = 0; i + 1 < keys; ++i)
            for (int32_t j = 0; j < steps_; ++j)
                if (OPtr<Element> step = MakeStep(i, j))
                    if (int32_t answer = step->SelectTest(mode, rect, tolerance, matrix, data, keep))
                        return answer;
    return 0;
}

// --- PostScript

void NewBlend::WritePS(PSEmitter* emitter) {
    using namespace newblendoutput_detail;
    if (!emitter)
        return;
    if (flags_ & kBlendDirty || !from_ || !to_)
        Rebuild();
    const int32_t flags = emitter->GetFlags();
    if (flags & kPSNoteComments)
        WriteNoteComment(emitter, GetAttr(PropKey(Key::kNote)));
    const bool onPath = IsOnPath();
    Element* path = onPath ? newblendoutput_detail::ListElem(keys_, keys_->Count() - 1) : nullptr;
    const Fixed spacing = onPath ? KeySpacing() : 0;
    const int32_t keys = KeyCount();
    const auto writeKey = [&](int32_t k) {
        Element* key = KeyAt(k);
        if (!key)
            return;
        if (!onPath) {
            key->WritePS(emitter);
            return;
        }
        OPtr<Element> placed(static_cast<Element*>(key->Clone()));
        PlaceAt(placed.get(), spacing * k, orientation_);
        placed->WritePS(emitter);
    };
    if (path && (flags_ & kBlendPathBehind) && showPath_)
        path->WritePS(emitter);
    if (keys > 0)
        writeKey(0);
    const bool spotAware = !(flags & 0x40000) && (flags & (0x10 | 0x4000));
    MName* fillKey = PropKey(Key::kFill);
    MName* strokeKey = PropKey(Key::kStroke);
    for (int32_t i = 0; i + 1 < keys; ++i) {
        // An abort only leaves the loop; the path in front is still written and the emitter's
        // state still invalidated.
        if ((flags & kPSPollAbort) && ForwardUserAbortCheck())
            break;
        Element* a = KeyAt(i);
        Element* b = KeyAt(i + 1);
        bool fillHandling = false, strokeHandling = false;
        if (spotAware && a && b) {
            Object* fa = a->GetAttr(fillKey);
            Object* fb = b->GetAttr(fillKey);
            // The split is decided per interval, from its two keys: at least one must count as
            // spot, and both must not be the same ink. Two tints of one ink need no split, since
            // each step is simply another tint of it.
            fillHandling = (CountsAsSpot(fa, true) || CountsAsSpot(fb, true)) &&
                           !SameInkForBlend(ColorOf(fa), ColorOf(fb), nullptr);
            Object* sa = a->GetAttr(strokeKey);
            Object* sb = b->GetAttr(strokeKey);
            strokeHandling = (CountsAsSpot(sa, false) || CountsAsSpot(sb, false)) &&
                             !SameInkForBlend(ColorOf(sa), ColorOf(sb), nullptr);
        }
        if (!(flags_ & kBlendInvalid))
            for (int32_t j = 0; j < steps_; ++j) {
                OPtr<Element> step = MakeStep(i, j);
                if (!step)
                    continue;
                if (!fillHandling && !strokeHandling) {
                    step->WritePS(emitter);
                    continue;
                }
                if (flags & 0x4000) {
                    // This opens the PostScript form "test { first } { second } ifelse", so the
                    // choice is made when the output runs. If either name is true the step is
                    // painted as it is, otherwise as the two tints below. The closing "} ifelse"
                    // is written under the same flag after both copies.
                    emitter->Write("iwiscomposite spotascmyk or { ");
                    step->WritePS(emitter);
                    emitter->Write("} { ");
                }
                // The weights run in steps_ + 1 equal parts and leave out both ends, which the
                // keys themselves paint. With three steps, step 0 has 49152 for a and 16384 for b,
                // and step 2 has the reverse. Each pair adds up to 65536, less rounding.
                const int32_t wa = static_cast<int32_t>((int64_t{steps_ - j} << 16) / (steps_ + 1));
                const int32_t wb = static_cast<int32_t>((int64_t{j + 1} << 16) / (steps_ + 1));
                // Per handled attribute: the base tint and the overprint tint
                // (the spot ink's).
                struct Split {
                    MName* key;
                    OPtr<Object> proc;
                    OPtr<Color6> base, over;
                };
                std::vector<Split> splits;
                for (const auto& [handled, key, isFill] :
                     {std::tuple{fillHandling, fillKey, true}, std::tuple{strokeHandling, strokeKey, false}}) {
                    if (!handled)
                        continue;
                    Object* pa = a->GetAttr(key);
                    Object* pb = b->GetAttr(key);
                    OPtr<Color6> ta = WeightedTint(ColorOf(pa), wa);
                    OPtr<Color6> tb = WeightedTint(ColorOf(pb), wb);
                    // When both keys count as spot, b's ink goes to the overprinting copy and a's
                    // to the base copy.
                    const bool spotIsB = CountsAsSpot(pb, isFill);
                    // The step's own attribute is kept here before it is replaced, so both tinted
                    // versions are cloned from it and the second does not start from the first.
                    splits.push_back(Split{key, OPtr<Object>(step->GetAttr(key)), spotIsB ? ta : tb,
                                           spotIsB ? tb : ta});
                }
                OPtr<Object> originalFill(step->GetAttr(fillKey));
                OPtr<Object> originalStroke(step->GetAttr(strokeKey));
                // The base copy is written first and without overprint; the second copy is then
                // laid over it and leaves its ink in place.
                for (auto& s : splits)
                    SetTintedAttr(step.get(), s.key, s.proc.get(), s.base.get(), false);
                step->WritePS(emitter);
                // Second copy: only the spot ink's tint, overprinting.
                for (MName* key : {fillKey, strokeKey}) {
                    const bool handled = key == fillKey ? fillHandling : strokeHandling;
                    // An attribute that is not split was already painted in full by the first
                    // copy, so it is removed to keep it from being painted twice.
                    if (!handled) {
                        step->RemoveAttr(key);
                        continue;
                    }
                    for (auto& s : splits)
                        if (s.key == key)
                            SetTintedAttr(step.get(), key, s.proc.get(), s.over.get(), true);
                }
                // Overprint is switched on around the second copy only. Left on, it would also
                // affect the next step and the next key.
                uint8_t on = 1;
                emitter->SetState(kPSOverprint, &on);
                step->WritePS(emitter);
                on = 0;
                emitter->SetState(kPSOverprint, &on);
                if (flags & 0x4000)
                    emitter->Write("} ifelse ");
            }
        // The key is written after the steps that lead to it, so it covers them as it does on
        // screen.
        writeKey(i + 1);
    }
    if (path && !(flags_ & kBlendPathBehind) && showPath_)
        path->WritePS(emitter);
    emitter->InvalidateState();
}

}  // namespace iw
