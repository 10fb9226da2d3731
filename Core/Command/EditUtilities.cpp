/*
 * Helpers that decide which elements an edit may touch and that record the edit in an AssocCmd.
 * FilterUnlocked and CanEditInContext weed out elements, and NormaliseSelection replaces complete
 * sets of children by their container; DeleteElementsCmd builds on that result. Deletions and
 * transforms are only recorded in the caller's command, while SetAttrOnSelection makes its own
 * command and runs it through the document. The rest answers small questions about layers, names
 * and the active view for other commands.
 */
#include "Core/Command/EditUtilities.h"

#include <algorithm>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Object/UserAbort.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace edit_utilities_detail {

const PrefDefault kSuperLockedDefault("SuperLocked", "Yes");
const PrefDefault kFillOpenPathsDefault("FillOpenPaths", "No");
const PrefDefault kEditsChangeDefaultsDefault("EditsChangeDefaults", "No");

bool IsBlend(Element* element) {
    return element && element->IsKindOf(classid::kNewBlend);
}

// A group that holds the guides of a page.
bool IsGuidesPageGroup(Element* element) {
    return element && element->IsKindOf(classid::kGroup) && HasGuidesPage(element);
}

// A path with some, but not all, of its points selected.
bool PartlySelectedPath(Element* element) {
    if (!element->IsKindOf(classid::kPath))
        return false;
    const int16_t selected = element->CountSelectedPoints();
    return selected > 0 && selected < element->GetPointCount();
}

}  // namespace edit_utilities_detail

// A list gives a new list, so the caller's selection is not changed; a single object is handed
// back itself. The two cases treat locks differently: a single locked element is refused outright,
// while a list drops its locked elements only when the SuperLocked preference is on. Link groups
// are dropped from lists in both settings.
OPtr<Object> FilterUnlocked(Object* x) {
    if (!x)
        return {};
    if (x->IsKindOf(classid::kList)) {
        auto* list = static_cast<MList*>(x);
        const bool superLocked = GetPrefBool("SuperLocked");
        OPtr<List> out(NewList(classid::kElement));
        for (int32_t i = 0; i < list->Count(); ++i) {
            Object* entry = list->At(i);
            if (!entry || entry->IsKindOf(classid::kLinkGroup))
                continue;
            auto* element = ObjectCast<Element>(entry);
            if (superLocked && element && element->IsLocked())
                continue;
            out->Append(entry);
        }
        return OPtr<Object>(out.get());
    }
    auto* element = ObjectCast<Element>(x);
    if (element && element->IsLocked())
        return {};
    return OPtr<Object>(x);
}

// Inside a blend only a path can be edited, and only while some of its points are unselected: of 4
// points, 3 selected pass and 4 do not. An only child of a group or composite path that itself
// lies in a blend is refused as well. Elements without a parent pass.
bool CanEditInContext(Element* element) {
    using namespace edit_utilities_detail;
    Element* parent = element ? element->GetParentElement() : nullptr;
    if (!parent)
        return true;
    if (IsBlend(parent)) {
        if (!element->IsKindOf(classid::kPath))
            return false;
        return element->CountSelectedPoints() < element->GetPointCount();
    }
    if ((parent->IsKindOf(classid::kGroup) || parent->IsKindOf(classid::kCompositePath)) &&
        IsBlend(parent->GetParentElement()) && parent->GetCount() == 1)
        return false;
    return true;
}

// Works in two passes: the first collects the editable entries without duplicates, the second
// replaces full sets of siblings by their parent. whole runs parallel to result and must be
// inserted into and erased from at the same index. The result is a new list.
OPtr<List> NormaliseSelection(DocMan*, MList* list, bool forDeletion) {
    using namespace edit_utilities_detail;
    std::vector<Element*> result;
    std::vector<bool> whole;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* entry = ObjectCast<Element>(list->At(i));
        if (!entry || entry->IsLocked() || !CanEditInContext(entry))
            continue;
        Element* ancestor = entry->GetParentElement();
        while (ancestor && ancestor->IsKindOf(classid::kCompositePath))
            ancestor = ancestor->GetParentElement();
        // A path inside a text-in-path object, also one nested in composite paths, is represented
        // by that object. Several selected members then lead to the same element, which the search
        // below keeps from being entered twice.
        Element* standing = ancestor && ancestor->IsKindOf(classid::kTextInPath) ? ancestor : entry;
        if (std::find(result.begin(), result.end(), standing) != result.end())
            continue;
        result.push_back(standing);
        // When deleting, a path with only some points selected does not count as whole, so its
        // parent is not put in its place and its siblings are not swept up with it.
        whole.push_back(!(forDeletion && PartlySelectedPath(standing)));
    }
    // Containers whose children are all wholly selected stand for them.
    for (size_t i = 0; i < result.size();) {
        Element* parent = result[i]->GetParentElement();
        const bool candidate = parent && (parent->IsKindOf(classid::kElemList) || parent->IsKindOf(classid::kTextInPath)) &&
                               !parent->IsKindOf(classid::kLayer) && !IsGuidesPageGroup(parent);
        bool all = candidate && parent->GetCount() > 0;
        for (int16_t c = 0; all && c < parent->GetCount(); ++c) {
            auto at = std::find(result.begin(), result.end(), parent->GetElem(c));
            all = at != result.end() && whole[static_cast<size_t>(at - result.begin())];
        }
        if (!all || std::find(result.begin(), result.end(), parent) != result.end()) {
            ++i;
            continue;
        }
        for (int16_t c = 0; c < parent->GetCount(); ++c) {
            auto at = std::find(result.begin(), result.end(), parent->GetElem(c));
            whole.erase(whole.begin() + (at - result.begin()));
            result.erase(at);
        }
        // Erasing may leave the list shorter than i. Take [B, a1, a2], where a1 and a2 fill group
        // A, and A and B fill group P: at i = 1 the list becomes [B, A], then both go, and i drops
        // from 1 to 0 before P is inserted. i is not advanced, so the new parent is tested next
        // against its own parent.
        i = std::min(i, result.size());
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(i), parent);
        whole.insert(whole.begin() + static_cast<std::ptrdiff_t>(i), true);
    }
    OPtr<List> out(NewList(classid::kElement));
    for (Element* e : result)
        out->Append(e);
    return out;
}

// Associating an element with null records its removal, and nothing leaves the document here. Text
// containers nested in an entry are recorded one by one, ahead of the entry that holds them.
void DeleteElementsCmd(DocMan* document, AssocCmd* command, MList* list) {
    if (!command)
        return;
    OPtr<List> entries = NormaliseSelection(document, list, true);
    auto textContainersIn = [&](Element* root, bool withRoot) {
        ElemTraversal t(kTraverseMembers | kTraverseContents | (withRoot ? 0u : kTraverseSkipRoot), kTraverseNoLimit);
        t.Push(root);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current->IsKindOf(classid::kTextFormatter))
                command->Associate(t.current, nullptr);
    };
    for (int32_t i = 0; i < entries->Count(); ++i) {
        auto* entry = static_cast<Element*>(entries->At(i));
        if (entry->IsLocked())
            continue;
        Element* parent = entry->GetParentElement();
        // Child 0 of a clip group is its clipping path. Deleting it takes the whole group along.
        if (parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == entry)
            command->Associate(parent, nullptr);
        textContainersIn(entry, false);
        command->Associate(entry, nullptr);
    }
    // A second pass, because whether a clip group has lost its contents is known only once the
    // first pass has recorded every entry. If children 1 and up are all recorded as removed and
    // child 0 is not, the group is dissolved and a clone of its clipping path takes its place.
    for (int32_t i = 0; i < entries->Count(); ++i) {
        auto* entry = static_cast<Element*>(entries->At(i));
        if (entry->IsLocked())
            continue;
        auto* group = ObjectCast<ClipGroup>(entry->GetParentElement());
        if (!group)
            continue;
        Element* clipPath = group->GetClipPath();
        if (!clipPath || command->Lookup(clipPath, nullptr) || command->Lookup(group, nullptr))
            continue;
        bool allGone = true;
        for (int16_t c = 1; allGone && c < group->GetCount(); ++c)
            allGone = command->Lookup(group->GetElem(c), nullptr);
        if (!allGone)
            continue;
        // A text container whose text flows on keeps the group: cloning it
        // would break the flow.
        TagValue next;
        clipPath->GetTag(4977, &next);
        TagValue previous;
        clipPath->GetTag(5025, &previous);
        if (clipPath->IsKindOf(classid::kTextFormatter) && (next.AsObject() || previous.AsObject()))
            continue;
        OPtr<Element> clone(static_cast<Element*>(clipPath->Clone()));
        // The clone takes the group's parent, since the group it was cloned from is about to go.
        clone->SetParent(group->GetParent());
        command->AddInsertion(group, clone.get());
        command->Associate(group, nullptr);
    }
}

void SetAttrOnSelection(DocMan* document, MName* name, TagId tag, const TagValue* value) {
    if (!document)
        return;
    OPtr<AssocCmd> command(AssocCmd::Create(document, name));
    List* selection = document->GetSelection();
    if (!selection)
        return;
    const int32_t before = selection->Count();
    OPtr<Object> filtered = FilterUnlocked(selection);
    auto* list = ObjectCast<MList>(filtered.get());
    const int32_t count = list ? list->Count() : 0;
    if (tag == tag::kFill) {
        // Bit 4 of a path's word is set only when there is a fill object and the FillOpenPaths
        // preference is on; otherwise it is cleared. A word of 0x11 becomes 0x15 or stays 0x11.
        // The change is made on the command's copy, so undo covers it.
        const bool fillOpen = value && value->AsObject() && GetPrefBool("FillOpenPaths");
        for (int32_t i = 0; i < count; ++i) {
            auto* path = ObjectCast<Path>(list->At(i));
            if (!path)
                continue;
            auto* copy = static_cast<Path*>(command->GetCopy(path));
            uint16_t word = 0;
            copy->PointKindAccess(&word, true);
            word = fillOpen ? static_cast<uint16_t>(word | 4) : static_cast<uint16_t>(word & ~4);
            copy->PointKindAccess(&word, false);
        }
    }
    for (int32_t i = 0; i < count; ++i)
        if (auto* element = ObjectCast<Element>(list->At(i)))
            element->CopyPutTag(command.get(), tag, value);
    // With nothing selected the attribute goes to the document's block instead. before is the
    // count ahead of filtering, so a selection whose entries were all filtered out does not change
    // the defaults by accident.
    if (before == 0 || (count > 0 && GetPrefBool("EditsChangeDefaults")))
        if (Block* block = document->AccessBlock())
            block->CopyPutTag(command.get(), tag, value);
    document->DoCommand(command.get());
}

bool IsPathLike(Element* element) {
    if (!element)
        return false;
    if (element->IsKindOf(classid::kPath))
        return true;
    if (auto* clip = ObjectCast<ClipGroup>(element))
        return clip->GetClipPath() && clip->GetClipPath()->IsKindOf(classid::kPath);
    return false;
}

void TransformElements(AssocCmd* command, MList* list, const TransformRecord& transform, int32_t mode,
                       int32_t flags) {
    if (!command || !list)
        return;
    bool first = true;
    for (int32_t i = list->Count() - 1; i >= 0; --i) {
        auto* element = ObjectCast<Element>(list->At(i));
        if (!element)
            continue;
        // The abort check runs between elements, not ahead of the first. Raise(0) leaves the loop
        // as a quiet refusal, with the elements handled so far recorded in the command.
        if (!first && ForwardUserAbortCheck())
            Raise(0);
        first = false;
        int32_t part = mode;
        // The test for a positive mode matters because negative modes have their high bits set: -2
        // would otherwise pass the test for bit 21. With that bit set, elements that are not
        // path-like get part -2 instead of the mode.
        if (mode > 0 && (mode & (1 << 21)) && !IsPathLike(element))
            part = -2;
        element->TransformCopy(command, transform, part, flags);
    }
}

MName* OldLayerNameKey() {
    return PropKey(Key::kOldLayerName);
}

std::string ObjectNameText(Object* name) {
    if (auto* text = ObjectCast<MString>(name))
        return text->GetString();
    if (auto* text = ObjectCast<UString>(name))
        return text->GetString();
    return {};
}

Layer* FindLayerNamed(DocMan* document, Object* name) {
    MList* layers = document ? document->GetLayers() : nullptr;
    // Names are compared as text, so an MString name finds a layer whose name is a UString of the
    // same text. The first match in layer order is returned.
    const std::string wanted = ObjectNameText(name);
    for (int32_t i = 0; layers && i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && ObjectNameText(layer->GetName()) == wanted)
            return layer;
    return nullptr;
}

Fixed ActiveViewPixelSize(DocMan* document) {
    auto* view = ObjectCast<DocumentView>(document ? document->GetValue("ActiveView") : nullptr);
    if (!view)
        return kFixedOne;
    const Fixed size = view->GetPixelSize();
    // A missing view or a size of zero or less gives one, so callers can divide by the result.
    return size > 0 ? size : kFixedOne;
}

}  // namespace iw
