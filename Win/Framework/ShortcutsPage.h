#pragma once
// The keyboard shortcuts page of the Customize sheet (template 30800) and
// its list dialog (30801). The page shows the command tree (mode 1), takes
// key combinations in its shortcut field (a keyboard hook sends every key
// of the focused field through the capture rules of ShortcutSets.h and
// swallows it), moves a combination from the command holding it to the
// selected one, removes combinations, switches, reverts and saves sets.
// When the sheet closes, the edited set becomes the preference's set,
// is written and replaces the frame's accelerator table.

#include <cstdint>
#include <string>
#include <vector>

#include "Win/Framework/CommandTree.h"
#include "platform/event.h"

namespace iw {

inline constexpr uint32_t kShortcutTree = 1000, kShortcutSetCombo = 1003, kShortcutList = 1005,
                          kShortcutField = 1007, kShortcutGoToOwner = 1008, kShortcutStatus = 1011,
                          kShortcutAssign = 1012, kShortcutRemove = 1013, kShortcutShowList = 1014,
                          kShortcutRevert = 1015, kShortcutOwner = 1016, kShortcutSaveAs = 31207;
inline constexpr uint32_t kShortcutListView = 1020, kShortcutExport = 1018, kShortcutPrint = 1019;
inline constexpr int32_t kShortcutsPage = 30800, kShortcutListDialog = 30801;
// Sent to each page of the Customize sheet as it closes: wparam the button.
inline constexpr uint32_t kCustomizeSheetClosing = 2020;

// The page's dialog procedure.
intptr_t ShortcutsPageProc(plat::Event& e);
// The description of a command the page shows (the application's status
// text of the command; the shell installs it).
using CommandStatusTextHook = std::string (*)(int32_t command);
void SetCommandStatusTextHook(CommandStatusTextHook hook);

// The editor of the page that is open (null when none): what tests read.
struct ShortcutEditorView {
    plat::WindowId page = 0;
    const CommandTree* tree = nullptr;
    int32_t selected = -1;
    uint8_t capturedFlags = 0;
    uint16_t capturedKey = 0;
    int32_t owner = -1;
    std::string setName;
    bool changed = false;
};
ShortcutEditorView GetShortcutEditor();

// The rows of the shortcut list: a command's path, its shortcuts and its
// description, one row per command leaf in tree order.
struct ShortcutListRow {
    std::string path, shortcuts, description;
};
std::vector<ShortcutListRow> ShortcutListRows(const CommandTree& tree);
// The exported text: one line per row, each column left-aligned and padded
// to the longest text of its column, the columns one blank apart.
std::string FormatShortcutList(const std::vector<ShortcutListRow>& rows);

}  // namespace iw
