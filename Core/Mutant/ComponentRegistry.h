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
#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr PexGuid kIID_IPexIwToolItem{0xAC50DE19, 0x0004, 0x4B82, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
// The first command id the registry gives a toolbar component.
inline constexpr int32_t kFirstPluginCommandId = 10500;
// Display names are cut to this many characters where the toolbars show them.
inline constexpr size_t kMaxComponentNameChars = 120;

// An object of the runtime (class 492): the registry retains each one; a
// copy copies every field (its count starts at 0).
class CComponent : public Object {
    IW_OBJECT_CLASS(CComponent, classid::kCComponent)
public:
    CComponent() = default;
    CComponent(const CComponent& other) = default;
    CComponent& operator=(const CComponent&) = delete;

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

    const PexGuid& ClassId() const { return classId; }
    // The display name; an empty one is first read from a host entry's
    // "IPex_Item_Name" (at most 256 bytes).
    const std::string& DisplayName();
    // Copies the display name into the buffer: mode 0 as it is, mode 1
    // without its "&" mnemonic marks; at most length - 1 characters and a
    // NUL. The characters copied; 0 for other modes or no buffer.
    int32_t GetName(char* buffer, int32_t length, int32_t mode);
    // The item object of the entry for the component's interface, with a
    // reference for the caller; null when absent, without a host entry or
    // when it cannot be made.
    void* GetItemObject() const;
    // What the item's state slot writes (a button's slot 4, a tool's slot
    // 9: the toolbar icon handle they give); 0 when absent, without a host
    // entry, when the item cannot be made or the slot fails.
    uint32_t GetItemState() const;
};

// One per process (class 493), made on first use by GetComponentRegistry.
class CComponentRegistry : public Object {
    IW_OBJECT_CLASS(CComponentRegistry, classid::kCComponentRegistry)
public:
    CComponentRegistry() = default;
    CComponentRegistry(const CComponentRegistry&) = delete;
    CComponentRegistry& operator=(const CComponentRegistry&) = delete;

    // Adds a copy of the component; its command id is the next key (10500
    // for the first component, then counting up; never one given before)
    // when it has none, its entry its own address when it has none. Runs
    // the change callback. Answers the stored component. Out of memory
    // raises -108 with the registry unchanged.
    CComponent* Add(const CComponent& component);
    // Marks or unmarks the named component for toolbars; runs the change
    // callback when the mark changed. False when no component has the name.
    bool SetInToolbar(const std::string& name, bool mark);
    // Forgets every component and starts the keys at 10500 again (tests;
    // the running program never removes a component).
    void Clear();

    // Iteration in key order: Begin with any of the filters (null: not
    // filtered), then Next until null. Next answers the components whose
    // interface id, class id and display name (byte for byte) equal every
    // filter given.
    void BeginIteration(const PexGuid* itemIid, const PexGuid* classId, const char* name);
    // BeginIteration with the interface filter alone.
    void RestartEnumeration(const PexGuid* filter);
    CComponent* Next();

    CComponent* FindByKey(int32_t commandId) const;
    CComponent* FindByName(const std::string& name) const;
    CComponent* FindByEntry(uintptr_t entry) const;
    size_t Count() const { return components_.size(); }

    void SetChangeCallback(std::function<void()> callback) { callback_ = std::move(callback); }
    void Changed() const;
    // Called, in the order added, after every reconciliation (event 1); a
    // null function is ignored.
    void AddReconcileCallback(std::function<void()> callback);
    // The key the next component made takes.
    int32_t NextKey() const { return nextKey_; }

    // The start/stop listener (event 1 after every start: reconcile with the
    // system's button and tool entries; event 2 at every stop: the
    // reconciled components become absent and forget their entries).
    // Reconciliation finds a known component again by interface, class and
    // name (it keeps its command id), makes a new one for every other entry
    // (entries equal to one another make one component), and leaves absent
    // what the enable list switched off.
    void OnComponentEvent(int32_t event);

private:
    // In key order, each retained.
    std::vector<OPtr<CComponent>> components_;
    size_t cursor_ = 0;
    bool filterIid_ = false, filterClass_ = false, filterName_ = false;
    PexGuid iidFilter_{}, classFilter_{};
    std::string nameFilter_;
    int32_t nextKey_ = kFirstPluginCommandId;
    std::function<void()> callback_;
    std::vector<std::function<void()>> reconcileCallbacks_;
};

// The toolbar icon a present plug-in component's item answers (the tool
// item's GetIcon, the button item's GetButtonIcon): the icon's image, the
// icon handle destroyed after the copy; empty when the item has none or
// cannot be made.
plat::Bitmap FetchComponentIcon(const CComponent& component);

// The process's registry (reset with the runtime), made on first use; out
// of memory raises -108.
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
