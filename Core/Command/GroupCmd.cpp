/*
 * Implements undoable commands that restructure the element tree: grouping, ungrouping,
 * restacking, moving one element beside or into another, and moving an entry of a document list.
 * Init decides what will move and records it, Do carries it out, and Undo replays the record
 * backwards. Because an index is valid only for the tree state in which it was read, Do and Undo
 * must alternate, and multi-element commands undo their steps in the opposite order. The helpers
 * in group_cmd_detail clamp indexes, work with or without a document, and sort elements by
 * stacking place. Grouping leaves a layer name on elements that ungrouping can use to send pieces
 * back.
 */
#include "Core/Command/GroupCmd.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Object/UserAbort.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Props/Prefs.h"

namespace iw {

IW_REGISTER_CLASS(GroupCmd);
IW_REGISTER_CLASS(UngroupCmd);
IW_REGISTER_CLASS(ArrangeCmd);
IW_REGISTER_CLASS(OrderCmd);
IW_REGISTER_CLASS(MoveItemCmd);

namespace group_cmd_detail {

// Each preference name is repeated as a literal in the Init method that reads it, so the two
// spellings have to change together.
const PrefDefault kGroupTransformsAsUnitDefault("GroupTransformsAsUnit", "No");
const PrefDefault kUngroupRememberLayersDefault("RememberLayers", "Yes");
const PrefDefault kUngroupSuperLockedDefault("SuperLocked", "Yes");
struct GroupCmdState : RuntimeState {
    UngroupQuestionHook question = nullptr;
};

// The hook is kept in the Runtime's state instead of a static variable here, so the setter and Ask
// must both reach it through this function.
GroupCmdState& TheGroupCmdState() {
    return Runtime::Get().State<GroupCmdState>();
}

bool Ask(const std::string& text) {
    // Without a hook there is nobody to ask: the ungroup goes on.
    UngroupQuestionHook hook = TheGroupCmdState().question;
    return !hook || hook(text);
}

// The search starts at the parent, so a blend that is not itself nested in another blend gives
// false. That is how UngroupCmd can take a blend apart while elements inside one are refused.
bool InsideBlend(Element* element) {
    for (Element* p = element ? element->GetParentElement() : nullptr; p; p = p->GetParentElement())
        if (p->IsKindOf(classid::kNewBlend))
            return true;
    return false;
}

// The depth of group nesting (groups only) and of any nesting (every
// container) of the element's tree, the element included.
int32_t NestingDepth(Element* element, bool groupsOnly) {
    // Only the deepest child branch counts, not the sum of the branches. With groupsOnly, a path
    // gives 0, a group holding that path gives 1, and a group around that group gives 2.
    int32_t below = 0;
    const int16_t count = element->IsKindOf(classid::kElemList) ? element->GetCount() : 0;
    for (int16_t i = 0; i < count; ++i)
        below = std::max(below, NestingDepth(element->GetElem(i), groupsOnly));
    const bool counts = groupsOnly ? element->IsKindOf(classid::kGroup) : element->IsKindOf(classid::kElemList);
    return below + (counts ? 1 : 0);
}

// Narrows an index for the 16-bit element calls by limiting it first. A plain cast would turn
// 40000 into -25536, whereas here a negative index becomes 0 and one above kAppendIndex becomes
// kAppendIndex.
int16_t Index16(int32_t index) {
    return static_cast<int16_t>(std::clamp<int32_t>(index, 0, kAppendIndex));
}

// Moves element into parent at index, through the document when there is
// one.
void MoveChild(DocMan* document, Element* element, Element* parent, int32_t index) {
    if (!parent)
        return;
    const int16_t at = Index16(index);
    if (document) {
        document->MoveElement(element, parent, at);
        return;
    }
    // Between RemoveElem and InsertElem no parent refers to the element, so this reference keeps
    // it alive across the gap.
    OPtr<Element> hold(element);
    if (Element* old = element->GetParentElement())
        old->RemoveElem(element);
    // The count is read after the removal, so a move within one parent is limited by the shortened
    // list: of three children two remain, and an append lands at index 2.
    parent->InsertElem(element, std::min<int16_t>(at, parent->GetCount()));
}

void Remove(DocMan* document, Element* element) {
    if (document)
        document->RemoveElement(element, true, true);
    else
        element->IndexInParent();
}

// Puts an element back at a recorded index, or at the end for kAppendIndex. Layers take a separate
// path because they belong to the document's layer list: they are inserted with a null parent, and
// a foreground layer is appended whatever index is given. Without a document a layer is not
// inserted, and any other element without a parent is ignored.
void Insert(DocMan* document, Element* element, Element* parent, int32_t index) {
    if (element->IsKindOf(classid::kLayer)) {
        if (document) {
            auto* layer = static_cast<Layer*>(element);
            document->InsertElement(layer, nullptr, layer->IsForeground() ? kAppendIndex : Index16(index));
        }
        return;
    }
    if (!parent)
        return;
    const int16_t at = std::min<int16_t>(Index16(index), parent->GetCount());
    if (document)
        document->InsertElement(element, parent, at);
    else
        parent->InsertElem(element, at);
    NoteElemChanged(element);
}

// The list's elements in stacking order, grouped by parent: the elements
// of one parent together and from the bottom up, the parents in paint
// order. The arrangement keeps the relative order of the elements of one
// parent only when their entries come so, whatever order the selection was
// made in.
std::vector<Element*> InStackingOrder(DocMan* document, MList* list) {
    MList* layers = document && document->AccessBlock() ? document->AccessBlock()->GetLayerList() : nullptr;
    // The indexes from the layer list down to the element (-1 for a top
    // that is not in the layer list).
    auto place = [&](Element* element) {
        // For child 2 of a group that is child 0 of layer 1, the walk upwards collects 2, 0, 1,
        // and the reversal gives 1, 0, 2. The last number is then split off as the element's own
        // index, leaving 1, 0 as the place of its parent.
        std::vector<int32_t> indexes;
        Element* top = element;
        for (Element* parent = element->GetParentElement(); parent; parent = parent->GetParentElement()) {
            indexes.push_back(parent->IndexOfChild(top));
            top = parent;
        }
        indexes.push_back(layers ? layers->IndexOf(top) : -1);
        std::reverse(indexes.begin(), indexes.end());
        return indexes;
    };
    struct Item {
        Element* element;
        std::vector<int32_t> parentPlace;
        int32_t index;
    };
    std::vector<Item> items;
    const int32_t n = list ? list->Count() : 0;
    for (int32_t k = 0; k < n; ++k)
        if (auto* element = ObjectCast<Element>(list->At(k))) {
            std::vector<int32_t> at = place(element);
            const int32_t index = at.back();
            at.pop_back();
            items.push_back(Item{element, std::move(at), index});
        }
    // Vectors compare number by number and a prefix comes before a longer vector, so the direct
    // children of layer 1 (parent place 1) precede the children of a group in it (parent place 1,
    // 0). ArrangeCmd::Init relies on children of one parent being adjacent.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.parentPlace != b.parentPlace)
            return a.parentPlace < b.parentPlace;
        return a.index < b.index;
    });
    std::vector<Element*> out;
    out.reserve(items.size());
    for (const Item& item : items)
        out.push_back(item.element);
    return out;
}

// The number of master-page layer instances at the bottom of a layer (0
// when every member is one).
int32_t BottomInstances(Element* layer) {
    const int16_t count = layer->GetCount();
    int32_t n = 0;
    while (n < count && layer->GetElem(static_cast<int16_t>(n))->IsKindOf(classid::kMasterPageLayerInstance))
        ++n;
    // Two instances below a path give 2, which is the index of the path. With nothing above the
    // instances the count would lie one past the last child and could not serve as a target index.
    return n == count ? 0 : n;
}

// A conversion may yield one element or a list of them, and this lets callers treat both alike.
// List entries are visited from first to last; an entry that is not an element is skipped, and a
// plain list inside the list is not opened.
template <class F>
void EachElement(Object* x, F f) {
    if (auto* list = ObjectCast<MList>(x)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                f(e);
    } else if (auto* e = ObjectCast<Element>(x)) {
        f(e);
    }
}

}  // namespace group_cmd_detail

// Replaces any earlier hook; null removes it. UngroupCmd::Init asks its questions through this
// hook, so it has to be set before the command is created.
void SetUngroupQuestionHook(UngroupQuestionHook hook) {
    group_cmd_detail::TheGroupCmdState().question = hook;
}

// --- GroupCmd

GroupCmd::~GroupCmd() = default;

GroupCmd* GroupCmd::Create(DocMan* document, MName* name) {
    return CreateCommand<GroupCmd>(document, name);
}

// The cast holds because group_ is assigned in Init alone, from the result of NewGroup.
Group* GroupCmd::GetGroup() const {
    return static_cast<Group*>(group_.get());
}

// Creates the group and picks the members, but moves nothing: the members stay in their parents
// until Do. The document's current layer receives the group, or its default layer when there is no
// current one.
void GroupCmd::Init(DocMan* document, MName* name) {
    using namespace group_cmd_detail;
    (void)CheckUserAbort();
    OPtr<Group> group(NewGroup());
    if (GetPrefBool("GroupTransformsAsUnit"))
        group->ReplaceTransform(&kIdentityMatrix);
    auto* layer = ObjectCast<Element>(DocGetValue(document, "CurrentLayer"));
    if (!layer && document)
        layer = document->GetDefaultLayer();
    group->Attach(layer, nullptr);
    group_ = group.get();
    layer_ = layer;
    ShowCaseCmd::Init(classid::kGroupCmd, document, name, group.get());
    List* selection = DocGetSelection(document);
    sourceSelection_ = selection;
    int32_t groupDepth = 0;
    int32_t otherDepth = 0;
    for (int32_t i = 0; selection && i < selection->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (!element || element->IsLocked() || InsideBlend(element))
            continue;
        // The destination is a raw pointer, kept valid by group_ for as long as the command lives.
        // The index is a placeholder, since grouping places members by their position in members_
        // and records the old index as it goes.
        members_.push_back(Member{OPtr<Element>(element), group.get(), 0, {}, false});
        // The added 1 is the new group itself. A member that already nests seven groups gives 8
        // and is accepted; one that nests eight gives 9 and raises error 10. The second depth
        // counts every kind of container against its own limit.
        groupDepth = std::max(groupDepth, NestingDepth(element, true) + 1);
        otherDepth = std::max(otherDepth, NestingDepth(element, false) + 1);
    }
    if (groupDepth > kMaxGroupNesting || otherDepth > kMaxOtherNesting)
        Raise(10);
}

// Runs in both directions with one record per member: after each move the member's destination and
// index are overwritten with where it came from, so the next run is the reverse. Calling it twice
// with the same flag would therefore use the wrong destinations.
void GroupCmd::MoveMembers(bool grouping) {
    using namespace group_cmd_detail;
    DocMan* document = GetDocMan();
    std::vector<Element*> touched;
    MName* key = OldLayerNameKey();
    const auto n = static_cast<int32_t>(members_.size());
    // The watchers learn that a structure change begins and, below, that it
    // ended.
    if (document)
        document->NotifyWatchers(2, this);
    for (int32_t k = 0; k < n; ++k) {
        (void)CheckUserAbort();
        // Undo has to go backwards because each index was read after the earlier members had left.
        // Grouping A and B out of A, B, C records 0 for both; putting back B and then A restores
        // A, B, C, while A first would give B, A, C.
        Member& m = members_[static_cast<size_t>(grouping ? k : n - 1 - k)];
        Element* element = m.element.get();
        Element* oldParent = element->GetParentElement();
        if (oldParent && std::find(touched.begin(), touched.end(), oldParent) == touched.end())
            touched.push_back(oldParent);
        const int32_t oldIndex = oldParent ? oldParent->IndexOfChild(element) : 0;
        if (grouping) {
            // Only a member taken straight from a layer is tagged with the layer's name; one taken
            // from inside another container keeps the attributes it has. The earlier value is
            // saved on every run, so a redo starts from the current one.
            if (auto* layer = ObjectCast<Layer>(oldParent)) {
                Object* previous = nullptr;
                m.hadLayerName = element->HasAttr(key, &previous);
                m.previousLayerName = previous;
                // The element's own list: a group would pass the name on to its
                // members.
                element->Element::SetAttr(key, layer->GetName());
            }
            MoveChild(document, element, m.destination, k);
            if (document && oldParent != layer_.get())
                document->ElementChanged(element, 0, true);
        } else {
            // The name the element had before it was grouped comes back.
            if (ObjectCast<Layer>(m.destination)) {
                // An attribute that was absent is removed instead of being set to an empty value,
                // so undo restores its absence too. The test for a layer destination matches the
                // case in which grouping wrote the name.
                if (m.hadLayerName)
                    element->Element::SetAttr(key, m.previousLayerName.get());
                else
                    element->Element::RemoveAttr(key);
            }
            MoveChild(document, element, m.destination, m.index);
            if (document)
                document->ElementChanged(element, 0, true);
        }
        // These values were read before the move, so they describe the tree to which the opposite
        // run must return.
        m.destination = oldParent;
        m.index = oldIndex;
    }
    // The parents that lost members have to recompute their bounds. Each is listed once however
    // many members it lost; on undo the only such parent is the group.
    for (Element* parent : touched)
        parent->InvalidateBBox();
    DocMarkSelectionStale(document, 1);
    if (document)
        document->NotifyWatchers(3, this);
}

// The group goes in empty at the top of its layer before any member moves, so that the members
// enter a container that already has its place in the tree.
void GroupCmd::Do() {
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    if (document)
        document->InsertElement(group_.get(), layer_.get(), kAppendIndex, false, false, true, true);
    else if (layer_)
        layer_->InsertElem(group_.get(), kAppendIndex);
    NoteElemChanged(group_.get());
    MoveMembers(true);
    Show(false, false, false, true, true);
}

// Undoes the steps of Do in the opposite order: the members return to their old parents first, so
// the group is already empty when it is taken out.
void GroupCmd::Undo() {
    DocMan* document = GetDocMan();
    Show(false, true, false, false, false);
    MoveMembers(false);
    if (document)
        document->RemoveElement(group_.get(), false, true);
    else
        group_->IndexInParent();
    Show(false, false, true, false, false);
}

// --- UngroupCmd

UngroupCmd::~UngroupCmd() = default;

UngroupCmd* UngroupCmd::Create(DocMan* document, MName* name, MList* list) {
    return CreateCommand<UngroupCmd>(document, name, list);
}

// Converts every suitable element up front and stores source and result pairs; Do and Undo then
// only exchange the two in the tree. Elements that cannot be taken apart are skipped silently, so
// entries_ may end up empty.
void UngroupCmd::Init(DocMan* document, MName* name, MList* list) {
    using namespace group_cmd_detail;
    // One copier serves all conversions and is kept with the command, because ExchangeWithCopies
    // looks up the pieces in it on every Do and Undo.
    copier_ = AssocCmd::Create(document, nullptr);
    const bool superLocked = GetPrefBool("SuperLocked");
    std::vector<std::string> warnings;
    OPtr<MList> sources(NewMList(classid::kElement));
    OPtr<MList> results(NewMList());
    MName* warningKey = PropKey(Key::kUngroupWarning);
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element)
            continue;
        // A clipping path stands for its clip group.
        if (auto* clip = ObjectCast<ClipGroup>(element->GetParentElement()); clip && clip->GetClipPath() == element)
            element = clip;
        // The check comes after a clipping path has been replaced by its clip group, so selecting
        // both, or the same element twice, still gives one entry. A second entry would try to take
        // the same source out of the tree again.
        if (sources->IndexOf(element) >= 0)
            continue;
        if ((superLocked && element->IsLocked()) || InsideBlend(element))
            continue;
        const bool convertible = element->IsKindOf(classid::kCollector) || element->IsKindOf(classid::kFigure) ||
                                 element->IsKindOf(classid::kNewBlend);
        // Composite paths are excluded together with their subclasses, but plain paths by exact
        // class id, so a class derived from path can still be converted.
        if (!convertible || element->IsKindOf(classid::kCompositePath) || element->GetClassId() == classid::kPath)
            continue;
        if (Object* warning = element->GetAttr(warningKey)) {
            const std::string text = ObjectNameText(warning);
            if (!text.empty() && std::find(warnings.begin(), warnings.end(), text) == warnings.end())
                warnings.push_back(text);
        }
        OPtr<Object> result(element->ConvertToPath(copier_.get()));
        // A conversion of the element's own class is the plain clone of an
        // element that cannot be taken apart (an envelope, an arrow path):
        // putting it in the element's place would change nothing.
        if (!result || result.get() == element || result->GetClassId() == element->GetClassId())
            continue;
        sources->Append(element);
        results->Append(result.get());
    }
    // Each distinct text is asked once, however many elements carry it. The first refusal raises 0
    // before any entry is recorded.
    for (const std::string& text : warnings)
        if (!Ask(text))
            Raise(0);
    CollapseWholeCollectors(sources.get(), results.get(), true);
    // Lists the pieces from last to first, across the results and within each one. Results r0 and
    // then a list of a, b are shown as b, a, r0.
    OPtr<List> shown(NewList(classid::kElement));
    for (int32_t i = results->Count() - 1; i >= 0; --i) {
        std::vector<Element*> pieces;
        EachElement(results->At(i), [&](Element* e) { pieces.push_back(e); });
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            shown->Append(*it);
    }
    ShowCaseCmd::Init(classid::kUngroupCmd, document, name, shown.get());
    if (GetPrefBool("RememberLayers")) {
        OPtr<MList> created(NewMList(classid::kLayer));
        for (int32_t i = 0; i < results->Count(); ++i)
            EachElement(results->At(i), [&](Element* e) {
                // Only pieces lying directly in a layer can change layers; a piece inside some
                // other container stays there. SetParent merely names the new layer, and Do
                // inserts the piece into whatever parent it names at that time. The remembered
                // name is removed once it has been used.
                if (!ObjectCast<Layer>(e->GetParentElement()))
                    return;
                if (Layer* layer = RememberedLayer(document, e, created.get())) {
                    e->SetParent(layer);
                    e->Element::RemoveAttr(OldLayerNameKey());
                }
            });
        // Created layers come before all other entries so that Do inserts a layer before the
        // pieces that go into it. Undo runs through the entries backwards and so removes these
        // layers last.
        for (int32_t i = 0; i < created->Count(); ++i)
            entries_.push_back(Entry{{}, OPtr<Object>(created->At(i)), kAppendIndex});
    }
    // The results list can be shorter than the sources list here; a source beyond its end is
    // stored with a null result.
    for (int32_t i = 0; i < sources->Count(); ++i)
        entries_.push_back(Entry{OPtr<Element>(static_cast<Element*>(sources->At(i))),
                                 OPtr<Object>(i < results->Count() ? results->At(i) : nullptr), 0});
}

// Swaps each piece's contents with those of its counterpart in the copier, when it has one. A swap
// is its own reverse, so the same call serves Do and Undo, provided each makes it exactly once per
// run. Both make it while neither the source nor the pieces are in the tree.
void UngroupCmd::ExchangeWithCopies(Object* result) {
    group_cmd_detail::EachElement(result, [&](Element* e) {
        Object* copy = nullptr;
        if (copier_ && copier_->Lookup(e, &copy))
            if (auto* other = ObjectCast<Element>(copy))
                e->SwapContents(other);
    });
}

void UngroupCmd::Do() {
    using namespace group_cmd_detail;
    DocMan* document = GetDocMan();
    Show(true, false, false, false, false);
    // The index is read at this point, not in Init, because earlier entries shift later ones. With
    // groups at 0 and 1, the first breaking into three pieces, the second is found at 3. Undo puts
    // it back at 3 before it restores the first at 0.
    for (Entry& e : entries_) {
        Element* parent = nullptr;
        if (e.source) {
            parent = e.source->GetParentElement();
            e.index = parent ? parent->IndexOfChild(e.source.get()) : 0;
            Remove(document, e.source.get());
        } else {
            e.index = kAppendIndex;
        }
        ExchangeWithCopies(e.result.get());
        // Pieces that share the source's parent fill the gap in order: a source at index 2 with
        // three pieces leaves them at 2, 3 and 4. A piece that names another parent, such as a
        // remembered layer, goes to the top of that one.
        int32_t at = e.index;
        EachElement(e.result.get(), [&](Element* r) {
            Element* own = r->GetParentElement();
            if (r->IsKindOf(classid::kLayer))
                Insert(document, r, nullptr, at);
            else if (own && own == parent)
                Insert(document, r, parent, at++);
            else
                Insert(document, r, own, kAppendIndex);
        });
    }
    // A clip group stands in the selection for its clipping path. The replacement is made in the
    // stored list itself, so later runs find it already done.
    if (firstRun_) {
        firstRun_ = false;
        if (List* after = GetAfterList())
            for (int32_t i = 0; i < after->Count(); ++i) {
                auto* e = ObjectCast<Element>(after->At(i));
                if (auto* clip = ObjectCast<ClipGroup>(e ? e->GetParentElement() : nullptr);
                    clip && clip->GetClipPath() == e)
                    after->SetAt(i, clip);
            }
    }
    Show(false, false, false, true, true);
}

void UngroupCmd::Undo() {
    using namespace group_cmd_detail;
    DocMan* document = GetDocMan();
    Show(false, true, false, false, false);
    // Both the entries and the pieces of each entry are handled last to first, so that every
    // recorded index meets the tree state it was read from. The source is asked for its parent, so
    // that link must survive its removal from the tree.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& e = *it;
        std::vector<Element*> pieces;
        EachElement(e.result.get(), [&](Element* r) { pieces.push_back(r); });
        for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
            Remove(document, *p);
        ExchangeWithCopies(e.result.get());
        if (e.source)
            Insert(document, e.source.get(), e.source->GetParentElement(), e.index);
    }
    Show(false, false, true, false, false);
}

// --- ArrangeCmd

ArrangeCmd::~ArrangeCmd() = default;

ArrangeCmd* ArrangeCmd::Create(DocMan* document, MName* name, int32_t kind, MList* list) {
    return CreateCommand<ArrangeCmd>(document, name, kind, list);
}

void ArrangeCmd::Init(DocMan* document, MName* name, int32_t kind, MList* list) {
    using namespace group_cmd_detail;
    Command::Init(classid::kArrangeCmd, document, name);
    const std::vector<Element*> ordered = InStackingOrder(document, list);
    const auto n = static_cast<int32_t>(ordered.size());
    // Upward moves must start with the topmost element. Moving A and B forward in A, B, C takes B
    // to 2 and then A to 1, giving C, A, B. Starting with A would give B, A, C and then A, C, B,
    // leaving A where it began.
    const bool backwards = kind == kForward || kind == kToFront;
    for (int32_t k = 0; k < n; ++k) {
        Element* element = ordered[static_cast<size_t>(backwards ? n - 1 - k : k)];
        Element* parent = element->GetParentElement();
        if (!parent || element->IsLocked())
            continue;
        const int32_t index = parent->IndexOfChild(element);
        if (index < 0)
            continue;
        // A clip group's first member is what clips the others: moved, it
        // would hand that role to a member of the contents. It keeps its
        // place, and the contents arrange above it.
        if (index == 0 && parent->IsKindOf(classid::kClipGroup))
            continue;
        int32_t target = 0;
        switch (kind) {
        case kForward: target = index + 1; break;
        case kBackward: target = std::max(index - 1, 0); break;
        case kToFront: target = kAppendIndex; break;
        default: target = 0; break;
        }
        if (parent->IsKindOf(classid::kClipGroup) && target == 0 && index != 0)
            target = 1;
        // Targets count positions in the list without the moved element, so the largest useful one
        // is the count minus 1. This also turns kAppendIndex into a real position.
        target = std::max(std::min<int32_t>(target, parent->GetCount() - 1), 0);
        entries_.push_back(Entry{OPtr<Element>(element), 0, target});
    }
    // Several elements of one parent keep their relative order.
    int32_t position = 0;
    // The first pass looked at each element alone; this one separates targets within a parent. It
    // depends on entries of one parent being adjacent, since position restarts at 0 whenever the
    // parent changes.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Element* parent = entries_[i].element->GetParentElement();
        position = i > 0 && entries_[i - 1].element->GetParentElement() == parent ? position + 1 : 0;
        const int32_t count = parent->GetCount();
        const int32_t low = position + (parent->IsKindOf(classid::kClipGroup) ? 1 : 0);
        int32_t& target = entries_[i].nextIndex;
        // In a parent of five, two elements sent to the front get 4 and 3. With A at 0 and B at 1
        // both going backward, A keeps 0 and B is held at 1, so B does not jump below A. In a clip
        // group the lowest target is 1, above the clipping member.
        switch (kind) {
        case kToFront: target = count - 1 - position; break;
        case kToBack: target = low; break;
        case kForward: target = std::min(target, count - 1 - position); break;
        default: target = std::max(target, low); break;
        }
        if ((kind == kToBack || kind == kBackward) && parent->IsKindOf(classid::kLayer))
            target = std::max(target, BottomInstances(parent));
        target = std::clamp(target, 0, std::max(count - 1, 0));
    }
}

// Each entry swaps its next index for the one it just left, so the same loop serves both
// directions. Undo takes the entries backwards, because each index was read after the moves before
// it. A to 2 in A, B, C gives B, C, A and leaves 0 as its next index.
void ArrangeCmd::Run(bool forward) {
    DocMan* document = GetDocMan();
    const auto n = static_cast<int32_t>(entries_.size());
    // The watchers learn the stacking change around it: what lies in front
    // of what changes, the geometry does not.
    if (document)
        document->NotifyWatchers(2, this);
    for (int32_t k = 0; k < n; ++k) {
        Entry& e = entries_[static_cast<size_t>(forward ? k : n - 1 - k)];
        Element* element = e.element.get();
        Element* parent = element->GetParentElement();
        if (!parent)
            continue;
        const int32_t current = parent->IndexOfChild(element);
        {
            // Keeps the element alive while it is out of its parent. The insertion limit uses the
            // count after the removal, which is how the targets were calculated.
            OPtr<Element> hold(element);
            parent->RemoveElem(element);
            parent->InsertElem(element, group_cmd_detail::Index16(std::min<int32_t>(e.nextIndex, parent->GetCount())));
        }
        if (document)
            document->ElementChanged(element, 0, true);
        e.lastIndex = e.nextIndex;
        e.nextIndex = current;
    }
    DocMarkSelectionStale(document, 1);
    if (document)
        document->NotifyWatchers(3, this);
}

bool ArrangeCmd::IsEmpty() const {
    // The moves are played on copies of the parents' child orders, as Do
    // makes them: the command changes nothing exactly when every parent
    // ends in the order it has now. An element may be moved and then be
    // pushed back to its place by the moves after it, so an element away
    // from its target does not yet mean a change.
    std::vector<std::pair<Element*, std::vector<Element*>>> orders;
    // Copies a parent's children the first time it is met and returns the same copy afterwards, so
    // successive moves build on each other. Adding a parent can relocate the vector, so a returned
    // reference must not be kept past the next call.
    auto orderOf = [&orders](Element* parent) -> std::vector<Element*>& {
        for (auto& [owner, order] : orders)
            if (owner == parent)
                return order;
        std::vector<Element*> children;
        for (int16_t i = 0; i < parent->GetCount(); ++i)
            children.push_back(parent->GetElem(i));
        return orders.emplace_back(parent, std::move(children)).second;
    };
    for (const Entry& e : entries_) {
        Element* parent = e.element->GetParentElement();
        if (!parent)
            continue;
        std::vector<Element*>& order = orderOf(parent);
        const auto at = std::find(order.begin(), order.end(), e.element.get());
        if (at == order.end())
            continue;
        order.erase(at);
        // The limit is the size after the erase, the same rule that Run follows; the two have to
        // stay in step for the answer to match what Do does.
        const auto to = static_cast<size_t>(std::clamp<int32_t>(e.nextIndex, 0, static_cast<int32_t>(order.size())));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), e.element.get());
    }
    // Each erase was paired with an insert, so a copy still has as many entries as its parent and
    // the index stays in range.
    for (const auto& [parent, order] : orders)
        for (int16_t i = 0; i < parent->GetCount(); ++i)
            if (order[static_cast<size_t>(i)] != parent->GetElem(i))
                return false;
    return true;
}

void ArrangeCmd::Do() {
    Run(true);
}

void ArrangeCmd::Undo() {
    Run(false);
}

// --- OrderCmd

OrderCmd::~OrderCmd() = default;

OrderCmd* OrderCmd::Create(DocMan* document, Element* element, Element* reference, bool before, bool into) {
    return CreateCommand<OrderCmd>(document, element, reference, before, into);
}

// A new element that no parent holds leaves oldParent_ null in Init, so Do only inserts it and
// Undo only takes it out. Despite the name, before and into are honoured as well.
OrderCmd* NewInsertAfterCmd(DocMan* document, Element* element, Element* source, bool before, bool into) {
    return OrderCmd::Create(document, element, source, before, into);
}

void OrderCmd::Init(DocMan* document, Element* element, Element* reference, bool before, bool into) {
    Command::Init(classid::kOrderCmd, document, nullptr);
    element_ = element;
    reference_ = reference;
    before_ = before;
    into_ = into;
    Element* parent = element ? element->GetParentElement() : nullptr;
    // An element can name a parent without being among its children, so the old parent is recorded
    // only when it really lists the element.
    if (parent && parent->IndexOfChild(element) >= 0)
        oldParent_ = parent;
}

void OrderCmd::Do() {
    using namespace group_cmd_detail;
    DocMan* document = GetDocMan();
    if (!element_)
        return;
    Element* target = nullptr;
    // The index is worked out while the element is still in place and corrected after its removal.
    // Moving A after C in A, B, C gives 3; taking A out of the same parent lowers it to 2, the end
    // of B, C.
    int32_t targetIndex = 0;
    if (into_ && reference_ && reference_->IsKindOf(classid::kElemList)) {
        target = reference_.get();
        // Inserting at the start of a clip group means index 1, because index 0 belongs to the
        // member that clips the rest.
        targetIndex = before_ ? (target->IsKindOf(classid::kClipGroup) ? 1 : 0) : kAppendIndex;
    } else if (reference_) {
        target = reference_->GetParentElement();
        const int32_t at = target ? target->IndexOfChild(reference_.get()) : -1;
        targetIndex = at < 0 ? kAppendIndex : at + (before_ ? 0 : 1);
    }
    removedContainer_.reset();
    if (oldParent_ && oldParent_->IndexOfChild(element_.get()) >= 0) {
        Element* taken = element_.get();
        if (reference_) {
            // A container that the move would leave empty goes with it.
            Element* container = oldParent_.get();
            // Climbs while the container would be left empty, stopping at the target, at a layer,
            // or at a container with no parent. For an element alone in group G, itself alone in
            // group H on a layer, H is what gets taken out, while oldParent_ remains G.
            while (container && container != target && !container->IsKindOf(classid::kLayer) &&
                   container->GetCount() == 1 && container->GetParentElement()) {
                taken = container;
                container = container->GetParentElement();
            }
            if (taken != element_.get())
                removedContainer_ = taken;
        }
        Element* from = taken->GetParentElement();
        const int32_t indexBefore = from->IndexOfChild(taken);
        if (document) {
            document->RemoveElement(taken, true, true);
        } else {
            OPtr<Element> hold(taken);
            from->RemoveElem(taken);
        }
        // The container the element leaves no longer spans it.
        from->InvalidateBBox();
        // This is the index of whatever was taken out: the element itself or, when containers went
        // with it, the outermost of them within its own parent. Undo reads it in the same two
        // ways.
        oldIndex_ = indexBefore;
        // The element leaves the container it was taken out with.
        if (taken != element_.get()) {
            OPtr<Element> hold(element_.get());
            element_->GetParentElement()->RemoveElem(element_.get());
        }
        // The element came out of the target itself: the indexes after it
        // moved down by one.
        if (from == target && targetIndex != kAppendIndex && indexBefore < targetIndex)
            --targetIndex;
    }
    if (reference_ && target) {
        // The target may have become shorter since the index was chosen, and kAppendIndex turns
        // into the actual end here.
        targetIndex = std::min<int32_t>(targetIndex, target->GetCount());
        if (document)
            document->InsertElement(element_.get(), target, Index16(targetIndex), true, true, true, true);
        else
            target->InsertElem(element_.get(), Index16(targetIndex));
        NoteElemChanged(element_.get());
    }
}

void OrderCmd::Undo() {
    using namespace group_cmd_detail;
    DocMan* document = GetDocMan();
    if (!element_)
        return;
    // Without a reference Do inserted nothing, so there is nothing to take out before the element
    // returns to its old parent.
    if (reference_)
        if (Element* current = element_->GetParentElement(); current && current->IndexOfChild(element_.get()) >= 0) {
            if (document) {
                document->RemoveElement(element_.get(), true, true);
            } else {
                OPtr<Element> hold(element_.get());
                current->RemoveElem(element_.get());
            }
            // The container the element leaves no longer spans it.
            current->InvalidateBBox();
        }
    if (!oldParent_)
        return;
    if (removedContainer_) {
        // The emptied container takes the element back and returns to its
        // parent.
        Element* holder = element_.get() == removedContainer_.get() ? nullptr : oldParent_.get();
        // The innermost container was emptied by the move, so index 0 is the element's old place.
        // Containers between it and the outermost one were never separated, so putting the
        // outermost back restores the whole chain.
        if (holder)
            holder->InsertElem(element_.get(), 0);
        Element* parent = removedContainer_->GetParentElement();
        Insert(document, removedContainer_.get(), parent, oldIndex_);
        return;
    }
    // No container was removed in this case, so oldIndex_ is the element's own former position in
    // oldParent_.
    Insert(document, element_.get(), oldParent_.get(), oldIndex_);
}

// --- MoveItemCmd

MoveItemCmd::~MoveItemCmd() = default;

MoveItemCmd* MoveItemCmd::Create(DocMan* document, MName* name, MList* list, int32_t from, int32_t to) {
    return CreateCommand<MoveItemCmd>(document, name, list, from, to);
}

// Only stores the request; the positions are not compared with the list's length here. Outside 0
// to kAppendIndex they are clamped when Do or Undo runs.
void MoveItemCmd::Init(DocMan* document, MName* name, MList* list, int32_t from, int32_t to) {
    Command::Init(classid::kMoveItemCmd, document, name);
    list_ = list;
    from_ = from;
    to_ = to;
}

void MoveItemCmd::Do() {
    if (DocMan* document = GetDocMan())
        document->MoveInBlockList(list_.get(), group_cmd_detail::Index16(from_), group_cmd_detail::Index16(to_));
}

// The reverse move is the same call with the positions exchanged: an entry moved from 2 to 5 goes
// from 5 back to 2. That holds only while the list is otherwise as Do left it.
void MoveItemCmd::Undo() {
    if (DocMan* document = GetDocMan())
        document->MoveInBlockList(list_.get(), group_cmd_detail::Index16(to_), group_cmd_detail::Index16(from_));
}

}  // namespace iw
