// The document's files: Save, Save As, Export, Revert, the writing of a
// binding's file through the registered writers, the titles of document
// windows and the view state stored with a document.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/DocumentWindow.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/OutlineWriteSwitches.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/CommandStack.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Db/DocManAide.h"
#include "Core/Props/Prefs.h"
#include "Core/Db/WriteWithWriters.h"
#include "Core/Db/Writer.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace docfiles_detail {

// The recent list lives outside the runtime state: it is the
// application's, installed once, and survives a reset of the runtime.
RecentDocumentHook& RecentDocuments() {
    static RecentDocumentHook hook = nullptr;
    return hook;
}

// Installed once for the process, as the recent list is.
ContentTakenHook g_contentTaken = nullptr;

// A 16.16 value as decimal text with six fraction digits and "." as the
// mark, as the remembered view's scale and centre are stored.
std::string ViewNumber(Fixed v) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(v), std::chars_format::fixed, 6);
    return std::string(buffer, end.ptr);
}

// Header tags of the document files.
constexpr TagId kSwitchesTag = 24411;       // bit 0x4000: export pages with a selection only
constexpr TagId kSinglePageTag = 24523;     // last saved in a one-page format
constexpr TagId kExportFilesTag = 24529;    // the remembered export file list
constexpr TagId kExportFormatTag = 24547;   // the remembered format index
constexpr TagId kExportOptionTag = 24554;   // the remembered export option
constexpr int32_t kSelectedPagesOnly = 0x4000;
constexpr int32_t kOneFileFlag = 0x10;
constexpr int32_t kWriterClass = 448;
constexpr int32_t kErrFileOfOtherDocument = 49;
constexpr int32_t kErrRefusedFormat = 51;

struct DocFilesState : RuntimeState {
    bool writing = false;
    bool exporting = false;
    bool libraryExport = false;
    bool exportAgain = false;
    bool retrying = false;
};

DocFilesState& TheDocFilesState() {
    return Runtime::Get().State<DocFilesState>();
}

MName* FilesKey(std::string_view text) {
    return MNameIntern(text);
}

MFile* FileOf(IWDoc* binding) {
    return binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
}

bool IsNativeType(MName* type) {
    return type == FilesKey("DataTypeIPTC");
}

bool IsNativeTemplateType(MName* type) {
    return type == FilesKey("DataTypeIPTCTemplate");
}

DocManAide* AideOf(DocMan* doc) {
    return dynamic_cast<DocManAide*>(doc->GetAide());
}

int32_t PageCount(DocMan* doc) {
    MList* pages = doc->GetPageList();
    return pages ? pages->Count() : 0;
}

IWDoc* CopyOf(IWDoc* binding) {
    return static_cast<IWDoc*>(binding->Clone());
}

// Whether a and b name one file.
bool SameFile(MFile* a, MFile* b) {
    return a && b && (a == b || a->SamePath(b));
}

// The open document, other than through this binding, whose binding names
// the file: the main documents of the application and their families.
DocMan* DocumentUsingFile(IWDoc* binding, MFile* file) {
    for (DocMan* doc : OpenDocuments()) {
        auto* other = doc ? ObjectCast<IWDoc>(doc->GetValue("Document")) : nullptr;
        if (other && other != binding && SameFile(FileOf(other), file))
            return doc;
    }
    return nullptr;
}

// Restores a change counter.
struct CounterMemory {
    explicit CounterMemory(DocMan* doc) : stack(doc->GetMainDocMan()->GetCommandStack()) {
        if (stack)
            saved = stack->GetCounter();
    }
    void Restore() const {
        if (stack)
            stack->GetCounter() = saved;
    }
    CommandStack* stack;
    ChangeCounter saved;
};

}  // namespace docfiles_detail

// --- Switches of the document files

void SetLibraryExport(bool on) {
    docfiles_detail::TheDocFilesState().libraryExport = on;
}

bool IsLibraryExport() {
    return docfiles_detail::TheDocFilesState().libraryExport;
}

void SetExportAgain(bool on) {
    docfiles_detail::TheDocFilesState().exportAgain = on;
}

bool IsWritingDocument() {
    return docfiles_detail::TheDocFilesState().writing;
}

bool IsExportingDocument() {
    return docfiles_detail::TheDocFilesState().exporting;
}

void SetContentTakenHook(ContentTakenHook hook) {
    docfiles_detail::g_contentTaken = hook;
}

void SetRecentDocumentHook(RecentDocumentHook hook) {
    docfiles_detail::RecentDocuments() = hook;
}

// --- The binding

IWDoc* DocMan::GetBinding() const {
    return ObjectCast<IWDoc>(GetValue("Document"));
}

Object* DocMan::CreateAide() {
    DocManAide* aide = NewDocManAide();
    aide->SetManager(this);
    return aide;
}

void DocMan::SetMainDocument(DocMan* main) {
    if (!main || main == this)
        return;
    mainDoc_ = main;
    main->AddSubDocument(this);
    // The sub-document's commands go on its main document's stack, which it
    // reaches through the main document without holding it: the commands
    // hold what they changed (master pages, and through them this
    // document), so a stack held here too would keep itself alive.
    ReleaseObj(std::exchange(commandStack_, nullptr));
}

void DocMan::SetOwnCommandStack(CommandStack* stack) {
    RetainObj(stack);
    ReleaseObj(std::exchange(commandStack_, stack));
}

void DocMan::TakeContent(IWDoc* binding) {
    auto* header = binding ? ObjectCast<IWDocHeader>(binding->GetRoot()) : nullptr;
    auto* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    if (!block)
        Raise(err::kBadData);
    ReplaceBlock(block);
    SetValue("Block", block);
    SetValue("LayerList", block->GetLayerList());
    SetValue("ColorList", block->GetColorList());
    SetValue("StyleList", block->GetStyleList());
    SetValue("DashPatterns", block->GetDashPatterns());
    SetValue("Arrowheads", block->GetArrowheads());
    BroadcastValue("Document", binding);
    MList* pages = header->GetPageList();
    // -- pages: the opened content gets its page elements and the pages'
    // guide groups (the file's layers hold neither), the pages' bleed strips
    // and a number for every element without one.
    BuildPageElements();
    if (pages)
        ComputeBleedStrips(pages);
    NumberElements();
    // -- end pages
    SetValue("PageList", pages);
    // Master pages read with the content join this document again: their
    // artwork is theirs, their pages name them.
    {
        OPtr<MList> masters(NewMList(classid::kObject));
        if (auto* library = ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()))
            SymbolLibrary::CollectMasterPages(library, masters.get());
        for (int32_t i = 0; i < masters->Count(); ++i)
            if (auto* master = ObjectCast<MasterPageSymbolClass>(masters->At(i)))
                if (MasterPageDocMan* docMan = master->GetDocMan())
                    docMan->ReconnectToMain(this, master);
    }
    SetValue("CurrentPage", pages && pages->Count() > 0 ? pages->At(0) : nullptr);
    if (const ContentTakenHook taken = docfiles_detail::g_contentTaken)
        taken(this);
}

void DocMan::MarkChangedByReadCheck() {
    if (block_ && block_->TakeChangedByCheck())
        SetModified(true);
}

// --- Saving

bool DocMan::SaveDocument() {
    using namespace docfiles_detail;
    IWDoc* binding = GetBinding();
    MFile* file = FileOf(binding);
    IWDocHeader* header = GetHeader();
    if (!binding || !file || !binding->SameFile() || (file->Exists() && !file->CanAccess(true)) ||
        (header && GetTagBool(header, kSinglePageTag) && PageCount(this) > 1))
        return SaveAs(nullptr);
    try {
        OPtr<IWDoc> hold(binding);
        WriteDocument(binding, nullptr, file);
    } catch (const ExceptionRec& e) {
        if (e.code() == 0)
            throw;
        // The old file is as it was: the user chooses another.
        DocFilesState& st = TheDocFilesState();
        st.retrying = true;
        bool saved = false;
        try {
            saved = SaveAs(nullptr);
        } catch (...) {
            st.retrying = false;
            throw;
        }
        st.retrying = false;
        return saved;
    }
    MarkSaved();
    SetValue("DocAlterStatus", MStringFromBool(false));
    return true;
}

bool DocMan::SaveAs(MFile* file, MName* format) {
    using namespace docfiles_detail;
    DocFilesState& st = TheDocFilesState();
    const CounterMemory counter(this);
    OPtr<IWDoc> old(GetBinding());
    OPtr<IWDoc> copy;
    if (old) {
        copy = CopyOf(old.get());
    } else {
        copy = IWDoc::Create(nullptr, nullptr);
        copy->SetRoot(GetHeader());
        copy->SetFormat(FilesKey("DataTypeIPTC"));
    }
    MFile* oldFile = FileOf(old.get());
    if (file) {
        copy->SetFile(file);
        if (format)
            copy->SetFormat(format);
    } else {
        DocManAide* aide = AideOf(this);
        if (!aide || !aide->AskSaveAs(copy.get(), 0))
            return false;
    }
    IWDocHeader* header = GetHeader();
    if (header)
        PutTagInt(header, kSwitchesTag, GetTagInt(header, kSwitchesTag) & ~kSelectedPagesOnly);
    auto* type = ObjectCast<MName>(copy->GetFormat());
    DocManAide* aide = AideOf(this);
    const bool singlePage = aide && aide->IsDocumentFormat(type) && PageCount(this) <= 1;
    OPtr<Object> alterStatus(GetValue("DocAlterStatus"));
    bool rebound = false;
    bool result = false;
    try {
        if (IsNativeType(type) || singlePage) {
            WriteDocument(copy.get(), nullptr, oldFile);
            if (!st.libraryExport) {
                BroadcastValue("Document", copy.get());
                rebound = true;
                MarkSaved();
                SetValue("DocAlterStatus", MStringFromBool(false));
                if (header)
                    PutTagBool(header, kSinglePageTag, singlePage);
            }
            result = true;
        } else {
            WriteCopy(FileOf(copy.get()), type, nullptr);
        }
        if (header)
            PutTagObject(header, kExportFilesTag, nullptr);
        if (st.libraryExport)
            counter.Restore();
    } catch (...) {
        if (!rebound && old)
            BroadcastValue("Document", old.get());
        counter.Restore();
        SetValue("DocAlterStatus", alterStatus.get());
        throw;
    }
    return result;
}

void DocMan::WriteCopy(MFile* file, MName* type, Object* page) {
    IWDoc* binding = GetBinding();
    OPtr<IWDoc> copy;
    if (binding) {
        copy = docfiles_detail::CopyOf(binding);
    } else {
        copy = IWDoc::Create(nullptr, nullptr);
        copy->SetRoot(GetHeader());
    }
    copy->SetFile(file);
    copy->SetFormat(type);
    WriteDocument(copy.get(), page, docfiles_detail::FileOf(binding));
}

void DocMan::WriteDocument(IWDoc* binding, Object* page, MFile* currentFile) {
    using namespace docfiles_detail;
    DocFilesState& st = TheDocFilesState();
    OPtr<IWDoc> hold(binding);
    SaveViewState();
    binding->SetSaveTarget(currentFile);
    if (BlackBoard* board = GetBoard())
        Broadcast(FilesKey("DocWillSave"), board);
    MFile* file = FileOf(binding);
    auto* type = ObjectCast<MName>(binding->GetFormat());
    DocManAide* aide = AideOf(this);
    st.writing = true;
    OPtr<MFile> temporary;
    try {
        if (!file)
            Raise(kErrCannotWriteFile);
        if (DocumentUsingFile(binding, file)) {
            if (!SameFile(file, currentFile))
                Raise(kErrFileOfOtherDocument);
            const bool refused = (IsNativeType(type) || IsNativeTemplateType(type))
                                     ? GetTagBool(GetHeader(), kSinglePageTag)
                                     : !(aide && aide->IsDocumentFormat(type));
            if (refused)
                Raise(kErrRefusedFormat);
        }
        if (file->Exists() && !file->CanAccess(true))
            Raise(kErrCannotWriteFile);
        // A type nobody writes would leave an empty file in the document's
        // place.
        if (!HasRegisteredWriter(type))
            Raise(kErrCannotWriteFile);
        temporary = aide ? aide->TempFile(binding) : NewTempFileBeside(file);
        {
            CurrentDocContextScope scope(this);
            OutlineRenderingScope outlines(type == MNameIntern("DataTypePhotoshop4RGB") ? OutlineRendering::kExport
                                                                                         : CurrentOutlineRendering());
            WriteWithWriters(kWriterClass, type, temporary.get(), GetHeader(), page, file, binding);
        }
        if (aide)
            aide->ReplaceWithTemp(binding, temporary.get());
        else
            ReplaceFileWithTemp(file, temporary.get());
        if (!st.libraryExport && file->Exists())
            binding->SetSourceFile(file);
    } catch (...) {
        st.writing = false;
        try {
            if (temporary && temporary->Exists())
                temporary->Delete();
        } catch (const std::exception&) {
            // The document's own file is untouched either way.
        }
        throw;
    }
    st.writing = false;
    if (!st.libraryExport && (IsNativeType(type) || (aide && aide->IsDocumentFormat(type))))
        if (const RecentDocumentHook addRecent = RecentDocuments())
            addRecent(this, binding);
}

// --- Export

bool DocMan::PageHasSelection(Object* page) {
    if (!page || !selection_)
        return false;
    const FixedRect pageRect = PageGetRect(page);
    for (int32_t i = 0; i < selection_->Count(); ++i) {
        auto* element = ObjectCast<Element>(selection_->At(i));
        if (!element)
            continue;
        FixedRect box{};
        element->GetBBoxXformed(false, nullptr, &box);
        FixedRect common{};
        if (FixedRectIntersect(box, pageRect, common))
            return true;
    }
    return false;
}

void DocMan::ExportPages(int32_t first, MList* files, MName* type) {
    MList* pages = GetPageList();
    IWDocHeader* header = GetHeader();
    const bool selectedOnly =
        header && (GetTagInt(header, docfiles_detail::kSwitchesTag) & docfiles_detail::kSelectedPagesOnly);
    for (int32_t i = 0; files && pages && i < files->Count() && first + i < pages->Count(); ++i) {
        if (first + i < 0)
            continue;
        Object* page = pages->At(first + i);
        if (!selectedOnly || PageHasSelection(page))
            WriteCopy(ObjectCast<MFile>(files->At(i)), type, page);
    }
}

bool DocMan::Export(int32_t mode) {
    using namespace docfiles_detail;
    DocFilesState& st = TheDocFilesState();
    IWDoc* binding = GetBinding();
    IWDocHeader* header = GetHeader();
    st.exporting = true;
    OPtr<IWDoc> copy;
    if (binding) {
        copy = CopyOf(binding);
    } else {
        copy = IWDoc::Create(nullptr, nullptr);
        copy->SetRoot(header);
    }
    int32_t index = 0;
    int32_t option = 0;
    OPtr<MList> files;
    MName* type = nullptr;
    bool dialog = false;
    auto* remembered = header ? ObjectCast<MList>(GetTagObject(header, kExportFilesTag)) : nullptr;
    if (st.exportAgain && remembered && binding && ObjectCast<MName>(binding->GetSaveWriter())) {
        index = GetTagInt(header, kExportFormatTag);
        files = remembered;
        type = ObjectCast<MName>(binding->GetSaveWriter());
        option = GetTagInt(header, kExportOptionTag);
    } else {
        dialog = true;
        DocManAide* aide = AideOf(this);
        if (!aide || !aide->AskExport(copy.get(), &index, &files, &type, &option, mode)) {
            st.exporting = false;
            return false;
        }
    }
    bool result = false;
    try {
        if (files && files->Count() > 0) {
            bool oneFile = option != 0;
            if (VeltoManager* writer = FirstRegisteredWriter(type))
                oneFile = (writer->GetFlags(type) & kOneFileFlag) != 0;
            auto* first = ObjectCast<MFile>(files->At(0));
            if (IsNativeType(type)) {
                copy->SetFile(first);
                copy->SetFormat(type);
                WriteDocument(copy.get(), nullptr, FileOf(binding));
                BroadcastValue("Document", copy.get());
                MarkSaved();
                SetValue("DocAlterStatus", MStringFromBool(false));
                result = true;
            } else if (oneFile) {
                WriteCopy(first, type, nullptr);
            } else {
                ExportPages(index, files.get(), type);
            }
        }
        st.exporting = false;
        ReportAfterExport(true);
        if (dialog && header) {
            PutTagInt(header, kExportFormatTag, index);
            PutTagObject(header, kExportFilesTag, files.get());
            PutTagInt(header, kExportOptionTag, option);
            if (IWDoc* own = GetBinding())
                own->SetSaveWriter(type);
        }
    } catch (...) {
        st.exporting = false;
        ReportAfterExport(false);
        if (header)
            PutTagObject(header, kExportFilesTag, nullptr);
        throw;
    }
    return result;
}

// --- Revert

void DocMan::Revert() {
    OPtr<IWDoc> binding(GetBinding());
    DocManAide* aide = docfiles_detail::AideOf(this);
    if (!binding || !binding->GetSourceFile() || !aide || !aide->ConfirmRevert(binding.get()))
        return;
    SetSelection(nullptr, false);
    UpdateSelection(true);
    // The file is read into a new binding first: a file that cannot be
    // read leaves the document as it was.
    OPtr<IWDoc> fresh(docfiles_detail::CopyOf(binding.get()));
    {
        CurrentDocContextScope scope(this);
        // With the reader's after-read step: linked files, profiles, fonts.
        fresh->OpenContent(nullptr);
    }
    ForgetPendingDocChanges(this);
    // The windows stay with this document and its board; the content, the
    // command stack and the selection start afresh.
    TakeContent(fresh.get());
    ReleaseObj(std::exchange(commandStack_, static_cast<CommandStack*>(RetainObj(CommandStack::Create(UndoCountDepth())))));
    SetValue("UndoneCmd", nullptr);
    SetValue("DoneCmd", nullptr);
    if (orderList_)
        orderList_->Rebuild(nullptr);
    UpdateAfterChange(true, true);
    if (BlackBoard* board = GetBoard())
        Broadcast(docfiles_detail::FilesKey("DocHasReverted"), board);
    SetModified(false);
    MarkSaved();
    MarkChangedByReadCheck();
    // The reverted document has the whole pasteboard again, all of it to be
    // redrawn; the views learn of it here, as after a command, or the next
    // idle pass would find nothing to draw.
    ResetDirtyRect();
    InvalidateRect(bounds_);
    UpdateViewFlags(false);
    PublishUndoState();
    NotifyChanges(true);
}

// --- Titles and view state

void DocMan::AppendModifiedMark(std::string* title) {
    DocManIterator it(this);
    while (DocMan* doc = it.Next())
        if (doc->IsModified()) {
            title->append("*");
            return;
        }
}

std::string DocMan::TitleForFile(MFile* file) {
    std::string title = DocumentDisplayName(file);
    AppendModifiedMark(&title);
    return title;
}

void DocMan::SetTitleFromFile(Object* window, MFile* file) {
    if (auto* documentWindow = dynamic_cast<DocumentWindow*>(window))
        documentWindow->SetWindowTitle(TitleForFile(file));
}

void DocMan::GetFileName(std::string* out) {
    out->clear();
    if (MFile* file = docfiles_detail::FileOf(GetBinding()))
        *out = DocumentDisplayName(file);
}

DocumentView* DocMan::OwnGrafView() const {
    // The application's active view may show another document (the one in
    // front while this one is saved by a library export, a plug-in or Save
    // All): that view's scale, centre and flags are not this document's.
    if (DocumentView* active = GetActiveGrafView(); active && active->GetDocMan() == this)
        return active;
    // A sub-document shares its main document's view list: only views
    // showing this document count.
    auto* views = ObjectCast<DocViewList>(GetValue("DocViewList"));
    for (int32_t i = 0; views && i < views->CountViews(); ++i)
        if (auto* view = dynamic_cast<DocumentView*>(views->GetView(i)); view && view->GetDocMan() == this)
            return view;
    return nullptr;
}

void DocMan::SaveViewState() {
    // A sub-document (a symbol's or master page's editing document) writes
    // into its main document's header: the view recorded there is the main
    // document's, not the one of the editing window.
    if (DocMan* main = GetMainDocMan(); main != this) {
        main->SaveViewState();
        return;
    }
    // Without a view of its own the document keeps the view state its
    // header holds (the one it was opened or last saved with).
    DocumentView* view = OwnGrafView();
    if (!view)
        return;
    if (GetPrefBool("CreateDefaultDoc")) {
        SetDocPropValue("winPrinter", nullptr);
    } else {
        // Six fraction digits with "." whatever the user's locale: the
        // reader of these texts takes "." only.
        OPtr<MString> scale(NewMString(docfiles_detail::ViewNumber(view->GetZoom())));
        SetDocPropValue("LastDocViewScale", scale.get());
        FixedPoint centre{};
        view->GetVisibleCenter(centre);
        OPtr<MString> where(
            NewMString(docfiles_detail::ViewNumber(centre.x) + " " + docfiles_detail::ViewNumber(centre.y)));
        SetDocPropValue("LastDocViewCenter", where.get());
    }
    for (int32_t index : {0, 1, 2, 4, 3})
        SetViewFlag(nullptr, index, GetViewFlag(view, index));
}

}  // namespace iw
