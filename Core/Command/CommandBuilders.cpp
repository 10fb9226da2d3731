/*
 * Turns editing requests into commands that the document runs. A typical builder copies the
 * selection, filters it where needed, creates the command and passes it to DoCommandUnlessEmpty,
 * which drops a command that would change nothing. The list filters and text queries work on any
 * list handed to them. Undo and redo go to the modal text window's hooks while the document has
 * such a window, and otherwise to the document.
 */
#include "Core/Command/CommandBuilders.h"

#include <algorithm>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Command/GroupCmd.h"
#include "Core/Command/LockCmd.h"
#include "text/composition/TextEditOps.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace command_builders_detail {

// CollectTextFormatters reads this preference by the same string, so the two spellings must stay
// alike.
const PrefDefault kBuildersSuperLockedDefault("SuperLocked", "Yes");
// The text of a text block.
constexpr TagId kTextTag = 5105;

// Held by the Runtime rather than in a global; both hooks stay null until SetModalTextHooks is
// called.
struct CommandBuildersState : RuntimeState {
    ModalTextHooks modal;
};

CommandBuildersState& TheCommandBuildersState() {
    return Runtime::Get().State<CommandBuildersState>();
}

// A copy of the selection snapshot (the builders never change the
// document's list in place).
OPtr<List> SelectionCopy(DocMan* document) {
    OPtr<List> copy(NewList(classid::kElement));
    List* selection = document ? document->GetSelection() : nullptr;
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        copy->Append(selection->At(i));
    return copy;
}

// Composite paths, link groups and clip groups are collectors too, so they have to be excluded by
// name. The text searches go down only into groups that pass this test.
bool IsPlainGroup(Element* element) {
    return element->IsKindOf(classid::kCollector) && !element->IsKindOf(classid::kCompositePath) &&
           !element->IsKindOf(classid::kLinkGroup) && !element->IsKindOf(classid::kClipGroup);
}

// Searches depth first and stops at the first text block. Locks are not looked at, so a list can
// have text here while CollectTextFormatters gathers nothing from it.
bool HasText(Element* element) {
    if (element->IsKindOf(classid::kTextFormatter))
        return true;
    if (!IsPlainGroup(element))
        return false;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (HasText(element->GetElem(i)))
            return true;
    return false;
}

Object* ModalTextWindow(DocMan* document) {
    return document ? document->GetValue("ModalTextDialog") : nullptr;
}

}  // namespace command_builders_detail

void SetModalTextHooks(const ModalTextHooks& hooks) {
    command_builders_detail::TheCommandBuildersState().modal = hooks;
}

void DoCommandUnlessEmpty(DocMan* document, Command* command) {
    // The holder keeps the command alive through the call and gives up its reference on each way
    // out, so a new command without another owner is freed on the early returns as well.
    OPtr<Command> hold(command);
    if (!command || !document)
        return;
    if (command->IsEmpty())
        return;
    document->DoCommand(command);
}

// A list loses its non-elements as well as its locked members, while a single object that is no
// element comes back unchanged. The list passed in is not altered.
OPtr<Object> UnlockedElements(Object* x) {
    if (!x)
        return {};
    if (x->IsKindOf(classid::kList)) {
        auto* list = static_cast<MList*>(x);
        OPtr<List> out(NewList(classid::kElement));
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)); e && !e->IsLocked())
                out->Append(e);
        if (out->Count() == 0)
            return {};
        return OPtr<Object>(out.get());
    }
    auto* element = ObjectCast<Element>(x);
    return element && element->IsLocked() ? OPtr<Object>() : OPtr<Object>(x);
}

void DropClipContentsFromList(MList* list) {
    if (!list)
        return;
    // The clip groups are gathered first because the removals below shift the list's indexes. A
    // clip group nested in another is gathered too, even though it is then dropped from the list
    // itself.
    std::vector<Element*> clips;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* e = ObjectCast<Element>(list->At(i)); e && e->IsKindOf(classid::kClipGroup))
            clips.push_back(e);
    for (Element* clip : clips) {
        // The walk covers members and contents to any depth; the clip group it starts from stays
        // in the list.
        ElemTraversal t(kTraverseMembers | kTraverseContents | kTraverseSkipRoot, kTraverseNoLimit);
        t.Push(clip);
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current != clip)
                while (list->IndexOf(t.current) >= 0)
                    list->Remove(t.current);
    }
}

void CollectTextFormatters(Element* element, MList* target) {
    using namespace command_builders_detail;
    if (!element || !target)
        return;
    if (element->IsKindOf(classid::kTextFormatter)) {
        // A locked block is left out only while "SuperLocked" is on. The IndexOf test keeps a
        // block reached by two routes from being added twice.
        if (!(GetPrefBool("SuperLocked") && element->IsLocked()) && target->IndexOf(element) < 0)
            target->Append(element);
        return;
    }
    if (IsPlainGroup(element))
        for (int16_t i = 0; i < element->GetCount(); ++i)
            CollectTextFormatters(element->GetElem(i), target);
}

bool ListHasText(MList* list) {
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* e = ObjectCast<Element>(list->At(i)); e && command_builders_detail::HasText(e))
            return true;
    return false;
}

bool FirstTextSelection(MList* list, int32_t* start, int32_t* length) {
    *start = 0;
    *length = 0;
    // Text blocks are elements that the class table files under the text
    // classes: asked by kind, not cast to elements.
    Object* first = list && list->Count() > 0 ? list->At(0) : nullptr;
    // Only the first entry counts: a text block further down the list, or one inside a group,
    // gives false.
    if (!first || !first->IsKindOf(classid::kTextFormatter))
        return false;
    TagValue text;
    first->GetTag(command_builders_detail::kTextTag, &text);
    Object* content = text.AsObject();
    // The text's own selection (the edit hints a text also carries say
    // where its last edit was, not what is selected).
    const TextEditOps& ops = GetTextEditOps();
    // The selection hook may not be installed. The outputs are cleared again because a failing
    // hook could already have written to them.
    if (!content || !ops.getSelection || !ops.getSelection(content, start, length)) {
        *start = 0;
        *length = 0;
        return false;
    }
    return true;
}

// Runs the command without the IsEmpty test that the selection builders apply.
void RunElementCommand(MName* name, DocMan* document, Element* element) {
    if (!document || !element)
        return;
    OPtr<ElementCmd> command(ElementCmd::Create(document, name, nullptr, element, nullptr));
    document->DoCommand(command.get());
}

void RunArrangeCmd(DocMan* document, MName* name, int32_t kind) {
    if (!document)
        return;
    // The command gets a snapshot, so a later change of the document's selection does not alter
    // the list it was given.
    OPtr<List> selection = command_builders_detail::SelectionCopy(document);
    OPtr<ArrangeCmd> command(ArrangeCmd::Create(document, name, kind, selection.get()));
    DoCommandUnlessEmpty(document, command.get());
}

// GroupCmd is given only the document, while UngroupCmd gets the copied selection; the copy also
// serves to stop early when nothing is selected.
void RunGroupOrUngroup(DocMan* document, MName* name, bool group) {
    if (!document)
        return;
    OPtr<List> selection = command_builders_detail::SelectionCopy(document);
    if (selection->Count() == 0)
        return;
    OPtr<Command> command;
    // Error code 0 ends the request silently; other codes go on to the caller. In both cases
    // nothing has been run yet.
    try {
        if (group)
            command = GroupCmd::Create(document, name);
        else
            command = UngroupCmd::Create(document, name, selection.get());
    } catch (const ExceptionRec& error) {
        // The factory's quiet refusal (the user said no).
        if (error.code() == 0)
            return;
        throw;
    }
    DoCommandUnlessEmpty(document, command.get());
}

void RunLockCmd(DocMan* document, MName* name, bool lock) {
    if (!document)
        return;
    OPtr<List> selection = command_builders_detail::SelectionCopy(document);
    OPtr<LockCmd> command(LockCmd::Create(document, name, selection.get(), lock));
    // The factory's result is tested for null before it is run; there is no IsEmpty test on this
    // path.
    if (command)
        document->DoCommand(command.get());
}

TransformRecord DuplicateTransform(DocMan* document) {
    TransformRecord accumulated;
    TransformRecord last;
    DocGetTransformMemory(document, &accumulated, &last);
    // Options 0 and 8 count as no remembered move; 8 is the value RunCloneCmd gives its identity
    // record. Any other accumulated transform is reused, so repeated duplicates continue the same
    // step.
    if (accumulated.options != 0 && accumulated.options != 8)
        return accumulated;
    TransformRecord move;
    move.options = 12;
    Fixed step = 10 * kFixedOne;
    // The value may be the shared yes object or a string that reads as yes; either turns the grid
    // step on.
    if (Object* relative = document ? document->GetValue("RelativeGrid") : nullptr; relative && (relative == SharedYes() || MStringIsYes(ObjectCast<MString>(relative))))
        if (auto* header = ObjectCast<IWDocHeader>(document->GetValue("Document"))) {
            TagValue size, divisions;
            header->GetTag(tag::kHeaderFixK, &size);
            header->GetTag(tag::kHeaderFixL, &divisions);
            // Guards the division: with zero or negative divisions the step stays at 10 points.
            if (divisions.AsInt() > 0)
                step = FixedDiv(size.AsInt(), divisions.AsInt());
        }
    // The y axis points up, so the negative y moves the duplicate down: the default step is (10,
    // -10).
    MtxSetTranslate(move.matrix, step, -step);
    return move;
}

void RunCloneCmd(DocMan* document, MName* name) {
    if (!document)
        return;
    OPtr<List> selection = command_builders_detail::SelectionCopy(document);
    // A clip group is duplicated with its contents, so contents that are also selected would
    // otherwise be handled twice.
    DropClipContentsFromList(selection.get());
    TransformRecord identity;
    // The record carries no movement, so clones are created in place, unlike duplicates, which
    // take their offset from DuplicateTransform.
    identity.options = 8;
    OPtr<DuplicateCmd> command(DuplicateCmd::CreateClone(document, name, selection.get(), &identity));
    DoCommandUnlessEmpty(document, command.get());
}

void RunDuplicateCmd(DocMan* document, MName* name) {
    if (!document)
        return;
    OPtr<List> selection = command_builders_detail::SelectionCopy(document);
    DropClipContentsFromList(selection.get());
    const TransformRecord move = DuplicateTransform(document);
    OPtr<DuplicateCmd> command(DuplicateCmd::CreateDuplicate(document, name, selection.get(), &move, nullptr));
    DoCommandUnlessEmpty(document, command.get());
}

void RunReleaseClipCmd(DocMan* document, MName* name) {
    List* selection = document ? document->GetSelection() : nullptr;
    // Works on exactly one selected clip group; a larger selection or another kind of element is
    // ignored without an error. The selection is only read here, so no copy is made.
    if (!selection || selection->Count() != 1)
        return;
    auto* clip = ObjectCast<ClipGroup>(selection->At(0));
    if (!clip)
        return;
    OPtr<EmptyElemCmd> command(EmptyElemCmd::Create(document, name, clip));
    document->DoCommand(command.get());
}

void UndoLastCommand(DocMan* document) {
    if (!document)
        return;
    // While the window is there the request ends here even when no hook is installed, so the
    // document's own commands are not undone behind it.
    if (Object* window = command_builders_detail::ModalTextWindow(document)) {
        if (auto undo = command_builders_detail::TheCommandBuildersState().modal.undo)
            undo(window);
        return;
    }
    document->UndoCommand();
}

void RedoLastCommand(DocMan* document) {
    if (!document)
        return;
    // Same rule as in UndoLastCommand; both must test the window first, or undo and redo would act
    // on different histories.
    if (Object* window = command_builders_detail::ModalTextWindow(document)) {
        if (auto redo = command_builders_detail::TheCommandBuildersState().modal.redo)
            redo(window);
        return;
    }
    document->RedoCommand();
}

// Passes the flag straight to the document, true for all and false for none, and builds no command
// here.
void SelectAll(DocMan* document, bool select) {
    if (document)
        document->SelectAllOrNone(select);
}

}  // namespace iw
