/*
 * Lets the user pick symbols or brushes in a list dialog and moves them between a document and a
 * file. Both halves work alike: a record on the caller's stack holds what the dialog shows, a
 * pointer in runtime state leads the dialog procedure to it, and the selection is read from the
 * record after the dialog has ended. Export then asks for a file and writes the chosen items.
 * Import opens the file as a second document, shows that document's items, brings the chosen ones
 * into the target and closes the second document.
 */
#include "Win/Shell/SymbolFileDialogs.h"
#include "Win/Shell/BrushFileDialogs.h"

#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "Core/Command/SymbolImportCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/BrushEditDialog.h"
#include "Win/Panels/SymbolList.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/View/ViewCommands.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "symbols/SymbolFiles.h"

#include "Core/Command/BrushImport.h"
#include "Win/Panels/BrushListView.h"
#include "Win/Panels/BrushStrokePage.h"
#include "symbols/BrushFiles.h"

namespace iw {

namespace symbolfiledialogs_detail {

// The record of the dialog running now (the dialogs do not nest).
struct DialogState : RuntimeState {
    // Points to a record on the stack of the running dialog's caller. It is null between dialogs,
    // and the dialog procedure then ignores its events.
    CImpExpSymbols* current = nullptr;
};
DialogState& TheDialogState() {
    return Runtime::Get().State<DialogState>();
}

// Adds the closing slash that marks a folder: /data/symbols becomes /data/symbols/. An empty path
// stays empty, because a slash alone would mean the root.
std::string FolderOf(int32_t kind) {
    std::string folder = GetAppFolderPath(kind).string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The path /data/plants.iw gives plants.iw, a path without a slash comes back whole, and one that
// ends in a slash gives an empty name.
std::string NameOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The dialog's result is the id of the command that ended it. A double click in the list ends it
// with the list's id, so that id counts as a yes just like OK.
bool Confirms(intptr_t result) {
    return result == plat::IDOK || result == static_cast<intptr_t>(kSymbolListItem);
}

MApp* Frame() {
    return GetFrameAide();
}

// Gives 0 when there is no frame aide; the dialogs then get 0 as their owner.
plat::WindowId FrameWindow() {
    MApp* app = Frame();
    return app ? app->GetFrameWindow() : 0;
}

}  // namespace symbolfiledialogs_detail

CImpExpSymbols::CImpExpSymbols() = default;
CImpExpSymbols::~CImpExpSymbols() = default;

// The callers ask after the dialog has ended, which works because the record owns the list object.
// The list is null when the template has no list control; the result is then empty, which the
// callers treat like a cancel. Objects of another type are left out.
std::vector<SymbolClass*> CImpExpSymbols::Chosen() const {
    std::vector<SymbolClass*> chosen;
    if (!list)
        return chosen;
    for (Object* item : list->Selected())
        if (auto* symbol = ObjectCast<SymbolClass>(item))
            chosen.push_back(symbol);
    return chosen;
}

// Finds its record through the runtime state, not through the event, so RunSymbolFileDialog must
// have set it before the dialog opens.
intptr_t SymbolFileDialogProc(plat::Event& e) {
    using namespace symbolfiledialogs_detail;
    CImpExpSymbols* record = TheDialogState().current;
    if (!record)
        return 0;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            // The record's name is the key of the stored position. Destroy saves under the same
            // name, and export and import use different ones, so each dialog keeps its own place.
            RestoreWindowPos(e.window, record->name);
            record->dialog = e.window;
            // Undone in Destroy, which is reached whether the dialog was confirmed or cancelled.
            ModalDisableWindows(e.window, true);
            if (plat::WindowId box = plat::dlgItem(e.window, kSymbolListItem)) {
                record->list = std::make_unique<CSymbolList>(box);
                record->list->AddSymbols(record->library);
            }
            plat::setDlgItemText(e.window, kSymbolFileNameItem, NameOfPath(record->path));
            return 1;
        }
        case plat::Ev::Command: {
            // The list's own notices (selection, focus) keep the dialog up;
            // a double click in it confirms, as OK does.
            const uint32_t note = plat::hiWord(static_cast<uintptr_t>(e.wparam));
            if (e.code == kSymbolListItem && note != plat::LBN_DBLCLK)
                return 0;
            // The command's id becomes the dialog's result, and the caller decides whether that id
            // confirms.
            EndModalDialog(e.window, static_cast<intptr_t>(e.code));
            return 1;
        }
        case plat::Ev::DrawItem: {
            // The list's cells are drawn by the list control.
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            // The list is made in InitDialog, so a draw request that comes earlier is left
            // unhandled.
            if (!item || item->ctlId != kSymbolListItem || !record->list)
                return 0;
            record->list->DrawRow(*item);
            return 1;
        }
        case plat::Ev::Close:
            EndModalDialog(e.window, plat::IDCANCEL);
            return 1;
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, record->name);
            ModalDisableWindows(e.window, false);
            return 0;
        default:
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}

// Publishes the record while the dialog runs and puts the earlier pointer back both on return and
// on an exception. The record is a local variable of the caller, so a pointer left behind would
// outlive it.
intptr_t RunSymbolFileDialog(CImpExpSymbols& record, int32_t templateId, plat::WindowId owner) {
    using namespace symbolfiledialogs_detail;
    // A reference to the state's own field, so the assignments below change what the dialog
    // procedure reads.
    CImpExpSymbols*& current = TheDialogState().current;
    CImpExpSymbols* previous = std::exchange(current, &record);
    intptr_t result = 0;
    try {
        result = RunResourceDialog(templateId, owner, 0, SymbolFileDialogProc);
    } catch (...) {
        current = previous;
        throw;
    }
    current = previous;
    return result;
}

// Asks for the symbols first and for the file second, so a cancel or an empty selection ends it
// before the save dialog comes up. A missing library and a cancel in either dialog give false;
// exceptions pass on to the caller.
bool CImpExpSymbols::Export(SymbolLibrary* library, uint32_t options) {
    using namespace symbolfiledialogs_detail;
    if (!library)
        return false;
    CImpExpSymbols record;
    record.library = library;
    record.options = options;
    record.name = "ExportSymbols";
    const intptr_t result = RunSymbolFileDialog(record, kExportSymbolsDialog, FrameWindow());
    const std::vector<SymbolClass*> chosen = record.Chosen();
    if (!Confirms(result) || chosen.empty())
        return false;
    std::string name;
    OPtr<IWFile> file = RunNamedSaveDialog("ExportSymbols", kExportSymbolsFilterList, kExportSymbolsTitle,
                                           FolderOf(kSymbolFilesFolderKind), &name);
    if (!file)
        return false;
    return ExportSymbolsToFile(file.get(), chosen, GetCurrentDocMan());
}

bool CImpExpSymbols::Import(void*, uint32_t options, const std::string& path) {
    using namespace symbolfiledialogs_detail;
    // Taken before the second document is opened, because the current document is switched for a
    // while below.
    DocMan* target = GetCurrentDocMan();
    if (!target)
        return false;
    OPtr<IWFile> file;
    // A given path skips the open dialog only; the user still chooses the symbols afterwards.
    if (path.empty())
        file = RunListOpenDialog(kImportSymbolsFilterList, kImportSymbolsTitle, FolderOf(kSymbolFilesFolderKind));
    else
        file = OpenIWFileAtPath(path);
    if (!file)
        return false;
    // Declared outside the try block, so that the second document can be closed below after
    // success, cancel and exception alike. By then the dialog record and the binding, which are
    // local to the block, are gone.
    OPtr<DocMan> source;
    bool imported = false;
    try {
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), file.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        source = OPtr<DocMan>(DocMan::Create());
        {
            // The content is read with the second document as the current one. The scope ends
            // before the dialog opens, which runs in the caller's context again.
            CurrentDocContextScope scope(source.get());
            binding->OpenContent(nullptr);
        }
        source->TakeContent(binding.get());
        Block* sourceBlock = source->AccessBlock();
        CImpExpSymbols record;
        // The list shows the library of the file, not that of the target.
        record.library = sourceBlock ? ObjectCast<SymbolLibrary>(sourceBlock->GetSymbolLibrary()) : nullptr;
        record.options = options;
        record.name = "ImportSymbols";
        file->GetPath(record.path);
        const intptr_t result = RunSymbolFileDialog(record, kImportSymbolsDialog, FrameWindow());
        const std::vector<SymbolClass*> chosen = record.Chosen();
        if (Confirms(result) && !chosen.empty()) {
            // The import runs with the target as the current document. The chosen symbols come
            // from the second document, which therefore has to stay open until the command is
            // done.
            CurrentDocContextScope scope(target);
            ImportSymbolsCmd(target, chosen, sourceBlock, source.get());
            imported = true;
        }
    } catch (const std::exception&) {
        // Dropped: the import command took back what it made, and the
        // second document goes below.
        imported = false;
    }
    // Null when the failure came before the second document was created.
    if (source) {
        try {
            // An exception here is dropped and leaves the result as it was, so symbols already
            // imported still count.
            source->Close();
        } catch (const std::exception&) {
        }
    }
    return imported;
}

// A null document, or one without a block or library, ends up as a null library, for which Export
// returns false without showing a dialog. The scope matters because Export hands the current
// document to the writer.
intptr_t ExportDocumentSymbols(DocMan* document, plat::WindowId) {
    Block* block = document ? document->AccessBlock() : nullptr;
    auto* library = block ? ObjectCast<SymbolLibrary>(block->PeekSymbolLibrary()) : nullptr;
    CurrentDocContextScope scope(document);
    return CImpExpSymbols::Export(library, 0) ? 1 : 0;
}

// Import takes its target from the current document, so the scope has to be set first. The empty
// path makes it ask for a file.
intptr_t ImportDocumentSymbols(DocMan* document, plat::WindowId) {
    if (!document)
        return 0;
    CurrentDocContextScope scope(document);
    return CImpExpSymbols::Import(nullptr, 0, std::string()) ? 1 : 0;
}

void InstallSymbolFileDialogs() {
    // Starts from the hooks already set, so those not assigned here keep their values.
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    hooks.exportSymbols = &ExportDocumentSymbols;
    hooks.importSymbols = &ImportDocumentSymbols;
    hooks.newBrushFromSelection = &CreateBrushFromSelection;
    SetDocumentDialogHooks(hooks);
    // Built from scratch, not from the hooks set before, unlike the document hooks above.
    BrushFileHooks brushFiles;
    brushFiles.exportBrushes = &ExportBrushes;
    brushFiles.importBrushes = &ImportBrushes;
    SetBrushFileHooks(brushFiles);
}

// ---- Brush files (BrushFileDialogs.h): kept in this file so that the
// folder's unity batches stay as they are.
namespace brushfiledialogs_detail {

// The record of the dialog running now (the dialogs do not nest).
struct DialogState : RuntimeState {
    // Held in a type of its own, so the runtime keeps it apart from the symbol dialog's pointer.
    BrushImportExport* current = nullptr;
};
DialogState& TheDialogState() { return Runtime::Get().State<DialogState>(); }

std::string FolderOf(int32_t kind) {
    std::string folder = GetAppFolderPath(kind).string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string NameOfPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

plat::WindowId FrameWindow() {
    MApp* app = GetFrameAide();
    return app ? app->GetFrameWindow() : 0;
}

// A null list gives an empty vector. The result holds plain pointers, so callers keep the list
// alive while they use it.
std::vector<Object*> Items(MList* list) {
    std::vector<Object*> out;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        out.push_back(list->At(i));
    return out;
}

}  // namespace brushfiledialogs_detail

BrushImportExport::BrushImportExport() = default;
BrushImportExport::~BrushImportExport() = default;

// Gives null when no view was made. Both callers put the result into an OPtr and so own the list
// they get.
MList* BrushImportExport::GetSelected() const { return view ? view->GetSelected() : nullptr; }

// Follows the same course as SymbolFileDialogProc, with a brush view in place of the symbol list,
// and relies in the same way on the record being set before the dialog opens.
intptr_t BrushFileDialogProc(plat::Event& e) {
    using namespace brushfiledialogs_detail;
    BrushImportExport* record = TheDialogState().current;
    if (!record)
        return 0;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            RestoreWindowPos(e.window, record->name);
            record->dialog = e.window;
            ModalDisableWindows(e.window, true);
            if (plat::WindowId box = plat::dlgItem(e.window, kBrushChooserItem)) {
                record->view = std::make_unique<BrushListView>(box);
                record->view->SetBrushes(record->brushes);
            }
            // The name is set only where the template has an item for it.
            if (plat::dlgItem(e.window, kBrushFileNameItem))
                plat::setDlgItemText(e.window, kBrushFileNameItem, NameOfPath(record->path));
            return 1;
        case plat::Ev::Command:
            // The chooser's own notices (focus, selection) keep the dialog
            // up; any other command ends it with its id.
            if (e.code == kBrushChooserItem && plat::hiWord(uintptr_t(e.wparam)) != plat::LBN_DBLCLK)
                return 0;
            EndModalDialog(e.window, intptr_t(e.code));
            return 1;
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            // As with the symbols, there is nothing to draw with until InitDialog has made the
            // view.
            if (!item || item->ctlId != kBrushChooserItem || !record->view)
                return 0;
            record->view->DrawRow(*item);
            return 1;
        }
        case plat::Ev::Close:
            EndModalDialog(e.window, plat::IDCANCEL);
            return 1;
        case plat::Ev::Destroy:
            // The position is saved while the window still exists; then the windows disabled in
            // InitDialog are enabled again.
            SaveWindowPos(e.window, record->name);
            ModalDisableWindows(e.window, false);
            return 0;
        default:
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}

// The record has to stay current until RunResourceDialog has returned, since Destroy still reads
// the record's name. Only then, or on an exception, is the earlier pointer put back.
intptr_t RunBrushFileDialog(BrushImportExport& record, int32_t templateId, plat::WindowId owner) {
    using namespace brushfiledialogs_detail;
    BrushImportExport*& current = TheDialogState().current;
    BrushImportExport* previous = std::exchange(current, &record);
    intptr_t result = 0;
    try {
        result = RunResourceDialog(templateId, owner, 0, BrushFileDialogProc);
    } catch (...) {
        current = previous;
        throw;
    }
    current = previous;
    return result;
}

// Unlike the symbol export, a standard exception ends here and is reported as false, the same
// answer as for a cancel.
bool ExportBrushes(MList* brushes) {
    using namespace brushfiledialogs_detail;
    if (!brushes)
        return false;
    try {
        BrushImportExport record;
        record.brushes = brushes;
        record.name = "ExportBrushes";
        const intptr_t result = RunBrushFileDialog(record, kExportBrushesDialog, FrameWindow());
        if (result != plat::IDOK && result != intptr_t(kBrushChooserItem))
            return false;
        // Owned here and released on each way out. The writer works on pointers taken from this
        // list, so it has to live until that call is over.
        OPtr<MList> chosen(record.GetSelected());
        if (!chosen || chosen->Count() == 0)
            return false;
        std::string name;
        OPtr<IWFile> file = RunNamedSaveDialog("ExportBrushes", kExportBrushesFilterList, kExportBrushesTitle,
                                               FolderOf(kBrushFilesFolderKind), &name);
        if (!file)
            return false;
        return WriteBrushFile(file.get(), Items(chosen.get()), GetCurrentDocMan());
    } catch (const std::exception&) {
        return false;
    }
}

bool ImportBrushes(MList* target, const std::string& path) {
    using namespace brushfiledialogs_detail;
    DocMan* document = GetCurrentDocMan();
    if (!target || !document)
        return false;
    OPtr<IWFile> file;
    if (path.empty()) {
        file = RunListOpenDialog(kImportBrushesFilterList, kImportBrushesTitle, FolderOf(kBrushFilesFolderKind));
    } else {
        // The form with an error code does not throw, which matters because this test stands
        // before the try block. A missing file or a folder gives false without a dialog.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return false;
        file = OpenIWFileAtPath(path);
    }
    if (!file)
        return false;
    OPtr<DocMan> source;
    bool imported = false;
    try {
        // The file's content goes into a second document of its own, so nothing is put into the
        // target before the user has confirmed.
        OPtr<IWDoc> binding(IWDoc::Create(file.get(), file.get()));
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
        source = OPtr<DocMan>(DocMan::Create());
        {
            CurrentDocContextScope scope(source.get());
            binding->OpenContent(nullptr);
        }
        source->TakeContent(binding.get());
        Block* sourceBlock = source->AccessBlock();
        BrushImportExport record;
        record.brushes = sourceBlock ? ObjectCast<MList>(sourceBlock->GetBrushList()) : nullptr;
        record.name = "ImportBrushes";
        file->GetPath(record.path);
        const intptr_t result = RunBrushFileDialog(record, kImportBrushesDialog, FrameWindow());
        // Local to the try block, so the list is released before the second document is closed.
        OPtr<MList> chosen(record.GetSelected());
        if ((result == plat::IDOK || result == 112) && chosen && chosen->Count() > 0) {
            CurrentDocContextScope scope(document);
            // Here the result is what the import reports, so a confirmed dialog can still give
            // false.
            imported = ImportBrushesInto(document, Items(chosen.get()), sourceBlock);
        }
    } catch (const std::exception&) {
        imported = false;
    }
    // Reached after success, cancel and a standard exception alike, so the second document does
    // not stay open.
    if (source) {
        try {
            source->Close();
        } catch (const std::exception&) {
        }
    }
    return imported;
}

}  // namespace iw
