// The selection a plug-in builds and applies, the element it asks about,
// the conversion of an element into plain paths inside its command, the
// contents of clip groups (read and replaced) and the document's undo
// from a plug-in. Selections built inside a command become the command's
// result selection, so undo and redo bring them back with it.

#include <cstring>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/NewBlend.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Props/Prefs.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace callbackselection_detail {

// In and Out only change the pointer type between the SDK's opaque handle and the host's record.
// Nothing is looked up or checked here; that is left to CbkResolveElem.
ElemHandleRecord* In(::ElemHandle h) {
    return reinterpret_cast<ElemHandleRecord*>(h);
}
::ElemHandle Out(ElemHandleRecord* h) {
    return reinterpret_cast<::ElemHandle>(h);
}
// Gives null when the handle's object is not an Element, so a caller has to test the result before
// using it.
Element* Resolve(::ElemHandle h, const char* name, int32_t mode) {
    return ObjectCast<Element>(CbkResolveElem(In(h), name, mode));
}

// Thrown errors are reported once per command and give the failure value.
template <class R, class F>
R Op(R failure, F&& body) {
    return CbkGuarded<R>(failure, std::forward<F>(body));
}
// Thrown errors give the failure value without a report.
template <class R, class F>
R Quiet(R failure, F&& body) {
    try {
        // Runs inside the try, so anything it throws also turns into the failure value.
        CbkMaybeFault();
        return body();
    } catch (...) {
        return failure;
    }
}

// Held as an MList but created as a List, which SelectApply relies on when it casts the pending
// list back with ObjectCast<List>.
OPtr<MList> NewSelectionList() {
    return OPtr<MList>(NewObject<List>(classid::kElement));
}

// --- Building a selection

int32_t SelectBeginAdd(::IPexIwCallback*) {
    return Op(0, []() -> int32_t {
        CbkState& s = GetCbkState();
        // A repeated begin keeps the list being built, including elements added or removed since
        // the first one, and does not read the document again.
        if (s.selectionSetByPlugin && s.pendingSelection)
            return 1;
        // Cleared before the document is looked up, so a failure below cannot leave the flag
        // without a list or a list without the flag.
        s.pendingSelection.reset();
        s.selectionSetByPlugin = false;
        DocMan* document = CbkGetDocMan("IWISelectBeginAdd");
        if (!document)
            return 0;
        OPtr<MList> list = NewSelectionList();
        // The entries are copied into a new list, so later adds and removals do not alter the
        // document's own selection before SelectApply. With no selection list in the document, the
        // pending one starts empty and the call still succeeds.
        if (List* shown = document->GetSelection())
            for (int32_t i = 0; i < shown->Count(); ++i)
                list->Append(shown->At(i));
        // Stored only once the copy is complete; an error thrown while copying leaves nothing
        // pending.
        s.pendingSelection = list;
        s.selectionSetByPlugin = true;
        return 1;
    });
}

int32_t SelectBeginEmpty(::IPexIwCallback*) {
    return Op(0, []() -> int32_t {
        CbkState& s = GetCbkState();
        if (s.selectionSetByPlugin && s.pendingSelection) {
            // Unlike SelectBeginAdd, a repeated begin discards what was gathered. The list object
            // itself is kept, because SelectApply may already have handed it to the open command.
            s.pendingSelection->RemoveAll();
            return 1;
        }
        s.pendingSelection.reset();
        s.selectionSetByPlugin = false;
        // The document is needed only to exist; nothing is read from it.
        if (!CbkGetDocMan("IWISelectBeginEmpty"))
            return 0;
        s.pendingSelection = NewSelectionList();
        s.selectionSetByPlugin = true;
        return 1;
    });
}

int32_t SelectAddElem(::IPexIwCallback*, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWISelectAddElem", kCbkStored);
        if (!element)
            return 0;
        CbkState& s = GetCbkState();
        if (!s.selectionSetByPlugin || !s.pendingSelection) {
            CbkDebugPrint("IWISelectAddItem: Call IWISelectBeginEmpty (or add) first.\n");
            return 0;
        }
        // Keeps each element at most once. Adding B to a list of A and B leaves it unchanged, and
        // the answer is still 1.
        if (s.pendingSelection->IndexOf(element) < 0)
            s.pendingSelection->Append(element);
        return 1;
    });
}

int32_t SelectRemoveElem(::IPexIwCallback*, ::ElemHandle h) {
    return Quiet(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWISelectRemoveElem", kCbkStored);
        if (!element)
            return 0;
        CbkState& s = GetCbkState();
        if (!s.selectionSetByPlugin || !s.pendingSelection) {
            CbkDebugPrint("IWISelectRemoveElem: Call IWISelectBeginEmpty (or add) first.\n");
            return 0;
        }
        // The answer does not tell whether the element was in the list, since the outcome of
        // Remove is not looked at.
        s.pendingSelection->Remove(element);
        return 1;
    });
}

int32_t SelectApply(::IPexIwCallback*) {
    return Op(0, []() -> int32_t {
        CbkState& s = GetCbkState();
        if (!s.selectionSetByPlugin || !s.pendingSelection) {
            CbkDebugPrint("IWISelectApply: Call IWISelectBeginEmpty (or add) first.\n");
            return 0;
        }
        // With a command open, the document's selection is not touched here and the pending state
        // is not cleared, so further add, remove and apply calls go on working with the same list.
        if (MultiCmd* open = GetOpenPlugInCommand()) {
            // Selected when the command is done, undone or redone; the list
            // stays under construction until IWIEndCommand.
            open->SetAfterListRaw(ObjectCast<List>(s.pendingSelection.get()));
            return 1;
        }
        DocMan* document = CbkGetDocMan("IWISelectApply");
        if (!document)
            return 0;
        // The document gets a separate list holding only the entries that cast to Element; others
        // are dropped without failing the call.
        OPtr<MList> elements = NewSelectionList();
        for (int32_t i = 0; i < s.pendingSelection->Count(); ++i)
            if (auto* element = ObjectCast<Element>(s.pendingSelection->At(i)))
                elements->Append(element);
        document->SetSelection(elements.get(), true);
        document->SnapshotSelection(false, true);
        document->SetValue("DrawChgSelection", nullptr);
        // Reached only if nothing above threw, so a failed apply keeps the pending list. After a
        // successful one, adding or removing needs a new begin call.
        s.pendingSelection.reset();
        s.selectionSetByPlugin = false;
        return 1;
    });
}

// Answers 0 alike for an unselected element, a handle that does not resolve, no current selection
// and a thrown error.
int32_t SelectStatus(::IPexIwCallback*, ::ElemHandle h) {
    return Quiet(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWISelectStatus", kCbkStored);
        List* seen = element ? CbkCurrentSelection() : nullptr;
        return seen && seen->IndexOf(element) >= 0 ? 1 : 0;
    });
}

int32_t SelectCount(::IPexIwCallback*) {
    return Quiet(0, []() -> int32_t {
        List* seen = CbkCurrentSelection();
        return seen ? seen->Count() : 0;
    });
}

// --- Conversion to paths

void CopyPlaceTags(Element* from, Element* to) {
    // A tag the source lacks is skipped, so the target keeps whatever it had under that id.
    for (TagId id : {tag::kIndexInParent, tag::kUserWord}) {
        if (!from->TagState(id))
            continue;
        TagValue value;
        from->GetTag(id, &value);
        to->PutTag(id, &value);
    }
}

// Builds a replacement according to the element's kind, gives it the parent and place tags of the
// original, then rebinds the plug-in's handle to it. The original element is not edited into a
// path in place.
int32_t CmdConvertToPath(::IPexIwCallback* self, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        CbkState& s = GetCbkState();
        if (!s.editCommand) {
            CbkDebugPrint("IWICmdConvertToPath must be between IWIBeginCommand and IWIEndCommand\n");
            return 0;
        }
        Element* element = Resolve(h, "IWICmdConvertToPath", kCbkWrite);
        if (!element)
            return 0;
        if (element->IsLocked() && GetPrefBool("SuperLocked"))
            return 0;
        OPtr<Element> replacement;
        // The kind is asked through the plug-in's own interface table, so self must be a valid
        // callback object with its IWIElemType slot filled.
        switch (self->vtbl->IWIElemType(self, h)) {
        // These kinds count as converted already: the handle keeps its element and no replacement
        // is made.
        case 1:
        case 10:
            return 1;
        case 2:
        case 3:
            // The temporary OPtr lives until the end of the statement, so the converted object is
            // still held while replacement takes hold of it.
            replacement = ObjectCast<Element>(OPtr<Object>(element->ConvertToPath(nullptr)).get());
            CbkDebugPrint("Converting rect/oval %08lx to path %08lx\n", static_cast<unsigned long>(uintptr_t(element)),
                          static_cast<unsigned long>(uintptr_t(replacement.get())));
            break;
        case 4:
        case 5:
        case 6:
            if (auto* block = ObjectCast<TextBlock>(element)) {
                // Only the first entry of the outlines becomes the replacement. With none,
                // replacement stays null and the element is left as it is.
                OPtr<List> outlines(block->ConvertToPaths());
                if (outlines && outlines->Count() > 0)
                    replacement = ObjectCast<Element>(outlines->At(0));
            }
            CbkDebugPrint("Converting text %08lx to something %08lx\n", static_cast<unsigned long>(uintptr_t(element)),
                          static_cast<unsigned long>(uintptr_t(replacement.get())));
            break;
        case 8: {
            OPtr<Object> steps(element->ConvertToPath(nullptr));
            if (auto* list = ObjectCast<MList>(steps.get()); list && list->Count() > 0) {
                OPtr<Group> group(NewGroup());
                for (int32_t i = 0; i < list->Count(); ++i)
                    if (auto* step = ObjectCast<Element>(list->At(i))) {
                        // Detached from any parent the conversion gave it, so that the new group
                        // becomes the step's only parent.
                        step->SetParent(nullptr);
                        step->AddTo(group.get(), 0x7FFF);
                    }
                replacement = group.get();
            }
            CbkDebugPrint("Converting blend %08lx to group %08lx\n", static_cast<unsigned long>(uintptr_t(element)),
                          static_cast<unsigned long>(uintptr_t(replacement.get())));
            break;
        }
        case 13:
            if (auto* blend = ObjectCast<NewBlend>(element))
                replacement = blend->ExpandToGroup().get();
            CbkDebugPrint("Converting NEW blend %08lx to group %08lx\n", static_cast<unsigned long>(uintptr_t(element)),
                          static_cast<unsigned long>(uintptr_t(replacement.get())));
            break;
        default:
            CbkDebugPrint("IWICmdConvertToPath: elem cannot be converted to paths.\n");
            return 0;
        }
        // An accepted kind whose conversion yielded nothing still answers 1, so that answer alone
        // does not prove that the handle now refers to a path.
        if (!replacement)
            return 1;
        // The local OPtr ends with this function, but the handle must still reach the object
        // afterwards, so it is kept until the plug-in call ends.
        CbkKeepTillExit(replacement.get());
        // Parent and tags are set before the rebinding, so the replacement already has its place
        // when the handle is switched to it.
        replacement->SetParent(element->GetParent());
        CopyPlaceTags(element, replacement.get());
        CbkRebindReplacement(In(h), element, replacement.get(), 1);
        CbkRequireOpenCommand(nullptr);
        return 1;
    });
}

// --- Contents

// A new group under the source's parent whose member list is a copy of the
// source's, sharing the member elements (their parent stays the source).
OPtr<Group> GroupFromMembers(ElemList* source, bool dropFirst) {
    OPtr<Group> group(NewGroup());
    group->SetParent(source->GetParent());
    OPtr<MList> members(NewMList(classid::kElement));
    // With dropFirst, members P, A, B give a group of A, B. A source without a member list gives
    // an empty group, not null.
    if (MList* from = source->GetElems())
        for (int32_t i = dropFirst ? 1 : 0; i < from->Count(); ++i)
            members->Append(from->At(i));
    // Members go in as a whole list, with no SetParent or AddTo on any of them. That leaves the
    // group and its members disagreeing about the parent, which SharesMembers detects.
    group->ReplaceMemberList(members.get());
    return group;
}

// Whether a list holds members parented to another list.
bool SharesMembers(Element* element) {
    auto* list = ObjectCast<ElemList>(element);
    if (!list)
        return false;
    // One member with another parent is enough. For the group GetContents makes of A and B, A's
    // parent is still the clip group, so the answer is true; an empty list gives false.
    for (int16_t i = 0; i < list->GetCount(); ++i)
        if (Element* member = list->GetElem(i); member && member->GetParentElement() != list)
            return true;
    return false;
}

::ElemHandle GetContents(::IPexIwCallback*, ::ElemHandle h) {
    return Op<::ElemHandle>(nullptr, [&]() -> ::ElemHandle {
        Element* element = Resolve(h, "IWIGetContents", kCbkRead);
        if (!element)
            return nullptr;
        Element* parent = element->GetParentElement();
        // The first member stands for the whole clip group: asked about P in a group of P, A, B,
        // the answer is a group of A, B. Asked about A, nothing is redirected and A's own contents
        // are looked for.
        if (parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == element)
            element = parent;
        OPtr<Group> group;
        if (element->IsKindOf(classid::kClipGroup))
            group = GroupFromMembers(static_cast<ElemList*>(element), true);
        else if (auto* contents = ObjectCast<ElemList>(GetTagObject(element, tag::kContents)))
            group = GroupFromMembers(contents, false);
        // Null means the element has no contents at all. A clip group holding only its first
        // member still answers a group, an empty one.
        if (!group)
            return nullptr;
        CbkKeepTillExit(group.get());
        return Out(GetElemHandle(group.get(), false));
    });
}

// With contents, a plain element is wrapped in a new clip group; with a null contents handle, an
// existing clip group is reduced to a single copied element. Either way a replacement is built
// first and the handle rebound to it at the end.
int32_t SetContents(::IPexIwCallback*, ::ElemHandle h, ::ElemHandle contentsHandle) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWISetContents", kCbkStored);
        if (!element)
            return 0;
        Element* contents = nullptr;
        // Only a null handle asks for removal. A handle that is given but does not resolve fails
        // the call, so a bad handle never strips existing contents.
        if (contentsHandle) {
            contents = Resolve(contentsHandle, "IWISetContents2", kCbkStored);
            if (!contents)
                return 0;
        }
        Element* parent = element->GetParentElement();
        if (parent && (FindEnclosingBlend(element) || parent->IsKindOf(classid::kTextFormatter)))
            return 0;
        const bool inClip = parent && parent->IsKindOf(classid::kClipGroup);
        const bool isClip = element->IsKindOf(classid::kClipGroup);
        Element* target = element;
        OPtr<Element> replacement;
        if (contents) {
            if (isClip || inClip)
                return 1;
            if (!element->IsKindOf(classid::kFigure) && !element->IsKindOf(classid::kCompositePath) &&
                !element->IsKindOf(classid::kTextFormatter))
                return 0;
            if (contents == element)
                return 0;
            OPtr<ClipGroup> clip(NewClipGroup());
            clip->SetParent(element->GetParent());
            // A copy serves as the clip path, leaving the original intact for the rebinding. It
            // goes in before the contents because member 0 is taken as the path: GetContents skips
            // it, and the removal below copies it.
            OPtr<Element> clipPath(static_cast<Element*>(element->Clone()));
            clipPath->SetParent(nullptr);
            clipPath->AddTo(clip.get(), 0x7FFF);
            // Contents held elsewhere (in the document), or a group sharing
            // members with another list (IWIGetContents answers one), go in
            // as a copy: every element keeps one parent.
            OPtr<Element> inner(contents);
            // A group from GetContents carries its source's parent, so it usually meets the first
            // test. SharesMembers catches the one whose source had no parent.
            if (contents->GetParent() || SharesMembers(contents))
                inner = static_cast<Element*>(ObjectCast<ElemList>(contents) ? contents->DeepClone()
                                                                            : contents->Clone());
            if (!inner)
                return 0;
            inner->SetParent(nullptr);
            inner->AddTo(clip.get(), 0x7FFF);
            replacement = clip.get();
        } else if (isClip) {
            // Removing from the clip group itself: a copy of its first member takes the group's
            // place, and the other members go with the group.
            Element* clipPath = element->GetElem(0);
            if (!clipPath)
                return 0;
            replacement = static_cast<Element*>(clipPath->Clone());
        } else if (inClip) {
            // Asked on a member, the whole clip group is what gets replaced. For P in a group of
            // P, A, the result is a copy of P standing where the group stood.
            target = parent;
            replacement = static_cast<Element*>(element->Clone());
        } else {
            // There is nothing to remove, which counts as success.
            return 1;
        }
        // Uses target rather than element: when a member was passed, element's parent is the very
        // group being replaced, while the replacement belongs one level up.
        replacement->SetParent(target->GetParent());
        if (target->TagState(tag::kUserWord)) {
            TagValue word;
            target->GetTag(tag::kUserWord, &word);
            replacement->PutTag(tag::kUserWord, &word);
        }
        CbkKeepTillExit(replacement.get());
        CbkState& s = GetCbkState();
        Element* replaced = target;
        // Elements outside the document tree can be changed without a command; those inside need
        // an open one.
        const bool inDocument = CbkInDocumentTree(target);
        if (inDocument) {
            if (!s.editCommand) {
                CbkDebugPrint("Call IWIBeginCommand before modify operations.\n");
                return 0;
            }
            // The command works on its own copy of the element, so the rebinding below must
            // replace that copy and not the element in the document.
            replaced = ObjectCast<Element>(s.editCommand->GetCopy(target));
            if (!replaced)
                return 0;
        }
        CbkRebindReplacement(In(h), replaced, replacement.get(), 0);
        if (inDocument)
            CbkRequireOpenCommand(nullptr);
        return 1;
    });
}

// --- Undo

int32_t UndoLastCommandSlot(::IPexIwCallback*) {
    return Quiet(0, []() -> int32_t {
        DocMan* document = CbkGetDocMan("IWIUndoLastCommand");
        if (!document)
            return 0;
        // The open command's edits are copies of the document as it is now:
        // undoing an earlier command under them would let the command put
        // back elements the undo took away.
        if (GetOpenPlugInCommand()) {
            CbkDebugPrint("IWIUndoLastCommand: not while a command is open.\n");
            return 0;
        }
        // Its outcome is not examined, so 1 means that a document was found and no command was
        // open, not that something was undone.
        UndoLastCommand(document);
        return 1;
    });
}

int32_t GetRedoCommandName(::IPexIwCallback*, char* buffer) {
    if (!buffer)
        return 0;
    // Emptied before the lookup, so a plug-in that ignores the answer reads an empty string when
    // there is no command to name.
    buffer[0] = 0;
    return Quiet(0, [&]() -> int32_t {
        DocMan* document = CbkGetDocMan("IWIUndoLastCommand");
        // The command Redo would run: the top of the stack's redo side.
        Command* undone = nullptr;
        // A missing document, a missing stack and an empty redo side all leave undone null and end
        // in the answer 0.
        if (CommandStack* stack = document ? document->GetCommandStack() : nullptr) {
            Command* undo = nullptr;
            stack->PeekBoth(&undo, &undone);
        }
        MName* name = undone ? undone->GetName() : nullptr;
        if (!name)
            return 0;
        // The caller passes no size, so its buffer must have room for the 260 given here.
        name->GetCString(buffer, 260);
        return 1;
    });
}

}  // namespace callbackselection_detail

// Must run after FillNotAvailable on the same table, which writes each slot from 3 on and would
// otherwise overwrite these.
void FillSelectionSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackselection_detail;
    t.IWICmdConvertToPath = CmdConvertToPath;
    t.IWISelectBeginAdd = SelectBeginAdd;
    t.IWISelectBeginEmpty = SelectBeginEmpty;
    t.IWISelectAddElem = SelectAddElem;
    t.IWISelectRemoveElem = SelectRemoveElem;
    t.IWISelectApply = SelectApply;
    t.IWISelectStatus = SelectStatus;
    t.IWIGetContents = GetContents;
    t.IWISetContents = SetContents;
    t.IWISelectCount = SelectCount;
    t.IWIUndoLastCommand = UndoLastCommandSlot;
    t.IWIGetRedoCommandName = GetRedoCommandName;
}

}  // namespace iw
