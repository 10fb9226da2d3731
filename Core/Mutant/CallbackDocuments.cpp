// Whole documents and the clipboard for plug-ins (IPexIwCallback 100 to 103
// and 221 to 228): the open documents of "DocList", showing, opening,
// closing and saving a document, pasting the clipboard into the current
// document and taking its contents as a free element.
//
// The document operations never report: an error answers 0 or null. The
// paste operations post their errors to the user every time.

#include <cstring>
#include <string>

#include "Core/Command/PasteBd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/Paster.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackDocuments.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Tag.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/AppResources.h"

namespace iw {

namespace {

// Built empty on first use and shared by everything below. Each pointer in it starts null, so
// callers test the one they need before calling through it.
PluginDocumentServices& Services() {
    static PluginDocumentServices services;
    return services;
}

int32_t& UiMode() {
    static int32_t mode = 0;
    return mode;
}

// Null means no test has taken the print job over, which is also the starting state. Setting null
// again ends an override.
CbkPrintRunner& PrintRunnerOverride() {
    static CbkPrintRunner runner = nullptr;
    return runner;
}

}  // namespace

// The whole set is replaced, not merged: a pointer left null in the new set removes a service
// installed before.
void SetPluginDocumentServices(const PluginDocumentServices& services) {
    Services() = services;
}
const PluginDocumentServices& GetPluginDocumentServices() {
    return Services();
}

int32_t CbkGetUiMode() {
    // Held by reference so that the reset below lands in the stored mode. After CbkSetUiMode(7),
    // which stores the value unchecked, the first read answers 0 and leaves 0 behind.
    int32_t& mode = UiMode();
    if (mode < 0 || mode > 2)
        mode = 0;
    return mode;
}
void CbkSetUiMode(int32_t mode) {
    UiMode() = mode;
}

void SetPluginPrintRunnerForTesting(CbkPrintRunner runner) {
    PrintRunnerOverride() = runner;
}
CbkPrintRunner CbkPrintRunnerForTesting() {
    return PrintRunnerOverride();
}

// previous_ is declared before changed_ in the class and so is initialised first; the comparison
// relies on that order. A null document, or one that is current already, makes the whole scope do
// nothing, its end included.
CbkCurrentDocumentScope::CbkCurrentDocumentScope(DocMan* document)
    : previous_(GetCurrentDocMan()), changed_(document && document != previous_) {
    // Quietly: the panels and the toolbars' page and units fields keep
    // showing the document the user works on, also when there is none.
    if (changed_)
        SetCurrentDocManQuietly(document);
}
CbkCurrentDocumentScope::~CbkCurrentDocumentScope() {
    if (!changed_)
        return;
    // The previous document may have closed meanwhile.
    DocMan* back = nullptr;
    // previous_ is only compared here, never dereferenced, because it may point to a document that
    // is gone. When no open document matches, back stays null and the scope ends with no current
    // document.
    for (DocMan* open : OpenDocuments())
        if (open == previous_)
            back = open;
    SetCurrentDocManQuietly(back);
}

MName* CbkDataTypeArgument(const void* value) {
    if (!value || !IsValidObject(value))
        return nullptr;
    // A live object of another class also gives null, so callers need just the one null test.
    return ObjectCast<MName>(static_cast<Object*>(const_cast<void*>(value)));
}

OPtr<IWFile> CbkOpenFileObject(const char* path) {
    if (!path)
        return nullptr;
    // Looks at no more than 260 bytes, so an unterminated string is not followed further. A path
    // of 259 characters gives 259 and passes; a longer one gives 260 and is refused rather than
    // cut.
    const size_t length = strnlen(path, kMaxPluginPath + 1);
    if (length == 0 || length > kMaxPluginPath)
        return nullptr;
    std::string folder, name;
    SplitPathParts(std::string_view(path, length), &folder, &name);
    // A path with no file name part cannot become a file object. A bare name is fine: the folder
    // is empty then and the directory below stays null.
    if (name.empty())
        return nullptr;
    OPtr<MDirectory> directory;
    if (!folder.empty())
        directory = OPtr<MDirectory>(NewMDirectory(nullptr, folder));
    return NewIWFile(name, directory.get());
}

// --- The open documents

namespace {

// Null both before the application object exists and when the value is no list. The callers read
// either as no open documents.
MList* DocList() {
    VeltoApp* app = PeekAppObject();
    return app ? ObjectCast<MList>(app->GetValue(MNameIntern("DocList"))) : nullptr;
}

// An entry of the list is either a board holding its document under "DocMan" or the document
// itself. Anything else gives null, so even an index in range can answer null.
DocMan* DocOfEntry(Object* entry) {
    auto* board = ObjectCast<BlackBoard>(entry);
    if (board)
        return ObjectCast<DocMan>(board->Lookup(MNameIntern("DocMan")));
    return ObjectCast<DocMan>(entry);
}

}  // namespace

// The count passes through 16 bits, so it equals the list's own count up to 32767.
int32_t CbkOpenDocumentCount() {
    MList* list = DocList();
    return list ? int32_t(int16_t(list->Count())) : 0;
}

DocMan* CbkOpenDocumentAt(int32_t index) {
    MList* list = DocList();
    if (!list || index < 0 || index >= list->Count())
        return nullptr;
    return DocOfEntry(list->At(index));
}

// Settles the file and its type, then the file to save to, joins them in a binding and lets the
// shell open that. Every failure raises, so a returned document is never null; the plug-in entry
// points turn the exception into their own answer. Without a path givenType is ignored.
DocMan* CbkOpenDocument(const char* path, MName* givenType, bool withWindow) {
    const PluginDocumentServices& services = Services();
    // Checked before any file is touched. The template service is not required: without it a new
    // document simply starts with no file.
    if (!services.openBinding || !services.makeSaveFile)
        Raise(err::kCancel);
    OPtr<IWFile> file;
    MName* type = nullptr;
    if (path) {
        file = CbkOpenFileObject(path);
        if (!file || !file->Exists())
            Raise(err::kCancel);
        // A type given by the caller wins, and recognition is skipped altogether.
        type = givenType ? givenType : AppOpenFile(file.get());
    } else {
        if (services.newDocumentTemplate)
            file = services.newDocumentTemplate();
        if (file)
            type = MNameIntern("DataTypeIPTCTemplate");
    }
    // Reached with no type when recognition finds none or when a new document has no template;
    // both go on as "DataTypeIPTC".
    if (!type)
        type = MNameIntern("DataTypeIPTC");
    if (type == MNameIntern("DataTypeUnknown"))
        Raise(err::kCancel);
    // Only a file already of type "DataTypeIPTC" is saved back to itself. Any other type gets a
    // separate save file, so the source is not the target. For a new document the service is given
    // null instead of the template, which keeps the template from being treated as the opened
    // file.
    OPtr<IWFile> saveFile;
    if (file && type == MNameIntern("DataTypeIPTC"))
        saveFile = file;
    else
        saveFile = services.makeSaveFile(path ? file.get() : nullptr, type);
    OPtr<IWDoc> binding(IWDoc::Create(file.get(), saveFile.get()));
    binding->SetFormat(MNameIntern("DataTypeIPTC"));
    // Set only for a type the caller chose; a recognised type is not recorded here.
    if (givenType && path)
        binding->SetSourceFormat(givenType);
    DocMan* document = services.openBinding(binding.get(), withWindow);
    if (!document)
        Raise(err::kCancel);
    // A one-page EPS document the program wrote itself is edited in place:
    // it saves back to its own file in the format of item 4 of list 20120.
    if (type == MNameIntern("DataTypeEPS")) {
        Object* header = document->GetHeader();
        MList* pages = document->GetPageList();
        if (header && GetTagBool(header, TagId(24523)) && (!pages || pages->Count() <= 1)) {
            const std::string own = LoadListString(20120, 4);
            if (IWDoc* opened = document->GetBinding(); opened && !own.empty()) {
                // Format and file are changed together, replacing the separate save file chosen
                // above, and announced only when both are in place.
                opened->SetFormat(MNameIntern(own));
                opened->SetFile(file.get());
                document->BroadcastValue("Document", opened);
            }
        }
    }
    return document;
}

namespace callbackdocuments_detail {

DocMan* Resolve(void* document) {
    return CbkResolveDocMan(static_cast<Object*>(document));
}

// Used after the real work is done, so that an ExceptionRec from the flush does not turn a
// finished save or close into a failure. Other exceptions still pass to the caller.
void FlushQuietly() {
    try {
        FlushPendingDocChanges();
    } catch (const ExceptionRec&) {
    }
}

int32_t CountOpenDocs(::IPexIwCallback*) {
    return CbkOpenDocumentCount();
}

void* GetNthOpenDoc(::IPexIwCallback*, int32_t index) {
    try {
        return CbkOpenDocumentAt(index);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

void* GetFrontDoc(::IPexIwCallback*) {
    // Flushed first, so that the current document is read after pending changes have been handled.
    FlushQuietly();
    return GetCurrentDocMan();
}

// Turns both kinds of exception into 0 itself. OpenDoc counts on this: a failure to show must not
// lose a document that did open.
int32_t ShowDoc(::IPexIwCallback*, void* document) {
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        // A document opened without a window has none to bring forward.
        MList* windows = doc->GetWindowList();
        if (!windows || windows->Count() == 0)
            return 0;
        const PluginDocumentServices& services = Services();
        if (!services.showWindow || !services.showWindow(windows->At(0)))
            return 0;
        FlushQuietly();
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void* OpenDoc(::IPexIwCallback* self, const char* path) {
    try {
        DocMan* doc = CbkOpenDocument(path, nullptr, true);
        // The answer is ignored on purpose of the result: the document is open and is returned
        // even when no window came forward.
        ShowDoc(self, doc);
        return doc;
    } catch (const ExceptionRec&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t CloseDoc(::IPexIwCallback*, void* document, int32_t ask) {
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        // Holds the document until the function returns, since it is still compared and passed on
        // after Close.
        OPtr<DocMan> keep(doc);
        MList* shown = doc->GetWindowList();
        // A headless document without windows is closed directly, and ask plays no part. An
        // override still naming it is dropped as well, so later calls do not resolve to a closed
        // document. A missing hidden reference is no failure; the answer is 1 either way.
        if (doc->IsHeadless() && (!shown || shown->Count() == 0)) {
            doc->Close();
            if (GetCbkState().docOverride.get() == doc)
                GetCbkState().docOverride.reset();
            CbkReleaseHiddenReference(doc);
            return 1;
        }
        if (!doc->GetWindowList())
            return 0;
        const PluginDocumentServices& services = Services();
        if (!services.closeWindows)
            return 0;
        // False when the user cancels or a save fails; the flush runs in both cases and does not
        // alter the answer.
        const bool closed = services.closeWindows(doc, ask != 0);
        FlushQuietly();
        return closed ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// A save the user cancels (a file dialog the save opened) answers 0: the
// document was not saved.
int32_t SaveDoc(::IPexIwCallback*, void* document) {
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        const bool saved = doc->Save();
        FlushQuietly();
        return saved ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t SaveDocAs(::IPexIwCallback*, void* document, void* dataType, const char* path) {
    try {
        DocMan* doc = Resolve(document);
        if (!doc)
            return 0;
        auto* type = CbkDataTypeArgument(dataType);
        OPtr<IWFile> file = CbkOpenFileObject(path);
        // Both arguments are checked before the current document is switched, so a bad type or
        // path changes nothing.
        if (!type || !file)
            return 0;
        // Lasts through the save and the flush. When SaveAs raises, the previous document is
        // restored before the handler below answers 0. Success here means that nothing was raised.
        CbkCurrentDocumentScope current(doc);
        doc->SaveAs(file.get(), type);
        FlushQuietly();
        return 1;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// --- The clipboard

// The clipboard's contents, read from the desktop clipboard first; null
// when there are none. The clipboard answers an empty desktop clipboard
// with error 14 (nothing it can read) and a missing one with -108: both
// mean nothing to paste.
constexpr int32_t kNothingOnClipboard = 14;
Object* ClipboardContents() {
    try {
        return PasteBd::Get().GetContents(true, nullptr);
    } catch (const ExceptionRec& e) {
        // Only these two codes mean an empty clipboard. Any other error goes on unchanged: the
        // paste operations post it, CanPaste answers 0.
        if (e.code() == err::kMemory || e.code() == kNothingOnClipboard)
            return nullptr;
        throw;
    }
}

// Turns two points and a kind into a placement, then pastes through a command. With a = (0, 0) and
// b = (10, 20), kind 0 pastes at (0, 20), kind 2 into the rectangle from (0, 0) to (10, 20), and
// any other kind at the middle, (5, 10). Missing points, no document and an empty clipboard answer
// 0 without a message.
int32_t PasteInRect(::IPexIwCallback*, const PexFixedPoint* a, const PexFixedPoint* b, int16_t kind,
                    const char* dataType) {
    if (!a || !b)
        return 0;
    int16_t placement = 1;
    FixedPoint point{0, 0};
    FixedRect rect{0, 0, 0, 0};
    if (kind == 0) {
        placement = 2;
        point = FixedPoint{a->x, b->y};
        rect = FixedRect{a->x, b->y, a->x, b->y};
    } else if (kind == 2) {
        placement = 3;
        rect = FixedRect{a->x, a->y, b->x, b->y};
        point = FixedPoint{a->x, a->y};
    } else {
        // Each sum halved toward zero, in 64 bits so that no sum overflows.
        point = FixedPoint{Fixed((int64_t(a->x) + b->x) / 2), Fixed((int64_t(a->y) + b->y) / 2)};
        rect = FixedRect{point.x, point.y, point.x, point.y};
    }
    DocMan* doc = CbkGetDocMan(nullptr);
    if (!doc)
        return 0;
    try {
        PasteBd& board = PasteBd::Get();
        Object* contents = ClipboardContents();
        if (!contents)
            return 0;
        // Null leaves the type open. A name beyond 259 characters is cut to that length, not
        // refused as a path would be.
        MName* type = dataType ? MNameIntern(std::string(dataType, strnlen(dataType, kMaxPluginPath))) : nullptr;
        // The command gets its own list, in the same order, so that it does not depend on the
        // document's selection list staying as it is while the paste runs. No selection gives an
        // empty list.
        OPtr<List> selection(NewList(classid::kElement));
        if (List* current = doc->GetSelection())
            for (int32_t i = 0; i < current->Count(); ++i)
                selection->Append(current->At(i));
        OPtr<PasteCmd> command;
        {
            // The document context is needed only while the command is built; the braces end it
            // before the command is handed on. The command itself is declared outside so that it
            // survives them.
            CurrentDocContextScope scope(doc);
            command = PasteCmd::Create(doc, type, selection.get(), contents, placement, point, rect,
                                       kPasteOrderBehind, &board, true, kPasteFlags);
        }
        if (!CbkRequireOpenCommand(command.get()))
            return 0;
        return 1;
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return 0;
    } catch (const std::bad_alloc&) {
        PostError(err::kMemory, 0, nullptr);
        return 0;
    }
}

int32_t PasteAtPoint(::IPexIwCallback* self, const PexFixedPoint* point, const char* dataType) {
    // With the same point twice the middle is that point, since (x + x) / 2 is x. A null point is
    // refused by the checks there.
    return PasteInRect(self, point, point, 1, dataType);
}

int32_t CanPaste(::IPexIwCallback*) {
    try {
        if (!CbkGetDocMan(nullptr))
            return 0;
        // Really reads the clipboard instead of just looking at its state, and unlike the paste
        // operations keeps errors to itself.
        return ClipboardContents() ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

::ElemHandle PasteAsElem(::IPexIwCallback*) {
    // Pastes into a temporary group that is not added to the document here, then hands out what
    // landed in it. Errors raised on the way are posted; finding nothing usable is a silent null.
    DocMan* doc = CbkGetDocMan(nullptr);
    if (!doc)
        return nullptr;
    try {
        PasteBd& board = PasteBd::Get();
        Object* contents = ClipboardContents();
        if (!contents)
            return nullptr;
        // Contents that hold no block under this tag cannot be pasted as elements.
        auto* block = ObjectCast<Block>(GetTagObject(contents, TagId(24385)));
        if (!block)
            return nullptr;
        OPtr<Group> group;
        {
            CurrentDocContextScope scope(doc);
            group = OPtr<Group>(NewGroup());
            group->SetOwnTransform(nullptr);
            TransformRecord placement;
            placement.options = 12;
            OPtr<Paster> paster(NewPaster(doc, block, group.get(), placement, &board, false, kPasteFlags));
            paster->Paste();
        }
        // One pasted element is returned by itself, without a group around it; several come back
        // as the group; none gives null.
        Element* result = nullptr;
        if (group->GetCount() == 1)
            result = group->GetElem(0);
        else if (group->GetCount() > 1)
            result = group.get();
        if (!result)
            return nullptr;
        OPtr<Element> keep(result);
        // The local references end with this function, the temporary group's included, so the
        // result must be kept here for its handle to stay usable by the plug-in.
        CbkKeepTillExit(result);
        PutTagObject(result, TagId(1609), nullptr);
        return reinterpret_cast<::ElemHandle>(GetElemHandle(result, false));
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
        return nullptr;
    } catch (const std::bad_alloc&) {
        PostError(err::kMemory, 0, nullptr);
        return nullptr;
    }
}

}  // namespace callbackdocuments_detail

// Sets just these slots and leaves the others as they are, so it can share one table with
// FillCustomDataSlots, which fills different ones.
void FillDocumentFileSlots(IPexIwCallbackVtbl& t) {
    using namespace callbackdocuments_detail;
    t.IWIPasteAtPoint = PasteAtPoint;
    t.IWIPasteInRect = PasteInRect;
    t.IWICanPaste = CanPaste;
    t.IWIPasteAsElem = PasteAsElem;
    t.IWICountOpenDocs = CountOpenDocs;
    t.IWIGetNthOpenDoc = GetNthOpenDoc;
    t.IWIGetFrontDoc = GetFrontDoc;
    t.IWIShowDoc = ShowDoc;
    t.IWIOpenDoc = OpenDoc;
    t.IWICloseDoc = CloseDoc;
    t.IWISaveDoc = SaveDoc;
    t.IWISaveDocAs = SaveDocAs;
}

}  // namespace iw
