#pragma once
// The export and import of brush files with their dialogs. BrushImportExport
// is the record behind dialogs 25065 (export) and 25066 (import): the brush
// chooser (BrushListView) on list box 104, filled with the brushes offered;
// control 120 shows the file's name. The dialog keeps its position under its
// name ("ExportBrushes" or "ImportBrushes") and ends with the id of the
// control that sent a command.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

class BrushListView;
class MList;

inline constexpr int32_t kExportBrushesDialog = 25065, kImportBrushesDialog = 25066;
inline constexpr uint32_t kBrushChooserItem = 104, kBrushFileNameItem = 120;
// The file dialogs: titles (items of list 22214), filters (item 2 of these
// lists) and the application folder they start in.
inline constexpr int32_t kImportBrushesTitle = 17, kExportBrushesTitle = 18;
inline constexpr int32_t kImportBrushesFilterList = 25404, kExportBrushesFilterList = 25405;
inline constexpr int32_t kBrushFilesFolderKind = 13;

struct BrushImportExport {
    BrushImportExport();
    ~BrushImportExport();
    BrushImportExport(const BrushImportExport&) = delete;
    BrushImportExport& operator=(const BrushImportExport&) = delete;

    std::unique_ptr<BrushListView> view;  // made on the dialog, deleted here
    plat::WindowId dialog = 0;
    MList* brushes = nullptr;  // not retained: its document outlives the dialog
    std::string name;          // "ExportBrushes" or "ImportBrushes"
    std::string path;          // the file, for control 120

    // A new list (element class 272) of the chosen brushes in the order
    // chosen; null without a view.
    MList* GetSelected() const;
};

// Runs the record's dialog (25065 or 25066) over the owner; its result (0
// without a template).
intptr_t RunBrushFileDialog(BrushImportExport& record, int32_t templateId, plat::WindowId owner);
intptr_t BrushFileDialogProc(plat::Event& e);

// Export of brushes of the list: the dialog, then (OK or 104 with something
// chosen) the save dialog and WriteBrushFile. False when nothing was
// written; errors are swallowed.
bool ExportBrushes(MList* brushes);
// Import into the current document from the file at the path (the open
// dialog asks for one when empty): the file is read as a native document,
// its brushes offered, the chosen ones imported as one step
// (ImportBrushesInto). False when nothing was imported; a path that cannot
// be read ends it before any dialog.
bool ImportBrushes(MList* target, const std::string& path);

}  // namespace iw
