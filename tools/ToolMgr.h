#pragma once
// ToolMgr: the toolbox. It owns the fixed, ordered list of the 24 built-in
// tools (the index is what the toolbox buttons, the single-key shortcuts
// and the tool option commands use), the tool the toolbox shows as chosen,
// and the choosing of a tool by its index. It links the toolbox buttons,
// the shortcuts and the option dialogs to the application board keys
// "SelectedTool" (what the user chose) and "ActiveTool" (what is in use now,
// which the highlighted button follows).
//
// There is one tool manager per run (GetToolMgr), made at start-up after
// the preferences. Its aide, ToolMgrAide, owns the toolbox window: a
// floating toolbar of the panel library with one button per tool, whose
// highlighted button is set by ToolboxIconUpdate.
//
// Every tool of the list is its class's singleton from GetToolOfClass, so a
// tool that is not built yet is its ToolStandIn; the manager relies on
// nothing of a tool beyond its class id and the Tool protocol.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/DialogAide.h"
#include "platform/window.h"

namespace iw {

class MList;
class Tool;

// The number of tools in the toolbox and the index of "no tool of the list".
inline constexpr int32_t kToolboxCount = 24;
inline constexpr uint16_t kNoToolIndex = 0xFFFF;
// The string list of the toolbox buttons' tooltips: the tool names, item
// index + 1.
inline constexpr int32_t kToolboxNameList = 25106;

// The class id of the tool at each toolbox index.
int32_t ToolboxClassAt(int32_t index);
// The tool command (621 to 641, 801 to 803) of each index; 0 outside.
int32_t ToolboxCommandAt(int32_t index);
// The index of a tool command; -1 for another id.
int32_t ToolboxIndexOfCommand(int32_t command);

class ToolMgr : public VeltoPanel {
    IW_OBJECT_CLASS(ToolMgr, classid::kToolMgr)
    IW_CLONEABLE(ToolMgr)
public:
    ToolMgr() = default;
    // Releases the list and the chosen tool.
    ~ToolMgr() override;

    // Builds the list of the 24 tools in toolbox order (the print-area
    // tool's remembered previous tool is cleared after it is taken), sets
    // "ActiveTool" to the pointer tool and makes this the global tool
    // manager. A tool that cannot be made drops the list and raises its
    // ExceptionRec again (the manager stays without a list).
    Object* Init(int32_t classId) override;

    // The tool's index in the list (low 16 bits); 0xFFFF for a tool not in
    // the list, except that a tool of exactly the class PointerTool is 0.
    uint32_t ToolIndex(Object* tool) const;
    // Chooses the tool at the index (null outside the list). Without the
    // temporary-pointer bit (0x40) of the modifier word: for index 1 the
    // text tool's sticky flag is set from "StickyText" first, and a text
    // tool already chosen whose flag did not change is left alone; any
    // other tool already chosen is left alone. Otherwise "SelectedTool" and
    // the chosen tool := the tool.
    void SelectToolByIndex(int32_t index);
    // The tool at the index shows its options dialog and becomes
    // "SelectedTool" and the chosen tool; nothing outside the list.
    void ShowToolOptions(int32_t index);
    // The option command of a tool: its options, then the previously
    // selected tool chosen again, so the chosen tool does not change.
    void RunToolOptionCommand(int32_t index);

    // Shows the toolbox, then listens (selector 13) to "ActiveTool",
    // "IWToolVariableWidth", "IWToolCalligraphic", "FreeToolPushPull" and
    // "StickyText".
    void Show() override;
    void Hide() override;
    bool IsShown() const { return shown_; }

    // The key-change hook: only "ActiveTool", and only for a value that is
    // not the chosen tool, moves the toolbox highlight to the value's index
    // (ToolboxIconUpdate) and makes it the chosen tool.
    void OnSelector13(Object* key, Object* value) override;

    int32_t GetAideClassId() override { return classid::kToolMgrAide; }
    Object* CreateAide() override;

    MList* GetToolList() const { return list_; }
    Tool* ToolAt(int32_t index) const;
    Object* GetChosenTool() const { return chosen_; }
    // The chosen tool's index (0xFFFF when none or not in the list).
    uint32_t ChosenIndex() const { return ToolIndex(chosen_); }

protected:
    ToolMgr(const ToolMgr& other);
    void SwapMembers(Object& other) override;

private:
    void SetChosen(Object* tool);

    MList* list_ = nullptr;     // owned
    Object* chosen_ = nullptr;  // retained
    bool shown_ = false;
};

// The toolbox window's controller. It adds empty activate and dismiss
// hooks to the dialog aide, and owns the toolbox toolbar: made when the
// tool manager is shown, hidden with it, destroyed with the aide. A click
// on a tool button chooses that tool (SelectToolByIndex); a double click
// shows its options.
class ToolMgrAide : public DialogAide {
    IW_OBJECT_CLASS(ToolMgrAide, classid::kToolMgrAide)
public:
    ToolMgrAide() = default;
    ~ToolMgrAide() override;

    void Activate() override {}
    void Dismiss() override {}
    void Shown() override;
    void Hidden() override;

    // The toolbar window (0 before the toolbox was first shown).
    plat::WindowId GetToolbar() const { return toolbar_; }
    // The button of a toolbox index; 0 without a toolbar or outside.
    plat::WindowId ButtonAt(int32_t index) const;

private:
    void MakeToolbar();
    static intptr_t ToolbarProc(plat::Event& e);

    plat::WindowId toolbar_ = 0;
    plat::WindowId container_ = 0;
};

// The global tool manager (null before start-up made it).
ToolMgr* GetToolMgr();
// Makes the tool manager by class id, once; the existing one afterwards.
// Raises the ExceptionRec of a tool that cannot be made (-108 when memory
// runs out).
ToolMgr* CreateToolMgr();

// The toolbox icon update: shows the index as the chosen button of the
// toolbox (kNoToolIndex shows none). The index is remembered for the
// toolbox made later; the first call also runs the tablet opener when one
// is installed.
void ToolboxIconUpdate(uint16_t index);
// The index the toolbox shows (kNoToolIndex before the first update).
uint16_t ToolboxShownIndex();
// What the first icon update opens (the tablet context); null: nothing.
void SetToolboxFirstUpdateHook(void (*hook)());
// The single key that chooses the tool of a toolbox index ('\0' for none),
// which the tool's tooltip names; the program installs the keys it binds.
void SetToolboxKeyHook(char (*hook)(int32_t index));
// A toolbox button's tooltip: the tool's name, and its key in brackets.
std::string ToolboxTipText(int32_t index);
// A press on a toolbox button: the shell installs the tool help there
// (the tool's help topic while context help is active, else the tool
// chosen). Without a hook the press chooses the tool (SelectToolByIndex).
using ToolButtonPressHook = void (*)(ToolMgr* manager, int32_t index);
void SetToolButtonPressHook(ToolButtonPressHook hook);
// What the toolbox does with a press on the button of the index.
void PressToolButton(ToolMgr* manager, int32_t index);

// The toolbox, the tool keys and the tool option commands as the window
// and view layers reach them (the view commands 709 to 716 and the end of
// in-place text editing). Start-up calls it once.
void InstallToolMgrServices();

}  // namespace iw
