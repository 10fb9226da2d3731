#pragma once
// The file dialogs of the application (Open, Import, Locate, Save As,
// Export) that answer IWFile objects. (The folder they start in and the
// opening of a file named by a path: Win/Framework/FileLocations.h.)

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/IWFile.h"
#include "Win/Framework/FileLocations.h"

namespace iw {

class MFile;
class MList;

// Dialog types: they choose the title (item of list 22214) and behaviour.
inline constexpr int32_t kDialogOpen = 1, kDialogSaveAs = 2, kDialogImport = 3, kDialogExport = 4,
                         kDialogImportColors = 6, kDialogLocate = 8, kDialogNamedSave = 9, kDialogImportStyles = 13;
inline constexpr int32_t kDialogTitleList = 22214;

// What the open dialog of a type shows: its title, its key name, and the
// 1-based filter entry shown first (0: the remembered one).
struct OpenDialogSetup {
    std::string title;
    std::string name;
    int32_t filterIndex = 0;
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

}  // namespace iw
