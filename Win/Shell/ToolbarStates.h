#pragma once
// Toolbar states: the enabling, disabling and checking of toolbar controls
// from the program's state (the menu commands as the menu bar shows them,
// the document-dependent controls, the tool buttons by the current tool
// and the active plug-in tool, the pen and freeform icons by preferences),
// and the toolbar monitor TBarMonitor, the listener on the default
// document board that runs these updates and refreshes the document fields
// when the current document, page, units, tool, text attributes or
// selection change.

#include <cstdint>

#include "Core/Object/Object.h"
#include "Win/Framework/BusyThread.h"

namespace iw {

class DocMan;

// The icons of the tool buttons and of the layer-only toggle (script
// module; a missing icon leaves the button's image as it is).
inline constexpr uint32_t kPenToolButton = 627, kFreeformToolButton = 631, kViewToggleButton = 682;
inline constexpr uint32_t kPenCalligraphicIcon = 30193, kPenVariableWidthIcon = 30194, kFreeformReshapeIcon = 30195,
                          kViewToggleOnIcon = 30030;
// The busy indicator control (kBusyIndicatorControl) is the busy thread's.
inline constexpr uint16_t kSelectionInfoControl = 689;
inline constexpr uint16_t kWindowComboControl = 825;
inline constexpr uint32_t kRefreshMessage = 0x8100;
// The keys the monitor listens to on the default document board, in order.
inline constexpr const char* kToolbarMonitorKeys[] = {"CurrentPage", "Units", "DocMan", "CurrentDocMan",
                                                      "TextAttrsCur", "ActiveTool", "SelectedTool",
                                                      "CurrentSelection"};

// Every toolbar control by the program's state.
void UpdateToolbarStates();
// The tool buttons: checked by the current tool when it changed since the
// last update (or with force), then the plug-in tool's button.
void UpdateToolButtons(bool force);
void SetPenToolIcon();
void SetFreeformToolIcon();
void SetViewToggleButton(bool on);
// The classes of the plug-ins whose buttons need a document.
int32_t DocumentPluginClassCount();

class TBarMonitor : public Object {
public:
    static constexpr int32_t kClassId = 488;
    TBarMonitor() : Object(kClassId) {}
    ~TBarMonitor() override;
    int32_t GetClassId() const override { return kClassId; }
    const char* GetClassName() const override { return "TBarMonitor"; }
    Object* CreateClone(intptr_t) const override { return new TBarMonitor(); }
    // The board hook (selector 8).
    void OnSelector8(Object* key, Object* value) override { NotifyChange(key, value); }
    void NotifyChange(Object* key, Object* value);
};

// A new monitor; -108 when memory runs out.
OPtr<TBarMonitor> NewTBarMonitor();
// Makes the program's monitor once and subscribes it on the application
// board's "DefaultDocBB" to the keys above (nothing without that board).
void SubscribeToolbarMonitor();
TBarMonitor* GetToolbarMonitor();
// The board the monitor was subscribed on (null before).
Object* ToolbarMonitorBoard();

}  // namespace iw
