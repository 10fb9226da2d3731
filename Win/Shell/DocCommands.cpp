// The application aide's document commands (New, Open, Import), the
// opening of a file as a document, the data-type start-up step, path
// records and linked files, and the application's opening of document
// bindings.
#include "Win/Shell/DocCommands.h"
#include "Core/Mutant/CallbackDocuments.h"

#include "Core/Resources/AppUtilities.h"

#include <algorithm>
#include <new>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/Alerts.h"
#include "Core/Db/DocManAide.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Shell/AppServices.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "import/FileRecognition.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Shell/ExternalViewer.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Props/Prefs.h"
#include "Win/Shell/RecentDocuments.h"
#include "platform/base.h"
#include "platform/window.h"

namespace iw {

namespace doccmd_detail {

constexpr int32_t kCommandNameList = 20100, kCommandNameCount = 118;
constexpr int32_t kUserFolderKind = 18, kPostScriptFolderKind = 5;
constexpr int32_t kConfirmList = 20800, kConfirmItem = 2;
// Yes, No and Cancel with the question icon; No (review each document) is
// the default, so that Return never throws away every change at once.
constexpr uint32_t kConfirmStyle = 0x2000 | kAlertQuestion;
constexpr int32_t kSettingsNameList = 20103, kUserFolderFileItem = 14;
constexpr int32_t kUntitledName = 17;  // item 18 of the standard names
constexpr int32_t kIdYes = 6, kIdNo = 7;

struct DocCmdState : RuntimeState {
    OPtr<MDirectory> defaultDirectory;
    OPtr<MDirectory> userFolder;
    int32_t untitledCounter = 1;
};

DocCmdState& TheDocCmdState() {
    return Runtime::Get().State<DocCmdState>();
}

MName* Key(const char* text) {
    return MNameIntern(text);
}

MList* DocList() {
    IwApp* app = PeekIwApp();
    return app ? dynamic_cast<MList*>(app->GetValue(AppKey("DocList"))) : nullptr;
}

DocMan* DocOfBoard(Object* board) {
    auto* b = dynamic_cast<BlackBoard*>(board);
    return b ? dynamic_cast<DocMan*>(b->Lookup(AppKey("DocMan"))) : nullptr;
}

// Whether an open document's file bears the name (its extension aside, in
// any case): a recovered "Untitled-1" is open under its old name, and a new
// document must not take it again.
bool NameOfOpenDocument(const std::string& name) {
    auto stemOf = [](std::string text) {
        if (const size_t dot = text.rfind('.'); dot != std::string::npos && dot > 0)
            text.resize(dot);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return text;
    };
    const std::string wanted = stemOf(name);
    MList* list = DocList();
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        DocMan* open = DocOfBoard(list->At(i));
        auto* binding = open ? dynamic_cast<IWDoc*>(open->GetValue("Document")) : nullptr;
        auto* file = binding ? dynamic_cast<MFile*>(binding->GetFile()) : nullptr;
        std::string openName;
        if (file)
            file->GetName(openName);
        if (!openName.empty() && stemOf(openName) == wanted)
            return true;
    }
    return false;
}

bool IsSourceDocument(DocMan* doc) {
    return doc && MStringIsYes(dynamic_cast<MString*>(doc->GetValue("SourceDocument")));
}

// The file a binding reads.
MFile* BindingFile(IWDoc* binding) {
    return binding ? dynamic_cast<MFile*>(binding->GetFile()) : nullptr;
}

// The least form of the document manager's opening of a binding: the
// content read from the binding's file (or built new), put in place of the
// new manager's content, with "Document", "PageList" and "CurrentPage".
DocMan* CreateDocManFor(IWDoc* binding, bool source) {
    OPtr<DocMan> doc(DocMan::Create());
    try {
        if (binding->GetSourceFile()) {
            CurrentDocContextScope scope(doc.get());
            // The reading runs the reader's after-read step: linked files,
            // profiles and fonts.
            binding->OpenContent(nullptr);
        } else {
            binding->NewContent(false);
        }
        doc->TakeContent(binding);
        doc->SetValue("SourceDocument", MStringFromBool(source));
        doc->UpdateAfterChange(true, true);
        doc->MarkChangedByReadCheck();
    } catch (...) {
        doc->Close();
        throw;
    }
    return doc.get();
}

// The alert of a failed open (code, detail, the name as shown); nothing for
// code 0.
void ReportOpenError(int32_t code, int32_t detail, const std::string& name) {
    if (code != 0)
        ShowErrorAlert(code, detail, name.empty() ? nullptr : name.c_str());
}

void InvalidateActiveWindow() {
    if (MWindow* active = GetActiveWindowAide())
        if (plat::isWindow(active->GetHWND()))
            plat::invalidate(active->GetHWND(), static_cast<const plat::Rect*>(nullptr), true);
    // The new window may not be the active one yet (its activation comes
    // through the window system), and any window painted while the idle
    // updates were off was left blank.
    RepaintWindowsSkippedWhileBusy();
}

void InternCommandNames() {
    try {
        for (int32_t item = 1; item <= kCommandNameCount; ++item) {
            const std::string text = LoadListString(kCommandNameList, item);
            if (!text.empty())
                MNameIntern(text);
        }
    } catch (const ExceptionRec&) {
        // Without the list there are no names to intern.
    }
}

}  // namespace doccmd_detail

// --- Folders and files

int32_t OpenDocumentCount() {
    MList* list = doccmd_detail::DocList();
    return list ? list->Count() : 0;
}

MDirectory* GetDefaultDirectory() { return doccmd_detail::TheDocCmdState().defaultDirectory.get(); }
MDirectory* GetUserFolder() { return doccmd_detail::TheDocCmdState().userFolder.get(); }

void SetStandingFolders(MDirectory* defaultDirectory, MDirectory* userFolder) {
    auto& st = doccmd_detail::TheDocCmdState();
    st.defaultDirectory = defaultDirectory;
    st.userFolder = userFolder;
}

OPtr<MDirectory> CurrentDocumentFolder() {
    if (DocMan* doc = GetCurrentDocMan())
        if (MFile* file = doccmd_detail::BindingFile(dynamic_cast<IWDoc*>(doc->GetValue("Document"))))
            if (MDirectory* folder = file->GetDirectory())
                return folder;
    if (MDirectory* folder = GetDefaultDirectory())
        return folder;
    return OPtr<MDirectory>(NewCurrentMDirectory(nullptr));
}

OPtr<IWFile> MakeDocumentFile(MDirectory* folder, MFile* named, MName* dataType) {
    OPtr<MDirectory> where(folder);
    if (!where)
        where = CurrentDocumentFolder();
    std::string name;
    if (named && dataType != doccmd_detail::Key("DataTypeIPTCTemplate")) {
        named->GetName(name);
        if (dataType != doccmd_detail::Key("DataTypeIPTC"))
            ReplaceExtension(name, ".IW10");
    } else {
        // The next number no open document's name bears.
        do
            name = GetStandardFontName(doccmd_detail::kUntitledName) + "-" +
                   std::to_string(doccmd_detail::TheDocCmdState().untitledCounter++);
        while (doccmd_detail::NameOfOpenDocument(name));
    }
    return NewIWFile(name, where.get());
}

OPtr<IWFile> UserFolderFile() {
    return NewIWFile(LoadListString(doccmd_detail::kSettingsNameList, doccmd_detail::kUserFolderFileItem),
                     GetUserFolder());
}

// --- Opening bindings

bool FindOpenDocument(IWDoc* binding, DocMan** doc, Object** window) {
    if (doc)
        *doc = nullptr;
    if (window)
        *window = nullptr;
    if (!binding || !binding->SameFile())
        return false;
    auto* file = doccmd_detail::BindingFile(binding);
    MList* list = doccmd_detail::DocList();
    bool found = false;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        DocMan* open = doccmd_detail::DocOfBoard(list->At(i));
        auto* openBinding = open ? dynamic_cast<IWDoc*>(open->GetValue("Document")) : nullptr;
        if (!openBinding || !openBinding->SameFile())
            continue;
        MFile* openFile = doccmd_detail::BindingFile(openBinding);
        if (!file || !openFile || !(openFile == file || openFile->SamePath(file)))
            continue;
        found = true;
        if (doc)
            *doc = open;
        if (window) {
            MList* windows = doccmd_detail::IsSourceDocument(open) ? nullptr : open->GetWindowList();
            *window = windows && windows->Count() > 0 ? windows->At(0) : nullptr;
        }
    }
    return found;
}

bool IsFileOpenInOtherDocument(IWDoc* binding) {
    MFile* file = doccmd_detail::BindingFile(binding);
    MList* list = doccmd_detail::DocList();
    for (int32_t i = 0; file && list && i < list->Count(); ++i) {
        DocMan* open = doccmd_detail::DocOfBoard(list->At(i));
        auto* openBinding = open ? dynamic_cast<IWDoc*>(open->GetValue("Document")) : nullptr;
        if (!openBinding || openBinding == binding || !openBinding->SameFile())
            continue;
        if (MFile* openFile = doccmd_detail::BindingFile(openBinding); openFile && openFile->SamePath(file))
            return true;
    }
    return false;
}

DocMan* OpenDocumentFile(IWDoc* binding, bool withWindow, bool source) {
    DocMan* open = nullptr;
    Object* window = nullptr;
    if (FindOpenDocument(binding, &open, &window)) {
        if (source || doccmd_detail::IsSourceDocument(open)) {
            ShowErrorAlert(kErrAlreadyOpenAsSource, 0, nullptr);
            Raise(err::kCancel);
        }
        if (auto* w = dynamic_cast<IWWindow*>(window))
            if (auto* aide = dynamic_cast<IWWindowAide*>(w->PeekAide()))
                aide->Select();
        return open;
    }
    OPtr<DocMan> doc(doccmd_detail::CreateDocManFor(binding, source));
    doc->SetHeadless(!withWindow);
    try {
        if (withWindow) {
            // The document's window list keeps the window; ours goes once
            // it is shown.
            IWWindow* window = NewIWWindow(doc->GetDocBoard());
            IWWindowAide* aide = window->GetWindowAide();
            window->Release();
            if (aide)
                aide->Show();
        }
        if (MList* list = doccmd_detail::DocList(); list && list->IndexOf(doc->GetDocBoard()) < 0)
            list->Append(doc->GetDocBoard());
    } catch (...) {
        CloseDocumentWindows(doc.get(), false);
        doc->Close();
        throw;
    }
    return doc.get();
}

bool CloseDocumentWindows(DocMan* doc, bool strict) {
    if (!doc)
        return true;
    OPtr<DocMan> keep(doc);
    // Quitting keeps a changed document for its window's question: its
    // changes are saved, dropped, or the quitting stops, as the user
    // answers. (Closing without the question is for a program that is
    // ending anyway.)
    if (strict && doc->IsModified() && !doc->IsSubDocument()) {
        // The question names the document: its window comes to the front
        // first, so that the user sees what the answer applies to.
        if (MList* shown = doc->GetWindowList(); shown && shown->Count() > 0)
            if (auto* w = dynamic_cast<IWWindow*>(shown->At(0)))
                if (auto* aide = dynamic_cast<IWWindowAide*>(w->PeekAide()))
                    aide->Show();
        switch (AskSaveChanges(doc, DocumentFileOf(doc), true)) {
            case 1:
                if (!doc->Save())
                    return false;
                break;
            case 2:
                break;
            default:
                return false;
        }
    }
    MList* windows = doc->GetWindowList();
    while (windows && windows->Count() > 0) {
        const int32_t before = windows->Count();
        OPtr<Object> window(windows->At(before - 1));
        auto* w = dynamic_cast<IWWindow*>(window.get());
        auto* aide = w ? dynamic_cast<IWWindowAide*>(w->PeekAide()) : nullptr;
        if (aide)
            aide->Close();
        else if (w)
            w->Close();
        else
            doc->RemoveWindow(window.get());
        windows = doc->GetWindowList();
        if (windows && windows->Count() >= before)
            doc->RemoveWindow(window.get());
    }
    // A document already closed (a sub-document closed with its window)
    // may still be listed: it leaves the list all the same, else a caller
    // closing the listed documents one by one would never get past it.
    if (MList* list = doccmd_detail::DocList())
        list->Remove(doc->GetDocBoard());
    if (GetCurrentDocMan() == doc)
        SetCurrentDocMan(nullptr);
    if (!doc->IsClosed())
        doc->Close();
    // A plug-in's hidden document closed with the others (quitting) lets
    // go of the reference the plug-in was given.
    CbkReleaseHiddenReference(doc);
    return true;
}

DocMan* IwApp::OpenDocument(IWDoc* binding, bool withWindow) {
    return OpenDocumentFile(binding, withWindow, false);
}

DocMan* IwApp::OpenSourceDocument(IWDoc* binding, bool withWindow) {
    return OpenDocumentFile(binding, withWindow, true);
}

// --- Path records


// --- Saving, exporting and reverting from the File menu

namespace doccmd_detail {

// Runs a document file command; its error is shown (nothing for 0).
template <class Fn>
void RunFileCommand(Fn fn) {
    try {
        fn();
    } catch (const ExceptionRec& e) {
        if (e.code() != 0)
            ShowErrorAlert(e.code(), e.context(), nullptr);
    } catch (const std::bad_alloc&) {
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
}

}  // namespace doccmd_detail

void SaveDocumentCommand(DocMan* doc) {
    if (doc)
        doccmd_detail::RunFileCommand([&] { doc->GetMainDocMan()->Save(); });
}

void SaveAsCommand(DocMan* doc) {
    if (!doc)
        return;
    SetSkipSaveAsWarning(true);
    doccmd_detail::RunFileCommand([&] { doc->GetMainDocMan()->SaveAsDefault(); });
    SetSkipSaveAsWarning(false);
}

void ExportCommand(DocMan* doc, int32_t mode, bool again) {
    if (!doc)
        return;
    SetExportAgain(again);
    bool exported = false;
    SetViewerLaunchPending(false);
    doccmd_detail::RunFileCommand([&] {
        doc->GetMainDocMan()->Export(mode);
        exported = true;
    });
    SetExportAgain(false);
    // The viewer the Export dialog asked for starts on the written file;
    // a failed or cancelled export starts nothing.
    if (exported && GetExportViewerState().launchPending) {
        SetExportedFilePath(GetViewerFilePath());
        LaunchViewer();
    }
    SetViewerLaunchPending(false);
}

void RevertCommand(DocMan* doc) {
    if (doc)
        doccmd_detail::RunFileCommand([&] { doc->GetMainDocMan()->Revert(); });
}

// --- The aide's operations

MName* IwAppAide::RecogniseDataType(Object* file) {
    auto* known = dynamic_cast<IWFile*>(file);
    if (!known)
        Raise(-1);
    return RecogniseFileDataType(known);
}

std::string IwAppAide::MakePathRecord(MFile* file) {
    std::string path;
    if (file)
        file->GetPath(path);
    return BuildPathRecord(path);
}

OPtr<IWFile> IwAppAide::FindUserIncludeFile(int16_t kind) {
    if (kind != 3)
        return nullptr;
    MString* pref = GetPrefValue("UserPSIncludeFile");
    const std::string name(pref && !pref->GetText().empty() ? pref->GetText() : "UserPrep");
    OPtr<MDirectory> folder(NewMDirectory(nullptr, GetAppFolderPath(doccmd_detail::kPostScriptFolderKind).string()));
    OPtr<IWFile> file = NewIWFile(name, folder.get());
    return file->Exists() ? file : nullptr;
}

int32_t IwAppAide::AskConfirmation() {
    const int32_t answer =
        ShowAlertDialog(LoadListString(doccmd_detail::kConfirmList, doccmd_detail::kConfirmItem),
                        doccmd_detail::kConfirmStyle, plat::focus());
    return answer == doccmd_detail::kIdYes ? 1 : answer == doccmd_detail::kIdNo ? 3 : 0;
}

int32_t AskQuitQuestion() {
    auto* aide = dynamic_cast<IwAppAide*>(GetCurrentAide());
    return aide ? aide->AskConfirmation() : 3;
}

void IwAppAide::InitDataTypesAndFolders() {
    InternDataTypeItems();
    doccmd_detail::InternCommandNames();
    if (IwApp* app = PeekIwApp()) {
        BlackBoard* board = app->GetBoard();
        // The document-window list is the one the window aides keep.
        if (MName* key = DataTypeItem(kDocumentWindowsKey))
            board->Declare(key, DocumentWindowList());
        if (MName* key = DataTypeItem(kDataTypeListKey21)) {
            OPtr<MList> list(NewMList());
            board->Declare(key, list.get());
        }
        if (MName* key = DataTypeItem(kColorSettingsKey)) {
            OPtr<MString> text(NewMString(""));
            board->Declare(key, text.get());
        }
    }
    OPtr<MDirectory> current(NewCurrentMDirectory(nullptr));
    OPtr<MDirectory> user(NewMDirectory(nullptr, GetAppFolderPath(doccmd_detail::kUserFolderKind).string()));
    SetStandingFolders(current.get(), user.get());
}

MName* IwAppAide::OpenFileIntoDocument(IWFile* file) {
    MName* type = nullptr;
    try {
        type = RecogniseDataType(file);
        if (!type || type == doccmd_detail::Key("DataTypeUnknown"))
            Raise(kErrCannotOpen, kDetailUnknownFormat);
        OPtr<IWFile> target(file);
        if (type != doccmd_detail::Key("DataTypeIPTC"))
            target = MakeDocumentFile(file->GetDirectory(), file, type);
        OPtr<IWDoc> binding(IWDoc::Create(file, target.get()));
        binding->SetFormat(doccmd_detail::Key("DataTypeIPTC"));
        IwApp* app = GetIwApp();
        DocMan* doc = app->OpenDocument(binding.get(), true);
        AddRecentDocument(doc);
        return type;
    } catch (const ExceptionRec& e) {
        int32_t code = e.code(), detail = e.context();
        if (code != 0) {
            std::string name;
            file->GetName(name);
            if (detail == 0) {
                if (type == doccmd_detail::Key("DataTypeIPTC") || type == doccmd_detail::Key("DataTypeIPTCTemplate")) {
                    code = err::kBadData;
                    name.clear();
                } else {
                    detail = kDetailUnknownFormat;
                }
            }
            doccmd_detail::ReportOpenError(code, detail, PathDisplayText(name));
        }
        Raise(code, detail);
    }
}

MName* IwAppAide::OpenFileQuietly(IWFile* file) {
    MName* type = nullptr;
    try {
        type = OpenFileIntoDocument(file);
    } catch (const ExceptionRec&) {
        type = nullptr;
    } catch (const std::bad_alloc&) {
        type = nullptr;
    }
    doccmd_detail::InvalidateActiveWindow();
    return type;
}

OPtr<MList> IwAppAide::RunFileOpenDialog(int32_t mode, int32_t type, bool wrap) {
    std::string filter, extensions;
    BuildFileTypeFilter(mode, &filter, &extensions);
    return iw::RunOpenFileDialog(classid::kIWFile, true, wrap, type, filter, "", "");
}

void IwAppAide::OpenDocuments() {
    SetNeedsIdle(false);
    lastOpenFailed_ = false;
    try {
        if (OpenDocumentCount() >= kMaxOpenDocuments)
            Raise(kErrTooManyDocuments, kErrCannotOpen);
        if (startupPath_) {
            const std::string path = *startupPath_;
            startupPath_.reset();
            if (OpenDocumentHook hook = GetOpenDocumentHook()) {
                hook(path);
            } else {
                OPtr<IWFile> file = OpenIWFileAtPath(path);
                if (!file)
                    Raise(err::kCancel);
                try {
                    OpenFileIntoDocument(file.get());
                } catch (const ExceptionRec&) {
                    // Already reported with the file's name; the open
                    // failed without a second alert.
                    Raise(err::kCancel);
                }
            }
        } else {
            OPtr<MList> files = RunFileOpenDialog(4, kDialogOpen, false);
            if (!files)
                Raise(err::kCancel);
            int32_t count = OpenDocumentCount();
            for (int32_t i = 0; i < files->Count(); ++i) {
                if (count >= kMaxOpenDocuments)
                    Raise(kErrTooManyDocuments, kErrCannotOpen);
                ++count;
                try {
                    OpenFileIntoDocument(dynamic_cast<IWFile*>(files->At(i)));
                } catch (const ExceptionRec&) {
                    // Already reported; the next file is tried unless the
                    // limit is reached.
                    if (count >= kMaxOpenDocuments)
                        throw;
                }
            }
        }
    } catch (const ExceptionRec& e) {
        startupPath_.reset();
        lastOpenFailed_ = true;
        if (e.code() != 0)
            ShowErrorAlert(e.code(), e.context(), nullptr);
    }
    SetNeedsIdle(true);
    doccmd_detail::InvalidateActiveWindow();
}

void IwAppAide::NewDocument() {
    if (NewDocumentHook hook = GetNewDocumentHook()) {
        hook();
        return;
    }
    try {
        if (OpenDocumentCount() >= kMaxOpenDocuments)
            Raise(kErrTooManyDocuments, 0);
        SetNeedsIdle(false);
        MString* pref = GetPrefValue("NewDocumentTemplate");
        const std::string templateName(pref && !pref->GetText().empty() ? pref->GetText() : "Inkwright Defaults");
        OPtr<IWFile> templateFile = NewIWFile(templateName, GetUserFolder());
        if (!templateFile->Exists())
            templateFile = nullptr;
        OPtr<MDirectory> folder = CurrentDocumentFolder();
        OPtr<IWFile> target = MakeDocumentFile(folder.get(), nullptr, doccmd_detail::Key("DataTypeIPTCTemplate"));
        OPtr<IWDoc> binding(IWDoc::Create(templateFile.get(), target.get()));
        binding->SetFormat(doccmd_detail::Key("DataTypeIPTC"));
        binding->SetSourceFormat(doccmd_detail::Key("DataTypeIPTCTemplate"));
        GetIwApp()->OpenDocument(binding.get(), true);
    } catch (const ExceptionRec& e) {
        if (e.code() != 0)
            ShowErrorAlert(e.code(), e.context(), nullptr);
    } catch (const std::bad_alloc&) {
        ShowErrorAlert(err::kMemory, 0, nullptr);
    }
    SetNeedsIdle(true);
    doccmd_detail::InvalidateActiveWindow();
}

void IwAppAide::ImportFile() {
    OPtr<MList> files = RunFileOpenDialog(1, kDialogImport, true);
    SetNeedsIdle(true);
    RepaintWindowsSkippedWhileBusy();
    if (!files)
        Raise(err::kCancel);
    // The place tool takes the files; the application makes it current.
    OPtr<Object> tool = PlaceToolForFiles(files.get());
    SetSelectedTool(tool.get());
}

// --- Linked files

bool IwAppAide::LocateLinkedFile(LinkedFileRecord* descriptor, MDirectory* folderHint, bool ask,
                                 std::string_view title) {
    if (!descriptor)
        return false;
    if (descriptor->file && descriptor->file->Exists())
        return false;
    std::string folder, name;
    OPtr<MFile> found;
    if (SplitPathRecord(descriptor->pathRecord, &folder, &name) && !folder.empty()) {
        OPtr<MDirectory> dir(NewMDirectory(nullptr, folder));
        OPtr<IWFile> file = NewIWFile(name, dir.get());
        if (file->Exists())
            found = file;
    }
    if (name.empty())
        name = descriptor->name;
    bool searched = false;
    if (!found && !name.empty()) {
        std::vector<OPtr<MDirectory>> folders;
        if (!linkedFolder_.empty())
            folders.push_back(OPtr<MDirectory>(NewMDirectory(nullptr, linkedFolder_)));
        folders.push_back(folderHint ? OPtr<MDirectory>(folderHint) : CurrentDocumentFolder());
        for (const OPtr<MDirectory>& dir : folders) {
            if (!dir)
                continue;
            OPtr<IWFile> file = NewIWFile(name, dir.get());
            if (file->Exists()) {
                found = file;
                searched = true;
                break;
            }
        }
    }
    if (found) {
        descriptor->file = found;
        if (searched)
            descriptor->pathRecord = MakePathRecord(found.get());
        return true;
    }
    if (!ask)
        return false;
    std::string filter, extensions;
    BuildFileTypeFilter(4, &filter, &extensions);
    // The Locate title names the file looked for.
    (void)title;
    OPtr<MList> chosen = iw::RunOpenFileDialog(classid::kIWFile, false, false, kDialogLocate, filter, name, name);
    auto* picked = chosen && chosen->Count() > 0 ? dynamic_cast<IWFile*>(chosen->At(0)) : nullptr;
    if (!picked || !picked->Exists())
        return false;
    descriptor->file = picked;
    picked->GetName(descriptor->name);
    descriptor->pathRecord = MakePathRecord(picked);
    if (GetPrefBool("SearchForMissingLinks")) {
        std::string path;
        picked->GetPath(path);
        SplitPathParts(path, &linkedFolder_, nullptr);
    } else {
        linkedFolder_.clear();
    }
    return true;
}

}  // namespace iw
