/*
 * Turns a scope into a list of root elements, walks their trees and lets a caller's callback judge
 * or change the elements it meets. A find gathers what matched, filters it and makes it part of
 * the document's selection. A replace or layer transform instead collects edits in an AssocCmd,
 * which the document runs after the walk has ended, and only if something was recorded. The
 * remaining functions turn typed text into a value with an operator, then either apply that to a
 * number or test a number against it.
 */
#include "Core/Command/GraphicFind.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "symbols/Brush.h"

namespace iw {

namespace graphicfind_detail {

// The handler typed criterion values are read with: points, kept for the
// life of the process state.
struct FindUnitsState : RuntimeState {
    OPtr<UnitHandler> units;
};

// The handler is made on the first call and then reused. The pointer stays owned by the runtime
// state, so callers must not release it.
UnitHandler* Units() {
    FindUnitsState& s = Runtime::Get().State<FindUnitsState>();
    if (!s.units)
        s.units = NewUnitHandler();
    return s.units.get();
}

// Walks root's tree with flags; visit(traversal) for every element visited.
template <class Visit>
void Walk(Element* root, uint32_t flags, Visit visit) {
    // A null root is simply an empty walk, which lets the drivers pass the result of a failed
    // ObjectCast straight in.
    if (!root)
        return;
    ElemTraversal t(flags, kTraverseNoLimit);
    t.Push(root);
    // A step that yields no element to visit returns false, but the loop goes on until the stack
    // is empty. The callback gets the traversal itself, not just the element, because FillOwner
    // needs the saved ancestors.
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            visit(t);
}

// Whether a searchable, unhidden member of root's tree matches.
bool AnyMemberMatches(Element* root, const FindMatch& match, MList* found) {
    bool matched = false;
    Walk(root, kSymbolArtWalkFlags, [&](ElemTraversal& t) {
        Element* e = t.current;
        // The walk has no early exit, so the flag is tested first: after one match the remaining
        // members are stepped over without calling the callback again.
        if (!matched && IsSearchableElement(e) && !e->IsHidden() && match(found, e))
            matched = true;
    });
    return matched;
}

// A symbol instance is judged by its contents alone; the callback is not given the instance
// itself. A brushed element is tried first as itself and then through the symbol artwork of each
// brush tip. Everything else goes directly to the callback.
bool Matches(Element* element, const FindMatch& match, MList* found) {
    if (element->IsKindOf(classid::kSymbolInstance))
        return AnyMemberMatches(static_cast<SymbolInstance*>(element)->GetContents(), match, found);
    if (ElementHasBrush(element, nullptr)) {
        if (match(found, element))
            return true;
        auto* stroke = ObjectCast<BrushStroke>(element->GetAttr(PropKey(Key::kStroke)));
        auto* brush = stroke ? ObjectCast<Brush>(stroke->GetBrush()) : nullptr;
        for (int32_t i = 0; brush && i < brush->TipCount(); ++i) {
            BrushTip* tip = brush->TipAt(i);
            SymbolClass* symbol = tip ? tip->GetSymbol() : nullptr;
            if (symbol && AnyMemberMatches(symbol->GetContents(), match, found))
                return true;
        }
        // The element itself was already tested above, so falling through to the last line would
        // call the callback on it a second time.
        return false;
    }
    return match(found, element);
}

// What a match reports: a clipping path its clip group, anything inside an
// envelope the envelope.
Element* Reported(Element* element) {
    // Member 0 of a clip group is its clipping path. This step comes before the envelope test so
    // that a clipping path inside an envelope ends up reported as the envelope, not as the clip
    // group.
    if (auto* clip = ObjectCast<ClipGroup>(element->GetParent()); clip && clip->GetElem(0) == element)
        element = clip;
    if (Envelope* envelope = FindEnclosingEnvelope(element))
        element = envelope;
    return element;
}

// The nearest enclosing figure whose tiled or lens artwork is being walked.
Element* FillOwner(const ElemTraversal& t) {
    // Searching from the deepest saved level upwards gives the innermost owner when one fill's
    // artwork contains another filled figure.
    for (int16_t d = static_cast<int16_t>(t.depth - 1); d >= 1; --d)
        if (t.saved[d].phase == kPhaseTiles)
            return t.saved[d].element;
    return nullptr;
}

// A changed element becomes visible. The command's copy is shown, never the
// element itself: undo then brings back the element as it was, hidden.
void ShowChanged(AssocCmd* command, Element* element) {
    if (!element->IsHidden())
        return;
    Object* copy = nullptr;
    // This works only after the change callback has run, since that is what puts a copy in the
    // command. An element with no copy there stays hidden.
    if (command->Lookup(element, &copy))
        if (auto* e = ObjectCast<Element>(copy))
            e->SetHidden(false);
}

// Opens the batch of element updates for the life of a run.
class UpdateBatch {
public:
    // The result is kept so that the destructor closes the batch only if this object opened it.
    // Being a destructor, it also runs when an exception leaves the driver.
    UpdateBatch() : opened_(ChangeBatch(false)) {}
    ~UpdateBatch() {
        if (opened_)
            ChangeBatch(true);
    }
    // A copy would carry the same flag and close the batch a second time.
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    bool opened_;
};

bool CompareByOperator(int32_t actual, int32_t value, int16_t op) {
    switch (op) {
        case kOpGreater:
            return actual > value;
        case kOpGreaterOrEqual:
            return actual >= value;
        case kOpLess:
            return actual < value;
        case kOpLessOrEqual:
            return actual <= value;
        // Equality also covers the arithmetic operators, so a lone criterion typed as "+5" matches
        // the same values as "5".
        default:
            return actual == value;
    }
}

}  // namespace graphicfind_detail

namespace gfd = graphicfind_detail;

bool IsSearchableElement(Element* element) {
    if (!element || element->IsKindOf(classid::kLayer) || element->IsKindOf(classid::kPageElem))
        return false;
    return !(element->IsKindOf(classid::kMasterPageLayerInstance) && !element->IsKindOf(classid::kFigure));
}

// The list is a snapshot: later changes to the selection or the layers don't alter which roots are
// walked. A valid document with nothing in scope gives an empty list, not null.
OPtr<MList> GatherSearchRoots(DocMan* document, int16_t scope) {
    if (!document)
        return nullptr;
    OPtr<MList> roots(NewMList(classid::kObject));
    if (scope == kFindScopeSelection) {
        if (List* selection = document->GetSelection())
            for (int32_t i = 0; i < selection->Count(); ++i)
                roots->Append(selection->At(i));
    } else if (scope == kFindScopePage) {
        OPtr<List> onPage(document->PageElements(document->GetValue("CurrentPage")));
        for (int32_t i = 0; onPage && i < onPage->Count(); ++i)
            roots->Append(onPage->At(i));
    } else {
        MList* layers = document->GetLayers();
        for (int32_t i = 0; layers && i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            // Visibility and locking are checked here for whole layers, because the walk callbacks
            // skip layer elements without looking at those states.
            if (layer && layer->IsVisible() && !layer->IsLocked() && !layer->IsPagesLayer() &&
                !layer->IsGuidesLayer())
                roots->Append(layer);
        }
    }
    return roots;
}

int32_t RunGraphicFind(GraphicFindReporter* reporter, DocMan* document, int16_t scope, const FindMatch& match,
                       int16_t mode) {
    if (!document)
        return 0;
    OPtr<List> found(NewList(classid::kElement));
    // An element reached twice is listed once; the set answers at once
    // where a search of the list would make a large find quadratic.
    std::unordered_set<Element*> listed;
    OPtr<MList> roots(GatherSearchRoots(document, scope));
    for (int32_t r = 0; roots && r < roots->Count(); ++r)
        gfd::Walk(ObjectCast<Element>(roots->At(r)), kFindWalkFlags, [&](ElemTraversal& t) {
            Element* e = t.current;
            if (!IsSearchableElement(e) || e->IsHidden() || !gfd::Matches(e, match, found.get()))
                return;
            // Several matches can lead to one reported element. Three matching paths in one
            // envelope, for example, add the envelope once and count as 1.
            Element* reported = gfd::Reported(e);
            if (listed.insert(reported).second)
                found->Append(reported);
        });
    const int32_t count = found->Count();
    if (reporter)
        reporter->ShowResultCount(count, true);
    // The count was taken before this filter, so the number shown can be larger than the number of
    // elements that end up selected.
    KeepSelectable(document, found.get());
    // The order matters: undraw is requested while the old selection is still in place, and redraw
    // only once the new one has been set.
    document->SetValue("UndrawSelection", nullptr);
    document->ReplaceSelection(found.get(), mode);
    document->SetValue("RedrawSelection", nullptr);
    document->UpdateSelection(true);
    return count;
}

int32_t RunGraphicReplace(GraphicFindReporter* reporter, DocMan* document, int16_t scope, MName* name,
                          const ReplaceChange& change) {
    if (!document)
        return 0;
    // The callback may swap entries in this copy while the walk runs; the document's own selection
    // list is not what it edits.
    OPtr<List> selection(NewList(classid::kElement));
    if (List* current = document->GetSelection())
        for (int32_t i = 0; i < current->Count(); ++i)
            selection->Append(current->At(i));
    // Declared before the command, the batch is destroyed after it, so both the walk and DoCommand
    // run inside one batch.
    gfd::UpdateBatch batch;
    const bool superLocked = GetPrefBool("SuperLocked");
    OPtr<MList> roots(GatherSearchRoots(document, scope));
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    int32_t count = 0;
    for (int32_t r = 0; roots && r < roots->Count(); ++r)
        gfd::Walk(ObjectCast<Element>(roots->At(r)), kReplaceWalkFlags, [&](ElemTraversal& t) {
            Element* e = t.current;
            // Unlike a find, a replace accepts hidden elements, which ShowChanged then makes
            // visible. Locked elements are left out only when the preference is on.
            if (!IsSearchableElement(e) || (superLocked && e->IsLocked()))
                return;
            Element* owner = gfd::FillOwner(t);
            if (!change(command.get(), e, selection.get(), owner != nullptr))
                return;
            gfd::ShowChanged(command.get(), e);
            // The edited element belongs to the artwork of the owner's fill, so the owning figure
            // is taken into the command as well. The returned copy isn't needed here.
            if (owner)
                command->GetCopy(owner);
            ++count;
        });
    if (reporter)
        reporter->ShowResultCount(count, false);
    // The test is on what was recorded, not on the count, so an empty command never reaches the
    // document. The show list has to be filtered and set before the command runs.
    if (!command->IsEmpty()) {
        KeepSelectable(document, selection.get());
        command->SetShowList(selection.get());
        document->DoCommand(command.get());
    }
    return count;
}

int32_t RunLayerTransform(GraphicFindReporter* reporter, DocMan* document, int16_t scope, MName* name,
                          const LayerChange& change) {
    if (!document)
        return 0;
    OPtr<MList> roots(GatherSearchRoots(document, scope));
    if (!roots || roots->Count() == 0)
        return 0;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    std::vector<Element*> candidates;
    // The kind of the first root decides for the whole list. With layers, each layer's direct
    // members become candidates and a group among them is passed on as one element; otherwise the
    // roots themselves are used.
    if (roots->At(0) && roots->At(0)->IsKindOf(classid::kLayer)) {
        for (int32_t r = 0; r < roots->Count(); ++r)
            if (auto* layer = ObjectCast<Element>(roots->At(r)))
                for (int16_t i = 0; i < layer->GetCount(); ++i)
                    candidates.push_back(layer->GetElem(i));
    } else {
        for (int32_t r = 0; r < roots->Count(); ++r)
            if (auto* e = ObjectCast<Element>(roots->At(r)))
                candidates.push_back(e);
    }
    int32_t count = 0;
    // All candidates were collected before the first change, so edits made by the callback can't
    // disturb the indexing of a layer's members.
    for (Element* e : candidates) {
        // This is stricter than IsSearchableElement, which lets a master-page layer instance
        // through when it is also a figure.
        if (!e || e->IsKindOf(classid::kMasterPageLayerInstance))
            continue;
        if (!change(command.get(), e))
            continue;
        gfd::ShowChanged(command.get(), e);
        ++count;
    }
    if (reporter)
        reporter->ShowResultCount(count, false);
    if (!command->IsEmpty())
        document->DoCommand(command.get());
    return count;
}

int32_t KeepSelectable(DocMan* document, MList* list) {
    if (!document || !list)
        return 0;
    int32_t removed = 0;
    // Going backwards keeps the indexes of the entries still to be checked valid after a removal.
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        Object* o = list->At(i);
        auto* e = ObjectCast<Element>(o);
        if (!e || !document->OwnsElement(e) || e->IsKindOf(classid::kMasterPageLayerInstance)) {
            list->RemoveAt(i);
            ++removed;
        }
    }
    return removed;
}

std::string_view ParseCriterionOperator(std::string_view text, int16_t* op) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    text.remove_prefix(i);
    *op = kOpEqual;
    if (text.empty())
        return text;
    // Only "<" and ">" look at this flag. For example, ">=12" gives kOpGreaterOrEqual and leaves
    // "12", while ">12" gives kOpGreater and leaves the same text.
    const bool equals = text.size() > 1 && text[1] == '=';
    switch (text[0]) {
        case '*':
            *op = kOpMultiply;
            break;
        case '+':
            *op = kOpAdd;
            break;
        // A leading minus is taken as an operator, so "-5" means subtract 5 and not the value
        // minus five.
        case '-':
            *op = kOpSubtract;
            break;
        case '/':
            *op = kOpDivide;
            break;
        case '<':
            *op = equals ? kOpLessOrEqual : kOpLess;
            break;
        case '>':
            *op = equals ? kOpGreaterOrEqual : kOpGreater;
            break;
        default:
            return text;
    }
    text.remove_prefix(*op == kOpLessOrEqual || *op == kOpGreaterOrEqual ? 2 : 1);
    return text;
}

bool ParseCriterionValue(std::string_view text, CriterionValue* out) {
    *out = CriterionValue{};
    if (text.size() > kMaxCriterionText)
        text = text.substr(0, kMaxCriterionText);
    // Blanks are skipped again after the operator, so "> 12" reads like ">12". The output was
    // reset at the start, so the early false return leaves the criterion absent.
    int16_t op = kOpEqual;
    std::string_view rest = ParseCriterionOperator(text, &op);
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    rest.remove_prefix(i);
    if (rest.empty())
        return false;
    // Either decimal mark is taken, whatever the locale.
    std::string number(rest);
    // Commas are converted only when there is no point: "1,5" becomes "1.5", stored as 98304 in
    // 16.16, while a text such as "1,234.5" goes to the parser unchanged.
    if (number.find('.') == std::string::npos)
        std::replace(number.begin(), number.end(), ',', '.');
    Fixed value = 0;
    int32_t overflow = 0;
    gfd::Units()->ParseFixed(number, &value, 0, &overflow);
    out->value = value;
    out->op = op;
    return true;
}

Fixed ApplyValueOperator(Fixed current, Fixed operand, int16_t op) {
    // Sums and differences are formed in 64 bits and then clamped, so they can't wrap. For
    // example, 32767.0 plus 2.0 is 2147549184 in raw units and is cut to INT32_MAX.
    const int64_t c = current, o = operand;
    auto clamp = [](int64_t v) { return Fixed(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    switch (op) {
        case kOpEqual:
            return operand;
        case kOpAdd:
            return clamp(c + o);
        case kOpSubtract:
            return clamp(c - o);
        case kOpDivide:
            return FixedDiv(current, operand);
        case kOpMultiply:
            return FixedMul(current, operand);
        default:
            return 0;
    }
}

int16_t ApplyShortOperator(int16_t current, int16_t operand, int16_t op) {
    // Every 16-bit operation fits in 32 bits, so clamping once at the end is enough: 300 times 200
    // gives 60000 and returns 32767. Division truncates toward zero, so -7 divided by 2 gives -3.
    int32_t v = 0;
    switch (op) {
        case kOpEqual:
            v = operand;
            break;
        case kOpAdd:
            v = current + operand;
            break;
        case kOpSubtract:
            v = current - operand;
            break;
        case kOpDivide:
            // A division by 0 leaves the value as it was.
            v = operand ? current / operand : current;
            break;
        case kOpMultiply:
            v = current * operand;
            break;
        default:
            v = 0;
    }
    return int16_t(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

bool MatchValueRange(int32_t actual, const CriterionRange& range) {
    const bool hasMin = range.minimum.Present(), hasMax = range.maximum.Present();
    if (!hasMin && !hasMax)
        return true;
    // Both ends count as inside, so 10 to 20 accepts 10 and 20. A minimum above the maximum
    // matches nothing.
    if (hasMin && hasMax)
        return actual >= range.minimum.value && actual <= range.maximum.value;
    // A lone side typed without an operator means equality even in the minimum field: 12 matches
    // exactly 12, not 12 and above.
    const CriterionValue& side = hasMin ? range.minimum : range.maximum;
    return gfd::CompareByOperator(actual, side.value, side.op);
}

bool MatchShortRange(int16_t actual, const CriterionRange& range) {
    // Working on a copy leaves the caller's range unchanged. Only the values are narrowed; the
    // operators, which decide whether a side is present, are kept.
    CriterionRange r = range;
    // The sides of a 16-bit range are read as 16-bit values.
    r.minimum.value = int16_t(range.minimum.value);
    r.maximum.value = int16_t(range.maximum.value);
    return MatchValueRange(actual, r);
}

}  // namespace iw
