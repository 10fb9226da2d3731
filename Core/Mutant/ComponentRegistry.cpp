/*
 * Holds the plug-in toolbar components in command id order and keeps them in step with the
 * component system's button and tool entries. A start event collects those entries, matches them
 * to known components, adds the rest through Add, applies the enable list and then runs the
 * callbacks. A stop event only marks host components absent, so their command ids survive a
 * restart. The registry, the active tool, the last item and the pass counters share one runtime
 * state record. Icons come from an item object created from the stored entry.
 */
#include "Core/Mutant/ComponentRegistry.h"

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/ModletTools.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "platform/controls.h"

namespace iw {

namespace componentregistry_detail {

struct RegistryState : RuntimeState {
    OPtr<CComponentRegistry> registry;
    uintptr_t activeTool = 0;
    int32_t lastItem = 0;
    int32_t showPasses = 0, hidePasses = 0;
};

RegistryState& TheState() {
    return Runtime::Get().State<RegistryState>();
}

// A button or tool entry of the running system's registry.
struct Record {
    PexGuid iid{};
    PexGuid classId{};
    IPexDictionary* entry = nullptr;
    std::string name;
};

// The buffer has 257 bytes and only 256 are offered, so the last byte is free for the terminator
// even when the name fills the rest. A failed read gives an empty name.
std::string EntryName(IPexDictionary* entry) {
    char name[257] = {};
    if (entry->vtbl->Get(entry, PEX_TYPE_STRING, name, 256, "IPex_Item_Name") != 0)
        return {};
    name[256] = 0;
    return name;
}

// Enumeration callback; user is the vector of records that OnComponentEvent passes in. It answers
// 0 for skipped entries as well as for collected ones, and it stores the entry pointer without
// taking a reference.
PexResult Collect(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user) {
    if (!entry || !classId || !iid || !(*iid == kIID_IPexIwButtonItem || *iid == kIID_IPexIwToolItem))
        return 0;
    static_cast<std::vector<Record>*>(user)->push_back(Record{*iid, *classId, entry, EntryName(entry)});
    return 0;
}

// Drops every '&', a doubled one included: "Sa&ve" becomes "Save". The enable list is asked with
// this form, while components are matched by the full name.
std::string WithoutMnemonics(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != '&')
            out += c;
    return out;
}

constexpr int32_t kStatusList = 20163;
constexpr int32_t kToolCategoryItem = 40;
constexpr int32_t kButtonCategoryItem = 41;

}  // namespace componentregistry_detail

void CComponentRegistry::OnComponentEvent(int32_t event) {
    using namespace componentregistry_detail;
    if (event == 2) {
        // The entry points into the system that is stopping, so it must not be kept. With it at 0
        // the click handlers and GetItemObject do nothing until a later start finds the component
        // again.
        for (const auto& c : components_)
            if (c->fromHost) {
                c->present = false;
                c->isNew = false;
                c->entry = 0;
            }
        Changed();
        return;
    }
    if (event != 1)
        return;
    // Without a session or a cache the record list stays empty; the steps below then leave every
    // host component absent and still run the callbacks.
    PexSession* session = GetModletSession();
    IPexCache* cache = session ? PexGetCache(session) : nullptr;
    std::vector<Record> records;
    if (cache) {
        cache->vtbl->EnumerateRegistryEntries(cache, Collect, &records);
        cache->vtbl->Release(cache);
    }
    for (const auto& c : components_)
        if (c->fromHost) {
            c->present = false;
            c->isNew = false;
            c->entry = 0;
        }
    // Known components come back with their command ids.
    for (const auto& c : components_) {
        if (!c->fromHost)
            continue;
        // Every equal record is erased, not just the first, because whatever is left over becomes
        // a new component below. Of two equal records the later one's entry stays.
        for (auto r = records.begin(); r != records.end();) {
            if (r->iid == c->itemIid && r->classId == c->classId && r->name == c->name) {
                c->present = true;
                c->entry = reinterpret_cast<uintptr_t>(r->entry);
                r = records.erase(r);
            } else {
                ++r;
            }
        }
    }
    for (const Record& r : records) {
        // Entries equal to one another make one component, which keeps the
        // last one's entry (as a known component does).
        CComponent* same = nullptr;
        // isNew was cleared on every host component above, so this finds only those made earlier
        // in this same loop. Three equal records thus give one component holding the third entry.
        for (const auto& c : components_)
            if (c->fromHost && c->isNew && c->itemIid == r.iid && c->classId == r.classId && c->name == r.name)
                same = c.get();
        if (same) {
            same->entry = reinterpret_cast<uintptr_t>(r.entry);
            continue;
        }
        CComponent made;
        made.classId = r.classId;
        made.itemIid = r.iid;
        made.name = r.name;
        made.entry = reinterpret_cast<uintptr_t>(r.entry);
        made.fromHost = true;
        made.present = true;
        made.isNew = true;
        // Add stores a copy and runs the change callback, so the fields are filled in before it.
        // The assigned command id exists only in the stored copy, which is why the lines below use
        // the returned pointer.
        CComponent* stored = Add(std::move(made));
        SetItemRefCon(stored->classId, stored->commandId);
        // The handler lives inside the component it points to, so it captures a plain pointer; a
        // counted one would make the component keep itself alive. It reads the entry at click time
        // and so follows a restart.
        if (stored->itemIid == kIID_IPexIwButtonItem) {
            // A click runs the button's item while it is present.
            stored->click = [stored](int32_t) {
                if (stored->present && stored->entry)
                    RunModletItem(reinterpret_cast<IPexDictionary*>(stored->entry), false);
            };
        }
    }
    // The enable list switches items off.
    ReadEnableList();
    SortEnableList();
    for (const auto& c : components_) {
        if (!c->fromHost || !c->present)
            continue;
        // The lookup takes the name and a category text from string list 20163: item 41 for a
        // button, item 40 for a tool.
        const int32_t item = c->itemIid == kIID_IPexIwButtonItem ? kButtonCategoryItem : kToolCategoryItem;
        if (IsModletItemDisabled(WithoutMnemonics(c->name), LoadListString(kStatusList, item))) {
            // A switched-off item looks like one whose plug-in is gone: the component and its
            // command id stay, only the entry is dropped.
            c->present = false;
            c->entry = 0;
        }
    }
    SaveEnableList();
    // Add already ran the change callback for each new component, so a start with three new ones
    // runs it four times. Only this last run sees the enable list applied.
    Changed();
    // A callback may add another; those added now run from the next time.
    const std::vector<std::function<void()>> callbacks = reconcileCallbacks_;
    for (const auto& callback : callbacks)
        callback();
}

void CComponentRegistry::AddReconcileCallback(std::function<void()> callback) {
    if (callback)
        reconcileCallbacks_.push_back(std::move(callback));
}

CComponent* CComponentRegistry::Add(const CComponent& component) {
    OPtr<CComponent> made;
    try {
        made = OPtr<CComponent>(new CComponent(component));
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(-108);
    }
    if (made->commandId == 0)
        made->commandId = nextKey_;
    // Kept in key order (a component given an id of its own may come
    // before later ones).
    const auto at = std::upper_bound(components_.begin(), components_.end(), made->commandId,
                                     [](int32_t key, const OPtr<CComponent>& c) { return key < c->commandId; });
    // The search places a repeated id behind the earlier one, so FindByKey goes on answering the
    // component added first.
    try {
        components_.insert(at, made);
    } catch (const std::bad_alloc&) {
        throw ExceptionRec(-108);
    }
    // Moved only after the insert succeeded, so a failed Add uses up no key. With the next key at
    // 10502, a given id of 10600 moves it to 10601, and a given id of 10400 leaves it alone.
    // INT32_MAX is excluded because adding 1 would overflow.
    if (made->commandId >= nextKey_ && made->commandId < INT32_MAX)
        nextKey_ = made->commandId + 1;
    CComponent* stored = made.get();
    // The object's own address is a non-zero value that no other stored component has, so
    // FindByEntry can find it. It is not a dictionary pointer; code that casts an entry must first
    // check fromHost or IsModletToolEntry. Host components arrive with an entry, since Collect
    // skips null ones.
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

// Drops the registry's references, so pointers from Add, Next and the finders must not be used
// afterwards. Both kinds of callback stay registered, and the change callback is not run.
void CComponentRegistry::Clear() {
    components_.clear();
    cursor_ = 0;
    nextKey_ = kFirstPluginCommandId;
}

// The filters are copied, so the arguments need not outlive the call. The flags decide whether a
// filter counts, because a guid from an earlier iteration stays in its field.
void CComponentRegistry::BeginIteration(const PexGuid* itemIid, const PexGuid* classId, const char* name) {
    cursor_ = 0;
    filterIid_ = itemIid != nullptr;
    filterClass_ = classId != nullptr;
    filterName_ = name != nullptr;
    if (itemIid)
        iidFilter_ = *itemIid;
    if (classId)
        classFilter_ = *classId;
    nameFilter_ = name ? std::string(name) : std::string();
}

void CComponentRegistry::RestartEnumeration(const PexGuid* filter) {
    BeginIteration(filter, nullptr, nullptr);
}

// There is one cursor for all callers, so iterations must not be nested. It is an index: if three
// components were passed and one is then inserted in front of them, the third moves to index 3 and
// is answered again.
CComponent* CComponentRegistry::Next() {
    while (cursor_ < components_.size()) {
        CComponent* c = components_[cursor_++].get();
        if (filterIid_ && !(c->itemIid == iidFilter_))
            continue;
        if (filterClass_ && !(c->classId == classFilter_))
            continue;
        if (filterName_ && c->DisplayName() != nameFilter_)
            continue;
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

// Absent host components hold 0, so without this test a search for 0 would answer the first of
// them.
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

const std::string& CComponent::DisplayName() {
    if (name.empty() && fromHost && entry)
        name = componentregistry_detail::EntryName(reinterpret_cast<IPexDictionary*>(entry));
    return name;
}

// Skipped marks take no room: "&Save" with length 4 gives "Sav" and 3 in mode 1, but "&Sa" and 3
// in mode 0. Length 1 writes just the terminator. Refused arguments leave the buffer untouched.
int32_t CComponent::GetName(char* buffer, int32_t length, int32_t mode) {
    if (!buffer || length <= 0 || (mode != 0 && mode != 1))
        return 0;
    const std::string& shown = DisplayName();
    int32_t n = 0;
    for (char ch : shown) {
        if (n >= length - 1)
            break;
        if (mode == 1 && ch == '&')
            continue;
        buffer[n++] = ch;
    }
    buffer[n] = 0;
    return n;
}

void* CComponent::GetItemObject() const {
    if (!fromHost || !present || !entry)
        return nullptr;
    PexSession* session = GetModletSession();
    IPexCache* cache = session ? PexGetCache(session) : nullptr;
    if (!cache)
        return nullptr;
    void* made = nullptr;
    const PexResult created =
        cache->vtbl->CreateFromEntry(cache, reinterpret_cast<IPexDictionary*>(entry), &itemIid, &made);
    // Released before the result is looked at, so success and failure both give the cache
    // reference back.
    cache->vtbl->Release(cache);
    return created == 0 ? made : nullptr;
}

uint32_t CComponent::GetItemState() const {
    void* made = GetItemObject();
    if (!made)
        return 0;
    uint32_t state = 0;
    PexResult answered = 0;
    // The object was created for itemIid, so the same id must choose the cast; the other type's
    // table would lead to a wrong slot. Both branches release the object, and only the icon handle
    // is passed on.
    if (itemIid == kIID_IPexIwToolItem) {
        auto* item = static_cast<IPexIwToolItem*>(made);
        answered = item->vtbl->GetIcon(item, &state);
        item->vtbl->Release(item);
    } else {
        auto* item = static_cast<IPexIwButtonItem*>(made);
        answered = item->vtbl->GetButtonIcon(item, &state);
        item->vtbl->Release(item);
    }
    return answered == 0 ? state : 0;
}

plat::Bitmap FetchComponentIcon(const CComponent& c) {
    // A button's or tool's state is the handle of its toolbar icon.
    const uint32_t icon = c.GetItemState();
    if (!icon)
        return {};
    // The image is read before the handle is destroyed, as the handle names the icon. A direct
    // caller of GetItemState gets a handle that has not been destroyed.
    plat::Bitmap image = plat::iconImage(plat::IconId(icon));
    plat::destroyIcon(plat::IconId(icon));
    return image;
}

CComponentRegistry& GetComponentRegistry() {
    OPtr<CComponentRegistry>& registry = componentregistry_detail::TheState().registry;
    if (!registry) {
        try {
            registry = OPtr<CComponentRegistry>(new CComponentRegistry());
        } catch (const std::bad_alloc&) {
            throw ExceptionRec(-108);
        }
    }
    return *registry;
}

uintptr_t IWIGetActiveModletTool() {
    // A tool of the running component system is active while the
    // application's active tool stands for it; a component the program
    // added itself has no such tool and stays what was set last.
    const uintptr_t remembered = componentregistry_detail::TheState().activeTool;
    auto hook = GetModletToolHooks().activeTool;
    // With nothing remembered, or a tool entry of the running system, the hook decides, and its
    // null becomes 0. A remembered component address fails the entry test and is returned
    // unchanged.
    if (hook && (!remembered || IsModletToolEntry(reinterpret_cast<IPexDictionary*>(remembered))))
        return reinterpret_cast<uintptr_t>(hook());
    return remembered;
}

// The value is remembered even when no hook takes it. Setting 0 clears the slot without calling
// the hook, so the application's selected tool is not changed from here.
void IWISetActiveTool(uintptr_t entry) {
    componentregistry_detail::TheState().activeTool = entry;
    if (auto hook = GetModletToolHooks().setActiveTool; hook && entry) {
        auto* dictionary = reinterpret_cast<IPexDictionary*>(entry);
        if (IsModletToolEntry(dictionary))
            hook(dictionary);
    }
}

// Keeps the id instead of the pointer, so nothing is retained and the value still works with
// FindByKey after a stop.
void NoteLastPluginItem(const CComponent* component) {
    componentregistry_detail::TheState().lastItem = component ? component->commandId : 0;
}

int32_t LastPluginItem() {
    return componentregistry_detail::TheState().lastItem;
}

void ShowHidePluginPanels(bool show) {
    auto& st = componentregistry_detail::TheState();
    // Counted whether or not the shell has set its hook.
    ++(show ? st.showPasses : st.hidePasses);
    if (auto hook = GetModletShellHooks().hideShowWindows)
        hook(show);
}

int32_t PluginPanelPasses(bool show) {
    const auto& st = componentregistry_detail::TheState();
    return show ? st.showPasses : st.hidePasses;
}

}  // namespace iw
