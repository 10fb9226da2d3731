/*
 * Keeps the wrap lists of text columns, which hold the run-around elements near them, in step with
 * changes to the drawing. Added, removed and changed elements are expanded to the elements inside
 * them, while a command is handled in two halves: BeforeCommand takes its elements off the lists
 * and AfterCommand puts them back. For each element CollectNear refills the shared list elements_
 * in backwards drawing order, and the position in that list decides who wraps around whom: a
 * column takes only obstacles the walk reaches before it. runaroundInCommand_ carries the answer
 * to whether run-around exists through a command.
 */
#include "text/composition/RunArndWatcher.h"

#include <functional>
#include <utility>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocWatchers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"

namespace iw {

IW_REGISTER_CLASS(RunArndWatcher);

namespace run_arnd_watcher_detail {

// One switch for all watchers. Events that arrive while it is off are not replayed when it is
// turned on again.
bool g_watching = true;
CommandMembersHook g_commandMembers = nullptr;
constexpr int32_t kListClass = 272;
constexpr int32_t kQueueBits = 512;
// Bounds the recursion of the tree walks and the climb through parents, so a damaged or cyclic
// tree cannot keep them running forever.
constexpr int32_t kMaxDepth = 32001;
constexpr TagId kStandoffLeft = 6972;
constexpr TagId kStandoffRight = 6980;
constexpr TagId kStandoffTop = 6988;
constexpr TagId kStandoffBottom = 6964;

bool HasRunaround(Element* e) { return e && HasTag(e, tag::kRunaround); }
bool IsColumn(Element* e) { return e && e->IsKindOf(classid::kTextColumn); }

// Touching edges count as overlap: 0 to 10 and 10 to 20 meet.
bool Overlaps(const FixedRect& a, const FixedRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The walks open groups and clipping groups; blends, composite paths and
// text containers (which hold their path) stay closed.
bool OpensUp(Element* e) { return e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kClipGroup); }

// Every element of the tree from the last child to the first, depth first
// (groups' children and clipping groups' contents), each before its parent.
void WalkBackwards(Element* e, int32_t depth, const std::function<void(Element*)>& visit) {
    if (!e || depth > kMaxDepth)
        return;
    if (OpensUp(e)) {
        for (int16_t i = e->GetCount(); i-- > 0;)
            WalkBackwards(e->GetElem(i), depth + 1, visit);
    }
    visit(e);
}

// The drawing's layers from the last to the first; the guides and pages
// layers are left out, hidden layers are not.
void ForEachElementBackwards(DocMan* document, const std::function<void(Element*)>& visit) {
    MList* layers = document ? document->GetLayers() : nullptr;
    if (!layers)
        return;
    for (int32_t i = layers->Count(); i-- > 0;) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        for (int16_t k = layer->GetCount(); k-- > 0;)
            WalkBackwards(layer->GetElem(k), 0, visit);
    }
}

// The element and everything inside it, front to back.
void ForEachInside(Element* e, int32_t depth, const std::function<void(Element*)>& visit) {
    if (!e || depth > kMaxDepth)
        return;
    visit(e);
    if (!OpensUp(e))
        return;
    const int16_t n = e->GetCount();
    for (int16_t i = 0; i < n; ++i)
        ForEachInside(e->GetElem(i), depth + 1, visit);
}

// The element the subtree walk starts from: past composite paths and texts
// inside a path to the element holding them.
Element* WalkStart(Element* e) {
    // A part of a composite path is no wrap candidate by itself, so a change to it has to be
    // handled at the path holding it. The climb repeats for nested holders and stops at the first
    // parent of another kind.
    for (int32_t guard = 0; e && guard < kMaxDepth; ++guard) {
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (!parent || !(parent->IsClass(classid::kCompositePath) || parent->IsKindOf(classid::kTextInPath)))
            break;
        e = parent;
    }
    return e;
}

// The elements of the subtree an add, removal or change touches, held while
// the wrap lists change.
std::vector<OPtr<Element>> ElementsInside(Element* element) {
    std::vector<OPtr<Element>> inside;
    ForEachInside(WalkStart(element), 0, [&](Element* e) { inside.emplace_back(e); });
    return inside;
}

// The elements a command exchanges: the keys of its table.
std::vector<OPtr<Element>> CommandElements(Object* command) {
    std::vector<OPtr<Element>> out;
    // When the hook answers true its members replace the command's table, even if there are none.
    // When it is unset or answers false, the table's keys are used.
    if (std::vector<Element*> members; g_commandMembers && command && g_commandMembers(command, &members)) {
        for (Element* e : members)
            if (e)
                out.emplace_back(e);
        return out;
    }
    auto* assoc = ObjectCast<AssocCmd>(command);
    MQuickDict* table = assoc ? assoc->GetTable() : nullptr;
    if (!table)
        return out;
    for (int32_t i = 0; i < table->Count(); ++i) {
        Object* key = nullptr;
        Object* value = nullptr;
        table->GetAt(i, &key, &value);
        if (auto* e = ObjectCast<Element>(key))
            out.emplace_back(e);
    }
    return out;
}

}  // namespace run_arnd_watcher_detail

using namespace run_arnd_watcher_detail;

bool SetRunAroundWatching(bool on) {
    // The return value is the new setting, not the previous one; a caller that wants to restore it
    // must read RunAroundWatching first.
    g_watching = on;
    return on;
}

bool RunAroundWatching() { return g_watching; }

void SetCommandMembersHook(CommandMembersHook hook) { g_commandMembers = hook; }

bool WrapCandidateFilter(Element* e) {
    if (!e)
        return false;
    // Text formatters pass without the run-around tag because the candidate list must hold
    // receivers as well as obstacles.
    if (e->IsKindOf(classid::kTextFormatter))
        return true;
    if (!HasRunaround(e))
        return false;
    if (auto* parent = ObjectCast<Element>(e->GetParent()); parent && parent->IsClass(classid::kCompositePath))
        return false;
    // Groups and blends never stand as obstacles, even when tagged. Being refused here also keeps
    // such an element out of its own candidate list, so AddToWrapLists never passes it and adds it
    // to no column. The walk offers a group's children one by one instead.
    if (e->IsClass(classid::kGroup) || e->IsClass(classid::kBlendObject) || e->IsKindOf(classid::kNewBlend))
        return false;
    return true;
}

bool AnyRunAround(DocMan* document) {
    bool found = false;
    // The walk has no early end: once an element is found only the tag lookups stop, so each call
    // costs a pass over the whole drawing.
    ForEachElementBackwards(document, [&](Element* e) { found = found || HasRunaround(e); });
    return found;
}

FixedRect WrapSearchRect(Element* e) {
    FixedRect r{};
    if (!e)
        return r;
    e->GetBBox(1, &r);
    // The box grows by the standoffs so that columns the outline itself does not touch are found.
    // With x from 100 to 200, a left standoff of 12 and a right one of 6, the search runs from 88
    // to 206 and reaches a column ending at 90.
    if (Object* runaround = GetTagObject(e, tag::kRunaround)) {
        r.x0 -= GetTagFixed(runaround, kStandoffLeft);
        r.y0 -= GetTagFixed(runaround, kStandoffBottom);
        r.x1 += GetTagFixed(runaround, kStandoffRight);
        r.y1 += GetTagFixed(runaround, kStandoffTop);
    }
    return r;
}

RunArndWatcher::~RunArndWatcher() { ReleaseObj(std::exchange(elements_, nullptr)); }

// The copy shares the same list object and takes its own reference, which its destructor gives
// back.
RunArndWatcher::RunArndWatcher(const RunArndWatcher& other)
    : Watcher(other), elements_(static_cast<MList*>(RetainObj(other.elements_))) {}

VeltoManager* RunArndWatcher::InitWithBoard(int32_t classId, BlackBoard* board) {
    VeltoManager* self = Watcher::InitWithBoard(classId, board);
    ReleaseObj(std::exchange(elements_, static_cast<MList*>(RetainObj(NewMList(kListClass)))));
    return self;
}

RunArndWatcher* NewRunArndWatcher(BlackBoard* board) {
    // The guard owns the watcher until setup is complete; Hand then passes it to the caller.
    NewGuard<RunArndWatcher> watcher(NewObject<RunArndWatcher>());
    if (!watcher.get())
        throw ExceptionRec(-108, 0);
    watcher->InitWithBoard(classid::kRunArndWatcher, board);
    return watcher.Hand();
}

DocMan* RunArndWatcher::Document() { return DocManFromManager(this); }

void RunArndWatcher::CollectNear(const FixedRect& rect) {
    if (!elements_)
        elements_ = static_cast<MList*>(RetainObj(NewMList(kListClass)));
    // Each call discards the previous result, so a caller must finish with elements_ before
    // collecting again. The order of the walk is kept, and the add and remove methods depend on
    // it.
    elements_->RemoveAll();
    ForEachElementBackwards(Document(), [&](Element* e) {
        if (!WrapCandidateFilter(e))
            return;
        FixedRect box{};
        e->GetBBox(1, &box);
        if (Overlaps(box, rect))
            elements_->Append(e);
    });
}

void RunArndWatcher::AddToWrapLists(Element* element, bool runaround) {
    if (!element)
        return;
    OPtr<Element> hold(element);
    CollectNear(WrapSearchRect(element));
    DocMan* document = Document();
    if (runaround) {
        if (elements_->Count() == 0)
            return;
        bool passed = false;
        for (int32_t i = 0; i < elements_->Count(); ++i) {
            auto* e = ObjectCast<Element>(elements_->At(i));
            // Columns before the element in the list are left alone; those after it take it as an
            // obstacle. For a list of column A, element, column B, only B gets it. A column that
            // is the element's own parent is skipped, so text does not wrap around its own
            // content.
            if (e == element) {
                passed = true;
                continue;
            }
            if (!passed || !IsColumn(e) || element->GetParent() == e)
                continue;
            AddWrapObject(AsTextColumn(e), element);
            if (document)
                document->QueueRedraw(e, kQueueBits);
        }
        return;
    }
    TextColumn* column = AsTextColumn(element);
    if (!column)
        return;
    // The column's list is rebuilt from nothing, so obstacles no longer near it drop out. The loop
    // stops at the column itself, since elements the walk reaches later do not affect it.
    ClearWrapObjects(column);
    for (int32_t i = 0; i < elements_->Count(); ++i) {
        auto* e = ObjectCast<Element>(elements_->At(i));
        if (e == element)
            break;
        if (HasRunaround(e) && e->GetParent() != element)
            AddWrapObject(column, e);
    }
    if (document)
        document->QueueRedraw(column, kQueueBits);
}

void RunArndWatcher::RemoveFromWrapLists(Element* element, bool runaround) {
    if (!element)
        return;
    OPtr<Element> hold(element);
    CollectNear(WrapSearchRect(element));
    DocMan* document = Document();
    bool passed = false;
    for (int32_t i = 0; i < elements_->Count(); ++i) {
        auto* e = ObjectCast<Element>(elements_->At(i));
        if (e == element) {
            // The same order rule as in AddToWrapLists, applied in reverse: a column looks only at
            // the elements before it, an obstacle only at the columns after it.
            if (!runaround)
                break;
            passed = true;
            continue;
        }
        if (runaround) {
            if (passed && IsColumn(e)) {
                RemoveWrapObject(AsTextColumn(e), element);
                if (document)
                    document->QueueRedraw(e, kQueueBits);
            }
        } else if (HasRunaround(e)) {
            RemoveWrapObject(AsTextColumn(element), e);
            if (document)
                document->QueueRedraw(e, kQueueBits);
        }
    }
}

void RunArndWatcher::NoteRunAroundInside(const std::vector<OPtr<Element>>& inside) {
    // Only a recorded 0 can be raised to 1. Outside a command the value is -1 and stays so.
    if (runaroundInCommand_ != 0)
        return;
    for (const OPtr<Element>& e : inside)
        if (HasRunaround(e.get())) {
            runaroundInCommand_ = 1;
            return;
        }
}

void RunArndWatcher::BeforeCommand(Object* command) {
    // Called before the switch is tested, as EndTextExchanges is in AfterCommand, so the two stay
    // paired even if watching is turned on or off in between.
    BeginTextExchanges(Document());
    if (!g_watching)
        return;
    // The exchanges of the command ask whether any element has run-around
    // once per element; the drawing is walked for it once here, and an
    // element the exchanges bring in with run-around raises the answer.
    // Without it a move of a thousand text columns walked the drawing twice
    // per column.
    runaroundInCommand_ = AnyRunAround(Document()) ? 1 : 0;
    DocMan* document = Document();
    for (const OPtr<Element>& e : CommandElements(command)) {
        // An element can be both a column and an obstacle, so the two tests are independent: the
        // first empties its own list, the second takes it off the lists of others.
        if (TextColumn* column = AsTextColumn(e.get())) {
            if (RemoveWrapObject(column, nullptr) && document)
                document->QueueRedraw(column, kQueueBits);
        }
        if (HasRunaround(e.get()))
            RemoveFromWrapLists(e.get(), true);
    }
}

void RunArndWatcher::AfterCommand(Object* command) {
    EndTextExchanges(Document());
    // Reset ahead of the early returns, so the answer found for one command never reaches events
    // after it.
    runaroundInCommand_ = -1;
    if (!g_watching)
        return;
    const std::vector<OPtr<Element>> elements = CommandElements(command);
    // The cheap test over the command's own elements comes first and spares the walk of the
    // drawing when none of them is a column or has run-around. Without any run-around element
    // there is nothing to add back.
    bool relevant = false;
    for (const OPtr<Element>& e : elements)
        relevant = relevant || IsColumn(e.get()) || HasRunaround(e.get());
    if (!relevant || !AnyRunAround(Document()))
        return;
    for (const OPtr<Element>& e : elements) {
        if (IsColumn(e.get()))
            AddToWrapLists(e.get(), false);
        if (HasRunaround(e.get()))
            AddToWrapLists(e.get(), true);
    }
}

void RunArndWatcher::OnSelector18(Object* element, Word) {
    if (auto* e = ObjectCast<Element>(element))
        ElementAdded(e);
}

void RunArndWatcher::OnSelector19(Object* element, Word) {
    if (auto* e = ObjectCast<Element>(element))
        ElementRemoving(e);
}

void RunArndWatcher::ElementAdded(Element* element) {
    if (!g_watching || !element)
        return;
    OPtr<Element> hold(element);
    const std::vector<OPtr<Element>> inside = ElementsInside(element);
    // Must come before the loop: otherwise a column arriving in the same group as the first
    // obstacle could be skipped on the old answer.
    NoteRunAroundInside(inside);
    for (const OPtr<Element>& e : inside) {
        if (IsColumn(e.get()) && RunAroundPossible() && AnyRunAround(Document()))
            AddToWrapLists(e.get(), false);
        if (HasRunaround(e.get()))
            AddToWrapLists(e.get(), true);
    }
}

void RunArndWatcher::ElementRemoving(Element* element) {
    if (!g_watching || !element)
        return;
    OPtr<Element> hold(element);
    // Needs the element still in the drawing. RemoveFromWrapLists finds the affected columns by
    // their place after the element in the walk, and an element already gone would never be
    // passed.
    const std::vector<OPtr<Element>> inside = ElementsInside(element);
    for (const OPtr<Element>& e : inside) {
        // A column's removal takes the run-around elements near it off its
        // list: with none on the drawing there is nothing to take.
        if (IsColumn(e.get()) && RunAroundPossible())
            RemoveFromWrapLists(e.get(), false);
        if (HasRunaround(e.get()))
            RemoveFromWrapLists(e.get(), true);
    }
}

void RunArndWatcher::ElementChanged(Element* element, int32_t flags) {
    if (!g_watching || !element || flags == 0)
        return;
    OPtr<Element> hold(element);
    const std::vector<OPtr<Element>> inside = ElementsInside(element);
    NoteRunAroundInside(inside);
    for (const OPtr<Element>& e : inside) {
        // Each element is taken off the lists before it is added again, so its entries are made
        // anew from its present place and tags.
        if (IsColumn(e.get()) && RunAroundPossible())
            RemoveFromWrapLists(e.get(), false);
        if (HasRunaround(e.get()))
            RemoveFromWrapLists(e.get(), true);
        if (IsColumn(e.get()) && !RunAroundPossible()) {
            // What the add below comes to with no run-around element near.
            ClearWrapObjects(AsTextColumn(e.get()));
            if (DocMan* document = Document())
                document->QueueRedraw(e.get(), kQueueBits);
        } else if (IsColumn(e.get()))
            AddToWrapLists(e.get(), false);
        if (HasRunaround(e.get()))
            AddToWrapLists(e.get(), true);
    }
}

namespace run_arnd_watcher_detail {

Watcher* MakeWatcher(BlackBoard* board) { return NewRunArndWatcher(board); }

// Exists for its initializer: the comma expression installs the factory during static
// initialization and then yields true.
[[maybe_unused]] const bool g_factoryInstalled = (SetRunaroundWatcherFactory(&MakeWatcher), true);

}  // namespace run_arnd_watcher_detail

}  // namespace iw
