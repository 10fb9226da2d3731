#pragma once
// The program's toolbars: the nine toolbars made at start-up (from the
// language module's toolbar templates, the tool manager's toolbox and the
// plug-in registry), their visibility by preferences and View > Toolbars
// check marks, the commands and notifications their controls send the
// frame, the set-up of newly placed controls, tooltip texts and the help of
// tools. The toolbars themselves are the panel library's (CToolBar); the
// document fields are DocFields.h's, the enabling and checking of controls
// ToolbarStates.h's, the plug-in buttons PluginButtons.h's.

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/base.h"
#include "platform/event.h"

namespace plat {
struct TtDispInfo;
}

namespace iw {

class DocMan;
class ToolMgr;

// One row of the table of toolbars, in the order of creation.
struct ToolbarRow {
    int32_t nameItem;      // item of the name list (25357 / 25358)
    uint32_t commandId;    // the View > Toolbars command
    uint32_t templateId;   // the language module's template; 0: built from plug-ins
    const char* pref;      // the visibility preference ("Yes" / "No")
};
inline constexpr ToolbarRow kToolbarRows[] = {
    {1, 554, 2346, "ShowMainToolbar"},        {2, 555, 2347, "ShowTextToolbar"},
    {3, 333, 2348, "ToolMgrVis"},             {4, 649, 2349, "ShowStatusToolBar"},
    {5, 650, 2350, "ShowInfoToolBar"},        {8, 700, 23472, "ShowEnvelopeToolBar"},
    {9, 816, 2351, "ShowControllerToolBar"},  {6, 690, 0, "ShowModletOperationsToolBar"},
    {7, 691, 0, "ShowModletToolsToolBar"},
};
inline constexpr size_t kToolbarCount = std::size(kToolbarRows);
inline constexpr uint32_t kMainToolbarCommand = 554, kTextToolbarCommand = 555, kToolboxCommand = 333,
                          kStatusToolbarCommand = 649, kInfoToolbarCommand = 650,
                          kPluginOperationsToolbarCommand = 690, kPluginToolsToolbarCommand = 691,
                          kEnvelopeToolbarCommand = 700, kControllerToolbarCommand = 816;
// Command 568 and its preference stand for all toolbars together.
inline constexpr uint32_t kAllToolbarsCommand = 568;
inline constexpr char kAllToolbarsPref[] = "ShowToolbars";
inline constexpr char kToolbarCommandProperty[] = "_X_TOOLBAR_COMMAND_ID_PROPERTY_X_";
inline constexpr int32_t kToolbarNameList = 25357, kToolbarNameListDoubleByte = 25358;
inline constexpr int32_t kPlacedFileTipList = 25103, kLayerOnlyTipList = 25360;
inline constexpr uint32_t kSelectionTextControl = 655, kLayerOnlyControl = 682;
// Notification code of a tooltip's text request.
inline constexpr int32_t kTooltipTextRequest = -520;
// Help topics of the tools (ShowToolHelp).
inline constexpr int32_t kFirstToolHelpTopic = 200, kOtherToolHelpTopic = 218;

// The name of a row (its name item) in a language mode: list 25357 in mode
// 0, 25358 in the others, except that the plug-in toolbars (items 6 and 7)
// are always titled from 25357. Empty when the list lacks the item.
std::string ToolbarName(int32_t nameItem, int32_t languageMode);
// The row of a command id; null for another id.
const ToolbarRow* ToolbarRowOf(uint32_t commandId);

// Start-up: the nine toolbars in row order, the plug-in refresh installed
// on the component registry and run once, the tool buttons, the menu
// checks and visibility, and the monitor subscribed on the default
// document board. A second call makes nothing new.
void CreateToolbars();
// One toolbar from its layout file (folder 9 + name + ".set", placed and
// docked as saved) or else its template (the plug-in toolbars from the
// registry; the toolbox is the tool manager's while it exists, and takes
// its file's controls and place):
// the command-id property set, entered in the window list, its states
// updated. 0 when no window could be made.
plat::WindowId CreateToolbar(const std::string& name, uint32_t commandId, uint32_t templateId);
// The toolbar window made for a command (0 before CreateToolbars or once
// it is gone).
plat::WindowId ToolbarWindow(uint32_t commandId);
// The command of a toolbar window (its property), 0 for another window.
uint32_t ToolbarCommandOf(plat::WindowId toolbar);
// Forgets the rows (the runtime's reset does it too).
void ForgetToolbars();

// Layouts and preferences. The layout files are the panel library's
// ("%s%s.set" in application folder 9, CToolBar::Save / Load / Reset).
// Every toolbar saved (language mode 0: named by the library, from its
// window text; other modes through SaveOrResetNamedToolbar), then
// SaveToolbarPrefs. Nothing is saved when the folder is not known.
void SaveToolbarLayouts();
// Every toolbar reloaded from its file as SaveToolbarLayouts names it, then
// the plug-in buttons refreshed.
void ResetToolbarLayouts();
// The toolbar saved to or reset from folder + the name of the row that made
// it (list 25358, or 25357 in language mode 0) + ".set"; nothing for a
// toolbar of no row, an empty folder or a missing name.
void SaveOrResetNamedToolbar(plat::WindowId toolbar, const std::string& folder, bool reset);
// Every toolbar's preference (and 568's) from its menu check: "Yes" when
// the check is 1, else "No".
void SaveToolbarPrefs();

// Visibility.
// The current document is told whether the information toolbar shows
// (its toolbar notification, arguments 0 and 2); nothing without one.
void NotifyInfoBarVisibility();
// The document's toolbar notification (the document model installs it).
using InfoBarNotifier = void (*)(DocMan* doc, bool visible, int32_t first, int32_t second);
void SetInfoBarNotifier(InfoBarNotifier notifier);
void ShowToolbarWindow(plat::WindowId toolbar, bool show);
// 1 when the toolbar is shown afterwards, 0 when hidden (also for none).
int32_t ToggleToolbar(plat::WindowId toolbar);
// Hides every toolbar with hideAll, else shows each by its menu check; then
// "ShowToolbars" becomes "No" or "Yes".
void ShowAllToolbars(bool hideAll);
// The nine checks from their preferences, 568 from "ShowToolbars", then
// ShowAllToolbars (hiding all when "ShowToolbars" is off).
void SyncToolbarMenuChecks();
// The View > Toolbars command of a toolbar: its check flips and the
// toolbar follows; when all toolbars were hidden by 568 they come back
// (each by its check) with 568 ticked.
void ToolbarMenuCommand(uint32_t commandId);
// Command 568: every toolbar hidden, or shown again by its check.
void AllToolbarsMenuCommand();

// Controls.
// Clears every combo box of the id and fills it with items 1, 2 ... of the
// list up to the first empty one, while the combo-filling flag is up.
void FillToolbarCombo(uint16_t controlId, int32_t list);
bool IsComboFilling();
// The check state of every control of the id (a toolbar button's check
// lives in its user data), each repainted.
void CheckToolbarCtrl(uint16_t controlId, bool on);
bool IsToolbarCtrlChecked(uint16_t controlId);
// A control the panel library has just placed in a toolbar.
void InitToolbarControl(plat::WindowId control);
// A toolbar's message at the frame: tooltip text requests, commands of
// document fields, plug-in buttons and menu commands. *handled tells
// whether it was one; the answer is the frame's answer to a menu command,
// else 0.
intptr_t HandleToolbarCommand(plat::WindowId frame, plat::Event& e, bool* handled);
// The tooltip of a command's language string: the text after its last
// backslash; none for a string without one.
std::string TooltipOfCommandString(const std::string& command);
// The tooltip text of a control (empty: no tooltip).
std::string ToolbarTooltipText(plat::WindowId control);
// Fills the request's text (its buffer stays the record's).
void SetToolbarTooltip(plat::TtDispInfo* info);

// Help of tools: the topic of a tool kind (by the pen preferences for kind
// 6), shown through the installed help when context help is active; the
// first call opens the tablet context.
int32_t ToolHelpTopic(int32_t toolKind);
void ShowToolHelp(int32_t toolKind);
void ToolHelpSelect(ToolMgr* manager, int32_t index);
// What the context help offers the toolbars (installed by the help):
// whether context help is active, showing a topic, and the help hook's
// pending-selection flag.
struct ToolHelpHooks {
    bool (*isActive)() = nullptr;
    void (*showTopic)(int32_t topic) = nullptr;
    int32_t* pendingSelection = nullptr;
};
void SetToolHelpHooks(const ToolHelpHooks& hooks);

}  // namespace iw
