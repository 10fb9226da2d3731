#pragma once
// The child panels of the program's file dialogs (template 20355 below the
// file chooser): the preview pane and format-options button of Open,
// Import and Locate, and the page range, selection, format-options and
// viewer controls of Export. One template holds the items of both; each
// hook shows its own and hides the others.

#include <cstdint>
#include <string>

#include "platform/base.h"

namespace plat {
struct Event;
}

namespace iw {

class MName;
struct ExportOptions;

inline constexpr int32_t kFileDialogTemplate = 20355;

// Items of the Export panel.
inline constexpr uint32_t kExportAllPagesItem = 102, kExportRangeItem = 103, kExportRangeLabelItem = 104,
                          kExportFirstPageItem = 105, kExportLastPageItem = 106, kExportPageLabelItem = 107,
                          kExportSelectionItem = 111, kExportViewerItem = 112, kExportViewerNameItem = 113,
                          kExportViewerBrowseItem = 114;
// Items of the Open panel, and the format-options button both share.
inline constexpr uint32_t kPreviewPaneItem = 110, kFormatOptionsItem = 4096, kAdditionalButtonItem = 4097,
                          kSearchLinksItem = 4098;

// What a hook works on; the file dialog record's caller data points here.
struct FileDialogHookContext {
    ExportOptions* exportOptions = nullptr;  // Export: filled when a name is accepted
    bool* outFlag = nullptr;                 // Open: set by the additional button
    bool selectionAllowed = false;           // Export: the document has a selection to export
    bool rangeGuard = false;                 // a range edit writing back its own items
    int32_t paints = 0;                      // Open: the preview pane's paints (for tests)
    std::string previewPath;                 // Open: the file the pane last showed
    bool previewDrawn = false;               // Open: whether a picture was drawn there
};

// The hooks, chained behind the common file-dialog hook.
intptr_t OpenDialogHook(plat::Event& e);
intptr_t ExportDialogHook(plat::Event& e);

// The format options dialogs: EPS (20107; "EmbedDocInEps", set and fixed
// for "DataTypeQuarkEPS", "IncludeEPSFonts", "EPSColorConversionType") and
// Illustrator 7 (20108; "Ill7ColorConversionType"). OK stores the choices;
// the dialog's result.
intptr_t RunEPSOptionsDialog(plat::WindowId owner, MName* dataType);
intptr_t RunIllustratorOptionsDialog(plat::WindowId owner);

// The writer or reader of a filter entry (1-based, as the dialog counts)
// and its capability flags: 1 format options, 2 several pages.
int32_t FilterEntryFlags(int32_t filterIndex);

}  // namespace iw
