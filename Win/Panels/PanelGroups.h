#pragma once
// The program's tabbed panels (IWKUITabPanel) and the 13 panel groups whose
// sheets, position, roll-up state, docking and visibility live in the
// "PCPanel_" preferences (PanelGroupKeys.h), and the simple floating panel
// (IWKUIPanel) whose placement lives in the window-placement preferences.
//
// The group table is built at start-up (LoadPanelGroups) and saved and
// freed at shut-down (SavePanelGroups). A group holds at most one tabbed
// panel; tabbed panels are made on demand by LoadPanelSheet and go when
// closed or when their last sheet goes.

#include <cstdint>
#include <vector>

#include "Win/Framework/PanelLibrary.h"
#include "platform/base.h"

namespace iw {

class DialogAide;
class Object;

inline constexpr int32_t kTabbedPanelTemplate = 20312;
inline constexpr int32_t kSheetGroupMenuList = 25450;
inline constexpr uint32_t kSheetGroupCommandBase = 500;
inline constexpr uint32_t kMsgPanelHelpRequest = 32769;

class IWKUITabPanel : public KUITabPanel {
public:
    explicit IWKUITabPanel(int32_t group = -1) : group_(group) {}
    // A panel deleted before its window (Close deletes the object) leaves
    // its group as a destroyed window does.
    ~IWKUITabPanel() override { GroupGone(); }
    using KUITabPanel::Create;
    // Makes the window from the language module's template.
    bool Create(int32_t templateId, void* data, plat::WindowId owner) {
        return CreateTabPanelWindow(this, templateId, data, owner);
    }
    int32_t GetGroup() const { return group_; }
    void SetGroup(int32_t group) { group_ = group; }

    intptr_t _Dispatch(plat::Event& e) override;
    void GetRestoreRect(plat::Rect* r) override;
    void GetMinimizeRect(plat::Rect* r) override;
    void GetMinimizeDockPosition(plat::Point* at) override;
    KUITabPanel* CloneObject() const override;
    int32_t GetTabDragFlag() override { return 1; }
    void AddKUISheet(plat::WindowId button, KUISheet* sheet) override;
    int32_t RemoveKUISheet(KUISheet* sheet) override;

    // The layout savers of the group's preferences.
    void SaveLocation();
    void SaveZipState();
    void SaveDockList();
    void SaveTabList();
    void SaveVisibility();

private:
    void GroupGone();
    int32_t group_;
};

class IWKUIPanel : public KUIPanel {
public:
    IWKUIPanel();
    ~IWKUIPanel() override;
    intptr_t _Dispatch(plat::Event& e) override;
    int32_t placementId = 0;
    int32_t helpTopic = 400;
    DialogAide* aide = nullptr;  // not retained
};

// Validates the stored layout and builds the group table; answers 1.
int32_t LoadPanelGroups();
// Stores every group's layout and frees the table.
void SavePanelGroups();
// Opens the panels of the groups stored as visible.
void ShowStartupPanels(bool activate);
void ShowAllPanelGroups(bool show);
// The tabbed panel of the group that holds the class (an aide's or a
// manager's class id), or null.
KUITabPanel* FindSheetTabPanel(int32_t classId);
// The places (screen rectangles) remembered by the groups shown at start
// ("_Vis" yes, a "_Loc" that is not empty), other than group except: where
// they open, so that a panel placed for the first time keeps clear of them.
std::vector<plat::Rect> RememberedGroupPlaces(int32_t except = -1);
// Puts the aide's sheet into its group's tabbed panel, making the panel
// when needed; null for anything but a live dialog aide.
KUITabPanel* LoadPanelSheet(int32_t templateId, Object* aide, void* reserved1, void* reserved2, bool load);
// The last sheet of the class in the panel, or null.
KUISheet* FindGroupSheet(KUITabPanel* panel, int32_t aideClassId);
// The menu that moves a sheet to another group (commands 500 + group),
// after copies of the additional menu's items; the caller destroys it.
plat::MenuId BuildSheetGroupMenu(KUISheet* sheet, plat::MenuId additional);
// Tracks that menu at the screen point and carries the choice out: a
// group's command moves the sheet (to a clone of its panel for an empty
// group), any other command goes to the owner as a Command.
void TrackSheetGroupMenu(KUISheet* sheet, plat::WindowId owner, plat::MenuId additional, plat::Point at);
// Carries out the command of the sheet-group menu (see above).
void ApplySheetGroupCommand(KUISheet* sheet, plat::WindowId owner, uint32_t command);
void ShowSheetWarning(KUISheet* sheet);
// The sheet procedure of an aide's sheet: the panel's help and options
// messages go on to the aide's dialog window; a dragged tab takes its sheet
// out into a panel of its own (the panel itself when it is the only sheet)
// and carries it with the pointer.
plat::WndProc AideSheetProc(DialogAide* aide);
void DragSheetOut(KUISheet* sheet);

// The group table as it stands (tests and the colour panels): the group's
// panel, its tab class ids and its docked groups.
bool PanelGroupsLoaded();
IWKUITabPanel* PanelGroupPanel(int32_t group);
std::vector<int32_t> PanelGroupTabs(int32_t group);
std::vector<int32_t> PanelGroupDocks(int32_t group);

// The style editing dialog of the styles panel: while it is open, panels
// holding the styles panel refuse to close. Installed by the styles panel.
using StyleEditOpenHook = bool (*)();
void SetStyleEditOpenHook(StyleEditOpenHook hook);
bool IsStyleEditDialogOpen();

// The colour mixer switcher's opening, as the colour panels offer it
// (ColorPanels.h installs it).
using MixerOpener = void (*)();
void SetMixerOpener(MixerOpener opener);
bool HasMixerOpener();
// Runs the installed mixer opener (nothing without one).
void OpenColorMixer();

}  // namespace iw
