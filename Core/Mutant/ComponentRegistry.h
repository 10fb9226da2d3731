#pragma once
// The plug-in component registry as the toolbars reach it: the components
// that offer a toolbar item (an operation button or a tool), each with its
// class id, display name, command id (10500 and up), toolbar mark, icon and
// registry entry; an enumeration restarted with an optional item-interface
// filter; lookup by command id, by name and by registry entry; and one
// change callback, run after every change of the set or of a mark.
//
// This is the least form of the component host's registry: the host fills
// it when it loads plug-in libraries (not part of the program yet); until
// then only the program's own code and tests add components. The plug-in
// callback's active-tool slot (IWIGetActiveModletTool, IWISetActiveTool),
// the last plug-in item used and the plug-in panels' show-or-hide pass keep
// their names here for the same reason.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/ComponentTransfer.h"
#include "Core/Mutant/PexRegistry.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr PexGuid kIID_IPexIwToolItem{0xAC50DE19, 0x0004, 0x4B82, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The first command id the registry gives a toolbar component.
inline constexpr int32_t kFirstPluginCommandId = 10500;
// Display names are cut to this many characters where the toolbars show them.
inline constexpr size_t kMaxComponentNameChars = 120;

class CComponent {
public:
    PexGuid classId{};
    // The toolbar item interface it offers (kIID_IPexIwButtonItem or
    // kIID_IPexIwToolItem).
    PexGuid itemIid{};
    std::string name;
    int32_t commandId = 0;
    bool inToolbar = true;
    plat::Bitmap icon;  // empty: no icon
    // The registry entry (what the callback's active-tool slot holds).
    uintptr_t entry = 0;
    // An operation item's click operation: argument 1 with Ctrl held, else 0.
    std::function<void(int32_t)> click;
    // Made by the reconciliation with the component system's registry
    // entries: present while its item is available in the running system
    // (the entry is then the item's registry entry), new when the latest
    // reconciliation made it.
    bool fromHost = false;
    bool present = true;
    bool isNew = false;
    // A component that brings data in (chosen and started by the host's
    // component dialogs); null for the others.
    ComponentRef<EnumeratedComponent> enumerated;
};

class CComponentRegistry {
public:
    // Adds a component; its command id is the next free one from 10500 when
    // it has none, its entry its own address when it has none. Runs the
    // change callback. Answers the stored component.
    CComponent* Add(CComponent component);
    // Marks or unmarks the named component for toolbars; runs the change
    // callback when the mark changed. False when no component has the name.
    bool SetInToolbar(const std::string& name, bool mark);
    void Clear();

    // Enumeration: Restart with a filter (null: all), then Next until null.
    void RestartEnumeration(const PexGuid* filter);
    CComponent* Next();

    CComponent* FindByKey(int32_t commandId) const;
    CComponent* FindByName(const std::string& name) const;
    CComponent* FindByEntry(uintptr_t entry) const;
    size_t Count() const { return components_.size(); }

    void SetChangeCallback(std::function<void()> callback) { callback_ = std::move(callback); }
    void Changed() const;

    // The start/stop listener (event 1 after every start: reconcile with the
    // system's button and tool entries; event 2 at every stop: the
    // reconciled components become absent and forget their entries).
    // Reconciliation finds a known component again by interface, class and
    // name (it keeps its command id), makes a new one for every other entry,
    // and leaves absent what the enable list switched off.
    void OnComponentEvent(int32_t event);

private:
    std::vector<std::unique_ptr<CComponent>> components_;
    size_t cursor_ = 0;
    bool filtered_ = false;
    PexGuid filter_{};
    std::function<void()> callback_;
};

// The toolbar icon a present plug-in component's item answers (the tool
// item's GetIcon, the button item's GetButtonIcon): the icon's image, the
// icon handle destroyed after the copy; empty when the item has none or
// cannot be made.
plat::Bitmap FetchComponentIcon(const CComponent& component);

// The process's registry (reset with the runtime).
CComponentRegistry& GetComponentRegistry();

// The plug-in callback's tool slot: the registry entry of the active plug-in
// tool, 0 when the active tool is not a plug-in tool. Setting it with a tool
// entry of the running system makes that plug-in tool the selected tool
// (ModletToolHooks); without the hooks the entry is only remembered.
uintptr_t IWIGetActiveModletTool();
void IWISetActiveTool(uintptr_t entry);
// The last plug-in item used (its command id, 0 before any).
void NoteLastPluginItem(const CComponent* component);
int32_t LastPluginItem();
// The plug-in panels follow a show-or-hide-all pass: the plug-in windows
// of the Window menu are hidden and shown again (the shell's
// HideShowModletWindows); the passes are counted, shows and hides apart.
void ShowHidePluginPanels(bool show);
int32_t PluginPanelPasses(bool show);

}  // namespace iw
