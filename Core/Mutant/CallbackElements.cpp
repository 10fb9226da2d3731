// The document operations of the callback interfaces built on the frame:
// the plug-in command (begin, insert, delete, reorder, end, abort), the
// element traversal, navigation and copies, element geometry, and the
// element lists of IPexIw80Callback. Every operation catches what the host
// raises and answers its failure value.

#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/PixelAccess.h"

#include <cstring>
#include <new>
#include <utility>

#include "Core/Command/GroupCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CallbackCommand.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/CharClasses.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

namespace callbackelements_detail {

// The handle a plug-in holds is opaque and is simply the record's address. In and Out convert
// without any check, so a handle from outside goes through CbkFindHandle or CbkResolveElem before
// its record is read.
ElemHandleRecord* In(::ElemHandle h) {
    return reinterpret_cast<ElemHandleRecord*>(h);
}
::ElemHandle Out(ElemHandleRecord* h) {
    return reinterpret_cast<::ElemHandle>(h);
}

// An ExceptionRec (or running out of memory) inside an operation is
// reported once per command and gives the failure value.
template <class R, class F>
R Op(R failure, F&& body) {
    // The failure argument fixes the return type R, which is why callers that answer a handle pass
    // a cast nullptr instead of a bare one.
    return CbkGuarded<R>(failure, std::forward<F>(body));
}
template <class F>
void OpVoid(F&& body) {
    // CbkGuarded needs a value to hand back, so the void body is wrapped to give 0 and the result
    // is dropped. A failing body therefore just ends early for the caller.
    Op(0, [&] {
        body();
        return 0;
    });
}

// Tells whether a handle stands for an element of the document. A handle without a record counts
// as outside it, and so does one whose record is not marked.
bool HandleInDocument(::ElemHandle h) {
    // The marker for the traversal's current element is compared before the lookup and is not
    // looked up as a record. It counts as in the document, so the insertion and replacement calls
    // refuse it as a new element.
    if (In(h) == kCurrentElementHandle)
        return true;
    ElemHandleRecord* r = CbkFindHandle(h);
    return r && r->inDocument != 0;
}

// The result is null when the handle cannot be resolved or does not lead to an Element, so callers
// test it before use. The mode says what the caller means to do: kCbkRead, kCbkStored or
// kCbkWrite.
Element* Resolve(::ElemHandle h, const char* name, int32_t mode) {
    return ObjectCast<Element>(CbkResolveElem(In(h), name, mode));
}

// Either corner pointer may be null, and that corner is then skipped, so a plug-in can ask for one
// corner alone.
void WriteBox(const FixedRect& box, PexFixedPoint* topLeft, PexFixedPoint* bottomRight) {
    if (topLeft)
        *topLeft = PexFixedPoint{box.x0, box.y0};
    if (bottomRight)
        *bottomRight = PexFixedPoint{box.x1, box.y1};
}
void ClearBox(PexFixedPoint* topLeft, PexFixedPoint* bottomRight) {
    // The geometry calls run this before they resolve the element. After a failure the plug-in
    // finds an empty box there instead of whatever its variables held before.
    WriteBox(FixedRect{}, topLeft, bottomRight);
}

FixedMatrix FromPex(const PexFixedMatrix& m) {
    FixedMatrix out;
    // The assertion covers the size alone. The bytes are copied as they lie, so the fields of both
    // matrix types must also keep the same order: swapping two of them in one type would still
    // compile and mix up the values.
    static_assert(sizeof(FixedMatrix) == sizeof(PexFixedMatrix));
    std::memcpy(&out, &m, sizeof out);
    return out;
}

// --- Commands

void EndCommandCleanup() {
    // Common end of EndCommand's paths that do not abort: the open command, the gathered
    // selection, the per-command flags and the edit batch all go. errorReported is left alone
    // here, since BeginCommand and AbortCommand clear it.
    CbkState& s = GetCbkState();
    SetOpenPlugInCommand(nullptr, nullptr);
    s.pendingSelection.reset();
    s.selectionSetByPlugin = false;
    s.colorQuestionAsked = false;
    CbkReleaseEditBatch();
}

void AbortCommand(::IPexIwCallback*) {
    // The order matters: the batch is let go without CbkFlushEdits, so its waiting edits are not
    // committed, and then what the open command already holds is rolled back. Without an open
    // command just the state is cleared.
    CbkState& s = GetCbkState();
    s.aborted = true;
    CbkReleaseEditBatch();
    if (MultiCmd* open = GetOpenPlugInCommand()) {
        // Holds the command for the length of the rollback, whatever the calls below do with their
        // own references to it.
        OPtr<MultiCmd> keep(open);
        try {
            DocMan* document = open->GetDocMan();
            // The document stops treating the command as the one being built before it is rolled
            // back.
            if (document)
                document->SetBuildingMultiCmd(nullptr);
            // A command without parts has changed nothing through its parts, so there is nothing
            // to take back.
            if (open->HasParts())
                open->Rollback();
            if (document)
                document->UpdateSelection(true);
        } catch (const ExceptionRec&) {
        }
    }
    // Reached after an ExceptionRec from the rollback as well, since that is swallowed above. The
    // state is cleared either way and the next command does not start on the remains of this one.
    SetOpenPlugInCommand(nullptr, nullptr);
    s.pendingSelection.reset();
    s.selectionSetByPlugin = false;
    // EndCommand turns into an abort and NextElem answers null while this flag is set, so it has
    // to be cleared once the abort has dealt with the error.
    s.errorReported = false;
    s.colorQuestionAsked = false;
}

// Opens a named command and the edit batch that gathers changes for it. The answer is 1 only when
// the document was found and the batch started; in the other cases 0 is returned and no command is
// left open.
int32_t BeginCommand(::IPexIwCallback*, const char* name) {
    CbkState& s = GetCbkState();
    s.errorReported = false;
    // A command still open from an earlier begin is dropped here together with its batch. Nothing
    // of it is run or flushed by this call.
    SetOpenPlugInCommand(nullptr, nullptr);
    CbkReleaseEditBatch();
    int32_t result = 0;
    DocMan* document = CbkGetDocMan("IWIBeginCommand");
    s.colorQuestionAsked = false;
    if (document) {
        // A try block of its own rather than Op, because a failure must also withdraw the open
        // command and release the batch before the error is reported.
        try {
            CbkMaybeFault();
            // A null name is taken as the empty name, so the command still gets an interned name.
            MName* commandName = MNameIntern(name ? name : "");
            OPtr<MultiCmd> command(MultiCmd::Create(document, commandName));
            SetOpenPlugInCommand(command.get(), commandName);
            CbkStartEditBatch(document);
            // CbkStartEditBatch gives no answer that is used here; success shows in s.editCommand.
            // The document is told of the command after that test, so when no batch was started
            // only the open command has to be withdrawn.
            if (s.editCommand) {
                document->SetBuildingMultiCmd(command.get());
                result = 1;
            } else {
                SetOpenPlugInCommand(nullptr, nullptr);
            }
        } catch (const ExceptionRec& e) {
            SetOpenPlugInCommand(nullptr, nullptr);
            CbkReleaseEditBatch();
            CbkReportError(e.code());
        } catch (const std::bad_alloc&) {
            SetOpenPlugInCommand(nullptr, nullptr);
            CbkReleaseEditBatch();
            // bad_alloc carries no code of its own, so -108 is reported for it, the same code
            // EndCommand posts.
            CbkReportError(-108);
        }
    }
    // Runs whether or not the begin succeeded, so a selection gathered for an earlier command
    // cannot pass into this one.
    s.pendingSelection.reset();
    s.selectionSetByPlugin = false;
    GetCbkCommandState().docChanged = false;
    return result;
}

// Closes the command in a fixed order: commit the batch, settle the selection, detach the command
// from the document and the shared state, then run it. An error found before or right after the
// flush leads to an abort instead.
void EndCommand(::IPexIwCallback* self) {
    CbkState& s = GetCbkState();
    if (s.errorReported) {
        // Called through the table and not directly, so that whatever function stands in the abort
        // slot does the work.
        self->vtbl->IWIAbortCommand(self);
        return;
    }
    DocMan* document = CbkGetDocMan("IWIEndCommand");
    MultiCmd* open = GetOpenPlugInCommand();
    // An end without a begin, or without a document, runs nothing and just clears the state.
    if (!open || !document) {
        EndCommandCleanup();
        return;
    }
    // The shared state gives up the command further down, before DoCommand uses it, so this
    // function needs a hold of its own.
    OPtr<MultiCmd> command(open);
    try {
        // The flush has to come before HasParts is asked, because edits may still be waiting in
        // the batch. It can also report an error without raising, which is why errorReported is
        // read a second time.
        CbkFlushEdits();
        if (s.errorReported) {
            // The batch could not be committed: nothing stays half done.
            self->vtbl->IWIAbortCommand(self);
            return;
        }
        // Unless the plug-in set a selection itself, the elements it inserted are what is selected
        // after the command. An empty list is not handed over.
        if (!s.selectionSetByPlugin && s.pendingSelection && s.pendingSelection->Count() > 0)
            command->SetAfterListRaw(ObjectCast<List>(s.pendingSelection.get()));
        // Detached before DoCommand, so the document no longer regards the command as under
        // construction when it is run.
        document->SetBuildingMultiCmd(nullptr);
        SetOpenPlugInCommand(nullptr, nullptr);
        // An empty command is not run. If the plug-in did nothing but set a selection, that
        // selection is applied directly, since there is no command to bring it along.
        if (command->HasParts()) {
            document->DoCommand(command.get());
        } else if (s.selectionSetByPlugin && s.pendingSelection) {
            document->SetSelection(s.pendingSelection.get(), true);
            document->SnapshotSelection(false, true);
        }
        document->SnapshotSelection(false, true);
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    } catch (const std::bad_alloc&) {
        PostError(-108, 0, nullptr);
    }
    EndCommandCleanup();
}

int32_t CmdInsertElem(::IPexIwCallback*, ::ElemHandle h) {
    // Within a document the element is only queued in pendingInserts with a layer as its parent;
    // the layer's own list is not touched here. In a reader there is no command, and the element
    // goes straight into the block's default layer. The answer 1 also covers elements that were
    // inserted earlier.
    return Op(0, [&]() -> int32_t {
        if (!h)
            return 0;
        if (HandleInDocument(h)) {
            CbkDebugPrint("IWICmdInsertElem: cannot insert elem already in database.\n");
            return 0;
        }
        Element* element = Resolve(h, "IWICmdInsertElem", kCbkRead);
        if (!element)
            return 0;
        CbkState& s = GetCbkState();
        // Stays null in a reader, and the code below uses that to choose between queueing for the
        // document and adding to the block.
        DocMan* document = nullptr;
        if (!s.reader) {
            document = CbkGetDocMan("IWICmdInsertElem");
            if (!s.pendingInserts)
                return 0;
            // A second insertion of a queued element is answered with a warning and 1, so the
            // element is not queued twice.
            if (s.pendingInserts->IndexOf(element) >= 0) {
                CbkDebugPrint("IWICmdInsertElem: WARNING: elemToInsert was previously inserted.\n");
                return 1;
            }
        }
        // A parent shows that the element already has a place. Unlike a handle marked as in the
        // document, which gives 0, this counts as done and gives 1.
        if (element->GetParent()) {
            CbkDebugPrint("IWICmdInsertElem: WARNING: elemToInsert was previously inserted.\n");
            return 1;
        }
        if (document) {
            // Elements must land on the pasteboard.
            FixedRect bounds, box;
            document->GetBounds(&bounds);
            element->GetBBox(2, &box);
            // With bounds from 0 to 1000 in x, a box from 990 to 1010 reaches past 1000 and the
            // element is left out, yet the answer is 1. Bounds without width skip the test, since
            // otherwise every real box would fall outside them.
            if (bounds.x1 > bounds.x0 &&
                (box.x0 < bounds.x0 || box.y0 < bounds.y0 || box.x1 > bounds.x1 || box.y1 > bounds.y1))
                return 1;
        }
        Block* block = CbkGetCurrentBlock();
        // The block matters only when there is no document, because the document path takes its
        // layer from the document.
        if (!block && !document)
            return 0;
        // Interned anew each time: names live with the object runtime.
        MName* const oldLayerName = MNameIntern("oldLayerName");
        if (document) {
            // The document's current layer receives the element; when that value is missing or not
            // an Element, the default layer takes its place.
            Element* layer = ObjectCast<Element>(document->GetValue("CurrentLayer"));
            if (!layer)
                layer = document->GetDefaultLayer();
            element->SetParent(layer);
            element->RemoveAttr(oldLayerName);
            s.pendingInserts->Append(element);
            // New elements are gathered for the selection after the command, unless the plug-in
            // has chosen a selection itself.
            if (!s.selectionSetByPlugin) {
                if (!s.pendingSelection)
                    s.pendingSelection = NewObject<List>(classid::kElement);
                // Prepending puts the newest first: inserting A and then B gives the list B, A.
                // CmdInsertElemAt appends instead.
                s.pendingSelection->Prepend(element);
            }
            return 1;
        }
        Layer* layer = block->GetDefaultLayer();
        if (!layer)
            return 0;
        element->RemoveAttr(oldLayerName);
        element->AddTo(layer, 0x7FFF);
        return 1;
    });
}

// Removal of an element in the document at once, through an order command.
int32_t DeleteElem(Element* element) {
    // The answer 1 means that the element is gone or on its way out, not that this call removed
    // it. The answer 0 stands for no parent, no edit batch, no document, a refused command or a
    // raised ExceptionRec.
    try {
        Element* parent = element->GetParentElement();
        if (!parent)
            return 0;
        // Not (or no longer) in the document: nothing left to delete.
        if (parent->IndexOfChild(element) < 0 || (!CbkInReader() && !CbkInDocumentTree(element)))
            return 1;
        CbkState& s = GetCbkState();
        // A reader has no command to record into, so the element is removed at once and with no
        // command given.
        if (s.reader) {
            element->RemoveVia(nullptr);
            return 1;
        }
        DocMan* document = CbkGetDocMan("IWICmdInsertElem");
        if (!s.editCommand || !document)
            return 0;
        // Already going with the edit batch (deleted as the current
        // element): a removal of its own would take it out twice.
        if (s.pendingDeletes && s.pendingDeletes->IndexOf(element) >= 0)
            return 1;
        // Without a reference element and with both flags false the order command takes the
        // element out. OrderElem uses the same kind of command with a reference to move one.
        OPtr<OrderCmd> command(OrderCmd::Create(document, element, nullptr, false, false));
        return CbkRequireOpenCommand(command.get()) ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    }
}

int32_t CmdDeleteElem(::IPexIwCallback*, ::ElemHandle h) {
    // There are two routes: the traversal's current element is queued in the edit batch, and other
    // elements go through DeleteElem and an order command.
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWICmdDeleteElem", kCbkStored);
        if (!element)
            return 0;
        Element* parent = element->GetParentElement();
        if (!parent) {
            CbkDebugPrint("IWICmdDeleteElem: can only delete elems in DB\n");
            return 0;
        }
        // The route depends on the handle that was given, not on the element behind it. An
        // ordinary handle to the element the traversal stands on still takes the DeleteElem route.
        bool current = In(h) == kCurrentElementHandle;
        // NextElem hands out the first member of a clip group in place of the group, so deleting
        // that member has to mean the group. Removing just the path would let the next member move
        // into the clipping position.
        if (parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == element) {
            // The clipping path goes with its group.
            element = parent;
            (void)GetElemHandle(parent, true);
            // The element is now the group and no longer the one the marker stands for, so it must
            // not take the batch route below.
            current = false;
            parent = element->GetParentElement();
            if (!parent)
                return 0;
        }
        // The parent no longer lists the element, so it is already out and the deletion counts as
        // done.
        if (parent->IndexOfChild(element) < 0)
            return 1;
        if (!current)
            return DeleteElem(element);
        CbkState& s = GetCbkState();
        if (!s.editCommand) {
            CbkDebugPrint("IWICmdDeleteElem: Call IWIBeginCommand first.\n");
            return 0;
        }
        // An element that the batch already holds a replacement for is refused, so the same
        // element is not both exchanged and deleted by one batch.
        Object* replacement = nullptr;
        if (s.editCommand->Lookup(element, &replacement) && replacement)
            return 0;
        // Deleting the current element twice queues it once and answers 1 both times.
        if (s.pendingDeletes->IndexOf(element) < 0)
            s.pendingDeletes->Append(element);
        return 1;
    });
}

// Shared by CmdInsertElemAt and CmdReorderElemAt. The last argument tells them apart: an element
// being reordered must stand in the document tree, while a new one cannot be there yet and is
// excused from that test.
int32_t OrderElem(::ElemHandle h, ::ElemHandle target, int32_t before, int32_t inside, const char* name,
                  bool elementInDocument) {
    Element* element = Resolve(h, name, kCbkStored);
    Element* reference = Resolve(target, name, kCbkStored);
    if (!element || !reference || CbkInReader())
        return 0;
    // Both ends must still be in the document: an element the command
    // deleted (or one inside it) is not moved again.
    if (!CbkInDocumentTree(reference) || (elementInDocument && !CbkInDocumentTree(element)))
        return 0;
    // An element cannot go next to or into itself or one of its own members.
    for (Element* e = reference; e; e = e->GetParentElement())
        if (e == element)
            return 0;
    // Nor can an element the edit batch is about to delete (deleted as the
    // current element) move, or be moved next to: the batch's commit takes
    // it out first.
    if (CbkGoesWithBatch(reference) || CbkGoesWithBatch(element))
        return 0;
    DocMan* document = CbkGetDocMan("IWICmdInsertElem");
    if (!document)
        return 0;
    // The two choices come from the plug-in as integers, and a value other than zero counts as
    // true.
    OPtr<OrderCmd> command(OrderCmd::Create(document, element, reference, before != 0, inside != 0));
    return CbkRequireOpenCommand(command.get()) ? 1 : 0;
}

int32_t CmdInsertElemAt(::IPexIwCallback* self, ::ElemHandle h, ::ElemHandle target, int32_t before, int32_t inside) {
    // The checks run before the element is touched. Then it is brought into the target's space,
    // placed by OrderElem, and noted for the selection.
    return Op(0, [&]() -> int32_t {
        if (!h)
            return 0;
        if (HandleInDocument(h)) {
            CbkDebugPrint("IWICmdInsertElemAt: cannot insert elem already in database.\n");
            return 0;
        }
        Element* element = Resolve(h, "IWICmdInsertElemAt", kCbkStored);
        if (!element)
            return 0;
        // Without a target this is the plain insertion, reached through the table so that the
        // function in that slot runs.
        if (!target)
            return self->vtbl->IWICmdInsertElem(self, h);
        if (element->GetParent()) {
            CbkDebugPrint("IWICmdInsertElem: WARNING: elemToInsert was previously inserted.\n");
            return 1;
        }
        Element* reference = Resolve(target, "IWICmdInsertElemAt", kCbkStored);
        if (!reference)
            return 0;
        CbkState& s = GetCbkState();
        if (!s.editCommand)
            return 0;
        // The element comes in page coordinates: bring it into the target's
        // space.
        FixedMatrix toPage = kIdentityMatrix;
        reference->GetMatrix(&toPage, nullptr, false);
        FixedMatrix inverse;
        // If the target's space is scaled by 2 against the page, a point at page x 200 becomes 100
        // in that space and shows at 200 again once inserted. An identity matrix, or one that
        // cannot be inverted, leaves the element as it is.
        if (MtxInvert(toPage, inverse) && !MtxEqual(inverse, kIdentityMatrix)) {
            TransformRecord record;
            record.matrix = inverse;
            record.options = 13;
            element->Transform(record, kPartWhole, 0);
        }
        element->SetParent(nullptr);
        // False, because the new element is not in the document tree yet and OrderElem would
        // otherwise refuse it.
        if (!OrderElem(h, target, before, inside, "IWICmdInsertElemAt", false))
            return 0;
        // CmdReplaceCurrentElem sets this flag while it calls here, which keeps a replacement from
        // being added to the selection.
        if (!s.selectionSetByPlugin) {
            if (!s.pendingSelection)
                s.pendingSelection = NewObject<List>(classid::kElement);
            s.pendingSelection->Append(element);
        }
        return 1;
    });
}

// A text block that takes a linked block's place joins its chain: it takes
// the links, and its text replaces the range the old block showed in the
// chain's shared text (through the text's editable copy, so that undo gives
// the range back). A range ending in a break character that is white space
// but no plain character (a column or frame break) keeps that character.
void JoinChain(TextFormatter* current, TextFormatter* changed, AssocCmd* command) {
    // A link the old block lacks is removed from the new one too. The plug-in may have built the
    // block from a copy that still carries links of its own.
    for (TagId link : {tag::kPrevBlock, tag::kNextBlock}) {
        if (Object* other = GetTagObject(current, link))
            PutTagObject(changed, link, other);
        else
            changed->RemoveTag(link);
    }
    TString* shared = current->GetText();
    if (!shared)
        return;
    int32_t first = 0, end = 0;
    // The range is half open. For first 10 and end 25 the block shows 15 characters and the last
    // stands at 24. If that one is a column break, length drops to 14 and the characters 10 to 23
    // are replaced, so the break survives.
    current->ShownRange(&first, &end);
    int32_t length = end - first;
    if (length > 0) {
        // A return (13) and the characters 0x20 to 0x7E, the ordinary space among them, are
        // replaced with the rest. The initial 0 means that nothing is kept when the character
        // cannot be read.
        char16_t last = 0;
        if (shared->GetChars(&last, end - 1, 1) == 1 && last != 13 && !(last >= 0x20 && last < 0x7F) &&
            IsSpaceChar(last))
            --length;
    }
    // The replacement is made in the command's copy, while the new block's text tag is set to the
    // shared text itself, the object the rest of the chain refers to.
    auto* copy = ObjectCast<TString>(command->GetCopy(shared));
    if (!copy)
        Raise(-108);
    copy->Replace(first, length, changed->GetText(), true);
    PutTagObject(changed, tag::kText, shared);
    PutTagInt(changed, tag::kFirstChar, first);
    // The blocks of the chain show new ranges of the text.
    int32_t guard = 0;
    // The walk covers the blocks after the replaced one, since those before it show text ahead of
    // the change. The guard ends the loop after 31999 blocks in a chain that circles without
    // coming back to the current block. The mark goes on the command's copies, not on the blocks
    // themselves.
    for (TextFormatter* b = current->Next(); b && b != current && ++guard < 32000; b = b->Next())
        if (Object* copyOfNext = command->GetCopy(b))
            PutTagBool(copyOfNext, tag::kRecompose, true);
    PutTagBool(changed, tag::kRecompose, true);
}


// The traversal's current element replaced by an element the plug-in
// built: exchanged in place through the edit command, or, where an exchange
// cannot keep the document sound (a linked text block by another kind, a
// container on either side, a clipping path by a non-path), the new element
// is inserted before the current one and the current one deleted.
int32_t CmdReplaceCurrentElem(::IPexIwCallback* self, ::ElemHandle h) {
    CbkDebugPrint("IWICmdReplaceCurrentElem\n");
    // What is checked first changes nothing: the new element must be outside the document and
    // without parent, the traversal must stand on an element, and an edit batch must be open. Then
    // the element is moved into the current one's space and either exchanged or inserted beside
    // it.
    return Op(0, [&]() -> int32_t {
        if (HandleInDocument(h)) {
            CbkDebugPrint("IWICmdReplaceCurrentElem: You may not replace an element with one already in DB\n");
            return 0;
        }
        Element* changed = Resolve(h, "IWICmdReplaceCurrentElem", kCbkRead);
        if (!changed)
            return 0;
        CbkState& s = GetCbkState();
        // A depth of 0 means that the traversal is not standing on anything, whatever the pointer
        // still holds.
        Element* current = s.walker.depth > 0 ? s.walker.current : nullptr;
        if (!current) {
            CbkDebugPrint("No current element in IWICmdReplaceCurrentElem.\n");
            return 0;
        }
        if (!s.editCommand) {
            CbkDebugPrint("IWICmdReplaceCurrentElem must be between IWIBeginCommand and IWIEndCommand\n");
            return 0;
        }
        // A refusal with 0, unlike CmdInsertElem, which answers 1 for an element that already has
        // a parent.
        if (changed->GetParent()) {
            CbkDebugPrint("IWICmdReplaceCurrentElem: Error: changedElem was previously added to the database.\n");
            return 0;
        }
        // Tells the traversal that it is done with this element, so the next step goes on past it
        // instead of into the members of an element that is being replaced.
        s.walker.phase = kPhaseLeave;
        Element* parent = current->GetParentElement();
        // Text replaced by text is not an obstacle, because JoinChain can hand the links over.
        // Another kind of element has nowhere to keep them.
        const bool linkedText = current->IsKindOf(classid::kTextFormatter) &&
                                (HasTag(current, 5025) || HasTag(current, 4977)) &&
                                !changed->IsKindOf(classid::kTextFormatter);
        const bool container = current->IsKindOf(classid::kElemList) || changed->IsKindOf(classid::kElemList);
        // Position 0 of a clip group must hold something that can clip, so an exchange in place is
        // allowed there for figures and composite paths and ruled out for the rest.
        const bool clipPath = parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) == current &&
                              !changed->IsKindOf(classid::kFigure) && !changed->IsKindOf(classid::kCompositePath);
        // The new element comes in page coordinates.
        FixedMatrix toPage = kIdentityMatrix;
        current->GetMatrix(&toPage, nullptr, false);
        FixedMatrix inverse;
        // For a current element whose space is shifted by (100, 50), the page point (130, 70)
        // becomes (30, 20), so the new element appears where the plug-in drew it.
        if (MtxInvert(toPage, inverse) && !MtxEqual(inverse, kIdentityMatrix)) {
            TransformRecord record;
            record.matrix = inverse;
            record.options = 15;
            changed->Transform(record, kPartWhole, 0);
        }
        if (!linkedText && !container && !clipPath) {
            // The current element was already exchanged or edited in this batch. The batch's entry
            // is kept and its copy swapped for the new element, rather than a second entry being
            // made for the same original.
            Object* replacement = nullptr;
            if (s.editCommand->Lookup(current, &replacement) && replacement) {
                Object* ref = replacement;
                s.editCommand->ReplaceCopy(&ref, changed);
                changed->SetParent(parent);
                return 1;
            }
            const bool held = s.selectionSetByPlugin;
            s.selectionSetByPlugin = true;
            s.editCommand->Associate(current, changed);
            changed->SetParent(parent);
            auto* block = ObjectCast<TextFormatter>(current);
            auto* newBlock = ObjectCast<TextFormatter>(changed);
            // Both sides must be text blocks and the old one must be linked; a free-standing block
            // has no chain to join.
            if (block && newBlock && (HasTag(current, tag::kPrevBlock) || HasTag(current, tag::kNextBlock)))
                JoinChain(block, newBlock, s.editCommand.get());
            s.selectionSetByPlugin = held;
            return 1;
        }
        if (clipPath)
            s.walker.Pop();
        // The batch may be different after this call, so editCommand is tested again. Next to a
        // member of a composite path, a text block or a blend no insertion is attempted.
        CbkRequireOpenCommand(nullptr);
        if (!s.editCommand || !parent || parent->IsKindOf(classid::kCompositePath) ||
            parent->IsKindOf(classid::kTextFormatter) || parent->IsKindOf(classid::kBlendObject))
            return 0;
        // While the flag is true CmdInsertElemAt leaves the pending selection alone. The old value
        // is put back before the result is judged, so the raise below does not leave it changed.
        const bool held = s.selectionSetByPlugin;
        s.selectionSetByPlugin = true;
        // The lock belongs to the place as the user sees it, so a replacement for a locked element
        // is locked as well.
        if (current->IsLocked())
            changed->SetLocked(true);
        // Already in page coordinates here: undo the move into the target's
        // space that the insertion makes.
        if (MtxInvert(toPage, inverse) && !MtxEqual(inverse, kIdentityMatrix)) {
            // In the example with the shift of (100, 50), the point (30, 20) goes back to (130,
            // 70), and CmdInsertElemAt then makes it (30, 20) once more. Without this step the
            // shift would be taken off twice.
            TransformRecord record;
            record.matrix = toPage;
            record.options = 15;
            changed->Transform(record, kPartWhole, 0);
        }
        const int32_t inserted =
            self->vtbl->IWICmdInsertElemAt(self, h, reinterpret_cast<::ElemHandle>(kCurrentElementHandle), 0, 0);
        // The current element is deleted only after the insertion has worked, so a failed
        // insertion does not lose it.
        const int32_t deleted = inserted ? DeleteElem(current) : 0;
        s.selectionSetByPlugin = held;
        // Raising makes Op report the error. EndCommand then finds errorReported set and aborts,
        // so a replacement done by half does not stay in the document.
        if (!inserted || !deleted)
            Raise(-108);
        CbkRequireOpenCommand(nullptr);
        // The traversal goes on from the new element, since the old one is on its way out of the
        // document.
        s.walker.current = changed;
        return 1;
    });
}

int32_t CmdReorderElemAt(::IPexIwCallback*, ::ElemHandle h, ::ElemHandle target, int32_t before, int32_t inside) {
    // True, because an element to be reordered must already be in the document tree.
    return Op(0, [&]() -> int32_t { return OrderElem(h, target, before, inside, "IWICmdReorderElemAt", true); });
}

// --- Traversal

void RewindWalker(CbkState& s) {
    // Sets the position back to the first entry without touching the list or the step budget.
    // Depth 0 makes NextElemBody push the entry at traversalIndex afresh.
    s.traversalIndex = 0;
    s.walker.depth = 0;
    s.walker.depthLimit = kTraverseMaxDepth;
    s.walker.current = nullptr;
}

::ElemHandle NextElem(::IPexIwCallback*);

// Starts a traversal by walking it through once to count its steps, then rewinding. The bits of
// flags are 1 for the selection, 16 for the block's layers instead of the document's, 32 for
// leaving out the ownership filter, and 2, 4 and 8 for the walker's own flags.
PexResult BeginTraversalFlags(uint32_t flags) {
    CbkState& s = GetCbkState();
    s.unfilteredTraversal = (flags & 32) != 0;
    Block* block = CbkGetCurrentBlock();
    if (!block)
        return 0;
    DocMan* document = s.writer ? GetCurrentDocMan() : CbkGetDocMan("IWIBeginElemTraversal");
    if (!document)
        return 0;
    MList* top = nullptr;
    // The selection bit is asked first and wins over bit 16. A writer takes the block's layers
    // even without that bit.
    if (flags & 1)
        top = document->GetSelection();
    else if (s.writer || (flags & 16))
        top = block->GetLayers();
    else
        top = document->GetLayers();
    // An empty source drops the list as well, so a NextElem after this failed begin answers null
    // instead of walking an older traversal.
    if (!top || top->Count() == 0) {
        s.traversalList.reset();
        RewindWalker(s);
        return 0;
    }
    // The traversal walks a clone, so inserting, deleting or selecting during it does not shift
    // the entries under traversalIndex.
    s.traversalList = ObjectCast<MList>(top->Clone());
    RewindWalker(s);
    // Flags of 0 give 192. Flags of 6, that is bits 2 and 4, give 162 | 0x200, which is 674.
    s.walker.flags = ((flags & 2) ? 162u : 192u) | ((flags & 4) ? 0x200u : 0u) | ((flags & 8) ? 0x400u : 0u);
    s.stepBudget = 320000;
    // The count takes in the last call, the one that answers null. With three elements NextElem is
    // called four times and the budget becomes 4, so the plug-in can make the same four calls and
    // a fifth is refused. This pass also asks for a handle for every element it finds.
    int32_t count = 0;
    do
        ++count;
    while (NextElem(nullptr) && !s.errorReported);
    s.stepBudget = count;
    RewindWalker(s);
    return 1;
}

PexResult Iw90BeginElemTraversal(::IPexIw90Callback*, uint32_t flags) {
    return Op(PexResult(0), [&] { return BeginTraversalFlags(flags); });
}

int32_t BeginElemTraversal(::IPexIwCallback*, int32_t selectedOnly, int32_t intoGroups) {
    // The two yes or no arguments become bits 1 and 2 of the flags, so both together give 3. The
    // other bits can be reached through Iw90BeginElemTraversal.
    return Op(0, [&] { return int32_t(BeginTraversalFlags((intoGroups ? 2u : 0u) + (selectedOnly ? 1u : 0u))); });
}

::ElemHandle NextElemBody() {
    CbkState& s = GetCbkState();
    // Zeroing the budget ends the traversal for good: even once the error flag is cleared, the
    // next call takes the budget below zero and answers null.
    if (s.errorReported) {
        s.stepBudget = 0;
        return nullptr;
    }
    // Remembered because the walker can stop at the same element in more than one step. Without
    // the comparison below it would be handed out twice in a row.
    Element* previous = s.walker.depth > 0 ? s.walker.current : nullptr;
    // Without a traversal there is no budget to spend: the call is early.
    if (!s.traversalList) {
        CbkDebugPrint("IWINextElem called before IWIBeginElemTraversal.\n");
        return nullptr;
    }
    // The budget was counted when the traversal began. Running past it means that the document has
    // grown since, for instance by elements inserted ahead of the walk, which could otherwise go
    // on without end.
    if (--s.stepBudget < 0) {
        // Held at -1 so that further calls do not keep counting down.
        s.stepBudget = -1;
        CbkDebugPrint("IWINextElem is finding more elements than expected due to db modification.\n");
        return nullptr;
    }
    MList* list = s.traversalList.get();
    if (s.traversalIndex >= list->Count())
        return nullptr;
    DocMan* filterDoc = s.writer ? GetCurrentDocMan() : CbkGetDocMan("IWIBeginElemTraversal");
    while (s.traversalIndex < list->Count()) {
        ElemTraversal& w = s.walker;
        // Depth 0 means that the last entry is used up or nothing has been started, so the walker
        // is set up for the entry at traversalIndex. Entries that are not elements are passed
        // over.
        if (w.depth == 0 || !w.current) {
            w.depth = 0;
            w.depthLimit = kTraverseMaxDepth;
            auto* entry = ObjectCast<Element>(list->At(s.traversalIndex));
            if (!entry) {
                ++s.traversalIndex;
                continue;
            }
            // A layer starts at its members straight away, because a layer is not itself something
            // the plug-in gets to see.
            w.Push(entry);
            if (entry->IsKindOf(classid::kLayer))
                w.phase = kPhaseMembers;
        }
        // TraverseStep moves the walker by one step and answers false when there is nothing to
        // look at after it. Depth falls back to 0 when the entry has been walked completely.
        while (w.depth > 0) {
            Element* element = w.current;
            if (!element->TraverseStep(w))
                continue;
            // Elements the document does not own are passed over, unless the traversal was begun
            // with bit 32 or there is no document to ask.
            if (!s.unfilteredTraversal && filterDoc && !filterDoc->OwnsElement(element))
                continue;
            if (element == previous)
                continue;
            Element* result = element;
            // A clip group is represented by its first member, the clipping path. The members'
            // parent is set again first, because CmdDeleteElem and the navigation calls find the
            // group through that parent. An empty group is passed over.
            if (element->IsKindOf(classid::kClipGroup)) {
                const int16_t n = element->GetCount();
                for (int16_t i = 0; i < n; ++i)
                    if (Element* child = element->GetElem(i))
                        child->SetParent(element);
                result = n > 0 ? element->GetElem(0) : nullptr;
                if (!result)
                    continue;
            } else if (!CbkIsTraversable(element)) {
                continue;
            }
            return Out(GetElemHandle(result, true));
        }
        // Clearing the current element makes the next round start on the following entry instead
        // of this finished one.
        w.current = nullptr;
        ++s.traversalIndex;
    }
    return nullptr;
}

::ElemHandle NextElem(::IPexIwCallback*) {
    return Op(static_cast<::ElemHandle>(nullptr), [&] { return NextElemBody(); });
}

int32_t EndElemTraversal(::IPexIwCallback*) {
    CbkState& s = GetCbkState();
    // With the list gone NextElem answers null before it looks at the budget, so the budget can
    // stay as it is.
    s.traversalList.reset();
    RewindWalker(s);
    return 0;
}

::ElemHandle CopyElement(::IPexIwCallback*, ::ElemHandle h) {
    // Gives the plug-in a free copy that it can change and pass to an insertion call. Outside a
    // reader a document is required, even though the copy is not put into it.
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        Element* element = Resolve(h, "IWICopyElement", kCbkRead);
        if (!element)
            return nullptr;
        if (!CbkInReader() && !CbkGetDocMan("IWICopyElement"))
            return nullptr;
        OPtr<Element> copy(ObjectCast<Element>(element->Clone()));
        if (!copy)
            Raise(-108);
        // The copy stands in page coordinates, without parent.
        FixedMatrix toPage = kIdentityMatrix;
        // The matrix is taken from the original, since the copy is about to lose its parent and
        // with it the way to the page. In a reader the copy keeps the coordinates it has.
        if (!CbkInReader() && element->GetParentElement())
            element->GetMatrix(&toPage, nullptr, false);
        copy->SetParent(nullptr);
        if (!MtxEqual(toPage, kIdentityMatrix)) {
            TransformRecord record;
            record.matrix = toPage;
            record.options = 15;
            copy->Transform(record, kPartWhole, 0);
        }
        // The local hold ends with this function, so without this the handle would point to a copy
        // that nobody keeps.
        CbkKeepTillExit(copy.get());
        // Marked as not in the document, so that CmdInsertElem and CmdInsertElemAt accept it.
        return Out(GetElemHandle(copy.get(), false));
    });
}

// --- Navigation

bool Reported(Element* element) {
    // The common filter of the navigation calls. A null element fails it too, so callers can pass
    // GetElem's result without a test of their own.
    return element && CbkIsTraversable(element) && CbkElemInDocContext(element);
}
::ElemHandle Navigated(Element* element, ::ElemHandle from) {
    // The new handle takes over the mark of the handle the walk started from: moving about inside
    // a copy gives handles that are not in the document.
    return element ? Out(GetElemHandle(element, HandleInDocument(from))) : nullptr;
}

::ElemHandle GetLayerFirstElem(::IPexIwCallback*, int32_t index) {
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        Block* block = CbkGetCurrentBlock();
        MList* layers = block ? block->GetLayers() : nullptr;
        // The index counts the block's layers from 0, the same count that GetElemLayer answers.
        if (!layers || index < 0 || index >= layers->Count())
            return nullptr;
        auto* layer = ObjectCast<Layer>(layers->At(index));
        // The pages layer keeps its place in the count but its elements are not handed out.
        if (!layer || layer->IsPagesLayer())
            return nullptr;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (Element* child = layer->GetElem(i); Reported(child))
                return Out(GetElemHandle(child, true));
        return nullptr;
    });
}

::ElemHandle Sibling(::ElemHandle h, bool forward, const char* name) {
    // Steps from an element to the next or prior member of its parent, passing over members that
    // Reported rejects. Null means the end was reached, there is no parent, or the parent no
    // longer lists the element.
    Element* element = Resolve(h, name, kCbkStored);
    if (!element)
        return nullptr;
    Element* parent = element->GetParentElement();
    if (!parent)
        return nullptr;
    int32_t index = parent->IndexOfChild(element);
    if (index < 0)
        return nullptr;
    const int32_t count = parent->GetCount();
    const bool blend = parent->IsKindOf(classid::kBlendObject);
    for (;;) {
        if (blend) {
            // Only the two key objects of a blend are reachable.
            if (count < 2)
                return nullptr;
            // In a blend of 5 members, forward leads from 0 to 4 and back from 4 to 0, and other
            // steps give null. If the member at the far end is not reported, the next round finds
            // no further step and ends the loop.
            if (forward && index == 0)
                index = count - 1;
            else if (!forward && index == count - 1)
                index = 0;
            else
                return nullptr;
        } else {
            index += forward ? 1 : -1;
            if (index < 0 || index >= count)
                return nullptr;
        }
        Element* next = parent->GetElem(int16_t(index));
        if (Reported(next))
            return Navigated(next, h);
    }
}

::ElemHandle GetElemPriorSibling(::IPexIwCallback*, ::ElemHandle h) {
    return Op(static_cast<::ElemHandle>(nullptr), [&] { return Sibling(h, false, "IWIGetElemPriorSibling"); });
}
::ElemHandle GetElemSibling(::IPexIwCallback*, ::ElemHandle h) {
    return Op(static_cast<::ElemHandle>(nullptr), [&] { return Sibling(h, true, "IWIGetElemSibling"); });
}

::ElemHandle GetElemFirstChild(::IPexIwCallback*, ::ElemHandle h) {
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        Element* element = Resolve(h, "IWIGetElemSibling", kCbkStored);
        // Only containers and text in a path are entered; other elements answer null as if they
        // had no members.
        if (!element || !(element->IsKindOf(classid::kElemList) || element->IsKindOf(classid::kTextInPath)))
            return nullptr;
        for (int16_t i = 0; i < element->GetCount(); ++i)
            if (Element* child = element->GetElem(i); Reported(child))
                return Navigated(child, h);
        return nullptr;
    });
}

int32_t GetElemLayer(::IPexIwCallback*, ::ElemHandle h) {
    // The failure value is -1 because 0 is the first layer.
    return Op(-1, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIGetElemLayer", kCbkStored);
        Block* block = CbkGetCurrentBlock();
        if (!element || !block || !block->GetLayers())
            return -1;
        // The search starts at the parent and stops at the nearest layer above the element. That
        // layer may be missing from the block's list, in which case IndexOf decides the answer.
        for (Element* e = element->GetParentElement(); e; e = e->GetParentElement())
            if (e->IsKindOf(classid::kLayer))
                return int16_t(block->GetLayers()->IndexOf(e));
        return -1;
    });
}

::ElemHandle GetElemParent(::IPexIwCallback*, ::ElemHandle h) {
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        Element* element = Resolve(h, "IWIGetElemParent", kCbkStored);
        if (!element)
            return nullptr;
        Element* parent = element->GetParentElement();
        // An element directly on a layer has no parent as far as the plug-in is concerned;
        // GetElemLayer answers for the layer. A parent that does not list the element as its child
        // does not count either.
        if (!parent || parent->IsKindOf(classid::kLayer) || parent->IndexOfChild(element) < 0)
            return nullptr;
        return Navigated(parent, h);
    });
}

// --- Geometry

int32_t ElemBBox(::IPexIwCallback*, ::ElemHandle h, PexFixedPoint* topLeft, PexFixedPoint* bottomRight) {
    ClearBox(topLeft, bottomRight);
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemBBox", kCbkRead);
        if (!element)
            return 0;
        FixedRect box;
        // The same box that CmdInsertElem holds against the document's bounds. ElemDrawBBox asks
        // for box 3 instead.
        element->GetBBox(2, &box);
        WriteBox(box, topLeft, bottomRight);
        return 1;
    });
}

int32_t ElemDrawBBox(::IPexIwCallback*, ::ElemHandle h, PexFixedPoint* topLeft, PexFixedPoint* bottomRight) {
    ClearBox(topLeft, bottomRight);
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemDrawBBox", kCbkRead);
        if (!element)
            return 0;
        FixedRect box;
        element->GetBBox(3, &box);
        WriteBox(box, topLeft, bottomRight);
        return 1;
    });
}

int32_t ElemBBoxEx(::IPexIwCallback*, ::ElemHandle h, const PexFixedMatrix* matrix, PexFixedPoint* topLeft,
                   PexFixedPoint* bottomRight) {
    ClearBox(topLeft, bottomRight);
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemBBox", kCbkRead);
        if (!element)
            return 0;
        // Without a matrix the box comes in page coordinates, or in the element's own if it has no
        // parent.
        FixedMatrix m = matrix ? FromPex(*matrix) : kIdentityMatrix;
        if (element->GetParentElement()) {
            FixedMatrix toPage = kIdentityMatrix;
            element->GetMatrix(&toPage, nullptr, false);
            // MtxConcat leaves the product in its second argument, with the first applied first.
            // If toPage moves by 10 and the plug-in's matrix scales by 2, x 5 becomes 15 and then
            // 30.
            MtxConcat(toPage, m);
        }
        FixedRect box;
        element->GetBBoxXformed(false, &m, &box);
        WriteBox(box, topLeft, bottomRight);
        return 1;
    });
}

// The first match decides. IsKindOf also accepts derived classes, so a class has to be listed
// before a wider one it derives from, and new entries must keep to that. The code 0 means that no
// kind fitted.
int32_t ElemTypeCode(Element* e) {
    struct Kind {
        int32_t classId;
        int32_t code;
    };
    static constexpr Kind kinds[] = {{classid::kSymbolInstance, 16}, {classid::kEnvelope, 15}, {classid::kPath, 1},
                                     {classid::kTFOnPath, 6},        {classid::kTextInPath, 5}, {classid::kTextColumn, 4},
                                     {classid::kRectFigure, 2},      {classid::kOval, 3}};
    for (const Kind& k : kinds)
        if (e->IsKindOf(k.classId))
            return k.code;
    // A clip group is also a group, so the narrower question is asked inside the wider one: 14 for
    // a clip group, 7 for the others.
    if (e->IsKindOf(classid::kGroup))
        return e->IsKindOf(classid::kClipGroup) ? 14 : 7;
    static constexpr Kind rest[] = {{classid::kBlendObject, 8}, {classid::kNewBlend, 13}, {classid::kCompositePath, 10},
                                    {classid::kEPSImport, 11},  {classid::kImageImport, 12}};
    for (const Kind& k : rest)
        if (e->IsKindOf(k.classId))
            return k.code;
    return 0;
}

int32_t ElemType(::IPexIwCallback*, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemType", kCbkRead);
        return element ? ElemTypeCode(element) : 0;
    });
}

int32_t Translate(::IPexIwCallback*, ::ElemHandle h, const PexFixedPoint* offset) {
    if (!offset)
        return 0;
    FixedMatrix m;
    MtxSetTranslate(m, offset->x, offset->y);
    return CbkTransformElem(In(h), m, "IWITranslate");
}

// The matrix that moves the centre to the origin, applies the step and
// moves back.
FixedMatrix AboutCentre(const PexFixedPoint& centre, const FixedMatrix& step) {
    // For a centre of (100, 50) and a scale of 2, the point (110, 50) goes to (10, 0), then (20,
    // 0), then (120, 50), while the centre itself stays put. MtxConcat writes into its second
    // argument, hence the copy of step and the result in back.
    FixedMatrix m;
    MtxSetTranslate(m, -centre.x, -centre.y);
    FixedMatrix s = step;
    MtxConcat(m, s);
    FixedMatrix back;
    MtxSetTranslate(back, centre.x, centre.y);
    MtxConcat(s, back);
    return back;
}

int32_t Scale(::IPexIwCallback*, ::ElemHandle h, const PexFixedPoint* centre, int32_t xFactor, int32_t yFactor) {
    if (!centre)
        return 0;
    FixedMatrix step;
    MtxSetScale(step, xFactor, yFactor);
    return CbkTransformElem(In(h), AboutCentre(*centre, step), "IWITranslate");
}

int32_t Rotate(::IPexIwCallback*, ::ElemHandle h, const PexFixedPoint* centre, int32_t degrees) {
    if (!centre)
        return 0;
    FixedMatrix step;
    MtxSetRotate(step, degrees);
    return CbkTransformElem(In(h), AboutCentre(*centre, step), "IWITranslate");
}

int32_t Matrix(::IPexIwCallback*, ::ElemHandle h, const PexFixedMatrix* matrix) {
    if (!matrix)
        return 0;
    return CbkTransformElem(In(h), FromPex(*matrix), "IWIMatrix");
}

int32_t ElemIsContentsOrTile(::IPexIwCallback*, ::ElemHandle h) {
    // Decided by the parents alone: an element with no layer above it gives 1. That includes an
    // element without a parent, such as a fresh result of CopyElement.
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemIsContentsOrTile", kCbkRead);
        if (!element)
            return 0;
        for (Element* e = element->GetParentElement(); e; e = e->GetParentElement())
            if (e->IsKindOf(classid::kLayer))
                return 0;
        return 1;
    });
}

int32_t ElemGetFlags(::IPexIwCallback*, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemGetFlags", kCbkRead);
        // The lock is the one flag reported, as bit 1. A handle that cannot be resolved also gives
        // 0, the same as an unlocked element.
        return element && element->IsLocked() ? 1 : 0;
    });
}

int32_t ElemSetFlags(::IPexIwCallback*, ::ElemHandle h, int32_t flags) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIElemSetFlags", kCbkWrite);
        if (!element)
            return 0;
        // Bit 1 sets or clears the lock and the other bits are ignored, so passing 0 unlocks the
        // element.
        element->SetLocked((flags & 1) != 0);
        return 1;
    });
}

int32_t GetPart(::IPexIwCallback*, int32_t part) {
    if (part == 0)
        return 1;
    // The low four bits of the top byte choose the class of the part. Without them a nonzero part
    // such as 5 gives 2. In the other classes just the bare class value is known: 0x01000000 gives
    // 4, while 0x01000001 gives 0.
    switch (uint32_t(part) & 0x0F000000u) {
    case 0:
        return 2;
    case 0x01000000u:
        return uint32_t(part) == 0x01000000u ? 4 : 0;
    case 0x02000000u:
        return uint32_t(part) == 0x02000000u ? 5 : 0;
    case 0x03000000u:
        return uint32_t(part) == 0x03000000u ? 6 : 0;
    case 0x04000000u:
        return uint32_t(part) == 0x04000000u ? 3 : 0;
    default:
        return 0;
    }
}

// The outline steps handed to the plug-in's callbacks, the user value last.
// A missing callback skips its steps; the walk does not stop on a
// callback's answer (the outline has no way to be cut short).
class PluginOutline final : public OutlineSink {
public:
    PluginOutline(void* user, PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo,
                  PexPathCloseProc closePath)
        : user_(user), moveTo_(moveTo), lineTo_(lineTo), curveTo_(curveTo), close_(closePath) {}
    void MoveTo(Fixed x, Fixed y) override {
        // The point lives on the stack for the length of the callback, so the plug-in has to copy
        // it if it wants to keep it.
        const PexFixedPoint p{x, y};
        if (moveTo_)
            moveTo_(&p, user_);
    }
    void LineTo(Fixed x, Fixed y) override {
        const PexFixedPoint p{x, y};
        if (lineTo_)
            lineTo_(&p, user_);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        // Both control points come first and the end point after them, in the order the outline
        // delivers them.
        const PexFixedPoint c1{c1x, c1y}, c2{c2x, c2y}, end{x, y};
        if (curveTo_)
            curveTo_(&c1, &c2, &end, user_);
    }
    void ClosePath() override {
        if (close_)
            close_(user_);
    }

private:
    // Passed back to the callbacks as it came. It is neither read nor owned here and may be null.
    void* user_;
    PexPathMoveToProc moveTo_;
    PexPathLineToProc lineTo_;
    PexPathCurveToProc curveTo_;
    PexPathCloseProc close_;
};

// The element's outline in page coordinates, then under the plug-in's
// matrix. A failure gives 0 without a report.
int32_t ElemPathForAll(::IPexIwCallback*, ::ElemHandle h, const PexFixedMatrix* matrix, void* user,
                       PexPathMoveToProc moveTo, PexPathLineToProc lineTo, PexPathCurveToProc curveTo,
                       PexPathCloseProc closePath) {
    // Unlike Op, this catches everything and reports nothing, so a failure here does not make
    // EndCommand abort the command. An exception that comes out of one of the callbacks ends up
    // here too.
    try {
        CbkMaybeFault();
        Element* element = Resolve(h, "IWIElemPathForAll", kCbkRead);
        if (!element)
            return 0;
        FixedMatrix m = kIdentityMatrix;
        element->GetMatrix(&m, nullptr, false);
        if (matrix) {
            // A copy, because MtxConcat writes the product into its second argument and the
            // plug-in's matrix must stay unchanged. Points go to the page first and then through
            // the given matrix.
            FixedMatrix given = FromPex(*matrix);
            MtxConcat(m, given);
            m = given;
        }
        PluginOutline sink(user, moveTo, lineTo, curveTo, closePath);
        element->PathForAll(&m, sink);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Where a part of the element lies, in the element's coordinates. The
// further value is the 16.16 position along a segment for a path's segment
// parts; the other parts and kinds do not use it.
int32_t GetPartLocationSlot(::IPexIwCallback*, ::ElemHandle h, int32_t part, int32_t parameter,
                            PexFixedPoint* point) {
    // Cleared before the work begins, so each failure below leaves the origin in the plug-in's
    // point.
    if (point)
        *point = PexFixedPoint{0, 0};
    try {
        CbkMaybeFault();
        Element* element = Resolve(h, "IWIGetPartLocation", kCbkRead);
        if (!element)
            return 0;
        FixedPoint at{0, 0};
        bool found = false;
        auto* path = ObjectCast<Path>(element);
        // The parameter is passed on only for a path whose part carries class bits. A plain part
        // of a path, such as 0, is asked for in the same way as on other elements.
        if (path && (uint32_t(part) & 0x0F000000u) != 0)
            found = path->GetPartLocationAt(part, parameter, &at);
        else
            found = element->GetPartLocation(part, nullptr, &at);
        // The lookup may have written something before it gave up, so the point is set back to the
        // origin that goes with the answer 0.
        if (!found)
            at = FixedPoint{0, 0};
        // The point may be null, which lets a plug-in ask just whether the part exists.
        if (point)
            *point = PexFixedPoint{at.x, at.y};
        return found ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// --- Tags

int32_t GetTagBoolSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIGetTagBool", kCbkRead);
        // A missing element and a false tag both give 0, so the plug-in cannot tell them apart.
        // The other tag readers share this with their zero and null values.
        return element && GetTagBool(element, TagId(tag)) ? 1 : 0;
    });
}
int32_t GetTagIntSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIGetTagInt", kCbkRead);
        return element ? GetTagInt(element, TagId(tag)) : 0;
    });
}
int32_t GetTagFixedSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIGetTagInt", kCbkRead);
        return element ? GetTagFixed(element, TagId(tag)) : 0;
    });
}
::ElemHandle GetTagObjectSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag) {
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        Element* element = Resolve(h, "IWIGetTagObject", kCbkRead);
        if (!element || !GetTagObject(element, TagId(tag)))
            return nullptr;
        return Out(GetElemHandle(GetTagObject(element, TagId(tag)), false));
    });
}

// A written text block is composed again.
void Recompose(Element* element) {
    if (element->IsKindOf(classid::kTextFormatter))
        PutTagBool(element, 4850, true);
}

void PutTagBoolSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag, int32_t value) {
    OpVoid([&] {
        Element* element = Resolve(h, "IWIPutTagBool", kCbkRead);
        if (!element || GetTagBool(element, TagId(tag)) == (value != 0))
            return;
        PutTagBool(element, TagId(tag), value != 0);
        Recompose(element);
    });
}
void PutTagIntSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag, int32_t value) {
    OpVoid([&] {
        Element* element = Resolve(h, "IWIPutTagInt", kCbkWrite);
        // Writing the value the tag already has ends here, which spares a text block from being
        // composed again for no change.
        if (!element || GetTagInt(element, TagId(tag)) == value)
            return;
        PutTagInt(element, TagId(tag), value);
        Recompose(element);
    });
}
void PutTagFixedSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag, int32_t value) {
    OpVoid([&] {
        Element* element = Resolve(h, "IWIPutTagFixed", kCbkWrite);
        if (!element || GetTagFixed(element, TagId(tag)) == value)
            return;
        PutTagFixed(element, TagId(tag), value);
        Recompose(element);
    });
}
void PutTagObjectSlot(::IPexIwCallback*, ::ElemHandle h, int32_t tag, ::ElemHandle object) {
    OpVoid([&] {
        Element* element = Resolve(h, "IWIPutTagObject", kCbkWrite);
        if (!element)
            return;
        // A null handle is allowed and puts a null object into the tag.
        Object* value = object ? CbkResolveElem(In(object), "IWIPutTagObject", kCbkWrite) : nullptr;
        PutTagObject(element, TagId(tag), value);
    });
}

int32_t CopyAttrs(::IPexIwCallback*, ::ElemHandle source, ::ElemHandle target) {
    return Op(0, [&]() -> int32_t {
        Element* from = Resolve(source, "IWICopyAttrs", kCbkRead);
        Element* to = Resolve(target, "IWICopyAttrs", kCbkWrite);
        if (!from || !to)
            return 0;
        // The parent is saved and put back around the copying, so the target stays at its place in
        // the tree whatever CopyElemAttrs does to it.
        Object* parent = to->GetParent();
        CopyElemAttrs(from, to);
        to->SetParent(parent);
        return 1;
    });
}

// --- Groups

int32_t InsertGroupedElem(::IPexIwCallback*, ::ElemHandle h) {
    return Op(0, [&]() -> int32_t {
        Element* element = Resolve(h, "IWIInsertGroupedElem", kCbkRead);
        if (!element)
            return 0;
        // An element of the document still has its place there, so taking it into a group from
        // here would leave it in two places.
        if (HandleInDocument(h)) {
            CbkDebugPrint("IWIInsertGroupedElem: elems in the DB cannot be added to a group\n");
            return 0;
        }
        CbkState& s = GetCbkState();
        // The list is made on the first call and filled until one of the group calls empties it.
        if (!s.groupCollector)
            s.groupCollector = NewMList(classid::kElement);
        element->SetParent(nullptr);
        s.groupCollector->Append(element);
        return 1;
    });
}

::ElemHandle GroupFromCollected(bool identity) {
    CbkState& s = GetCbkState();
    MList* collected = s.groupCollector.get();
    if (!collected || collected->Count() == 0)
        return nullptr;
    // Holds the single element or the new group while the collector is emptied below, since the
    // collector's reference may be the last one.
    OPtr<Element> result;
    // One element is handed back as it is, without a group around it, and the identity argument
    // then has no effect. Two or more become members of a new group.
    if (collected->Count() == 1) {
        result = ObjectCast<Element>(collected->At(0));
    } else {
        OPtr<Group> group(NewGroup());
        if (identity)
            group->SetOwnTransform(&kIdentityMatrix);
        for (int32_t i = 0; i < collected->Count(); ++i)
            if (auto* element = ObjectCast<Element>(collected->At(i)))
                element->AddTo(group.get(), 0x7FFF);
        result = group.get();
    }
    // Emptied so that the next group starts afresh and does not take in the members of this one.
    collected->RemoveAll();
    if (!result)
        return nullptr;
    // Without this the result would go away with the local hold when the function returns.
    CbkKeepTillExit(result.get());
    return Out(GetElemHandle(result.get(), false));
}

::ElemHandle NewGroupFromGrouped(::IPexIwCallback*) {
    // This slot has no argument for the transform and asks for the identity; NewGroupFromGroupedEx
    // leaves the choice to the plug-in.
    return Op(static_cast<::ElemHandle>(nullptr), [&] { return GroupFromCollected(true); });
}
::ElemHandle NewGroupFromGroupedEx(::IPexIw60Callback*, int32_t identity) {
    return Op(static_cast<::ElemHandle>(nullptr), [&] { return GroupFromCollected(identity != 0); });
}

::ElemHandle NewGroupSlot(::IPexIwCallback*, int32_t identity) {
    return Op(static_cast<::ElemHandle>(nullptr), [&]() -> ::ElemHandle {
        OPtr<Group> group(NewGroup());
        // Without the flag the group keeps whatever transform NewGroup gave it.
        if (identity)
            group->SetOwnTransform(&kIdentityMatrix);
        CbkKeepTillExit(group.get());
        return Out(GetElemHandle(group.get(), false));
    });
}

// --- Element lists

constexpr PexResult kListBadArg = PexResult(0x80040001u);
// Stands for an exception inside a list call, while kListBadArg stands for an argument that was
// refused. Success is 0.
constexpr PexResult kListFailed = PexResult(0x80040002u);

// Counterpart of Op for the list calls. It catches everything and does not report it, so a failed
// list call does not cause the open command to be aborted.
template <class F>
PexResult ListOp(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return kListFailed;
    }
}

::PexElemList ListCreate(::IPexIw80Callback*) {
    try {
        CbkMaybeFault();
        // The plug-in gets the list's own address as an opaque value. The list is kept beyond this
        // call by CbkKeepTillExit, and the other list calls pass the address through CbkCheckList
        // before they use it.
        OPtr<MList> list(NewMList(classid::kElement));
        CbkKeepTillExit(list.get());
        return reinterpret_cast<::PexElemList>(list.get());
    } catch (...) {
        return nullptr;
    }
}

Object* ListElem(::ElemHandle h, const char* name) {
    // Lists hold objects, not handles, so finding or removing works on the element itself and two
    // handles to the same element are equal here.
    return CbkResolveElem(In(h), name, kCbkStored);
}

PexResult ListInsert(::IPexIw80Callback*, ::PexElemList l, int32_t index, ::ElemHandle h) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListInsert");
        Object* element = list ? ListElem(h, "IWIListInsert") : nullptr;
        // The index may equal the count: with 3 entries, 3 puts the element at the end and 4 is
        // refused.
        if (!list || !element || index < 0 || index > list->Count())
            return kListBadArg;
        list->InsertAt(index, element);
        return 0;
    });
}
PexResult ListInsertFirst(::IPexIw80Callback*, ::PexElemList l, ::ElemHandle h) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListInsertFirst");
        Object* element = list ? ListElem(h, "IWIListInsertFirst") : nullptr;
        if (!list || !element)
            return kListBadArg;
        list->Prepend(element);
        return 0;
    });
}
PexResult ListInsertLast(::IPexIw80Callback*, ::PexElemList l, ::ElemHandle h) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListInsertLast");
        Object* element = list ? ListElem(h, "IWIListInsertLast") : nullptr;
        if (!list || !element)
            return kListBadArg;
        list->Append(element);
        return 0;
    });
}
PexResult ListCount(::IPexIw80Callback*, ::PexElemList l, int32_t* count) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListCount");
        // The count goes out through the pointer because the return value carries the result code,
        // so a null pointer is refused.
        if (!list || !count)
            return kListBadArg;
        *count = list->Count();
        return 0;
    });
}
::ElemHandle ListGetNthItem(::IPexIw80Callback*, ::PexElemList l, int32_t index) {
    try {
        CbkMaybeFault();
        MList* list = CbkCheckList(l, "IWIListGetNthItem");
        // An index equal to the count is already past the end, and null is answered for it.
        if (!list || index < 0 || index >= list->Count())
            return nullptr;
        return Out(GetElemHandle(list->At(index), false));
    } catch (...) {
        return nullptr;
    }
}
PexResult ListSetNthItem(::IPexIw80Callback*, ::PexElemList l, int32_t index, ::ElemHandle h) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListSetNthItem");
        Object* element = list ? ListElem(h, "IWIListSetNthItem") : nullptr;
        // Here the index must name an existing entry: with 3 entries, 2 is the last one allowed,
        // whereas ListInsert would also take 3.
        if (!list || !element || index < 0 || index >= list->Count())
            return kListBadArg;
        list->SetAt(index, element);
        return 0;
    });
}
PexResult ListDelNthItem(::IPexIw80Callback*, ::PexElemList l, int32_t index) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListDelNthItem");
        if (!list || index < 0 || index >= list->Count())
            return kListBadArg;
        // Later entries move down by one. After removing index 1 from A, B, C, entry C stands at
        // 1, so a loop that deletes while counting up must not advance past it.
        list->RemoveAt(index);
        return 0;
    });
}
PexResult ListDelAll(::IPexIw80Callback*, ::PexElemList l) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListDelAll");
        if (!list)
            return kListBadArg;
        list->RemoveAll();
        return 0;
    });
}
PexResult ListDelItem(::IPexIw80Callback*, ::PexElemList l, ::ElemHandle h) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListDelItem");
        Object* element = list ? ListElem(h, "IWIListDelItem") : nullptr;
        if (!list || !element)
            return kListBadArg;
        // Whether the element was in the list is not told: the answer is 0 in both cases.
        list->Remove(element);
        return 0;
    });
}
int32_t ListFindItem(::IPexIw80Callback*, ::PexElemList l, ::ElemHandle h) {
    try {
        CbkMaybeFault();
        MList* list = CbkCheckList(l, "IWIListFindItem");
        Object* element = list ? ListElem(h, "IWIListFindItem") : nullptr;
        // A bad list or handle gives -1, and so does an exception. The index 0 is a real position,
        // so 0 could not serve as the failure value.
        if (!list || !element)
            return -1;
        return list->IndexOf(element);
    } catch (...) {
        return -1;
    }
}
PexResult ListReplaceItem(::IPexIw80Callback*, ::PexElemList l, ::ElemHandle oldH, ::ElemHandle newH) {
    return ListOp([&]() -> PexResult {
        MList* list = CbkCheckList(l, "IWIListReplaceItem");
        Object* oldElement = list ? ListElem(oldH, "IWIListReplaceItem") : nullptr;
        if (!list || !oldElement)
            return 0;
        list->ReplaceAll(oldElement, ListElem(newH, "IWIListReplaceItem"));
        return 0;
    });
}

int32_t PermitDocAccess(::IPexIw80Callback*) {
    // This permission is not tied to a command: begin, end and abort leave it as it is.
    GetCbkState().permitDocAccess = true;
    return 1;
}

// Handlers also call one another through this table: EndCommand uses the abort slot,
// CmdInsertElemAt the insert slot, and CmdReplaceCurrentElem both abort-free insertion slots by
// way of IWICmdInsertElemAt. These slots must therefore be filled before a command is run.
void FillDocumentSlots(IPexIwCallbackVtbl& t) {
    t.IWIBeginCommand = BeginCommand;
    t.IWICmdDeleteElem = CmdDeleteElem;
    t.IWICmdInsertElem = CmdInsertElem;
    t.IWICmdInsertElemAt = CmdInsertElemAt;
    t.IWICmdReorderElemAt = CmdReorderElemAt;
    t.IWICmdReplaceCurrentElem = CmdReplaceCurrentElem;
    t.IWIEndCommand = EndCommand;
    t.IWIAbortCommand = AbortCommand;
    t.IWICopyElement = CopyElement;
    // This table takes the form with two yes or no arguments. The slot of the same name in the
    // Iw90 table takes the flags.
    t.IWIBeginElemTraversal = BeginElemTraversal;
    t.IWINextElem = NextElem;
    t.IWIEndElemTraversal = EndElemTraversal;
    t.IWIElemBBox = ElemBBox;
    t.IWIElemType = ElemType;
    t.IWITranslate = Translate;
    t.IWIScale = Scale;
    t.IWIRotate = Rotate;
    t.IWIMatrix = Matrix;
    t.IWIGetLayerFirstElem = GetLayerFirstElem;
    t.IWIGetElemPriorSibling = GetElemPriorSibling;
    t.IWIGetElemSibling = GetElemSibling;
    t.IWIGetElemFirstChild = GetElemFirstChild;
    t.IWIGetElemLayer = GetElemLayer;
    t.IWIGetElemParent = GetElemParent;
    t.IWIElemIsContentsOrTile = ElemIsContentsOrTile;
    t.IWIElemGetFlags = ElemGetFlags;
    t.IWIElemSetFlags = ElemSetFlags;
    t.IWIGetPart = GetPart;
    t.IWIGetPartLocation = GetPartLocationSlot;
    t.IWIElemPathForAll = ElemPathForAll;
    t.IWIElemDrawBBox = ElemDrawBBox;
    t.IWIElemBBoxEx = ElemBBoxEx;
    t.IWIGetTagBool = GetTagBoolSlot;
    t.IWIGetTagInt = GetTagIntSlot;
    t.IWIGetTagFixed = GetTagFixedSlot;
    t.IWIGetTagObject = GetTagObjectSlot;
    t.IWICopyAttrs = CopyAttrs;
    t.IWIPutTagBool = PutTagBoolSlot;
    t.IWIPutTagInt = PutTagIntSlot;
    t.IWIPutTagFixed = PutTagFixedSlot;
    t.IWIPutTagObject = PutTagObjectSlot;
    t.IWIInsertGroupedElem = InsertGroupedElem;
    t.IWINewGroupFromGrouped = NewGroupFromGrouped;
    t.IWINewGroup = NewGroupSlot;
}

void FillIw60(IPexIw60CallbackVtbl& t) {
    t.IWINewGroupFromGroupedEx = NewGroupFromGroupedEx;
}

void FillIw80(IPexIw80CallbackVtbl& t) {
    t.IWIPermitDocAccess = PermitDocAccess;
    t.IWIListCreate = ListCreate;
    t.IWIListInsert = ListInsert;
    t.IWIListInsertFirst = ListInsertFirst;
    t.IWIListInsertLast = ListInsertLast;
    t.IWIListGetNthItem = ListGetNthItem;
    t.IWIListSetNthItem = ListSetNthItem;
    t.IWIListDelNthItem = ListDelNthItem;
    t.IWIListDelAll = ListDelAll;
    t.IWIListDelItem = ListDelItem;
    t.IWIListFindItem = ListFindItem;
    t.IWIListReplaceItem = ListReplaceItem;
    t.IWIListCount = ListCount;
}

void FillIw90(IPexIw90CallbackVtbl& t) {
    // Same slot name as in the basic table but with a flags argument, so both tables end up in
    // BeginTraversalFlags.
    t.IWIBeginElemTraversal = Iw90BeginElemTraversal;
}

}  // namespace callbackelements_detail

// Fills the basic table group by group. Where two of these functions wrote the same slot, the
// later call would win, so the order counts when a slot is moved from one group to another.
void FillCallbackDocumentSlots(IPexIwCallbackVtbl& t) {
    callbackelements_detail::FillDocumentSlots(t);
    FillCustomDataSlots(t);
    FillViewSlots(t);
    FillPixelAccessSlots(t);
    FillFileSlots(t);
    FillTiffRowSlots(t);
    FillColorSlots(t);
    FillPaintSlots(t);
    FillColorTraversalSlots(t);
    FillUIDrawingSlots(t);
    FillPHandleSlots(t);
    FillBlendSlots(t);
    FillLayerSlots(t);
    FillDrawSlots(t);
    FillSelectionSlots(t);
    FillPathSlots(t);
    FillTextSlots(t);
    FillTextAttrSlots(t);
    FillDocumentFileSlots(t);
}
// Takes only the Iw80 table; the basic table is a separate type and is filled by
// FillCallbackDocumentSlots. A new group of Iw80 calls needs its line here, or its slots stay as
// they were.
void FillIw80Slots(IPexIw80CallbackVtbl& t) {
    callbackelements_detail::FillIw80(t);
    FillIw80ColorSlots(t);
    FillIw80PaintSlots(t);
    FillIw80BlendSlots(t);
    FillIw80DrawSlots(t);
    FillIw80DbcsSlots(t);
    FillHiddenDocumentSlots(t);
    FillIw80ArrowSlots(t);
    FillIw80ArcSlots(t);
    FillIw80StreamSlots(t);
}
// The flags form of the traversal comes from this unit, and the layer and operation calls from
// their own fill functions.
void FillIw90Slots(IPexIw90CallbackVtbl& t) {
    callbackelements_detail::FillIw90(t);
    FillIw90LayerSlots(t);
    FillIw90OperationSlots(t);
}
// The one slot this unit adds is the group call with a choice of transform; the remaining groups
// are filled by their own functions.
void FillIw60Slots(IPexIw60CallbackVtbl& t) {
    callbackelements_detail::FillIw60(t);
    FillIw60ColorSlots(t);
    FillIw60PaintSlots(t);
    FillIw60DrawSlots(t);
    FillIw60GraphicFindSlots(t);
    FillIw60FontSlots(t);
    FillIw60DocDataSlots(t);
    FillIw60TextSlots(t);
    FillIw60CharGroupSlots(t);
    FillOutputSlots(t);
    FillIw60ArrowSlots(t);
}

}  // namespace iw
