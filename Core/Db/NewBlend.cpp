/*
 * Builds blends: rows of in-between shapes from one key element to the next, laid freely or along
 * a path. A rebuild matches the outlines of neighbouring keys and stores the results in from_ and
 * to_, where entries with the same index belong together. MakeStep interpolates such entries at
 * the fraction StepFraction gives and, on a path, places the result by the path walker. A changed
 * key marks the blend dirty and drops the cached step boxes; the prepared paths stay as they were
 * until the next rebuild. MultiBlend adds a record table that pairs the subpaths of its keys, and
 * BlendObject turns itself into a NewBlend after it is read.
 */
#include "Core/Db/NewBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathWalker.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Geometry/BlendMatch.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(NewBlend);
IW_REGISTER_CLASS(MultiBlend);
IW_REGISTER_CLASS(BlendObject);

namespace {

// StepIncrement falls back on the same 10 when the preference has no value, so the two have to be
// changed together.
const PrefDefault kFastPreviewBlendModifier("FastPreviewBlendModifier", "10");

// Raised by DefaultStartPoint when the selected point of an open path is not one of its two ends.
constexpr int32_t kErrOpenStartPoint = 2;
constexpr int32_t kErrNoBlend = 16;
// Orientation words: 0 turned with the path, 3 upright.
constexpr int16_t kTurned = 0, kUpright = 3;

MName* P(Prop prop) { return PropName(prop); }

// Gives null for a missing list, an index out of range and a member that is not an Element, so
// callers test the result instead of checking the range first.
Element* ElemAt(MList* list, int32_t i) {
    return list && i >= 0 && i < list->Count() ? ObjectCast<Element>(list->At(i)) : nullptr;
}

// Frees every path record of the job when the scope ends.
struct PHandleJob {
    // Runs when GuardedRebuild ends, by return or by exception, so PreparePair and the fan code
    // can raise without releasing the records they have made. No PHandle may be kept beyond the
    // rebuild that made it.
    ~PHandleJob() { PHandleFreeAll(); }
};

// Members that are not elements are skipped and a null list is accepted. The parent is a plain
// back link, so it has to be set again when a list changes owner and cleared before the owner
// goes.
void SetListParents(MList* list, Object* parent) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* e = ObjectCast<Element>(list->At(i)))
            e->SetParent(parent);
}

// Whether the trees of the elements (through the members of element lists
// and the keys and prepared paths of blends) meet an element twice, which
// a copy of them would copy again and again when it is a ring.
bool TreesMeetAnElementTwice(std::initializer_list<Element*> roots) {
    std::unordered_set<const Object*> met;
    std::vector<Object*> pending;
    for (Element* root : roots)
        if (!met.insert(root).second)
            return true;
        else
            pending.push_back(root);
    // Walks with its own stack instead of recursion, so deep nesting cannot use up the call stack.
    // For a blend B with a key group G that holds B again: B is met, G is pushed, and the second
    // insert of B fails, which gives true. An element that is merely shared by two lists gives
    // true as well, without any ring.
    while (!pending.empty()) {
        Object* object = pending.back();
        pending.pop_back();
        MList* lists[3] = {};
        if (auto* list = ObjectCast<ElemList>(object)) {
            lists[0] = list->GetElems();
        } else if (auto* blend = ObjectCast<NewBlend>(object)) {
            lists[0] = blend->GetKeys();
            lists[1] = blend->GetFromList();
            lists[2] = blend->GetToList();
        }
        for (MList* list : lists) {
            for (int32_t i = 0; list && i < list->Count(); ++i) {
                Object* member = list->At(i);
                if (!member)
                    continue;
                if (!met.insert(member).second)
                    return true;
                pending.push_back(member);
            }
        }
    }
    return false;
}

MList* CloneList(MList* list) {
    return list ? static_cast<MList*>(list->DeepClone()) : nullptr;
}

// The point-by-point form of a prepared path: attributes and the path flags
// of its source; a closed member of a mixed pair opened with its first
// point repeated at the end.
void FinishPrepared(Path* path, Element* source, bool open) {
    // The attributes are cloned, so a later change to the prepared path does not reach the source
    // element.
    if (PropLst* list = source->GetAttrList())
        path->SetAttrList(static_cast<PropLst*>(list->Clone()));
    // The word starts as even-odd for sources that are not a Path, with the closed bit added when
    // they are closed. For a Path its own flags replace the word. The last argument of
    // PointKindAccess chooses between reading (true) and writing (false).
    uint16_t word = kPathEvenOdd;
    if (auto* sp = ObjectCast<Path>(source))
        sp->PointKindAccess(&word, true);
    else if (source->IsClosed())
        word |= kPathClosed;
    path->PointKindAccess(&word, false);
    // A closed square of 4 points paired with an open path becomes an open path of 5 points, the
    // last equal to the first. Without the extra point the closing side would be lost. The
    // fill-open bit goes in as the closed bit goes out.
    if (open && (word & kPathClosed)) {
        word = static_cast<uint16_t>((word & ~kPathClosed) | kPathFillOpen);
        path->PointKindAccess(&word, false);
        PathPoint first;
        path->AccessPoint(0, &first, true);
        path->AppendPoint(first);
    }
}

// The conversion hands over a reference of its own. The holder takes a second one, so the first is
// released at once, and the object is still freed if the cast fails. No element, or one that is
// not a Path, raises 16, which GuardedRebuild turns into an invalid blend.
OPtr<Path> PathFromHandle(PHandle* ph) {
    Element* raw = nullptr;
    PHandleToElemsExact(ph, nullptr, &raw);
    OPtr<Element> held(raw);
    if (raw)
        raw->Release();
    auto* path = ObjectCast<Path>(held.get());
    if (!path)
        Raise(kErrNoBlend);
    return OPtr<Path>(path);
}

// The one-point partner of a subpath without one: placed in the other key's
// box at the subpath centre's relative position in its own key's box.
OPtr<Path> MakePointPartner(Element* keyOfSubpath, Element* otherKey, Element* subpath, Element* partnerTemplate) {
    FixedRect key = kEmptyUnionBox, other = kEmptyUnionBox, sub = kEmptyUnionBox;
    keyOfSubpath->GetBBox(3, &key);
    otherKey->GetBBox(3, &other);
    subpath->GetBBox(3, &sub);
    // Maps a centre from the range k0..k1 into o0..o1 by its share of the way. For k 0..100,
    // centre 25 and o 200..400: t = 75/100 = 0.75, and 0.25 * 400 + 0.75 * 200 = 250, a quarter of
    // the way along. A range without extent would divide by zero, so it gives the middle of the
    // other range.
    const auto along = [](Fixed k0, Fixed k1, Fixed centre, Fixed o0, Fixed o1) {
        if (k1 == k0)
            return o0 + (o1 - o0) / 2;
        const Fixed t = FixedDiv(k1 - centre, k1 - k0);
        return FixedMul(kFixedOne - t, o1) + FixedMul(t, o0);
    };
    const Fixed x = along(key.x0, key.x1, sub.x0 + (sub.x1 - sub.x0) / 2, other.x0, other.x1);
    const Fixed y = along(key.y0, key.y1, sub.y0 + (sub.y1 - sub.y0) / 2, other.y0, other.y1);
    FixedMatrix fromPage = kIdentityMatrix;
    otherKey->GetMatrix(nullptr, &fromPage, true);
    const FixedPoint at = MtxTransformPoint(fromPage, x, y);
    OPtr<Path> path(NewPath());
    // The partner takes its closed state from the subpath it will be paired with, so PreparePair
    // sees both members closed or both open and does not have to open one of them.
    path->SetupTrack(nullptr, nullptr, otherKey, subpath->IsClosed(), 0, nullptr);
    PathPoint p = MakeCornerPoint(at.x, at.y);
    p.kind = 0;
    p.handleModes = 9;
    path->AppendPoint(p);
    // The attributes come from an element of the key that lacks the subpath, so the step shades
    // from the look of one key to that of the other while the shape shrinks to a point.
    if (PropLst* list = partnerTemplate->GetAttrList())
        path->SetAttrList(static_cast<PropLst*>(list->Clone()));
    return path;
}

}  // namespace

NewBlend* NewNewBlend() {
    return NewObject<NewBlend>();
}

MultiBlend* NewMultiBlend() {
    return NewObject<MultiBlend>();
}

BlendObject* NewBlendObject() {
    return NewObject<BlendObject>();
}

// --- Subpaths and start points

int16_t KeySubpathCount(Element* key) {
    if (!key)
        return 0;
    if (key->IsKindOf(classid::kPath))
        return 1;
    // A key that is not a Path answers with its number of children: for a group or composite path,
    // each direct child is one subpath. Children are not searched any deeper.
    return key->GetCount();
}

Element* KeySubpath(Element* key, int32_t index) {
    if (key->IsKindOf(classid::kPath))
        return index == 0 ? key : nullptr;
    return key->GetElem(static_cast<int16_t>(index));
}

// The total is clamped to 32767 because the records and subpathTotal_ hold 16-bit numbers. Null
// keys count as zero.
int16_t CountKeySubpaths(MList* keys, int32_t count) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i)
        total += KeySubpathCount(ElemAt(keys, i));
    return static_cast<int16_t>(std::min(total, 32767));
}

// Returns child indexes, not elements; the key itself keeps its order. With sorting, boxes go from
// left to right, and for equal left edges the larger y1 comes first. Children with (x0, y1) of
// (50, 5), (10, 20) and (10, 80) give 2, 1, 0. Without sorting, or with a single child, the order
// is 0, 1, 2 and so on.
std::vector<int16_t> OrderKeySubpaths(Element* key, bool sort) {
    const int16_t n = KeySubpathCount(key);
    std::vector<int16_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), int16_t{0});
    if (n <= 1 || !sort)
        return order;
    // The boxes are measured once beforehand, so the comparison works on fixed values and does not
    // call into the elements during the sort. The sort is stable: children with equal x0 and y1
    // keep their order in the key.
    std::vector<FixedRect> boxes(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i) {
        boxes[static_cast<size_t>(i)] = kEmptyUnionBox;
        KeySubpath(key, i)->GetBBox(3, &boxes[static_cast<size_t>(i)]);
    }
    std::stable_sort(order.begin(), order.end(), [&](int16_t a, int16_t b) {
        const FixedRect &ra = boxes[static_cast<size_t>(a)], &rb = boxes[static_cast<size_t>(b)];
        return ra.x0 != rb.x0 ? ra.x0 < rb.x0 : ra.y1 > rb.y1;
    });
    return order;
}

// Writes the order fields of all keys one after another into the flat table. The caller must have
// made the table at least as long as the sum of the subpath counts, as there is no bound check
// here. Each value is an index within its own key: keys of 2 and 3 subpaths in plain order give 0,
// 1, 0, 1, 2.
void BuildSubpathOrder(MList* keys, BlendSubpathRecord* table, int32_t count, bool sort) {
    int32_t at = 0;
    for (int32_t k = 0; k < count; ++k) {
        const std::vector<int16_t> order = OrderKeySubpaths(ElemAt(keys, k), sort);
        for (int16_t child : order)
            table[at++].order = child;
    }
}

int32_t LeftmostPointIndex(Element* path) {
    return PathLeftmostPoint(path);
}

// Takes the first selected point, else the leftmost point of a closed path or point 0 of an open
// one. An open path can start only at an end: with 5 points, a selection on 0 or 4 is accepted,
// one on 2 raises.
int32_t DefaultStartPoint(Element* path) {
    const int16_t n = path->GetPointCount();
    int32_t chosen = -1;
    for (int16_t i = 0; i < n && chosen < 0; ++i) {
        PathPoint p;
        path->AccessPoint(i, &p, true);
        if (p.marks & kPointSelected)
            chosen = i;
    }
    if (chosen < 0)
        chosen = path->IsClosed() ? LeftmostPointIndex(path) : 0;
    if (!path->IsClosed() && chosen != 0 && chosen != n - 1)
        Raise(kErrOpenStartPoint);
    return chosen;
}

// Measures where the matrix sends the x axis: the images of (0, 0) and (1, 0) are subtracted,
// which removes any translation, and the angle of the difference is cut to its whole part by the
// shift.
int16_t MatrixAngle(const FixedMatrix& m) {
    const FixedPoint o = MtxTransformPoint(m, 0, 0), x = MtxTransformPoint(m, kFixedOne, 0);
    return static_cast<int16_t>(FixedVectorAngle(x.x - o.x, x.y - o.y) >> 16);
}

OPtr<Path> InterpolatePaths(Path* a, Path* b, Fixed t) {
    // NewBlendStep hands over a reference of its own, and the OPtr takes another, so the first has
    // to be released or each step would leak. MakeStep does the same.
    Path* made = Path::NewBlendStep(a, b, t, nullptr);
    OPtr<Path> step(made);
    made->Release();
    return step;
}

// Looks at the parent and, if that is a group or composite path, one level further up, which
// covers the subpaths of a key. An element nested two groups deep inside a key gives null.
NewBlend* FindEnclosingBlend(Element* element) {
    Element* parent = element ? element->GetParentElement() : nullptr;
    if (auto* blend = ObjectCast<NewBlend>(parent))
        return blend;
    if (parent && (parent->IsKindOf(classid::kGroup) || parent->IsKindOf(classid::kCompositePath)))
        return ObjectCast<NewBlend>(parent->GetParentElement());
    return nullptr;
}

// --- NewBlend

NewBlend::NewBlend() = default;

// The key list and the prepared lists are left out: an element has one parent link and cannot
// belong to two blends. Clone fills the lists with deep copies afterwards.
NewBlend::NewBlend(const NewBlend& other)
    : Element(other),
      angle_(other.angle_),
      steps_(other.steps_),
      orientation_(other.orientation_),
      showPath_(other.showPath_),
      start_(other.start_),
      finish_(other.finish_),
      flags_(other.flags_) {}

NewBlend::~NewBlend() {
    // Other holders may still have references to the elements, which then outlive the blend. Their
    // parent links are cleared first, so that none points at the destroyed blend.
    SetListParents(keys_, nullptr);
    SetListParents(from_, nullptr);
    SetListParents(to_, nullptr);
    ReleaseObj(keys_);
    ReleaseObj(from_);
    ReleaseObj(to_);
}

Object* NewBlend::Clone() const {
    // The guard owns the copy until Hand passes it to the caller, so a copy that fails half-way is
    // freed together with the lists it already has.
    NewGuard<NewBlend> copy(static_cast<NewBlend*>(Element::Clone()));
    copy->keys_ = static_cast<MList*>(RetainObj(CloneList(keys_)));
    copy->from_ = static_cast<MList*>(RetainObj(CloneList(from_)));
    copy->to_ = static_cast<MList*>(RetainObj(CloneList(to_)));
    SetListParents(copy->keys_, copy.get());
    if (!(flags_ & kBlendInvalid)) {
        SetListParents(copy->from_, copy.get());
        SetListParents(copy->to_, copy.get());
    }
    return copy.Hand();
}

Object* NewBlend::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    // The container is withheld from the base call: the copy goes into it further down, once its
    // lists hold the final members and the parents are set, so the container does not receive a
    // half-made blend.
    NewGuard<NewBlend> copy(static_cast<NewBlend*>(Element::Duplicate(target, block, nullptr, docMan)));
    const std::pair<MList*, MList*> lists[] = {{keys_, copy->keys_}, {from_, copy->from_}, {to_, copy->to_}};
    for (const auto& [mine, theirs] : lists)
        for (int32_t i = 0; mine && theirs && i < mine->Count() && i < theirs->Count(); ++i) {
            // CloneIfAttributed may give another object than the member it was passed, so the
            // result replaces the entry at the same index. The loop stops at the shorter list, and
            // the copy keeps its remaining entries.
            OPtr<Object> member(CloneIfAttributed(mine->At(i), target, block, nullptr, docMan));
            theirs->SetAt(i, member.get());
        }
    SetListParents(copy->keys_, copy.get());
    if (!(flags_ & kBlendInvalid)) {
        SetListParents(copy->from_, copy.get());
        SetListParents(copy->to_, copy.get());
    }
    if (auto* into = ObjectCast<Element>(container)) {
        copy->AddToWith(into, kAppendIndex, docMan);
        copy->SetLocked(false);
    }
    return copy.Hand();
}

void NewBlend::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    auto& o = static_cast<NewBlend&>(other);
    std::swap(keys_, o.keys_);
    std::swap(from_, o.from_);
    std::swap(to_, o.to_);
    std::swap(angle_, o.angle_);
    std::swap(steps_, o.steps_);
    std::swap(orientation_, o.orientation_);
    std::swap(showPath_, o.showPath_);
    std::swap(start_, o.start_);
    std::swap(finish_, o.finish_);
    std::swap(reserved_, o.reserved_);
    std::swap(flags_, o.flags_);
    // The lists have changed sides, but their elements still name the former blend as parent, so
    // both sides are linked again. Without this ChildChanged would mark the wrong blend dirty.
    for (NewBlend* b : {this, &o}) {
        SetListParents(b->keys_, b);
        SetListParents(b->from_, b);
        SetListParents(b->to_, b);
    }
}

void NewBlend::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    // The three references come before the early return because a collecting pass needs just them.
    // Their order, and that of the numbers below (four shorts, four longs, one short), is the
    // record layout and has to stay the same for reading and writing.
    stream.ObjectRefOf(&keys_, true);
    stream.ObjectRefOf(&from_, true);
    stream.ObjectRefOf(&to_, true);
    if (stream.IsCollecting())
        return;
    // The arrays are filled from the members first, so the same stream calls serve both
    // directions: writing sends these values out, reading overwrites them and the block below
    // stores them back.
    int16_t words[4] = {angle_, steps_, orientation_, showPath_};
    stream.Shorts(4, words);
    int32_t values[4] = {start_, finish_, reserved_[0], reserved_[1]};
    stream.LongsC(4, values);
    int16_t flags = static_cast<int16_t>(flags_);
    stream.Short(&flags);
    if (stream.IsReading()) {
        angle_ = words[0];
        // A negative step count from a file becomes 0. The loops over the steps and the divisions
        // by steps_ + 1 rely on a count that is not negative.
        steps_ = std::max<int16_t>(words[1], 0);
        orientation_ = words[2];
        showPath_ = words[3];
        start_ = values[0];
        finish_ = values[1];
        reserved_[0] = values[2];
        reserved_[1] = values[3];
        flags_ = static_cast<uint16_t>(flags);
        // The keys and prepared paths are parented by CheckReadKeys, once
        // checked: a parent set here would hide the mark of another holder.
        if (stream.CheckWhenReadAhead(this, &NewBlend::CheckReadKeysAgain))
            NoteReadChecksWaiting();
    }
}

// Checks the three lists as read and takes them over. A missing key list becomes an empty one, so
// later code finds a list. Missing prepared lists are accepted, since GetBBoxXformed rebuilds when
// either is absent.
void NewBlend::CheckReadKeys() {
    if (!keys_)
        keys_ = static_cast<MList*>(RetainObj(NewMList()));
    // Each list is the blend's own, and each element in them is held by the
    // blend alone (ClaimEmptyReadList, HeldByAnotherHolder).
    if (keys_ == from_ || keys_ == to_ || (from_ && from_ == to_))
        Raise(err::kBadData);
    for (MList* list : {keys_, from_, to_}) {
        if (!list)
            continue;
        if (list->Count() == 0)
            ClaimEmptyReadList(list, this);
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* e = ObjectCast<Element>(list->At(i));
            // A null or foreign member is refused among the keys but tolerated in the prepared
            // lists, where MakeStep and PairStep cast each entry and give no step for such a pair.
            if ((!e && list == keys_) || (e && HeldByAnotherHolder(e, this)))
                Raise(err::kBadData);
            // A key once (the keys are few).
            if (list == keys_ && keys_->IndexOf(e) != i)
                Raise(err::kBadData);
        }
    }
    SetListParents(keys_, this);
    SetListParents(from_, this);
    SetListParents(to_, this);
    // A blend among its own keys (or in a list among them, or among the
    // keys of a blend among them) would be drawn, measured and copied
    // inside itself without end, and the tree check of element lists stops
    // at blends. A ring of records has a reference to a record further on,
    // so it is read while objects made ahead of their records are unread,
    // and the read then notes checks waiting before the ring's last record
    // (the one referred to ahead registers, or its owner does). From then
    // on the blends' checks walk the trees of their keys: the check that
    // comes once the ring is read whole finds it (the last check of a blend
    // on it runs once every object made has been read), before what follows
    // here measures the keys. Emptying the lists breaks the ring of
    // references, so that the objects read can still be released.
    if (ReadChecksWaiting() && TreesMeetAnElementTwice({this})) {
        // The parents are cleared before the list is released, as other objects on the ring may
        // keep the keys alive for a while after this blend has let them go.
        SetListParents(keys_, nullptr);
        ReleaseObj(std::exchange(keys_, static_cast<MList*>(RetainObj(NewMList()))));
        StoreLists(nullptr, nullptr);
        Raise(err::kBadData);
    }
}

bool NewBlend::HoldsElement(const Element* member) {
    for (MList* list : {keys_, from_, to_})
        if (list && list->IndexOf(member) >= 0)
            return true;
    return false;
}

void NewBlend::CheckReadKeysAgain(Object* object) {
    auto* blend = static_cast<NewBlend*>(object);
    blend->CheckReadKeys();
    // The walker and the step boxes may have been worked out from keys whose records were still
    // unread, so both are dropped and made anew on the next request.
    blend->DropPathWalker();
    blend->stepBoxes_.clear();
    blend->StartPointsFromStoredPaths();
}

int16_t NewBlend::GetCount() {
    return static_cast<int16_t>(keys_ ? keys_->Count() : 0);
}

Element* NewBlend::GetElem(int16_t index) {
    return ElemAt(keys_, index);
}

// Marks the blend and leaves the rebuild for later, so a command that changes several keys in turn
// does not pay for a rebuild each time or meet keys that do not blend yet.
void NewBlend::ChildChanged(Element* child) {
    flags_ |= kBlendDirty;
    stepBoxes_.clear();
    // The walker depends on the path alone, which is the last entry of the key list on a path
    // blend. A change to another key leaves the walker valid, so it is kept.
    if (IsOnPath() && keys_ && keys_->Count() > 0 && child == ElemAt(keys_, keys_->Count() - 1))
        DropPathWalker();
    // The running command brings the blend up to date once it ends.
    if (DocMan* docMan = GetCurrentDocMan())
        docMan->NoteAffected(this, 1);
}

// On a path the last entry of keys_ is the path itself: for A, B, path this gives 2, while
// GetCount gives 3. Loops over pairs use this count; code that also needs the path uses the length
// of the list.
int32_t NewBlend::KeyCount() const {
    const int32_t n = keys_ ? keys_->Count() : 0;
    return IsOnPath() ? std::max(n - 1, 0) : n;
}

Element* NewBlend::KeyAt(int32_t index) const {
    return ElemAt(keys_, index);
}

int16_t NewBlend::GetShortProp(MName* name, int32_t index) {
    if (name == P(Prop::kSteps))
        return steps_;
    if (name == P(Prop::kShowPath))
        return showPath_;
    // The property is a yes/no view of the orientation word: 0 (turned) reads as 1, and other
    // words read as 0. Setting it maps back to 0 or 3.
    if (name == P(Prop::kRotate))
        return orientation_ == kTurned ? 1 : 0;
    return Element::GetShortProp(name, index);
}

void NewBlend::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == P(Prop::kSteps))
        steps_ = std::max<int16_t>(value, 0);
    else if (name == P(Prop::kShowPath))
        showPath_ = value;
    else if (name == P(Prop::kRotate)) {
        orientation_ = value ? kTurned : kUpright;
        // The orientation changes how keys and steps lie on the path, and with it the extent of
        // the blend, although no key has changed.
        InvalidateBBox();
    } else {
        // Returns before the dirty mark below: a property the base class handles does not touch
        // the prepared paths.
        Element::SetShortProp(name, index, value);
        return;
    }
    flags_ |= kBlendDirty;
}

int32_t NewBlend::GetIntProp(MName* name, int32_t index) {
    if (name == P(Prop::kStart))
        return start_;
    if (name == P(Prop::kFinish))
        return finish_;
    return Element::GetIntProp(name, index);
}

void NewBlend::SetIntProp(MName* name, int32_t index, int32_t value) {
    if (name == P(Prop::kStart))
        start_ = value;
    else if (name == P(Prop::kFinish))
        finish_ = value;
    else {
        Element::SetIntProp(name, index, value);
        return;
    }
    flags_ |= kBlendDirty;
}

Object* NewBlend::GetObjectProp(MName* name, int32_t index) {
    if (name == P(Prop::kOriList))
        return keys_;
    if (name == P(Prop::kFromList))
        return from_;
    if (name == P(Prop::kToList))
        return to_;
    return Element::GetObjectProp(name, index);
}

// Takes the given list itself, not a copy, and resets steps, range, orientation and flags, the
// on-path bit included. Callers therefore set steps and range after this call, as DetachFromPath
// and ConvertToNewBlend do. The new list is retained before the old one is released, so passing
// the current list does no harm.
void NewBlend::InitFromList(MList* keys, Object* parent) {
    Attach(parent, nullptr);
    Object* old = std::exchange(keys_, static_cast<MList*>(RetainObj(keys)));
    ReleaseObj(old);
    SetListParents(keys_, this);
    steps_ = orientation_ = showPath_ = angle_ = 0;
    start_ = finish_ = 0;
    flags_ = kBlendDirty;
}

// Replaces the prepared paths and drops the step boxes made from them. The parents of the new
// elements are not set here: PreparePair and the fan code have done it while filling the lists.
// Null for both asks for a rebuild at the next measuring.
void NewBlend::StoreLists(MList* from, MList* to) {
    stepBoxes_.clear();
    SetListParents(from_, nullptr);
    SetListParents(to_, nullptr);
    Object* oldFrom = std::exchange(from_, static_cast<MList*>(RetainObj(from)));
    Object* oldTo = std::exchange(to_, static_cast<MList*>(RetainObj(to)));
    ReleaseObj(oldFrom);
    ReleaseObj(oldTo);
}

// Spreads the steps evenly from start to finish, both included. The range is in percent as 16.16,
// so 100% is 6553600 and becomes 65536, or 1.0. For 3 steps from 0% to 100%, step 0 has factor 1
// and gives 0, step 1 has 0.5 and gives 0.5, step 2 has 0 and gives 1. Fewer than 2 steps would
// divide by zero, and they take the finish value.
Fixed NewBlend::StepFraction(int32_t j) const {
    const Fixed finish = finish_ / 100, start = start_ / 100;
    if (steps_ < 2)
        return finish;
    const Fixed factor = static_cast<Fixed>((int64_t{steps_ - j - 1} << 16) / (steps_ - 1));
    return finish - FixedMul(finish - start, factor);
}

// In draw modes 1 and 9 steps are skipped to draw about n of them. With 45 steps and n = 10 the
// increment is 45 / 10 = 4, so DrawnSteps lists 0, 4, ... 44, which is 12 steps because the
// division rounds down. An n below 1, or not below the step count, draws every step.
int32_t NewBlend::StepIncrement(int16_t drawMode) const {
    if (drawMode != 1 && drawMode != 9)
        return 1;
    MString* text = GetPrefValue("FastPreviewBlendModifier");
    const int32_t n = text ? std::atoi(text->GetString().c_str()) : 10;
    return n >= 1 && n < steps_ ? steps_ / n : 1;
}

std::vector<int32_t> NewBlend::DrawnSteps(int16_t drawMode) const {
    std::vector<int32_t> steps;
    const int32_t increment = StepIncrement(drawMode);
    for (int32_t j = 0; j < steps_; j += increment)
        steps.push_back(j);
    return steps;
}

template <class Body>
void NewBlend::GuardedRebuild(Body body) {
    // Declared outside the try block, so the path records are freed on each way out: success, a
    // failed match and a cancel that passes on.
    PHandleJob job;
    try {
        body();
        flags_ &= static_cast<uint16_t>(~(kBlendInvalid | kBlendDirty));
    } catch (const ExceptionRec& x) {
        // A cancel leaves both flags as they were, so the blend stays dirty and can be rebuilt
        // later. Other exception records mark it invalid and clear the dirty bit, which stops it
        // from being tried again until something changes. An invalid blend still has its keys, but
        // MakeStep gives nothing.
        if (x.code() == err::kCancel)
            throw;
        flags_ |= kBlendInvalid;
        flags_ &= static_cast<uint16_t>(~kBlendDirty);
        ShowWarning(kBlendWarning, 0);
    }
}

void NewBlend::PreparePair(Element* a, Element* b, int32_t startA, int32_t startB, MList* listA, MList* listB) {
    a->InvalidateBBox();
    b->InvalidateBBox();
    const bool closedA = a->IsClosed(), closedB = b->IsClosed();
    const bool closed = closedA && closedB;
    // A closed path counts its first point a second time as its end. A closed square of 4 points
    // and an open path of 5 points both give 5, so they are matched as having equal counts.
    const int32_t countA = a->GetPointCount() + (closedA ? 1 : 0);
    const int32_t countB = b->GetPointCount() + (closedB ? 1 : 0);
    PHandle* pa = ElemToPHandleExact(a, nullptr);
    PHandle* pb = ElemToPHandleExact(b, nullptr);
    if (!pa || !pb)
        Raise(kErrNoBlend);
    // The records are changed in place, and the paths are read back from them afterwards. The pair
    // counts as closed only when both members are; otherwise FinishPrepared opens the closed one.
    BlendMatchContours(pa, pb, startA, startB, closed, countA == countB);
    OPtr<Path> ra = PathFromHandle(pa), rb = PathFromHandle(pb);
    FinishPrepared(ra.get(), a, !closed);
    FinishPrepared(rb.get(), b, !closed);
    ra->SetParent(this);
    rb->SetParent(this);
    // Both paths are finished before either is appended, so a failure cannot leave one list longer
    // than the other. Equal indexes in the two lists are what makes a pair.
    listA->Append(ra.get());
    listB->Append(rb.get());
}

void NewBlend::Rebuild() {
    const int32_t keys = KeyCount();
    if (keys < 2)
        return;
    GuardedRebuild([&] {
        OPtr<MList> from(NewMList()), to(NewMList());
        for (int32_t k = 0; k + 1 < keys; ++k) {
            // Each key has one record here, and a key without a record starts at point 0. Three
            // keys give two pairs, (0, 1) and (1, 2), stored at from_[0], to_[0] and from_[1],
            // to_[1].
            const int32_t sa = k < GetElemCount() ? Records()[k].startPoint : 0;
            const int32_t sb = k + 1 < GetElemCount() ? Records()[k + 1].startPoint : 0;
            PreparePair(KeyAt(k), KeyAt(k + 1), sa, sb, from.get(), to.get());
        }
        StoreLists(from.get(), to.get());
        // Fills, then strokes, of neighbouring keys must blend (error 16).
        for (Key which : {Key::kFill, Key::kStroke})
            for (int32_t k = 0; k + 1 < keys; ++k) {
                int16_t status = 0;
                // The interpolated value is thrown away; the call is there for the exception it
                // raises when two attributes do not blend. 0x8000 is one half in 16.16, the middle
                // between the two keys.
                OPtr<Object> probe(InterpolateAttr(KeyAt(k)->GetAttr(PropKey(which)),
                                                   KeyAt(k + 1)->GetAttr(PropKey(which)), 0x8000, 1, &status));
            }
    });
}

OPtr<Element> NewBlend::MakeStep(int32_t pair, int32_t step) {
    if (flags_ & kBlendInvalid)
        return {};
    auto* a = ObjectCast<Path>(ElemAt(from_, pair));
    auto* b = ObjectCast<Path>(ElemAt(to_, pair));
    if (!a || !b)
        return {};
    FixedMatrix place;
    if (IsOnPath())
        place = StepPlacement(pair, step);
    // The fraction decides the shape and the step number decides the place on the path, so a start
    // and finish range other than 0 to 100% does not move the steps along the path.
    Path* made = Path::NewBlendStep(a, b, StepFraction(step), IsOnPath() ? &place : nullptr);
    OPtr<Element> result(made);
    made->Release();
    result->SetParent(this);
    return result;
}

OPtr<Element> NewBlend::PlaceStep(OPtr<Element> made, int32_t pair, int32_t step) {
    if (made && IsOnPath()) {
        TransformRecord place;
        place.matrix = StepPlacement(pair, step);
        PlaceBy(made.get(), place);
    }
    return made;
}

void NewBlend::PlaceBy(Element* element, const TransformRecord& place) {
    // With no parent the element cannot reach the blend while it is being moved. The link is set
    // again afterwards because FindEnclosingBlend and ChildChanged depend on it.
    element->SetParent(nullptr);
    element->Transform(place, kPartWhole, 0);
    element->SetParent(this);
}

OPtr<Element> NewBlend::PairStep(int32_t index, Fixed t) {
    auto* a = ObjectCast<Path>(ElemAt(from_, index));
    auto* b = ObjectCast<Path>(ElemAt(to_, index));
    if (!a || !b)
        return {};
    OPtr<Path> s = InterpolatePaths(a, b, t);
    s->SetParent(this);
    return OPtr<Element>(s.get());
}

// --- Blends on a path

const PathWalker& NewBlend::GetPathWalker() {
    // Built on first use and kept until DropPathWalker. Code that changes or replaces the path has
    // to drop it, or keys and steps would still be placed along the old outline. A blend that is
    // not on a path gets a walker built from null.
    if (!walker_) {
        Element* path = keys_ && keys_->Count() > 0 ? ElemAt(keys_, keys_->Count() - 1) : nullptr;
        walker_ = std::make_unique<PathWalker>(BuildPathWalker(IsOnPath() ? path : nullptr));
    }
    return *walker_;
}

void NewBlend::PlacementAt(Fixed distance, int16_t orientation, FixedMatrix* out) {
    // The result is not used; the call makes sure that walker_ exists before it is dereferenced
    // below.
    GetPathWalker();
    // Every query starts its walk at the first point.
    PathWalkerReset(*walker_);
    PathPlacementMatrix(*walker_, distance, out, orientation);
}

void NewBlend::DropPathWalker() {
    walker_.reset();
}

Fixed NewBlend::KeySpacing() {
    // The first key sits at the start of the path and the last at its end: 3 keys on a length of
    // 600 are 300 apart, at 0, 300 and 600. A single key has no interval, gets 0 and stays at the
    // start.
    const int32_t intervals = KeyCount() - 1;
    return intervals > 0 ? GetPathWalker().total / intervals : 0;
}

Fixed NewBlend::StepSpacing() {
    // Each interval between keys holds steps_ + 1 equal parts. With 3 keys, 4 steps and a length
    // of 600 that is 2 * 5 = 10 parts of 60. The product is made in 64 bits so that many keys and
    // steps cannot overflow it.
    const int64_t parts = int64_t{KeyCount() - 1} * (int64_t{steps_} + 1);
    return parts > 0 ? static_cast<Fixed>(GetPathWalker().total / parts) : 0;
}

FixedMatrix NewBlend::StepPlacement(int32_t pair, int32_t step) {
    FixedMatrix m = kIdentityMatrix;
    // The + 1 leaves out the place of the key itself. With parts of 60 and 4 steps, pair 1, step 0
    // lies at 60 * (5 * 1 + 0 + 1) = 360, one part after the key at 300. The distance is clamped
    // before it is narrowed to Fixed.
    const int64_t at = int64_t{StepSpacing()} * ((int64_t{steps_} + 1) * pair + step + 1);
    PathWalkerPointAt(GetPathWalker(), static_cast<Fixed>(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX)), &m,
                      orientation_);
    return m;
}

void NewBlend::PlaceAt(Element* element, Fixed distance, int16_t orientation) {
    TransformRecord place;
    PlacementAt(distance, orientation, &place.matrix);
    PlaceBy(element, place);
}

bool NewBlend::GetStepMatrix(Element* member, FixedMatrix* out) {
    if (out)
        *out = kIdentityMatrix;
    const int32_t n = keys_ ? keys_->Count() : 0;
    // Answers for keys placed along a path, not for the path itself, which is the last entry. With
    // two entries or fewer there is one key at most, and the result is false with an identity
    // matrix.
    if (!IsOnPath() || n <= 2)
        return false;
    const int32_t k = keys_->IndexOf(member);
    if (k < 0 || k >= n - 1)
        return false;
    if (out)
        PlacementAt(KeySpacing() * k, orientation_, out);
    return true;
}

const FixedRect* NewBlend::CachedStepBox(int32_t pair, int32_t step) const {
    // The boxes lie pair after pair, in the order GetBBoxXformed pushes them: with 4 steps, pair
    // 1, step 2 is at 1 * 4 + 2 = 6. Null means that the box has not been measured, so callers
    // need another way to get it.
    const size_t at = static_cast<size_t>(pair) * static_cast<size_t>(steps_) + static_cast<size_t>(step);
    return pair >= 0 && step >= 0 && step < steps_ && at < stepBoxes_.size() ? &stepBoxes_[at] : nullptr;
}

void NewBlend::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    // A dirty blend is rebuilt once its command ends (UpdateIfDirty), not
    // here: a command exchanges the keys one at a time, and the keys half
    // exchanged may not blend.
    if (!from_ || !to_)
        Rebuild();
    FixedRect box = kEmptyUnionBox;
    const auto add = [&box](const FixedRect& b) {
        // A box that is still inside out is empty and must not widen the union.
        if (b.x0 > b.x1 || b.y0 > b.y1)
            return;
        box = FixedRect{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
    };
    const auto boxOf = [&](Element* e) {
        FixedRect b = kEmptyUnionBox;
        e->GetBBoxXformed(withStroke, matrix, &b);
        return b;
    };
    const int32_t keys = KeyCount();
    for (int32_t k = 0; k < keys; ++k) {
        Element* key = KeyAt(k);
        if (!key)
            continue;
        if (IsOnPath()) {
            // On a path the keys are stored centred on the origin, so a clone is placed and
            // measured and the stored key stays where it is.
            OPtr<Element> placed(static_cast<Element*>(key->Clone()));
            PlaceAt(placed.get(), KeySpacing() * k, orientation_);
            add(boxOf(placed.get()));
        } else {
            add(boxOf(key));
        }
    }
    std::vector<FixedRect> cache;
    if (!(flags_ & kBlendInvalid) && (withStroke || IsOnPath())) {
        for (int32_t k = 0; k + 1 < keys; ++k)
            for (int32_t j = 0; j < steps_; ++j) {
                OPtr<Element> step = MakeStep(k, j);
                // A step that cannot be made still adds an empty box to the cache, because
                // CachedStepBox finds a box by its position and a gap would shift those after it.
                const FixedRect b = step ? boxOf(step.get()) : kEmptyUnionBox;
                add(b);
                cache.push_back(b);
            }
    }
    if (IsOnPath())
        if (Element* path = ElemAt(keys_, keys_->Count() - 1))
            add(boxOf(path));
    if (withStroke)
        stepBoxes_ = std::move(cache);
    *out = box;
}

void NewBlend::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    // The record is in the blend's own coordinates, which its keys and
    // prepared paths share (TransformCopy maps page transforms into them).
    const TransformRecord& local = transform;
    const bool moveOnly = MtxIsRectilinear(local.matrix);
    stepBoxes_.clear();
    if (!IsOnPath()) {
        // The prepared paths move together with the keys, so the pairs still match and no new
        // matching is needed.
        for (MList* list : {keys_, from_, to_})
            for (int32_t i = 0; list && i < list->Count(); ++i)
                if (Element* e = ElemAt(list, i))
                    e->Transform(local, kPartWhole, flags);
    } else if (Element* path = ElemAt(keys_, keys_->Count() - 1)) {
        if (!moveOnly) {
            // The keys, centred on the origin, keep their size along and
            // across the path as the transform changes them there: each is
            // scaled by the lengths its placement's unit vectors get through
            // the transform, before the path (and so the placements) change.
            const Fixed spacing = KeySpacing();
            for (int32_t k = 0; k < KeyCount(); ++k) {
                Element* key = KeyAt(k);
                if (!key)
                    continue;
                FixedMatrix place = kIdentityMatrix;
                PlacementAt(spacing * k, orientation_, &place);
                // Measures how long a unit vector of the key's own axes becomes after its
                // placement and the transform. For a key turned by 90 degrees and a transform that
                // doubles x alone, the along vector becomes (0, 1) and keeps length 1, while the
                // across vector becomes (-2, 0) with length 2. The key is then scaled by 1 along
                // the path and by 2 across it.
                auto length = [&](Fixed ux, Fixed uy) {
                    const FixedPoint along = MtxTransformDelta(place, ux, uy);
                    const FixedPoint mapped = MtxTransformDelta(local.matrix, along.x, along.y);
                    return DoubleToFixed(std::hypot(FixedToDouble(mapped.x), FixedToDouble(mapped.y)));
                };
                TransformRecord scale;
                MtxSetScale(scale.matrix, length(kFixedOne, 0), length(0, kFixedOne));
                PlaceBy(key, scale);
            }
            DropPathWalker();
        }
        path->Transform(local, kPartWhole, flags);
        path->InvalidateBBox();
        DropPathWalker();
        // The keys have not moved in their own coordinates, but the path that places them has, so
        // boxes kept from before the transform no longer hold.
        for (int32_t k = 0; k < KeyCount(); ++k)
            if (Element* key = KeyAt(k))
                key->InvalidateBBox();
        // The scaling above changed the keys but not the prepared paths, which have to be matched
        // again or the steps would keep the old size.
        if (!moveOnly && !(flags_ & kBlendInvalid))
            Rebuild();
        flags_ &= static_cast<uint16_t>(~kBlendDirty);
    }
    Element::Transform(transform, part, flags);
    InvalidateBBox();
}

void NewBlend::Init(NewBlend* source, Element* path, Object* parent) {
    Attach(parent, nullptr);
    const int32_t sourceKeys = source ? source->KeyCount() : 0;
    // Needs a source with two keys and a path. Without them the blend is merely attached to its
    // parent and stays empty.
    if (sourceKeys < 2 || !path)
        return;
    OPtr<MList> keys(NewMList());
    for (int32_t k = 0; k < sourceKeys; ++k) {
        OPtr<Element> key(static_cast<Element*>(source->KeyAt(k)->Clone()));
        if (!source->IsOnPath()) {
            // Keys sit centred on the origin; the path places them.
            key->SetParent(nullptr);
            FixedRect b = kEmptyUnionBox;
            key->GetBBox(0, &b);
            TransformRecord centre;
            // Moves the centre of the box to the origin: x from 100 to 300 gives -(50 + 150) =
            // -200. Each edge is halved before the sum, so large coordinates do not overflow. The
            // keys of a source that is already on a path are centred and skip this.
            MtxSetTranslate(centre.matrix, -(b.x0 / 2 + b.x1 / 2), -(b.y0 / 2 + b.y1 / 2));
            key->Transform(centre, kPartWhole, 0);
        }
        key->SetParent(this);
        key->InvalidateBBox();
        keys->Append(key.get());
    }
    if (auto* p = ObjectCast<Path>(path); p && !p->IsClosed())
        p->SetPathFlags(static_cast<uint16_t>(p->GetPathFlags() & ~kPathFillOpen));
    path->SetParent(this);
    // The path goes in last and is not cloned. KeyCount and GetPathWalker find it by this
    // position, so nothing may be appended after it.
    keys->Append(path);
    ReleaseObj(std::exchange(keys_, static_cast<MList*>(RetainObj(keys.get()))));
    // The lists are emptied instead of filled: the next measuring or expansion rebuilds them, once
    // the flags and steps below are in place.
    StoreLists(nullptr, nullptr);
    DropPathWalker();
    steps_ = source->steps_;
    showPath_ = source->showPath_;
    orientation_ = source->orientation_;
    start_ = source->start_;
    finish_ = source->finish_;
    angle_ = source->angle_;
    flags_ = kBlendDirty | kBlendOnPath;
    const TagValue pending = TagValue::Int(1);
    PutTag(tag::kChangePending, &pending);
}

// Returns a new list with copies of what was on the path: the blend as fresh, or the single keys
// when the blend is invalid or fresh is null, then a copy of the path at the end. This blend keeps
// its own keys. It gives null when the blend is not on a path.
MList* NewBlend::DetachFromPath(NewBlend* fresh) {
    if (!IsOnPath())
        return nullptr;
    NewGuard<MList> result(NewMList());
    OPtr<MList> placed(NewMList());
    for (int32_t k = 0; k < KeyCount(); ++k) {
        OPtr<Element> key(static_cast<Element*>(KeyAt(k)->Clone()));
        // The clone is moved to its place on the path for good, since the new blend has no path to
        // place it. PlaceAt leaves this blend as the parent, so the link is cleared right after.
        PlaceAt(key.get(), KeySpacing() * k, kPlaceUpright);
        key->SetParent(nullptr);
        placed->Append(key.get());
    }
    if (!(flags_ & kBlendInvalid) && fresh) {
        // The order matters: InitFromList resets the steps and the range, the start points need
        // the keys, and Rebuild needs all of them.
        fresh->InitFromList(placed.get(), GetParent());
        fresh->SetupStartPoints(this);
        fresh->steps_ = steps_;
        fresh->start_ = start_;
        fresh->finish_ = finish_;
        fresh->Rebuild();
        result->Append(fresh);
    } else {
        for (int32_t k = 0; k < placed->Count(); ++k) {
            ObjectCast<Element>(placed->At(k))->SetParent(GetParent());
            result->Append(placed->At(k));
        }
    }
    OPtr<Element> path(static_cast<Element*>(ElemAt(keys_, keys_->Count() - 1)->Clone()));
    path->SetParent(GetParent());
    result->Append(path.get());
    return result.Hand();
}

MList* NewBlend::SplitInto(NewBlend* templateBlend) {
    return IsOnPath() ? DetachFromPath(templateBlend) : nullptr;
}

Object* NewBlend::SplitAtSelection() {
    if (!IsOnPath())
        return nullptr;
    // The result list takes its own reference to fresh if it is used. If the blend is invalid,
    // fresh is released on return and the list has the single keys instead.
    OPtr<NewBlend> fresh(NewNewBlend());
    return SplitInto(fresh.get());
}

void NewBlend::SetupStartPoints(NewBlend* source) {
    SetKeyRecords(source, false, false);
}

OPtr<Group> NewBlend::ExpandToGroup() {
    if (!from_ || !to_ || (flags_ & kBlendDirty))
        Rebuild();
    // The group is filled from back to front: first key, its steps, next key and so on, with the
    // path last if it is shown. Three keys with 2 steps give 3 + 2 * 2 = 7 members, or 8 with the
    // path. Keys and path are cloned because the blend keeps its own; steps are newly made and go
    // in as they are. An invalid blend gives its keys without steps.
    OPtr<Group> group(NewGroup());
    group->SetParent(GetParent());
    const int32_t keys = KeyCount();
    const Fixed spacing = IsOnPath() ? KeySpacing() : 0;
    const auto addKey = [&](int32_t k) {
        OPtr<Element> key(static_cast<Element*>(KeyAt(k)->Clone()));
        if (IsOnPath())
            PlaceAt(key.get(), spacing * k, orientation_);
        group->InsertElem(key.get(), kAppendIndex);
    };
    if (keys > 0)
        addKey(0);
    for (int32_t k = 0; k + 1 < keys; ++k) {
        if (!(flags_ & kBlendInvalid))
            for (int32_t j = 0; j < steps_; ++j)
                if (OPtr<Element> step = MakeStep(k, j))
                    group->InsertElem(step.get(), kAppendIndex);
        addKey(k + 1);
    }
    if (IsOnPath() && showPath_)
        if (Element* path = ElemAt(keys_, keys_->Count() - 1)) {
            OPtr<Element> copy(static_cast<Element*>(path->Clone()));
            group->InsertElem(copy.get(), kAppendIndex);
        }
    return group;
}

// --- MultiBlend

void MultiBlend::FileFields(NoteableStream& stream) {
    // The fields of the base class come first, then three shorts of this class. The order is part
    // of the record layout.
    NewBlend::FileFields(stream);
    if (stream.IsCollecting())
        return;
    int16_t words[3] = {subpathTotal_, blendMode_, blendOrder_};
    for (int16_t& w : words)
        stream.Short(&w);
    if (stream.IsReading()) {
        subpathTotal_ = words[0];
        blendMode_ = words[1];
        blendOrder_ = words[2];
    }
}

void MultiBlend::FileElements(NoteableStream& stream) {
    if (stream.IsCollecting())
        return;
    // One record is three shorts in this order: start point, pair end, subpath order. The table
    // must have its final length before reading, because the loop takes the count from it.
    BlendSubpathRecord* r = Records();
    for (int32_t i = 0; i < GetElemCount(); ++i) {
        stream.Short(&r[i].startPoint);
        stream.Short(&r[i].pairEnd);
        stream.Short(&r[i].order);
    }
}

// The table is flat, key after key: for keys of 2 and 3 subpaths, records 0 and 1 belong to the
// first and 2 to 4 to the second. The pairEnd field is numbered by key pair instead, so its place
// in a record has nothing to do with the subpath there. A table that is too long is accepted.
bool MultiBlend::SubpathTableValid() const {
    MList* keys = GetKeys();
    const int32_t n = keys ? keys->Count() : 0;
    const int32_t total = CountKeySubpaths(keys, n);
    if (GetElemCount() < total)
        return false;
    const BlendSubpathRecord* r = Records();
    int32_t at = 0;
    for (int32_t k = 0; k < n; ++k) {
        Element* key = KeyAt(k);
        const int16_t count = KeySubpathCount(key);
        std::vector<bool> seen(static_cast<size_t>(count), false);
        for (int16_t i = 0; i < count; ++i, ++at) {
            const int16_t o = r[at].order;
            // The order values of each key must be a permutation of its child indexes. A repeated
            // index would pair one subpath twice and leave another out.
            if (o < 0 || o >= count || seen[static_cast<size_t>(o)])
                return false;
            seen[static_cast<size_t>(o)] = true;
            Element* sub = KeySubpath(key, o);
            if (!sub || r[at].startPoint < 0 || r[at].startPoint >= std::max<int16_t>(sub->GetPointCount(), 1))
                return false;
        }
    }
    // Key pair k keeps its cumulative pair count at record k.
    for (int32_t k = 1; k + 1 < n && k < GetElemCount(); ++k)
        if (r[k].pairEnd < r[k - 1].pairEnd)
            return false;
    return true;
}

void MultiBlend::CheckReadKeys() {
    // The base check comes first because the table check walks the keys and asks for their
    // subpaths, which needs a key list with valid members.
    NewBlend::CheckReadKeys();
    if (!SubpathTableValid()) {
        // A table that does not fit the keys would index past them: build
        // it again from the keys.
        SetupStartPoints(nullptr);
        SetBlendFlags(GetBlendFlags() | kBlendDirty);
    }
}

void MultiBlend::GetModeAndOrder(int16_t* mode, int16_t* order) const {
    *mode = blendMode_;
    *order = blendOrder_;
}

int16_t MultiBlend::GetShortProp(MName* name, int32_t index) {
    if (name == P(Prop::kBlendMode))
        return blendMode_;
    if (name == P(Prop::kBlendOrder))
        return blendOrder_;
    return NewBlend::GetShortProp(name, index);
}

void MultiBlend::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == P(Prop::kBlendMode) || name == P(Prop::kBlendOrder)) {
        SetBlendFlags(GetBlendFlags() | kBlendDirty);
        if (name == P(Prop::kBlendMode)) {
            blendMode_ = value;
            // Modes 1 and 2 bring their own fan angle, 90 and 0, and overwrite an angle that
            // earlier transforms have turned. Other modes leave the angle alone, as Rebuild does
            // not use it for them.
            if (value == 1)
                SetAngle(90);
            else if (value == 2)
                SetAngle(0);
        } else {
            blendOrder_ = value;
        }
        const TagValue pending = TagValue::Int(1);
        PutTag(tag::kChangePending, &pending);
        return;
    }
    NewBlend::SetShortProp(name, index, value);
    // The new orientation moves the keys on the path. Keys with several subpaths lose the boxes of
    // their children too; path keys are left out here by the false argument.
    if (name == P(Prop::kRotate))
        InvalidateKeyBoxes(false);
}

void MultiBlend::InvalidateKeyBoxes(bool pathKeysToo) {
    DropStepBoxes();
    for (int32_t k = 0; k < KeyCount(); ++k) {
        Element* key = KeyAt(k);
        if (!key)
            continue;
        if (key->IsKindOf(classid::kPath)) {
            if (pathKeysToo)
                key->InvalidateBBox();
            continue;
        }
        key->InvalidateBBox();
        for (int16_t i = 0; i < key->GetCount(); ++i)
            key->GetElem(i)->InvalidateBBox();
    }
}

void MultiBlend::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    NewBlend::Transform(transform, part, flags);
    if (IsOnPath())
        InvalidateKeyBoxes(true);
    // The fan angle turns with the artwork: in mode 1 a rotation measured as 30 takes 90 to 120.
    // In other modes the angle has no use and is not touched.
    if (blendMode_ == 1 || blendMode_ == 2)
        SetAngle(static_cast<int16_t>(GetAngle() + MatrixAngle(transform.matrix)));
}

Object* MultiBlend::SplitAtSelection() {
    if (!IsOnPath())
        return nullptr;
    OPtr<MultiBlend> fresh(NewMultiBlend());
    // Mode and order are set before the split, since DetachFromPath sets up start points and
    // rebuilds the new blend, and both read them.
    fresh->blendMode_ = blendMode_;
    fresh->blendOrder_ = blendOrder_;
    fresh->SetAngle(GetAngle());
    return SplitInto(fresh.get());
}

void MultiBlend::Init(NewBlend* source, Element* path, Object* parent) {
    NewBlend::Init(source, path, parent);
    // A plain NewBlend has neither value, so mode and order stay as they are when it is the
    // source.
    if (auto* multi = ObjectCast<MultiBlend>(source))
        multi->GetModeAndOrder(&blendMode_, &blendOrder_);
}

void MultiBlend::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    MList* keys = GetKeys();
    for (int32_t k = 0; keys && k < keys->Count(); ++k) {
        Element* key = KeyAt(k);
        if (!key)
            continue;
        // The colour goes to each child of a group key, but to a composite path as a whole. The
        // loop runs over the whole list, so on a path blend the path gets it too.
        if (key->IsKindOf(classid::kGroup)) {
            for (int16_t i = 0; i < key->GetCount(); ++i)
                key->GetElem(i)->DropColor(command, color, x, y, mode);
        } else {
            key->DropColor(command, color, x, y, mode);
        }
    }
}

void MultiBlend::SetupStartPoints(NewBlend* source) {
    MList* keys = GetKeys();
    const int32_t n = keys ? keys->Count() : 0;
    const int16_t total = CountKeySubpaths(keys, n);
    subpathTotal_ = total;
    // The table grows when needed but is not shortened, so its length can exceed subpathTotal_.
    // Records is asked for after this, because growing the table may move it.
    if (GetElemCount() < total && !SetElemCount(total))
        Raise(err::kMemory);
    BlendSubpathRecord* r = Records();
    // A MultiBlend source has its records copied as far as both tables reach. Another source, or
    // null, counts as none, and the records are worked out from the keys.
    auto* src = source && source->IsKindOf(classid::kMultiBlend) ? source : nullptr;
    if (src) {
        const int32_t both = std::min(GetElemCount(), src->GetElemCount());
        for (int32_t i = 0; i < both; ++i) {
            r[i].startPoint = src->Records()[i].startPoint;
            r[i].order = src->Records()[i].order;
        }
        for (int32_t k = 0; k + 1 < n && k < both; ++k)
            r[k].pairEnd = src->Records()[k].pairEnd;
        return;
    }
    int32_t running = 0;
    for (int32_t k = 0; k + 1 < n && k < GetElemCount(); ++k) {
        // Each subpath of the larger key of a pair needs a partner, so a pair takes the larger
        // count. Keys of 1, 3 and 2 subpaths give max(1, 3) = 3 and max(3, 2) = 3, stored as the
        // running ends 3 and 6.
        running += std::max(KeySubpathCount(KeyAt(k)), KeySubpathCount(KeyAt(k + 1)));
        r[k].pairEnd = static_cast<int16_t>(running);
    }
    int32_t at = 0;
    for (int32_t k = 0; k < n; ++k) {
        Element* key = KeyAt(k);
        for (int16_t i = 0; i < KeySubpathCount(key); ++i, ++at) {
            Element* sub = KeySubpath(key, i);
            r[at].startPoint = static_cast<int16_t>(sub && sub->IsKindOf(classid::kPath) ? DefaultStartPoint(sub) : 0);
        }
    }
    // Order 0 pairs subpaths by their position from left to right; other values keep the order of
    // the children in the key.
    BuildSubpathOrder(keys, r, n, blendOrder_ == 0);
}

void MultiBlend::ReorderSubpaths(bool sort) {
    const int32_t keys = KeyCount();
    if (keys < 2)
        return;
    // A table shorter than the keys need is set up first, because BuildSubpathOrder writes without
    // a bound check. Afterwards the order fields alone are replaced; the prepared paths stay until
    // the next rebuild.
    if (GetElemCount() < CountKeySubpaths(GetKeys(), keys))
        SetupStartPoints(nullptr);
    BuildSubpathOrder(GetKeys(), Records(), keys, sort);
}

void MultiBlend::Rebuild() {
    const int32_t keys = KeyCount();
    if (keys < 2)
        return;
    GuardedRebuild([&] {
        // The prepared paths of an earlier rebuild go first: a rebuild that
        // fails leaves the blend without any, not with those of keys it no
        // longer has (which an undo of the change would not give back).
        {
            OPtr<MList> noneA(NewMList()), noneB(NewMList());
            StoreLists(noneA.get(), noneB.get());
        }
        // Fills and strokes of neighbouring keys must blend (a group key
        // answers through its first child).
        const auto face = [](Element* key) {
            return key->IsKindOf(classid::kGroup) && key->GetCount() > 0 ? key->GetElem(0) : key;
        };
        for (int32_t k = 0; k + 1 < keys; ++k) {
            Element* a = face(KeyAt(k));
            Element* b = face(KeyAt(k + 1));
            for (Key which : {Key::kFill, Key::kStroke}) {
                int16_t status = 0;
                // As in the base class, the probe is made for its exception. It runs before any
                // matching, so keys that do not blend fail early.
                OPtr<Object> probe(
                    InterpolateAttr(a->GetAttr(PropKey(which)), b->GetAttr(PropKey(which)), kFixedHalf, 1, &status));
            }
        }
        OPtr<MList> listA(NewMList()), listB(NewMList());
        const int16_t total = CountKeySubpaths(GetKeys(), keys);
        if (total != subpathTotal_ || GetElemCount() < total || !SubpathTableValid())
            SetupStartPoints(nullptr);
        if (CountKeySubpaths(GetKeys(), keys) != subpathTotal_)
            BuildSubpathOrder(GetKeys(), Records(), keys, blendOrder_ == 0);
        // Fetched after the calls above, as SetupStartPoints may make the table longer and move
        // it. In the loop r is the first record of key k, and s = r + nA that of key k + 1.
        BlendSubpathRecord* rec = Records();
        int32_t r = 0, pairs = 0;
        for (int32_t k = 0; k + 1 < keys; ++k) {
            Element* A = KeyAt(k);
            Element* B = KeyAt(k + 1);
            A->InvalidateBBox();
            B->InvalidateBBox();
            const int32_t nA = KeySubpathCount(A), nB = KeySubpathCount(B);
            const int32_t s = r + nA;
            // The subpath of a key at a matching position, and its start point.
            const auto sub = [&](Element* key, int32_t base, int32_t pos) {
                // Positions go through the order field, while start points are stored by child
                // index. If a key's order is 2, 0, 1, position 0 is child 2 and its start point is
                // at base + 2.
                const int16_t child = rec[base + pos].order;
                return std::pair<Element*, int32_t>{KeySubpath(key, child), rec[base + child].startPoint};
            };
            if (nA == 1 && nB == 1) {
                PreparePair(KeySubpath(A, 0), KeySubpath(B, 0), rec[r].startPoint, rec[s].startPoint, listA.get(),
                            listB.get());
                pairs += 1;
            } else {
                const bool aLarger = nA >= nB;
                const int32_t M = std::max(nA, nB);
                int32_t m = std::min(nA, nB);
                Element* large = aLarger ? A : B;
                Element* small = aLarger ? B : A;
                const int32_t largeBase = aLarger ? r : s, smallBase = aLarger ? s : r;
                // The last subpath of the smaller key, in sorted order, is the one shared by the
                // surplus of the larger key. With 5 and 2 subpaths, modes 1 and 2 pair the first
                // one normally and fan the other 4 out to the shared one. Mode 0 pairs two and
                // gives the other 3 a point each. Other modes pair two and use the shared one
                // again for the other 3. All ways give 5 pairs.
                const auto lone = sub(small, smallBase, m - 1);
                const bool fan = (blendMode_ == 1 || blendMode_ == 2) && m < M;
                if (fan)
                    --m;
                for (int32_t i = 0; i < m; ++i) {
                    const auto pa = sub(A, r, i), pb = sub(B, s, i);
                    PreparePair(pa.first, pb.first, pa.second, pb.second, listA.get(), listB.get());
                }
                // The fan code thinks in larger and smaller key, but from_ must hold the side of
                // key k whichever is larger, so the target lists are chosen here.
                MList* largeList = aLarger ? listA.get() : listB.get();
                MList* smallList = aLarger ? listB.get() : listA.get();
                if (fan) {
                    std::vector<PHandle*> handles;
                    std::vector<Element*> sources;
                    for (int32_t i = m; i < M; ++i) {
                        sources.push_back(sub(large, largeBase, i).first);
                        handles.push_back(ElemToPHandleExact(sources.back(), nullptr));
                    }
                    // The shared subpath goes in last, after the pieces of the larger key, so
                    // sources[i] and the prepared pair i stay in step. The angle is a whole number
                    // and is scaled to 16.16 for the call below.
                    handles.push_back(ElemToPHandleExact(lone.first, nullptr));
                    std::vector<PHandle*> outA, outB;
                    MultiBlendPrepare(handles, outA, outB, GetAngle() * kFixedOne);
                    for (size_t i = 0; i < outA.size(); ++i) {
                        OPtr<Path> piece = PathFromHandle(outA[i]), partner = PathFromHandle(outB[i]);
                        // Each piece takes attributes and flags from its own source, and each
                        // partner those of the shared subpath, so all the steps of the fan begin
                        // or end with the same look.
                        FinishPrepared(piece.get(), sources[i], false);
                        FinishPrepared(partner.get(), lone.first, false);
                        piece->SetParent(this);
                        partner->SetParent(this);
                        largeList->Append(piece.get());
                        smallList->Append(partner.get());
                    }
                } else if (m < M && blendMode_ != 0) {
                    for (int32_t i = m; i < M; ++i) {
                        const auto extra = sub(large, largeBase, i);
                        if (aLarger)
                            PreparePair(extra.first, lone.first, extra.second, lone.second, listA.get(), listB.get());
                        else
                            PreparePair(lone.first, extra.first, lone.second, extra.second, listA.get(), listB.get());
                    }
                } else if (m < M) {
                    for (int32_t i = m; i < M; ++i) {
                        Element* extra = sub(large, largeBase, i).first;
                        // The surplus subpath shrinks to, or grows from, a point in the smaller
                        // key. A path of one point has no choice of start, so both start points
                        // are 0.
                        OPtr<Path> point = MakePointPartner(large, small, extra, lone.first);
                        if (aLarger)
                            PreparePair(extra, point.get(), 0, 0, listA.get(), listB.get());
                        else
                            PreparePair(point.get(), extra, 0, 0, listA.get(), listB.get());
                    }
                }
                pairs += M;
            }
            // MakeStep finds the entries of key pair k between the previous end and this one. The
            // count relies on each way above having appended M entries to both lists.
            rec[k].pairEnd = static_cast<int16_t>(pairs);
            r += nA;
        }
        StoreLists(listA.get(), listB.get());
        subpathTotal_ = CountKeySubpaths(GetKeys(), keys);
    });
}

OPtr<Element> MultiBlend::MakeStep(int32_t pair, int32_t step) {
    if (GetBlendFlags() & kBlendInvalid)
        return {};
    // With pair ends 3 and 6, pair 1 uses entries 3, 4 and 5 of the prepared lists; pair 0 starts
    // at 0.
    const int32_t first = pair > 0 ? Records()[pair - 1].pairEnd : 0;
    const int32_t last = Records()[pair].pairEnd;
    const Fixed t = StepFraction(step);
    // A single entry gives a plain path without a container around it.
    if (last - first == 1)
        return PlaceStep(PairStep(first, t), pair, step);
    Element* keyA = KeyAt(pair);
    Element* keyB = KeyAt(pair + 1);
    const bool groups = keyA->IsKindOf(classid::kGroup) || keyB->IsKindOf(classid::kGroup);
    OPtr<Element> container(groups ? static_cast<Element*>(NewGroup()) : static_cast<Element*>(NewCompositePath()));
    container->Attach(nullptr, nullptr);
    const bool singleA = KeySubpathCount(keyA) == 1, singleB = KeySubpathCount(keyB) == 1;
    for (int32_t i = first; i < last; ++i) {
        auto* a = ObjectCast<Path>(ElemAt(GetFromList(), i));
        auto* b = ObjectCast<Path>(ElemAt(GetToList(), i));
        if (!a || !b)
            continue;
        OPtr<Path> s = InterpolatePaths(a, b, t);
        // When one key is a lone path, the steps on its side of the middle take the even-odd
        // setting of the key with several subpaths. The steps beyond the middle keep what the
        // interpolation gave them.
        if (singleA && t <= kFixedHalf)
            s->SetEvenOdd(b->IsEvenOdd());
        else if (singleB && t > kFixedHalf)
            s->SetEvenOdd(a->IsEvenOdd());
        container->InsertElem(s.get(), kAppendIndex);
    }
    if (container->GetCount() > 0)
        container->ChildChanged(container->GetElem(0));
    container->SetParent(this);
    // The subpaths were interpolated without a placement, so the filled container is moved to its
    // place on the path as one piece.
    return PlaceStep(std::move(container), pair, step);
}

// --- BlendObject

void BlendObject::FileFields(NoteableStream& stream) {
    Collector::FileFields(stream);
    if (stream.IsCollecting())
        return;
    if (stream.IsReading()) {
        // The writer puts the member list and the members before their
        // holder. Damaged numbers can name ones whose records come later,
        // still unread when the conversion copies the ends.
        MList* members = GetElems();
        const int32_t n = members ? members->Count() : 0;
        endsReadLater_ = members && (stream.IsUnreadAhead(members) ||
                                     (n > 0 && (stream.IsUnreadAhead(members->At(0)) ||
                                                stream.IsUnreadAhead(members->At(n - 1)))));
    }
    // Four shorts, then two longs, for reading and writing alike. A negative step count from a
    // file becomes 0.
    int16_t words[4] = {steps, startPointA, startPointB, blendFlags};
    stream.Shorts(4, words);
    int32_t values[2] = {startValue, finishValue};
    stream.LongsC(2, values);
    if (stream.IsReading()) {
        steps = std::max<int16_t>(words[0], 0);
        startPointA = words[1];
        startPointB = words[2];
        blendFlags = words[3];
        startValue = values[0];
        finishValue = values[1];
    }
}

NewBlend* BlendObject::ConvertToNewBlend() {
    const int16_t n = GetCount();
    if (n < 2)
        Raise(err::kBadData);
    // The read converts the blend before the checks of the lists and blends
    // whose lists were read after them have run (they run once every object
    // made ahead of its record has been read): a ring among them would be
    // copied without end.
    if (TreesMeetAnElementTwice({GetElem(0), GetElem(static_cast<int16_t>(n - 1))}))
        Raise(err::kBadData);
    NewGuard<NewBlend> blend(NewNewBlend());
    OPtr<MList> keys(NewMList());
    // The old form blends its first member with its last, and members in between are not taken
    // over. Both ends are cloned, so this object keeps its members.
    const Element* ends[2] = {GetElem(0), GetElem(static_cast<int16_t>(n - 1))};
    const int16_t starts[2] = {startPointA, startPointB};
    for (int e = 0; e < 2; ++e) {
        OPtr<Element> key(static_cast<Element*>(ends[e]->Clone()));
        key->RemoveAttr(PropKey(Key::kContents));
        if (!key->IsClosed())
            key->RemoveAttr(PropKey(Key::kFill));
        int32_t start = starts[e];
        const int16_t count = key->GetPointCount();
        // A negative start on a closed path stands for the leftmost point, worked out here on the
        // clone.
        if (key->IsClosed() && start < 0)
            start = LeftmostPointIndex(key.get());
        if (!key->IsClosed()) {
            // An open path can start at an end only. If the start is its last point, say 3 of 4
            // points, the path is reversed so that this point becomes number 0. Other starts on an
            // open path are dropped and give 0.
            if (start == count - 1 && count > 1)
                if (auto* path = ObjectCast<Path>(key.get()))
                    path->ReverseDirection();
            start = 0;
        }
        // Rotating a closed path by 2 makes its point 2 the first one. A start of 0, or beyond the
        // last point, leaves the path as it is.
        if (start > 0 && start < count)
            if (auto* path = ObjectCast<Path>(key.get()))
                path->RotateStart(static_cast<int16_t>(start));
        key->SetParent(blend.get());
        keys->Append(key.get());
    }
    blend->InitFromList(keys.get(), nullptr);
    blend->SetupStartPoints(nullptr);
    // The start points are now built into the keys, each beginning at its point 0. The records
    // that SetupStartPoints chose have to be cleared, or the start would be shifted a second time.
    for (int32_t k = 0; k < blend->GetElemCount(); ++k)
        blend->Records()[k].startPoint = 0;
    // Steps and range come after InitFromList, which resets them, and before Rebuild, which clears
    // the dirty mark these setters leave.
    blend->SetShortProp(PropName(Prop::kSteps), 0, steps);
    blend->SetIntProp(PropName(Prop::kStart), 0, startValue);
    blend->SetIntProp(PropName(Prop::kFinish), 0, finishValue);
    blend->Rebuild();
    blend->SetParent(GetParent());
    TagValue serial;
    GetTag(tag::kUserWord, &serial);
    blend->PutTag(tag::kUserWord, &serial);
    blend->RelinkChildren();
    return blend.Hand();
}

bool BlendObject::TraverseStep(ElemTraversal& t) {
    // With the blend-keys flag just the two ends are visited. The base class picks the first
    // child; after that the index jumps to the far end. With 5 members, 0 to 3 becomes 4 going
    // forwards, and 1 to 4 becomes 0 in reverse.
    if (t.phase == kPhaseMembers && (t.flags & kTraverseBlendKeys) && t.childIndex != kChildNotStarted) {
        const int32_t last = GetCount() - 1;
        if (t.flags & kTraverseReverse) {
            if (t.childIndex > 0)
                t.childIndex = 0;
        } else if (t.childIndex < last) {
            t.childIndex = last;
        }
    }
    return Collector::TraverseStep(t);
}

int16_t BlendObject::IndexOfChild(Element* child) {
    const int16_t index = Collector::IndexOfChild(child);
    // The last member is reported as the append index instead of its number, so that putting it
    // back makes it the last again even if the count has changed meanwhile. RemoveElem answers in
    // the same way.
    return index >= 0 && index == GetCount() - 1 ? kAppendIndex : index;
}

int16_t BlendObject::RemoveElem(Element* element) {
    // Has to be found out before the removal, which shortens the list and makes another member the
    // last.
    const bool wasLast = GetCount() > 0 && GetElem(static_cast<int16_t>(GetCount() - 1)) == element;
    const int16_t index = Collector::RemoveElem(element);
    constexpr int16_t kAutoStartPoints = 0x8;
    // With this flag set, an end that changed gets a new start point, the leftmost point of the
    // member that is now there. An end that stays keeps its own, and an emptied blend is left
    // alone.
    if ((blendFlags & kAutoStartPoints) && GetCount() > 0) {
        if (index == 0)
            startPointA = static_cast<int16_t>(LeftmostPointIndex(GetElem(0)));
        if (wasLast)
            startPointB = static_cast<int16_t>(LeftmostPointIndex(GetElem(static_cast<int16_t>(GetCount() - 1))));
    }
    return wasLast ? kAppendIndex : index;
}

Object* BlendObject::ResolveAfterRead(bool* flag) {
    // The conversion clones the two ends, so it cannot run while their records are still unread;
    // such a file is refused.
    if (endsReadLater_)
        Raise(err::kBadData);
    Collector::ResolveAfterRead(flag);
    NewBlend* blend = ConvertToNewBlend();
    // Returns what the new blend resolves to, not this object, so the caller has to use the result
    // in its place.
    return blend->ResolveAfterRead(flag);
}

}  // namespace iw
