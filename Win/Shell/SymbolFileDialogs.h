#pragma once
// The import and export of symbol files with their dialogs. CImpExpSymbols
// is the record behind dialogs 25060 (export) and 25061 (import): the
// symbol list control on control 112, filled with every symbol and master
// page of the shown library tree; control 120 shows the file's name. The
// dialog keeps its position under its name ("ExportSymbols" or
// "ImportSymbols") and ends with the command chosen.
//
// The Library panel that calls these is not built yet: the Modify > Symbol
// menu's Import Symbols... (829) and Export Symbols... (830) reach them
// through the view's document dialogs (InstallSymbolFileDialogs).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class CSymbolList;
class DocMan;
class SymbolClass;
class SymbolLibrary;

inline constexpr int32_t kExportSymbolsDialog = 25060;
inline constexpr int32_t kImportSymbolsDialog = 25061;
inline constexpr uint32_t kSymbolFileNameItem = 120;
// The file dialogs: titles (items of list 22214) and filters (item 2 of
// these lists), and the application folder they start in.
inline constexpr int32_t kImportSymbolsTitle = 15, kExportSymbolsTitle = 16;
inline constexpr int32_t kImportSymbolsFilterList = 25389, kExportSymbolsFilterList = 25392;
inline constexpr int32_t kSymbolFilesFolderKind = 12;

struct CImpExpSymbols {
    CImpExpSymbols();
    ~CImpExpSymbols();
    CImpExpSymbols(const CImpExpSymbols&) = delete;
    CImpExpSymbols& operator=(const CImpExpSymbols&) = delete;

    std::unique_ptr<CSymbolList> list;  // made on the dialog, deleted here
    uint32_t options = 0;               // handed to the list control
    plat::WindowId dialog = 0;
    SymbolLibrary* library = nullptr;   // not retained: its document outlives the dialog
    std::string name;                   // "ExportSymbols" or "ImportSymbols"
    std::string path;                   // the file, for control 120

    // The chosen symbols once the dialog ended (the list's selection, in
    // the order chosen).
    std::vector<SymbolClass*> Chosen() const;

    // Export of the current document's library: the dialog, then (OK or
    // 112 with something chosen) the save dialog and ExportSymbolsToFile.
    // Nothing without a library. False when nothing was written.
    static bool Export(SymbolLibrary* library, uint32_t options);
    // Import into the current document from the file at the path (the open
    // dialog asks for one when empty): the file is opened as a second
    // document, its symbols offered, the chosen ones imported as one
    // command; the second document is closed in every case. False when
    // nothing was imported; errors leave both documents unchanged.
    static bool Import(void* panelContext, uint32_t options, const std::string& path);
};

// Runs the record's dialog (template 25060 or 25061) over the owner; its
// result (0 without a template).
intptr_t RunSymbolFileDialog(CImpExpSymbols& record, int32_t templateId, plat::WindowId owner);
// The dialog procedure of both templates.
intptr_t SymbolFileDialogProc(plat::Event& e);

// The import and export a document gives the menu commands: the document's
// root library exported, or symbols imported into the document. Each
// answers 1 when something was written or imported.
intptr_t ExportDocumentSymbols(DocMan* document, plat::WindowId owner);
intptr_t ImportDocumentSymbols(DocMan* document, plat::WindowId owner);
// Installs both as the view's document dialogs.
void InstallSymbolFileDialogs();

}  // namespace iw
