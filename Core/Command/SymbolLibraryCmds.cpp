/*
 * Turns what the user does with symbols, library folders and master pages into undoable commands.
 * A public function checks its input, picks the document and hands RunPosting a lambda that fills
 * a SymbolCmd; the lambda's answer decides whether the command runs. Edits of library items go to
 * the main document through LibraryDocument, while edits of the selected artwork stay on the
 * document given and work from a copy of its selection. A dragged master page waits in one static
 * holder between drag and drop. InstallSymbolEditing registers the two functions through which
 * symbol editing documents reach this code.
 */
#include "Core/Command/SymbolLibraryCmds.h"

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "symbols/SymbolEditDocs.h"

namespace iw {

namespace symbol_library_cmds_detail {

// Command names of string list 20100.
constexpr int32_t kSelectionErrorName = 34;
constexpr int32_t kDeleteItemsName = 38;
constexpr int32_t kRenameItemName = 60;
constexpr int32_t kNewSymbolName = 105;
constexpr int32_t kReleaseInstancesName = 106;
constexpr int32_t kRedefineSymbolName = 107;
constexpr int32_t kDuplicateItemsName = 33;
constexpr int32_t kMoveItemsName = 59;
constexpr int32_t kNewLibraryName = 63;

// A symbol document works on its main document's library: the command
// goes there, with the sub-document's selection cleared first.
DocMan* LibraryDocument(DocMan* document) {
    if (document && document->IsSubDocument()) {
        document->SetSelection(nullptr, true);
        return document->GetMainDocMan();
    }
    // A null document passes through as null, and RunPosting then does nothing.
    return document;
}

// Null for a folder without a parent and for an object of another type. MoveSymbolItems relies on
// that null to end its walk upwards, DuplicateSymbolItems to fall back to the shown library.
Object* ParentOf(Object* item) {
    if (auto* library = ObjectCast<SymbolLibrary>(item))
        return library->GetParent();
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        return symbol->GetLibrary();
    return nullptr;
}

// A list of its own keeps the items steady while the command changes the document's selection. No
// document, no selection and an empty one all give an empty pointer, so callers need a single
// test.
OPtr<MList> SelectionCopy(DocMan* document) {
    List* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->Count() == 0)
        return {};
    OPtr<MList> list(NewMList(classid::kElement));
    for (int32_t i = 0; i < selection->Count(); ++i)
        list->Append(selection->At(i));
    return list;
}

// Builds and runs one command. A build that answers false leaves the command unrun, so no undo
// step arises from a request that changes nothing. An ExceptionRec from building or from running
// ends here as a posted error under errorItem; exceptions of other types pass on to the caller.
template <class Build>
void RunPosting(DocMan* document, int32_t nameItem, int32_t errorItem, Build build) {
    if (!document)
        return;
    try {
        OPtr<SymbolCmd> command(NewSymbolCmd(document, CommandName(nameItem)));
        if (build(command.get()))
            document->DoCommand(command.get());
    } catch (const ExceptionRec& error) {
        PostError(error.code(), 0, CommandName(errorItem));
    }
}

}  // namespace symbol_library_cmds_detail

SymbolClass* NewSymbolFromSelection(DocMan* document, bool replace, Object* target) {
    using namespace symbol_library_cmds_detail;
    SymbolClass* made = nullptr;
    OPtr<MList> selection = SelectionCopy(document);
    if (!selection)
        return nullptr;
    RunPosting(document, kNewSymbolName, kSelectionErrorName, [&](SymbolCmd* command) {
        made = command->ConvertToSymbol(selection.get(), replace, target);
        return made != nullptr;
    });
    return made;
}

void ReleaseSelectedInstances(DocMan* document) {
    using namespace symbol_library_cmds_detail;
    OPtr<MList> selection = SelectionCopy(document);
    if (!selection)
        return;
    RunPosting(document, kReleaseInstancesName, kSelectionErrorName, [&](SymbolCmd* command) {
        command->ExpandInstances(selection.get(), true);
        return !command->IsEmpty();
    });
}

void DeleteSymbolItems(DocMan* document, MList* items, bool release) {
    using namespace symbol_library_cmds_detail;
    DocMan* target = LibraryDocument(document);
    RunPosting(target, kDeleteItemsName, kDeleteItemsName, [&](SymbolCmd* command) {
        command->DeleteItems(items, release);
        // Work may sit in sub-commands or in the command itself, so either one is reason enough to
        // run it.
        return command->SubCommandCount() > 0 || !command->IsEmpty();
    });
}

bool RenameSymbolItem(DocMan* document, Object* library, Object* item, Object* name) {
    using namespace symbol_library_cmds_detail;
    // A library that is null or no folder skips the check for a name already taken.
    auto* folder = ObjectCast<SymbolLibrary>(library);
    if (!item || !name || (folder && SymbolLibrary::FindByName(folder, name, true)))
        return false;
    bool renamed = false;
    RunPosting(LibraryDocument(document), kRenameItemName, kRenameItemName, [&](SymbolCmd* command) {
        command->Rename(item, name);
        renamed = true;
        return true;
    });
    return renamed;
}

void RedefineSymbolFromSelection(DocMan* document, SymbolClass* symbol, bool keepInstances) {
    using namespace symbol_library_cmds_detail;
    OPtr<MList> selection = SelectionCopy(document);
    if (!selection || !symbol)
        return;
    RunPosting(document, kRedefineSymbolName, kSelectionErrorName, [&](SymbolCmd* command) {
        command->UpdateContents(symbol, selection.get(), keepInstances, true, nullptr);
        return command->SubCommandCount() > 0;
    });
}

SymbolLibrary* NewSymbolLibraryCmd(DocMan* document, SymbolLibrary* shown, Object* target) {
    using namespace symbol_library_cmds_detail;
    if (!shown)
        return nullptr;
    SymbolLibrary* made = nullptr;
    RunPosting(LibraryDocument(document), kNewLibraryName, kNewLibraryName, [&](SymbolCmd* command) {
        // The name is made unique against the shown library even when the folder goes into target.
        OPtr<Object> name = SymbolLibrary::MakeUniqueName(shown, classid::kSymbolLibrary, 0);
        OPtr<SymbolLibrary> library(NewSymbolLibrary(name.get()));
        if (!library)
            throw ExceptionRec(0);
        Object* into = ObjectCast<SymbolLibrary>(target) ? target : shown;
        if (!command->AddChild(into, library.get()))
            return false;
        made = library.get();
        return true;
    });
    return made;
}

int32_t DuplicateSymbolItems(DocMan* document, SymbolLibrary* shown, Object* target, MList* items) {
    using namespace symbol_library_cmds_detail;
    int32_t added = 0;
    if (!shown || !items)
        return 0;
    RunPosting(LibraryDocument(document), kDuplicateItemsName, kDuplicateItemsName, [&](SymbolCmd* command) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            Object* item = items->At(i);
            if (!IsLibraryItem(item))
                continue;
            OPtr<Object> copy(item->Clone());
            if (!copy)
                throw ExceptionRec(0);
            // Tag 801 carries the item's name: it is read from the original, and the copy gets its
            // new one before it is added.
            TagValue nameValue;
            item->GetTag(801, &nameValue);
            OPtr<Object> name = SymbolLibrary::MakeCopyName(shown, nameValue.AsObject(), false);
            PutTagObject(copy.get(), 801, name.get());
            // A folder as target wins, then the item's own folder, then the shown library for an
            // item that has no parent.
            Object* into = ObjectCast<SymbolLibrary>(target) ? target : ParentOf(item);
            if (!into)
                into = shown;
            if (command->AddChild(into, copy.get()))
                ++added;
        }
        return added > 0;
    });
    return added;
}

int32_t MoveSymbolItems(DocMan* document, SymbolLibrary* target, MList* items) {
    using namespace symbol_library_cmds_detail;
    int32_t moved = 0;
    if (!target || !items)
        return 0;
    RunPosting(LibraryDocument(document), kMoveItemsName, kMoveItemsName, [&](SymbolCmd* command) {
        for (int32_t i = 0; i < items->Count(); ++i) {
            Object* item = items->At(i);
            if (!IsLibraryItem(item) || ParentOf(item) == target)
                continue;
            // A folder never goes into itself or into a folder it holds.
            bool inside = false;
            // Walks from target up to the top: moving folder A into C, with C in B and B in A,
            // visits C, B and A, meets the item and skips it.
            for (Object* p = target; p && !inside; p = ParentOf(p))
                inside = p == item;
            if (inside)
                continue;
            // Keeps the item alive between leaving one folder and entering the next, when the
            // folder's reference may have been the last.
            OPtr<Object> hold(item);
            if (command->DeleteChild(item, false, false) && command->AddChild(target, item))
                ++moved;
        }
        return moved > 0;
    });
    return moved;
}

namespace {
OPtr<Object>& DraggedMasterPage() {
    static OPtr<Object> master;
    return master;
}
}  // namespace

void SetDraggedMasterPage(Object* master) { DraggedMasterPage() = master; }

Object* GetDraggedMasterPage() { return DraggedMasterPage().get(); }

bool ApplyDraggedMasterPageAt(DocMan* document, int32_t x, int32_t y) {
    // Moving the holder out first forgets the page on every path, also when a check below refuses
    // the drop.
    OPtr<Object> master = std::move(DraggedMasterPage());
    auto* page = ObjectCast<MasterPageSymbolClass>(master.get());
    if (!page || !document || document->IsMasterPageDocument() || document->IsKindOf(classid::kMasterPageDocMan))
        return false;
    Object* target = FindPageAt(document->GetPageList(), FixedPoint{x, y}, false);
    if (!target)
        return false;
    return ApplyMasterPageToPage(document, target, page);
}

// The answer tells only whether the id was recognised; a known id gives true even when nothing was
// selected.
bool RunSymbolLibraryCommand(DocMan* document, int32_t menuId) {
    switch (menuId) {
        case 789: ReleaseSelectedInstances(document); return true;
        case 790: NewSymbolFromSelection(document, true, nullptr); return true;
        case 791: NewSymbolFromSelection(document, false, nullptr); return true;
        default: return false;
    }
}

// --- The services of symbol editing documents

namespace symbol_library_cmds_detail {

// Hands the command back unrun, for the caller to run, and empty when the update has no
// sub-commands. Errors are not posted here but pass on to the caller.
OPtr<Command> BuildContentsUpdate(DocMan* main, SymbolClass* symbol, MList* elements, DocumentContext* context) {
    OPtr<SymbolCmd> command(NewSymbolCmd(main, CommandName(kRedefineSymbolName)));
    command->UpdateContents(symbol, elements, true, false, context);
    if (command->SubCommandCount() == 0)
        return {};
    return OPtr<Command>(command.get());
}

// The current main context has to be a DocMan; any other kind, or no symbol, gives null and opens
// no window.
DocMan* MakeSymbolEditDocMan(SymbolClass* symbol) {
    auto* main = dynamic_cast<DocMan*>(GetCurrentMainContext());
    if (!main || !symbol)
        return nullptr;
    SymbolDocMan* document = NewSymbolDocMan(main, symbol);
    if (document)
        document->ShowEditWindow();
    return document;
}

}  // namespace symbol_library_cmds_detail

void InstallSymbolEditing() {
    SetSymbolContentsUpdater(&symbol_library_cmds_detail::BuildContentsUpdate);
    SetSymbolEditDocMaker(&symbol_library_cmds_detail::MakeSymbolEditDocMan);
}

}  // namespace iw
