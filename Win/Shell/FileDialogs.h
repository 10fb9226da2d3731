#pragma once
// The file dialogs of the application (Open, Import, Locate, Save As,
// Export) that answer IWFile objects. (The folder they start in and the
// opening of a file named by a path: Win/Framework/FileLocations.h.)

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/IWFile.h"
#include "Win/Framework/FileLocations.h"
#include "platform/base.h"
#include "platform/commondlg.h"

namespace iw {

class MFile;
class MList;

// Dialog types: they choose the title (item of list 22214) and behaviour.
inline constexpr int32_t kDialogOpen = 1, kDialogSaveAs = 2, kDialogImport = 3, kDialogExport = 4,
                         kDialogImportColors = 6, kDialogLocate = 8, kDialogNamedSave = 9, kDialogImportStyles = 13;
inline constexpr int32_t kDialogTitleList = 22214;
// The child template of a list-import dialog with its preview pane and
// format-options button.
inline constexpr int32_t kListOpenTemplate = 20350;
// The file, folder and read-only flags of a list-import dialog: file and
// path must exist, no read-only box.
inline constexpr uint32_t kListOpenFlags = 0x1804;

// What the open dialog of a type shows: its title, its key name, and the
// 1-based filter entry shown first (0: the remembered one).
struct OpenDialogSetup {
    std::string title;
    std::string name;
    int32_t filterIndex = 0;
    // The entry shown the first time (1-based; later the one last chosen):
    // Open the native document, Import every file; 0 the first entry.
    int32_t defaultFilterIndex = 0;
};
// filter: display text and pattern pairs, each followed by "|".
OpenDialogSetup PrepareOpenDialog(int32_t type, std::string_view filter, std::string_view locateName);

// Runs the Open, Import or Locate dialog over the filter; the chosen files
// as IWFiles of the chosen filter's data type (each wrapped in a
// FileChannel with wrap), or null when cancelled or nothing readable was
// chosen. Unreadable files show error 1002 and are skipped.
// With outFlag the panel shows the additional button (which sets the flag
// and cancels) and the "SearchForMissingLinks" check box instead of the
// options button.
OPtr<MList> RunOpenFileDialog(int32_t classId, bool multiSelect, bool wrap, int32_t type, std::string_view filter,
                              std::string_view defaultName, std::string_view locateName, bool* outFlag = nullptr);

// The page range of the Export dialog: the chosen first and last page put
// in order, each at least 1, the first at least the lowest page and the
// last at most the highest.
struct ExportOptions {
    int16_t firstPage = 1;
    int16_t lastPage = 1;
    int16_t lowestPage = 1;
    int16_t highestPage = 1;
    bool allPages = true;
    bool multiPageWanted = false;
    bool multiPageExport = false;
    bool selectionOnly = false;
    bool openInViewer = false;
};
void NormalizeExportRange(ExportOptions& options);

// Runs the Save As (type 2) or Export (type 4) dialog over the writers'
// filter, starting at the existing file (or, for Save As, at the name in
// the current folder); the chosen file with the chosen filter's data type,
// or null when cancelled.
// Export shows its panel below the chooser: options give the lowest and
// highest page and the multi-page wish, and receive the chosen range,
// selection-only and viewer choices.
OPtr<IWFile> RunSaveFileDialog(MFile* existing, std::string* name, int32_t type, std::string_view filter,
                               ExportOptions* options = nullptr);

// The open dialog of a list file (Import Styles type 13, Import Colors
// type 6, any other type a plain Open of a list file): titled by item
// `type` of list 22214, filtered by item 2 of the string list, named
// "ImportStyles", "ImportColors" or "Open", starting in the folder; it
// remembers its position and filter only. With options the preview pane
// and format-options button show below the chooser (template 20350);
// customData is the caller's, handed to the hook's context. The chosen
// readable file, or null when cancelled, unreadable (error 1002 shown) or
// on any error.
OPtr<IWFile> RunListOpenDialog(int32_t stringListId, int32_t type, std::string_view folder,
                               void* customData = nullptr, bool options = false);

// A save dialog of the caller's name: titled by item `type` of list
// 22214, filtered by the filter text ("text|pattern|" pairs) or, when it is
// empty, by item 2 of the string list, the first filter shown, starting at
// the folder and the name; remembers its position and folder. Type 9 gives
// a name typed without extension ".TXT". The chosen file (its name also in
// *name), or null when cancelled or on any error.
OPtr<IWFile> RunNamedSaveDialog(std::string_view dialogName, int32_t stringListId, int32_t type,
                                std::string_view folder, std::string* name, std::string_view filter = {});

// The thin wrappers printing uses around the system dialogs. The open one
// clears the proposed name first; the save one adds long names, the
// explorer style, a hook and the overwrite prompt, and while it is up the
// dialog is in the application's window list and the application's other
// windows are disabled (the caller's own hook still runs after ours).
bool ChooseFileToOpen(plat::FileDialogSpec& spec);
bool ChooseFileToSave(plat::FileDialogSpec& spec);

// Centres a window over the main frame window (as CenterWindowOnFrame).
void CenterOnFrameMonitor(plat::WindowId window);

}  // namespace iw
