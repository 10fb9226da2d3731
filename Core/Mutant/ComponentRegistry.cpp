#include "Core/Mutant/ComponentRegistry.h"

#include "Core/Mutant/ModletHost.h"

#include <algorithm>

#include "Core/Object/Runtime.h"

namespace iw {

namespace componentregistry_detail {

struct RegistryState : RuntimeState {
    CComponentRegistry registry;
    uintptr_t activeTool = 0;
    int32_t lastItem = 0;
    int32_t showPasses = 0, hidePasses = 0;
};

RegistryState& TheState() {
    return Runtime::Get().State<RegistryState>();
}

}  // namespace componentregistry_detail

CComponent* CComponentRegistry::Add(CComponent component) {
    if (component.commandId == 0) {
        int32_t next = kFirstPluginCommandId;
        for (const auto& c : components_)
            next = std::max(next, c->commandId + 1);
        component.commandId = next;
    }
    components_.push_back(std::make_unique<CComponent>(std::move(component)));
    CComponent* stored = components_.back().get();
    if (stored->entry == 0)
        stored->entry = reinterpret_cast<uintptr_t>(stored);
    Changed();
    return stored;
}

bool CComponentRegistry::SetInToolbar(const std::string& name, bool mark) {
    CComponent* c = FindByName(name);
    if (!c)
        return false;
    if (c->inToolbar != mark) {
        c->inToolbar = mark;
        Changed();
    }
    return true;
}

void CComponentRegistry::Clear() {
    components_.clear();
    cursor_ = 0;
}

void CComponentRegistry::RestartEnumeration(const PexGuid* filter) {
    cursor_ = 0;
    filtered_ = filter != nullptr;
    if (filter)
        filter_ = *filter;
}

CComponent* CComponentRegistry::Next() {
    while (cursor_ < components_.size()) {
        CComponent* c = components_[cursor_++].get();
        if (!filtered_ || c->itemIid == filter_)
            return c;
    }
    return nullptr;
}

CComponent* CComponentRegistry::FindByKey(int32_t commandId) const {
    for (const auto& c : components_)
        if (c->commandId == commandId)
            return c.get();
    return nullptr;
}

CComponent* CComponentRegistry::FindByName(const std::string& name) const {
    for (const auto& c : components_)
        if (c->name == name)
            return c.get();
    return nullptr;
}

CComponent* CComponentRegistry::FindByEntry(uintptr_t entry) const {
    if (entry == 0)
        return nullptr;
    for (const auto& c : components_)
        if (c->entry == entry)
            return c.get();
    return nullptr;
}

void CComponentRegistry::Changed() const {
    if (callback_) {
        // The callback may change the registry's callback; run a copy.
        const std::function<void()> callback = callback_;
        callback();
    }
}

CComponentRegistry& GetComponentRegistry() {
    return componentregistry_detail::TheState().registry;
}

uintptr_t IWIGetActiveModletTool() {
    return componentregistry_detail::TheState().activeTool;
}

void IWISetActiveTool(uintptr_t entry) {
    componentregistry_detail::TheState().activeTool = entry;
}

void NoteLastPluginItem(const CComponent* component) {
    componentregistry_detail::TheState().lastItem = component ? component->commandId : 0;
}

int32_t LastPluginItem() {
    return componentregistry_detail::TheState().lastItem;
}

void ShowHidePluginPanels(bool show) {
    auto& st = componentregistry_detail::TheState();
    ++(show ? st.showPasses : st.hidePasses);
    if (auto hook = GetModletShellHooks().hideShowWindows)
        hook(show);
}

int32_t PluginPanelPasses(bool show) {
    const auto& st = componentregistry_detail::TheState();
    return show ? st.showPasses : st.hidePasses;
}

}  // namespace iw
