#pragma once
// Services of the application object to the rest of the program: the
// temporary tools that modifier keys choose (the tracking flag word they
// are chosen by is TrackModifiers.h's), tools chosen by key, and panels
// found, made, shown and hidden by panel id.
//
// The tool singletons and the panels are least forms until
// the tools and the panels come: a tool is a manager of the tool's class
// id, a panel a VeltoPanel of the panel's id that remembers the page it was
// switched to. The toolbox (panel 426) is the tool manager
// (tools/ToolMgr.h).

#include <cstdint>

#include "Core/Props/VeltoManager.h"
#include "tools/ToolInstances.h"

namespace iw {

class MList;

// Class ids of the tools and panels these services name.
inline constexpr int32_t kSubSelectToolId = 386, kMagnifyToolId = 246, kHandToolId = 173, kPlaceToolId = 325,
                         kPointerToolId = 327, kPageToolId = 498;
inline constexpr int32_t kToolMgrPanel = 426, kFontMgrPanel = 154, kXformSwitchPanel = 453;

// ToolStandIn (a tool not built yet) is the tools' (tools/ToolInstances.h).
// A panel standing for the panel of the given id:
class PanelStandIn : public VeltoPanel {
public:
    explicit PanelStandIn(int32_t panelId) : panelId_(panelId) {}
    int32_t GetClassId() const override { return panelId_; }
    void SwitchTo(int32_t classId) override { page_ = classId; }
    void Show() override;
    void Hide() override;
    int32_t GetPage() const { return page_; }
    bool IsShown() const { return shown_; }

private:
    int32_t panelId_;
    int32_t page_ = 0;
    bool shown_ = false;
};

// The shared tools, made on first use.
Object* GetSubSelectTool();
Object* GetMagnifyTool();
Object* GetHandTool();
// A new place tool for the files (file channels), each read; the tool
// selected now comes back after the last file is placed. Raises 0 when no
// file could be read (each was reported).
OPtr<Object> PlaceToolForFiles(MList* files);
// The panel of a known id, entered in "AppPanels"; null for another id.
// The toolbox (426) is the tool manager, made when there is none yet.
VeltoPanel* CreatePanelById(int32_t panelId);
// 453 for a page of the transform switcher (254, 352, 355, 365, 375),
// otherwise the id.
int32_t MapTransformPage(int32_t panelId);
// The toolbox index of a key; -1 for a key without a tool.
int32_t ToolPositionForKey(char key);
// The single key a toolbox position answers ('\0' for none): a letter
// before a digit; the tools' tooltips name it.
char ToolKeyForPosition(int32_t position);

}  // namespace iw
