#include "Core/Db/ElemList.h"

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Db/AddressSet.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/MListIndex.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/UserAbort.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(ElemList);
IW_REGISTER_CLASS(Collector);

namespace {

Element* Member(MList* list, int32_t i) {
    return static_cast<Element*>(list->At(i));
}

// A member as the parent protocol reaches it, which every persistent object
// has. Releasing the objects of a refused read relinks and releases lists
// whose members were never checked (a member list read after its list, the
// read refused before the list's check ran again): such a list may hold
// objects that are not elements, but every object a read makes is
// persistent.
Fileable* ParentedMember(MList* list, int32_t i) {
    return static_cast<Fileable*>(list->At(i));
}

bool Meets(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool IsEmptyBox(const FixedRect& r) {
    return r.x0 > r.x1 || r.y0 > r.y1;
}

void Union(FixedRect& into, const FixedRect& box) {
    into.x0 = std::min(into.x0, box.x0);
    into.y0 = std::min(into.y0, box.y0);
    into.x1 = std::max(into.x1, box.x1);
    into.y1 = std::max(into.y1, box.y1);
}

bool Owned(const Element* list, const Element* member) {
    const DocumentContext* context = list->GetDocContext();
    return !context || context->OwnsElement(member);
}

bool OwnedByCurrent(const Element* member) {
    const DocumentContext* context = GetCurrentDocContext();
    return !context || context->OwnsElement(member);
}

bool IsPlainGroup(const Element* e) {
    return e->IsKindOf(classid::kGroup) && !e->IsKindOf(classid::kClipGroup);
}

MListIndex* LongListIndex(const ElemList* list, const MList* members);

// The trees the checks of one container read have found whole, so that the
// check of a list that holds earlier lists need not walk their trees again
// (a layer of groups would otherwise walk every element once per level).
//
// A tree is sealed when its check walked only elements no earlier tree
// holds and took every list it met that leads a sealed tree, unchanged, as
// checked. Its elements join `held`; the lists in it are kept with the
// member list and revision each had, and answer whether the tree is still
// the same. Sealed trees never share an element, so a check that takes
// several of them, each once, and walks no element of theirs on its own,
// meets no element twice: the plain walk would find what it finds. Anything
// else (an element of a sealed tree met on its own, a sealed tree changed,
// a list checked twice, damage) leaves the answer to the plain walk, for
// this and every later list of the read. The pointers are only compared
// or, for a sealed tree's lists, used after the live-object registry knows
// them, and are forgotten when the read ends.
struct TreeShape {
    const void* list;
    const void* members;
    uint64_t revision;
};

struct SealedTree {
    std::vector<TreeShape> shapes;
    uint64_t takenBy = 0;
};

struct ReadTreeState : RuntimeState {
    AddressSet held;
    std::unordered_map<const void*, SealedTree> sealed;
    // The lists whose check met a list that may still have been unread:
    // their trees may change until the records read ahead are read.
    std::unordered_set<const void*> unread;
    // The lists of elements read that were empty when their owner's check
    // met them, each with that owner, and the lists that holders other than
    // element lists claimed (ClaimReadList), each with its holder.
    std::unordered_map<const void*, const void*> listOwners;
    // The elements claimed by holders that are no element lists or blends,
    // each with its holder (or kFillArtworkHolder for fills' artwork).
    std::unordered_map<const void*, const void*> claimedElements;
    uint64_t checks = 0;
    bool plainOnly = false;
    bool checksWaiting = false;
    // Whether a holder other than an element list claimed a list: the
    // checks of element lists then look their member lists up in listOwners.
    bool listsClaimed = false;
};

// The holder noted for elements claimed as the artwork of fills.
const char kFillArtworkHolder = 0;

ReadTreeState& TheReadTreeState() {
    return Runtime::Get().State<ReadTreeState>();
}

// Whether parent, an object other than the member's holder being checked,
// is an element that holds the member (an element list among its members,
// a blend among its keys or prepared paths).
[[gnu::noinline]] bool ParentHolds(Object* parent, const Element* member) {
    if (!IsValidObject(parent) || !parent->IsKindOf(classid::kElement))
        return false;
    return static_cast<Element*>(parent)->HoldsElement(member);
}

// Whether an element other than list holds the member: one that set the
// member's parent and still holds it. Every list and blend read sets the
// parents of what it holds once checked (an element read later keeps the
// parent set before its record), so of two holders of one element, the one
// checked second finds the mark of the first. A parent that is something
// else, or one no longer holding the member, is not such a mark. Most
// members met have no parent yet or this one.
// Elements claimed by other holders (ClaimReadElement) are looked up;
// there are none in most reads.
[[gnu::noinline]] bool ClaimedByAnother(const ReadTreeState& state, const Element* member, const Object* list) {
    const auto found = state.claimedElements.find(member);
    return found != state.claimedElements.end() && found->second != list;
}

inline bool ParentedByAnotherList(const Element* member, const Object* list) {
    Object* parent = member->Element::GetParent();
    return parent && parent != list && ParentHolds(parent, member);
}

inline bool HeldByAnotherList(const Element* member, const Object* list, const ReadTreeState& state) {
    return ParentedByAnotherList(member, list) ||
           (!state.claimedElements.empty() && ClaimedByAnother(state, member, list));
}

// The member of a list read as an element: one of kind Element, or a text
// container (kind VElement in the class table) that is an Element in
// memory; null for anything else.
inline Element* MemberElement(Object* member, const MetaClass* record) {
    if (member->IsKindOf(classid::kElement, record))
        return static_cast<Element*>(member);
    return member->IsKindOf(classid::kVElement, record) ? dynamic_cast<Element*>(member) : nullptr;
}

// Whether an element (of the record given) is a layer. Layers stand in
// their block's layer list alone, without parent: an element list never
// holds one. Only lists are asked.
inline bool IsLayer(const Object* member, const MetaClass* record) {
    return member->IsKindOf(classid::kElemList, record) && member->IsKindOf(classid::kLayer, record);
}

// A list read from a container must be a tree: every member an element
// other than a layer, none twice, none leading back to the list (also not
// through the originals of envelopes), none held by another holder read
// (each element has one place). A list read without a member list
// gets an empty one. This is the plain check: it walks the whole tree.
// *unread is set when the tree holds a list that may still be unread (one
// without a member list, or with an empty one: a member list whose record
// is still to come is empty).
[[gnu::noinline]] void WalkReadTree(ElemList* root, bool* unread) {
    const ReadTreeState& state = TheReadTreeState();
    AddressSet seen;
    seen.Insert(root);
    std::vector<ElemList*> pending{root};
    while (!pending.empty()) {
        ElemList* list = pending.back();
        pending.pop_back();
        MList* members = list->GetElems();
        if (!members || members->Count() == 0)
            *unread = true;
        if (!members)
            continue;
        for (int32_t i = 0; i < members->Count(); ++i) {
            Object* member = members->At(i);
            // Both kind tests from the member's record, fetched once.
            const MetaClass* record = member ? member->GetMetaClass() : nullptr;
            Element* element = member ? MemberElement(member, record) : nullptr;
            if (!element || !seen.Insert(member) || HeldByAnotherList(element, list, state) ||
                IsLayer(member, record)) {
                // Emptying the list that leads back breaks the reference
                // cycle, so that the objects read can still be released.
                list->ReplaceMemberList(NewMList(classid::kElement));
                Raise(err::kBadData);
            }
            if (member->IsKindOf(classid::kElemList, record))
                pending.push_back(static_cast<ElemList*>(member));
            // An envelope's original is part of the tree too (its holder is
            // checked by the envelope's claim): an original that leads back
            // would make the envelope part of its own original.
            if (member->IsKindOf(classid::kEnvelope, record)) {
                auto* envelope = static_cast<Envelope*>(member);
                Element* original = envelope->GetOriginal();
                if (original && !seen.Insert(original)) {
                    list->ReplaceMemberList(NewMList(classid::kElement));
                    Raise(err::kBadData);
                }
                if (auto* originalList = ObjectCast<ElemList>(original))
                    pending.push_back(originalList);
            }
        }
    }
}

// Whether the list at the address still has the members (at the revision)
// it had when the tree was sealed.
bool ShapeHolds(const TreeShape& shape) {
    if (!IsValidObject(shape.list))
        return false;
    const auto* list = static_cast<const Object*>(shape.list);
    if (!list->IsKindOf(classid::kElemList))
        return false;
    MList* members = static_cast<const ElemList*>(list)->GetElems();
    if (members != shape.members)
        return false;
    return !members || members->Revision() == shape.revision;
}

// The check through sealed trees; false when it cannot answer and the plain
// walk must (nothing is raised here). *unread as for WalkReadTree, also set
// when a sealed tree taken was one whose check met such a list.
bool CheckThroughSealedTrees(ElemList* root, ReadTreeState& state, bool* unread) {
    if (state.plainOnly || !state.held.Insert(root))
        return false;
    const uint64_t check = ++state.checks;
    // Without claims so far (no envelope, symbol or fill read with what it
    // holds) no member is claimed and none is an envelope whose original
    // was read: the walk below asks neither, at no cost per member.
    const bool anyClaims = !state.claimedElements.empty();
    std::vector<TreeShape> shapes;
    std::vector<const void*> taken;
    std::vector<ElemList*> pending{root};
    while (!pending.empty()) {
        ElemList* list = pending.back();
        pending.pop_back();
        MList* members = list->GetElems();
        shapes.push_back(TreeShape{list, members, members ? members->Revision() : 0});
        if (!members || members->Count() == 0)
            *unread = true;
        if (!members)
            continue;
        for (int32_t i = 0; i < members->Count(); ++i) {
            Object* member = members->At(i);
            const MetaClass* record = member ? member->GetMetaClass() : nullptr;
            Element* element = member ? MemberElement(member, record) : nullptr;
            if (!element)
                return false;
            // The trees through envelopes' originals are the plain walk's.
            if (anyClaims && member->IsKindOf(classid::kEnvelope, record))
                return false;
            const bool isList = member->IsKindOf(classid::kElemList, record);
            if (isList && member->IsKindOf(classid::kLayer, record))
                return false;
            if (isList) {
                auto found = state.sealed.find(member);
                if (found != state.sealed.end()) {
                    SealedTree& tree = found->second;
                    if (tree.takenBy == check || HeldByAnotherList(element, list, state))
                        return false;
                    for (const TreeShape& shape : tree.shapes)
                        if (!ShapeHolds(shape))
                            return false;
                    tree.takenBy = check;
                    taken.push_back(member);
                    if (!state.unread.empty() && state.unread.count(member) != 0)
                        *unread = true;
                    continue;
                }
            }
            if (!state.held.Insert(member) || ParentedByAnotherList(element, list) ||
                (anyClaims && ClaimedByAnother(state, element, list)))
                return false;
            if (isList)
                pending.push_back(static_cast<ElemList*>(member));
        }
    }
    for (const void* list : taken) {
        auto found = state.sealed.find(list);
        shapes.insert(shapes.end(), found->second.shapes.begin(), found->second.shapes.end());
        state.sealed.erase(found);
    }
    state.sealed[root].shapes = std::move(shapes);
    return true;
}

// The member list of a list read: a new empty one for none; an empty one
// noted with its owner; one that another holder claimed refused (4).
[[gnu::noinline]] void ClaimMemberList(ElemList* list, const ReadTreeState& state) {
    MList* members = list->GetElems();
    if (!members) {
        list->ReplaceMemberList(NewMList(classid::kElement));
    } else if (members->Count() == 0) {
        ClaimEmptyReadList(members, list);
    } else if (state.listsClaimed) {
        const auto found = state.listOwners.find(members);
        if (found != state.listOwners.end() && found->second != list)
            Raise(err::kBadData);
    }
}

void ValidateReadTree(ElemList* root) {
    ReadTreeState& state = TheReadTreeState();
    ClaimMemberList(root, state);
    bool answered = false;
    bool unread = false;
    try {
        answered = CheckThroughSealedTrees(root, state, &unread);
    } catch (const std::bad_alloc&) {
        answered = false;
    }
    if (!answered) {
        state.plainOnly = true;
        unread = false;
        WalkReadTree(root, &unread);
    }
    if (unread)
        state.unread.insert(root);
}

// The membership indexes of long member lists, kept beside the lists (an
// element's size is part of how commands tell class changes apart, so the
// element carries none). A list's entry goes with the list.
std::unordered_map<const ElemList*, MListIndex>& TheElemListIndexes() {
    // Never destroyed: lists may still go during the program's exit.
    static auto* indexes = new std::unordered_map<const ElemList*, MListIndex>();
    return *indexes;
}

// The index for a list long enough to be worth one, else null.
MListIndex* LongListIndex(const ElemList* list, const MList* members) {
    if (!members || members->Count() < MListIndex::kIndexedFrom)
        return nullptr;
    return &TheElemListIndexes()[list];
}

void PollAbortOrCancel() {
    if (CheckUserAbort())
        Raise(err::kCancel);
}

}  // namespace

void ForgetReadTrees() {
    if (auto* state = Runtime::Get().StateIfPresent<ReadTreeState>()) {
        state->held = AddressSet();
        std::unordered_map<const void*, SealedTree>().swap(state->sealed);
        std::unordered_set<const void*>().swap(state->unread);
        std::unordered_map<const void*, const void*>().swap(state->listOwners);
        std::unordered_map<const void*, const void*>().swap(state->claimedElements);
        state->plainOnly = false;
        state->checksWaiting = false;
        state->listsClaimed = false;
    }
}

// The reader's pending state of a container read belongs to the document
// model: the property lists queued for attaching and what the element
// lists' tree checks found. The reader resets both through this.
namespace {
void ResetContainerReadState() {
    ClearPendingPropLsts();
    ForgetReadTrees();
}
}  // namespace
const PendingPropListResetProvider kPendingReset(ResetContainerReadState);

bool HeldByAnotherHolder(const Element* member, const Object* holder) {
    return HeldByAnotherList(member, holder, TheReadTreeState());
}

// Only lists and elements a read made are met by the claims, and the read's
// slots keep them alive until it ends, so an address names one object for
// the read.

namespace {

// Notes the list's owner; refuses (4) a list another owner has.
void NoteListOwner(ReadTreeState& state, const MList* list, const Object* owner) {
    const auto [at, added] = state.listOwners.try_emplace(list, owner);
    if (!added && at->second != owner)
        Raise(err::kBadData);
}

}  // namespace

void ClaimEmptyReadList(const MList* list, const Element* owner) {
    NoteListOwner(TheReadTreeState(), list, owner);
}

void ClaimReadList(const MList* list, const Object* owner) {
    if (!list)
        return;
    ReadTreeState& state = TheReadTreeState();
    NoteListOwner(state, list, owner);
    state.listsClaimed = true;
}

void ClaimReadLayerList(const MList* layers, const Object* block) {
    if (!layers)
        return;
    ClaimReadList(layers, block);
    const ReadTreeState& state = TheReadTreeState();
    // A layer stands in its block's list alone: one that an element list or
    // a blend checked before holds (it parented the layer) would be drawn,
    // edited and released through both.
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Element>(layers->At(i)); layer && HeldByAnotherList(layer, block, state))
            Raise(err::kBadData);
}

void ClaimReadElement(const Element* element, const Object* holder, ElementClaim kind) {
    if (!element)
        return;
    ReadTreeState& state = TheReadTreeState();
    const void* claimant = kind == ElementClaim::kFillArtwork ? static_cast<const void*>(&kFillArtworkHolder) : holder;
    Object* parent = element->Element::GetParent();
    if (element == holder || (parent && parent != holder && ParentHolds(parent, element)) ||
        IsLayer(element, element->GetMetaClass()))
        Raise(err::kBadData);
    const auto [at, added] = state.claimedElements.try_emplace(element, claimant);
    if (!added && at->second != claimant)
        Raise(err::kBadData);
    // A holder that is an element must not lie in the tree of what it holds:
    // the checks that parented it so far lead up to the element.
    if (kind == ElementClaim::kOwnHolder && holder && holder->IsKindOf(classid::kElement)) {
        std::unordered_set<const Object*> up;
        Object* p = static_cast<const Element*>(holder)->Element::GetParent();
        while (p && p->IsKindOf(classid::kElement) && up.insert(p).second) {
            if (p == element)
                Raise(err::kBadData);
            p = static_cast<Element*>(p)->Element::GetParent();
        }
    }
}

void NoteReadChecksWaiting() {
    TheReadTreeState().checksWaiting = true;
}

bool ReadChecksWaiting() {
    auto* state = Runtime::Get().StateIfPresent<ReadTreeState>();
    return state && state->checksWaiting;
}

// --- ElemList

ElemList::ElemList(const ElemList& other) : Element(other), members_(other.members_) {}

ElemList::~ElemList() {
    TheElemListIndexes().erase(this);
    if (!members_)
        return;
    for (int32_t i = 0; i < members_->Count(); ++i) {
        Fileable* m = ParentedMember(members_, i);
        if (m && m->GetParent() == this)
            m->SetParent(nullptr);
    }
    ReleaseObj(std::exchange(members_, nullptr));
}

void ElemList::FileFields(NoteableStream& stream) {
    Element::FileFields(stream);
    if (stream.IsCollecting())
        RelinkChildren();
    stream.ObjectRefOf(&members_, true);
    // Objects this read made ahead of their records may still join the tree
    // (an unread member list, an unread list among the members): the check
    // of ResolveAfterRead cannot see them.
    if (stream.IsReading() && stream.CheckWhenReadAhead(this, &ElemList::CheckReadTreeAgain))
        NoteReadChecksWaiting();
}

Object* ElemList::ResolveAfterRead(bool* keep) {
    ValidateReadTree(this);
    RelinkChildren();
    CheckReadMembers();
    return Element::ResolveAfterRead(keep);
}

void ElemList::CheckReadTreeAgain(Object* object) {
    auto* list = static_cast<ElemList*>(object);
    // Only a tree whose check met a list that may have been unread can have
    // changed since (none in a document read in the writer's order).
    ReadTreeState& state = TheReadTreeState();
    if (state.unread.empty() || state.unread.erase(list) == 0)
        return;
    ClaimMemberList(list, state);
    // The plain walk: the trees sealed so far stay as they were recorded,
    // and a check that takes one whose lists have changed since walks it.
    bool unread = false;
    WalkReadTree(list, &unread);
    list->RelinkChildren();
    list->CheckReadMembers();
}

void ElemList::SwapMembers(Object& other) {
    Element::SwapMembers(other);
    std::swap(members_, static_cast<ElemList&>(other).members_);
}

void ElemList::ReplaceMemberList(MList* list) {
    MList* old = std::exchange(members_, static_cast<MList*>(RetainObj(list)));
    ReleaseObj(old);
}

Object* ElemList::Clone() const {
    NewGuard<MList> list(members_ ? static_cast<MList*>(members_->Clone()) : NewMList(classid::kElement));
    auto* copy = static_cast<ElemList*>(Element::Clone());
    copy->members_ = static_cast<MList*>(RetainObj(list.get()));
    return copy;
}

Object* ElemList::DeepClone() {
    NewGuard<MList> list(members_ ? static_cast<MList*>(members_->DeepClone()) : NewMList(classid::kElement));
    auto* copy = static_cast<ElemList*>(Element::Clone());
    copy->members_ = static_cast<MList*>(RetainObj(list.get()));
    copy->RelinkChildren();
    return copy;
}

ElemList* ElemList::CloneEmpty() {
    NewGuard<MList> list(NewMList(classid::kElement));
    auto* copy = static_cast<ElemList*>(Element::Clone());
    copy->members_ = static_cast<MList*>(RetainObj(list.get()));
    return copy;
}

void ElemList::ComputeBBox(int16_t kind, FixedRect* out) {
    FixedRect box = kEmptyUnionBox;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        Element* m = Member(members_, i);
        if (!m || !Owned(this, m))
            continue;
        FixedRect b;
        m->GetBBox(kind == 1 ? 1 : 0, &b);
        Union(box, b);
    }
    *out = box;
}

int16_t ElemList::GetCount() {
    return members_ ? static_cast<int16_t>(members_->Count()) : 0;
}

bool ElemList::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i)
        uses = Member(members_, i)->UsesColor(color, flags, redraw, docMan) || uses;
    return uses;
}

void ElemList::ForEachContents(ContentsCallback callback, void* user) {
    for (int32_t i = 0; members_ && i < members_->Count(); ++i)
        callback(members_->At(i), user);
}

void ElemList::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    FixedRect box = kEmptyUnionBox;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        FixedRect b = kEmptyUnionBox;
        Member(members_, i)->GetBBoxXformed(withStroke, matrix, &b);
        if (!IsEmptyBox(b))
            Union(box, b);
    }
    *out = box;
}

bool ElemList::DrawMembers(DrawInfo& context, Element* stop) {
    DrawInfo local = context;
    bool answer = true;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        if (CheckUserAbort())
            break;
        Element* m = Member(members_, i);
        if (!m || !OwnsElement(context, m))
            continue;
        if (m->IsHidden() || (context.exclusionList && context.exclusionList->IndexOf(m) >= 0))
            continue;
        const bool targetless =
            !context.target || context.target->IsKindOf(classid::kMasterPageLayerInstance);
        if (stop && m == stop && targetless) {
            answer = false;
            break;
        }
        FixedRect box;
        m->GetBBox(1, &box);
        const FixedRect device = RectTransform(context.matrix, box);
        const bool visible = DrawInfoMeets(context, device);
        if (!visible) {
            if (stop && (IsPlainGroup(m) || m->IsKindOf(classid::kSymbolInstance) ||
                         m->IsKindOf(classid::kEnvelope))) {
                if (TraversalFinds(m, stop, 0x416) && targetless) {
                    answer = false;
                    break;
                }
            }
            continue;
        }
        if (CheckUserAbort())
            break;
        if (stop && IsPlainGroup(m)) {
            if (!m->DrawUnlessSelf(local, stop)) {
                answer = false;
                break;
            }
            continue;
        }
        if (IsPlainGroup(m)) {
            m->Draw(local);
            continue;
        }
        if (local.resumeCount == 0 || local.drawnCount >= local.resumeCount) {
            if (stop) {
                if (!m->DrawUnlessSelf(local, stop)) {
                    answer = false;
                    break;
                }
            } else {
                m->Draw(local);
            }
        }
        if (local.drawMode != kDrawFast) {
            ++local.drawnCount;
            ShowDrawProgress(local);
        }
    }
    context.drawnCount = local.drawnCount;
    return answer;
}

void ElemList::Draw(DrawInfo& context) {
    DrawInfo local;
    std::optional<PortSaver> keyline;
    BeginFigureDraw(this, context, false, &local, &keyline);
    DrawMembers(local, nullptr);
    context.drawnCount = local.drawnCount;
}

bool ElemList::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    if (this == excluded)
        return false;
    return DrawMembers(context, excluded);
}

bool ElemList::CopyIfInRect(Element* target, CopyRequest& request) {
    if (this == request.excluded)
        return false;
    bool answer = true;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        Element* m = Member(members_, i);
        if (m->IsHidden())
            continue;
        answer = m->CopyIfInRect(target, request);
        if (!answer)
            break;
    }
    return answer;
}

bool ElemList::TraverseStep(ElemTraversal& t) {
    switch (t.phase) {
    case kPhaseVisit:
        t.NextPhase();
        return !(t.flags & kTraverseSkipContainers);
    case kPhaseMembers:
        t.StepMembers(GetCount(), [this](int32_t i) { return Member(members_, i); });
        return false;
    default:
        return Element::TraverseStep(t);
    }
}

int16_t ElemList::IndexOfChild(Element* child) {
    return members_ ? static_cast<int16_t>(members_->IndexOf(child)) : -1;
}

Element* ElemList::GetElem(int16_t index) {
    if (!members_ || index < 0 || index >= members_->Count())
        return nullptr;
    return Member(members_, index);
}

void ElemList::InsertElem(Element* element, int16_t index) {
    if (!element)
        return;
    if (!members_)
        members_ = static_cast<MList*>(RetainObj(NewMList(classid::kElement)));
    element->SetParent(this);
    InvalidateBBox();
    MListIndex* memberIndex = LongListIndex(this, members_);
    if (memberIndex ? memberIndex->Contains(members_, element) : members_->IndexOf(element) >= 0)
        return;
    const uint64_t before = members_->Revision();
    if (index == kAppendIndex)
        members_->Append(element);
    else
        members_->InsertAt(index, element);
    if (memberIndex)
        memberIndex->NoteAdded(members_, before, element);
    if (DocumentContext* context = element->GetDocContext())
        context->FireItemsChanged(element, true);
}

void ElemList::AddElem(Element* element, bool atEnd) {
    InsertElem(element, atEnd ? kAppendIndex : 0);
}

bool ElemList::HoldsElement(const Element* member) {
    if (!members_)
        return false;
    MListIndex* index = LongListIndex(this, members_);
    return index ? index->Contains(members_, member) : members_->IndexOf(member) >= 0;
}

void ElemList::RelinkChildren() {
    // A member whose parent is right already is left alone: every save
    // relinks, and storing the same parent into each of a large document's
    // elements would only dirty their memory.
    //
    // For each member this is the save's first touch of the element, and
    // the test alone does too little to hide the miss: the member 96 turns
    // ahead is fetched (its first two cache lines, where the class and the
    // parent lie). A turn takes a few nanoseconds, so nearer fetches (8, 32
    // ahead) arrive too late to matter; 96 took 3 to 6 per cent off a
    // large document's plain save.
    constexpr int32_t kFetchAhead = 96;
    const auto fetch = [](const Object* member) {
        if (member == nullptr)
            return;
        const auto* at = reinterpret_cast<const char*>(member);
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
    };
    int32_t i = members_ ? members_->Count() - 1 : -1;
    while (i >= 0) {
        const MList* members = members_;
        if (members->Holes() != 0 || i >= members->Count()) [[unlikely]] {
            // A list with holes (an iteration of it runs) or fewer entries
            // than the turn (one removed): the look-ups, which skip the
            // holes and raise where they did.
            if (i >= kFetchAhead)
                if (const Object* ahead = members->At(i - kFetchAhead))
                    fetch(ahead);
            if (Fileable* m = ParentedMember(members_, i); m && m->GetParent() != this)
                m->SetParent(this);
            --i;
            continue;
        }
        // Slot i holds entry i. Asking a member for its parent edits no
        // list, so the slots are read in place until a member is given
        // this parent (a SetParent may edit the list); the turn after that
        // reads the list again. A null entry is passed to the fetch, which
        // skips it (an offset from a null pointer is undefined).
        Object* const* slots = members->RawSlots();
        bool relinked = false;
        for (; i >= kFetchAhead && !relinked; --i) {
            fetch(slots[i - kFetchAhead]);
            auto* m = static_cast<Fileable*>(slots[i]);
            if (m && m->GetParent() != this) {
                m->SetParent(this);
                relinked = true;
            }
        }
        for (; i >= 0 && !relinked; --i) {
            auto* m = static_cast<Fileable*>(slots[i]);
            if (m && m->GetParent() != this) {
                m->SetParent(this);
                relinked = true;
            }
        }
    }
}

int16_t ElemList::GetResolution() {
    int16_t result = 0;
    bool differ = false;
    int16_t firstNonZero = 0;
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        const int16_t r = Member(members_, i)->GetResolution();
        if (r != 0) {
            if (firstNonZero != 0 && r != firstNonZero)
                differ = true;
            if (firstNonZero == 0)
                firstNonZero = r;
        }
        if (std::abs(r) > std::abs(result))
            result = r;
    }
    return differ ? static_cast<int16_t>(-result) : result;
}

void ElemList::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    Element::CollectPSUsage(emitter, rect, flag);
    try {
        for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
            Element* m = Member(members_, i);
            if (!OwnedByCurrent(m))
                continue;
            PollAbortOrCancel();
            m->CollectPSUsage(emitter, nullptr, flag);
            if (emitter)
                emitter->CountElement();
        }
    } catch (...) {
        throw;
    }
}

void ElemList::InsertElemNotified(Element* element, int16_t index, DocMan* docMan) {
    if (docMan)
        docMan->InsertElement(element, this, index);
    else
        InsertElem(element, index);
}

void ElemList::CopyRelinkParent(AssocCmd* command) {
    Element::CopyRelinkParent(command);
    Object* copyObject = nullptr;
    if (!command || !command->Lookup(this, &copyObject))
        return;
    auto* copy = ObjectCast<ElemList>(copyObject);
    if (!copy)
        return;
    OPtr<MList> refill(NewMList(classid::kElement));
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        Element* m = Member(members_, i);
        m->CopyRelinkParent(command);
        Object* memberCopy = nullptr;
        if (command->Lookup(m, &memberCopy) && memberCopy)
            refill->Append(memberCopy);
    }
    copy->ReplaceMemberList(refill.get());
    copy->RelinkChildren();
}

int32_t ElemList::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                             void* data, bool* keep) {
    if (mode == 0 || mode == 1 || mode == 3) {
        for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
            bool ignored = false;
            Member(members_, i)->SelectTest(1, rect, tolerance, matrix, data, &ignored);
        }
    }
    return Element::SelectTest(mode, rect, tolerance, matrix, data, keep);
}

void ElemList::GetBoundsUntransformed(FixedRect* out) {
    FixedRect box{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        FixedRect b = kEmptyUnionBox;
        Member(members_, i)->GetBoundsUntransformed(&b);
        if (!IsEmptyBox(b))
            Union(box, b);
    }
    *out = box;
}

int16_t ElemList::RemoveElem(Element* element) {
    if (!members_)
        return -1;
    OPtr<Element> hold(element);
    if (DocumentContext* context = element->GetDocContext())
        context->FireItemsChanged(element, false);
    if (!members_)
        return -1;
    MListIndex* memberIndex = LongListIndex(this, members_);
    const uint64_t before = members_->Revision();
    // Outside an iteration, with no holes, removing the entry at its
    // position is what Remove does after its walk.
    int32_t at = -1;
    if (memberIndex && members_->Holes() == 0 && members_->IterDepth() == 0)
        at = memberIndex->Find(members_, element);
    if (at >= 0)
        members_->RemoveAt(at);
    else
        at = members_->Remove(element);
    if (at >= 0 && memberIndex)
        memberIndex->NoteRemoved(members_, before, element);
    return static_cast<int16_t>(at);
}

void ElemList::LinkAttrs(bool attach, int32_t mode) {
    Element::LinkAttrs(attach, mode);
    for (int32_t i = 0; members_ && i < members_->Count(); ++i)
        Member(members_, i)->LinkAttrs(attach, mode);
}

void ElemList::Attach(Object* parent, PropLst* list) {
    Element::Attach(parent, list);
    OPtr<MList> fresh(NewMList(classid::kElement));
    ReplaceMemberList(fresh.get());
}

void ElemList::WritePSChildren(PSEmitter* emitter) {
    for (int32_t i = 0; members_ && i < members_->Count(); ++i) {
        Element* m = Member(members_, i);
        if (!OwnedByCurrent(m))
            continue;
        PollAbortOrCancel();
        FixedRect box = kEmptyUnionBox;
        m->GetBBoxXformed(true, nullptr, &box);
        if (!emitter->AcceptsBox(box))
            continue;
        m->WritePS(emitter);
        emitter->ElementWritten();
        emitter->SetState(kPSReclaimStep);
    }
}

bool ElemList::WritePSUntil(PSEmitter* emitter, Element* stop) {
    if (this == stop)
        return false;
    bool answer = true;
    for (int32_t i = 0; members_ && i < members_->Count() && answer; ++i) {
        Element* m = Member(members_, i);
        if (m == stop)
            return false;
        if (auto* group = ObjectCast<ElemList>(m); group && IsPlainGroup(m)) {
            answer = group->WritePSUntil(emitter, stop);
            continue;
        }
        FixedRect box = kEmptyUnionBox;
        m->GetBBoxXformed(true, nullptr, &box);
        if (emitter->AcceptsBox(box)) {
            answer = m->WritePSUnlessSelf(emitter, stop);
            emitter->ElementWritten();
            emitter->SetState(kPSReclaimStep);
        } else if (m->IsKindOf(classid::kSymbolInstance) || m->IsKindOf(classid::kEnvelope)) {
            if (TraversalFinds(m, stop, 0x406))
                answer = false;
        }
    }
    return answer;
}

void ElemList::RemoveChildViaCommand(AssocCmd*, Element*) {}

void ElemList::InsertChildViaCommand(AssocCmd*, Element*, int16_t) {}

// --- Collector

Object* Collector::Clone() const {
    return const_cast<Collector*>(this)->DeepClone();
}

int16_t Collector::ClipDepth() {
    int16_t depth = 0;
    for (int16_t i = 0; i < GetCount(); ++i)
        depth = std::max(depth, GetElem(i)->ClipDepth());
    return depth;
}

int16_t Collector::GroupDepth(bool flag) {
    int16_t depth = 0;
    for (int16_t i = 0; i < GetCount(); ++i)
        depth = std::max(depth, GetElem(i)->GroupDepth(flag));
    return static_cast<int16_t>(depth + (flag ? 0 : 1));
}

Object* Collector::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<ElemList> copy(CloneEmpty());
    if (block) {
        const int32_t serial = block->NextSerial();
        if (serial >= 0) {
            const TagValue v = TagValue::Int(serial);
            copy->PutTag(tag::kUserWord, &v);
        }
    }
    if (PropLst* list = GetAttrList()) {
        OPtr<Object> duplicated(CloneIfAttributed(list, target, block, nullptr, docMan));
        copy->SetAttrList(ObjectCast<PropLst>(duplicated.get()));
    }
    for (int16_t i = 0; i < GetCount(); ++i) {
        NewGuard<Object> member(GetElem(i)->Duplicate(target, block, copy.get(), docMan));
    }
    if (auto* into = ObjectCast<Element>(container))
        copy->AddToWith(into, kAppendIndex, docMan);
    return copy.Hand();
}

void Collector::ReportPoints(FixedRect*, PointSink* sink) {
    if (!sink)
        return;
    int16_t count = 0;
    FixedPoint points[kMaxHandles];
    GetHandles(&count, points);
    for (int16_t i = 0; i < count; ++i)
        sink->ReportPoint(5, points[i].x, points[i].y);
}

Element* Collector::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) {
    Element* candidate = nullptr;
    for (int16_t i = static_cast<int16_t>(GetCount() - 1); i >= 0; --i) {
        Element* m = GetElem(i);
        if (!OwnsElement(request, m))
            continue;
        FixedRect box;
        m->GetBBox(1, &box);
        if (!Meets(box, request.rect))
            continue;
        const int16_t before = status ? *status : 0;
        Element* hit = m->FindHit(request, anyHit, mode, exclusions, status);
        if (!hit)
            continue;
        if (mode == 0) {
            if (anyHit)
                return hit;
            break;
        }
        const bool excluded = exclusions && exclusions->IndexOf(hit) >= 0;
        if (!excluded) {
            if (before != 0 || (status && *status == 3)) {
                if (status)
                    *status = 3;
                return hit;
            }
            if (!candidate)
                candidate = hit;
        } else if (status) {
            *status = 1;
        }
        if (!anyHit)
            break;
    }
    return candidate;
}

int16_t Collector::HitsPoint(HitRequest& request) {
    for (int16_t i = static_cast<int16_t>(GetCount() - 1); i >= 0; --i) {
        Element* m = GetElem(i);
        FixedRect box;
        m->GetBBox(1, &box);
        if (!Meets(box, request.rect))
            continue;
        if (int16_t hit = m->HitsPoint(request))
            return hit;
    }
    return 0;
}

void Collector::WritePS(PSEmitter* emitter) {
    Object* halftone = GetAttr(PropKey(Key::kHalftone));
    if (halftone) {
        emitter->SetState(kPSHalftone, &halftone);
        emitter->SetState(kPSSave);
    }
    if (emitter->GetFlags() & kPSNoteComments) {
        if (auto* note = ObjectCast<MString>(GetAttr(PropKey(Key::kNote)))) {
            emitter->Write("%");
            emitter->Write(note->GetText());
            emitter->Write("\r\n");
        }
    }
    WritePSChildren(emitter);
    if (halftone) {
        emitter->SetState(kPSRestore);
        emitter->SetState(kPSEndHalftone, &halftone);
    }
}

void Collector::GetHandles(int16_t* count, FixedPoint* points) {
    if (points) {
        FixedRect box;
        GetBBox(0, &box);
        FixedMatrix fromPage = kIdentityMatrix;
        GetMatrix(nullptr, &fromPage, false);
        // The corners in handle order (RectCornerPair numbering 1..4).
        const FixedPoint corners[4] = {{box.x1, box.y0}, {box.x0, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}};
        for (int i = 0; i < 4; ++i)
            points[i] = MtxTransformPoint(fromPage, corners[i].x, corners[i].y);
    }
    if (count)
        *count = 4;
}

void Collector::AccessColor(int16_t which, Object** color, bool get) {
    if (!get) {
        for (int16_t i = 0; i < GetCount(); ++i)
            GetElem(i)->AccessColor(which, color, false);
        return;
    }
    if (!color)
        return;
    *color = nullptr;
    if (GetCount() == 0)
        return;
    Object* first = nullptr;
    GetElem(0)->AccessColor(which, &first, true);
    MName* marker = MultiValuedMarker();
    if (first == marker) {
        *color = marker;
        return;
    }
    ElemTraversal t(kTraverseMembers | kTraverseSkipRoot | kTraverseSkipContainers);
    t.Push(this);
    while (t.depth > 0) {
        if (!t.current->TraverseStep(t))
            continue;
        Object* c = nullptr;
        t.current->AccessColor(which, &c, true);
        if (c == marker || CompareObjects(c, first) != 0) {
            *color = marker;
            return;
        }
    }
    *color = first;
}

Object* Collector::ShallowClone() {
    return ElemList::Clone();
}

void Collector::AttachToDocument(DocMan* docMan) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->AttachToDocument(docMan);
    Element::AttachToDocument(docMan);
}

void Collector::DetachFromDocument(DocMan* docMan) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->DetachFromDocument(docMan);
}

void Collector::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->DropColor(command, color, x, y, mode);
}

void Collector::AssocTouch(AssocCmd* command) {
    if (!command)
        return;
    Object* copyObject = nullptr;
    command->Lookup(this, &copyObject);
    auto* copy = ObjectCast<ElemList>(copyObject);
    OPtr<MList> refill(copy ? NewMList(classid::kElement) : nullptr);
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* m = GetElem(i);
        m->AssocTouch(command);
        Object* memberCopy = nullptr;
        if (copy && command->Lookup(m, &memberCopy) && memberCopy)
            refill->Append(memberCopy);
    }
    if (copy)
        copy->ReplaceMemberList(refill.get());
}

void Collector::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->CopyPutTag(command, id, value);
}

void Collector::CopyRemoveTag(AssocCmd* command, TagId id) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->CopyRemoveTag(command, id);
}

Element* Collector::TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) {
    TransformRecord adjusted = transform;
    AdjustTransformForHandle(this, part, flags, &adjusted);
    auto* copy = ObjectCast<ElemList>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return nullptr;
    for (int16_t i = 0; i < copy->GetCount(); ++i)
        copy->GetElem(i)->TransformCopy(command, adjusted, kPartWhole, 0);
    Element::Transform(adjusted, part, flags);
    return copy;
}

void Collector::RemoveAttr(MName* name) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->RemoveAttr(name);
}

int32_t Collector::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                              void* data, bool* keep) {
    if (mode != 7)
        return ElemList::SelectTest(mode, rect, tolerance, matrix, data, keep);
    if (keep)
        *keep = true;
    for (int16_t i = 0; i < GetCount(); ++i) {
        bool memberKeep = true;
        if (int32_t r = GetElem(i)->SelectTest(7, rect, tolerance, matrix, data, &memberKeep))
            return r;
    }
    if (keep)
        *keep = false;
    return 0;
}

void Collector::SetEvenOdd(bool on) {
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->SetEvenOdd(on);
}

void Collector::SetAttr(MName* name, Object* value) {
    OPtr<Object> hold(value);
    for (int16_t i = 0; i < GetCount(); ++i)
        GetElem(i)->SetAttr(name, value);
}

void Collector::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                             bool memberFlag) {
    TransformRecord feedback = transform;
    if (part >= 1)
        AdjustTransformForHandle(this, part, flags, &feedback);
    else
        AdjustTransformForHandle(this, 0, flags, &feedback);
    if (memberFlag) {
        if (IsKindOf(classid::kBlendObject) && GetCount() > 0) {
            GetElem(0)->DrawPartDrag(kPartWhole, flags, feedback, env, false);
            if (GetCount() > 1)
                GetElem(static_cast<int16_t>(GetCount() - 1))->DrawPartDrag(kPartWhole, flags, feedback, env, false);
            return;
        }
        ElemTraversal t(0x16, 2);
        t.Push(this);
        while (t.depth > 0)
            if (t.current->TraverseStep(t))
                t.current->DrawPartDrag(kPartWhole, flags, feedback, env, false);
        return;
    }
    if (!env)
        return;
    FixedRect box;
    GetBBox(0, &box);
    FixedPoint c[4];
    MtxTransformRect(feedback.matrix, box.x0, box.y0, box.x1, box.y1, c);
    env->FramePolygon(c, 4);
}

void Collector::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    TransformRecord adjusted = transform;
    AdjustTransformForHandle(this, part, flags, &adjusted);
    for (int16_t i = 0; i < GetCount(); ++i) {
        Element* m = GetElem(i);
        m->Transform(adjusted, kPartWhole, 0);
        m->InvalidateBBox();
    }
    Element::Transform(adjusted, part, flags);
}

Object* Collector::ConvertToPath(AssocCmd*) {
    NewGuard<List> list(NewList(classid::kElement));
    for (int16_t i = 0; i < GetCount(); ++i) {
        NewGuard<Element> copy(static_cast<Element*>(GetElem(i)->Clone()));
        copy->SetParent(GetParent());
        list->Append(copy.get());
    }
    return list.Hand();
}

void Collector::RemoveChildViaCommand(AssocCmd* command, Element* member) {
    auto* copy = ObjectCast<ElemList>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return;
    const int16_t index = IndexOfChild(member);
    Object* memberCopy = nullptr;
    Element* target = command->Lookup(member, &memberCopy) ? ObjectCast<Element>(memberCopy) : nullptr;
    if (!target || copy->IndexOfChild(target) < 0)
        target = copy->GetElem(index);
    if (target)
        copy->RemoveElem(target);
    copy->InvalidateBBox();
    if (copy->GetCount() == 0 && RemovedWhenEmpty())
        if (auto* parent = ObjectCast<ElemList>(GetParentElement()))
            parent->RemoveChildViaCommand(command, this);
}

void Collector::InsertChildViaCommand(AssocCmd* command, Element* member, int16_t index) {
    auto* copy = ObjectCast<ElemList>(command ? command->GetCopy(this) : nullptr);
    if (!copy)
        return;
    copy->InvalidateBBox();
    copy->InsertElem(member, std::min<int16_t>(index, copy->GetCount()));
}

// --- Free functions

MList* GetElems(ElemList* list) {
    return list ? list->GetElems() : nullptr;
}

void ReplaceElemAt(ElemList* list, int16_t index, Element* element) {
    MList* members = list->GetElems();
    if (!members || index < 0 || index >= members->Count())
        return;
    members->SetAt(index, element);
    element->SetParent(list);
}

Element* ElemListToGroup(ElemList* list) {
    NewGuard<Group> group(NewGroup());
    group->SetParent(list->GetParent());
    OPtr<MList> members(list->GetElems() ? static_cast<MList*>(list->GetElems()->Clone()) : NewMList(classid::kElement));
    group->ReplaceMemberList(members.get());
    return group.Hand();
}

bool CollapseWholeCollectors(MList* elements, MList* replacements, bool paired) {
    auto counts = [&](int32_t i) {
        return !paired || !replacements || i >= replacements->Count() || replacements->At(i) == nullptr;
    };
    std::vector<Collector*> collectors;
    for (int32_t i = 0; i < elements->Count(); ++i) {
        auto* e = ObjectCast<Element>(elements->At(i));
        if (!e || !counts(i))
            continue;
        auto* c = ObjectCast<Collector>(e->GetParentElement());
        if (c && std::find(collectors.begin(), collectors.end(), c) == collectors.end())
            collectors.push_back(c);
    }
    bool collapsed = false;
    for (Collector* c : collectors) {
        int32_t listed = 0;
        for (int32_t i = 0; i < elements->Count(); ++i) {
            auto* e = ObjectCast<Element>(elements->At(i));
            if (e && counts(i) && e->GetParentElement() == c)
                ++listed;
        }
        if (listed < c->GetCount())
            continue;
        if (!paired && replacements) {
            bool parentOfReplacement = false;
            for (int32_t i = 0; i < replacements->Count() && !parentOfReplacement; ++i) {
                auto* r = ObjectCast<Element>(replacements->At(i));
                parentOfReplacement = r && r->GetParent() == c;
            }
            if (parentOfReplacement)
                continue;
        }
        OPtr<Collector> hold(c);
        OPtr<MList> newElements(NewMList());
        OPtr<MList> newReplacements(paired && replacements ? NewMList() : nullptr);
        for (int32_t i = 0; i < elements->Count(); ++i) {
            auto* e = ObjectCast<Element>(elements->At(i));
            if (e && counts(i) && e->GetParentElement() == c)
                continue;
            newElements->Append(elements->At(i));
            if (newReplacements)
                newReplacements->Append(i < replacements->Count() ? replacements->At(i) : nullptr);
        }
        newElements->Append(c);
        if (newReplacements)
            newReplacements->Append(nullptr);
        elements->RemoveAll();
        for (int32_t i = 0; i < newElements->Count(); ++i)
            elements->Append(newElements->At(i));
        if (newReplacements) {
            replacements->RemoveAll();
            for (int32_t i = 0; i < newReplacements->Count(); ++i)
                replacements->Append(newReplacements->At(i));
        }
        collapsed = true;
    }
    return collapsed;
}

void AdjustTransformForHandle(Element* element, int32_t part, int32_t flags, TransformRecord* transform) {
    if (part > 0) {
        FixedRect box;
        element->GetBBox(0, &box);
        const int32_t handle = ((part - kPartHandleBase) & 0xFFFF) + 1;
        FixedPoint corner{}, anchor{};
        RectCornerPair(box, handle, &corner, &anchor);
        if (flags & 0x10)
            anchor = FixedPoint{box.x0 / 2 + box.x1 / 2, box.y0 / 2 + box.y1 / 2};
        const FixedPoint moved = MtxTransformPoint(transform->matrix, corner.x, corner.y);
        FixedMatrix m = kIdentityMatrix;
        ConstrainDragRect(anchor, corner, moved, (flags & 0x8) != 0, (flags & 0x20) != 0, false, (flags & 0x10) != 0,
                          nullptr, &m);
        transform->matrix = m;
        return;
    }
    // A move snaps the image of the origin through the view (none here:
    // the translation stays as it is).
}

}  // namespace iw
