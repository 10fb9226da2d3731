/*
 * Keeps actions grouped by kind and runs those of an event's kind before and after a change.
 * ActionManager maps each kind to an ActionList; Register creates the list on demand and
 * Unregister drops it when empty. FireBefore performs the actions in the order they were
 * registered, FireAfter in reverse. For item changes, the event carries a callback that
 * ItemChangesAction applies to its own target.
 */
#include "Core/Props/ActionManager.h"

#include <vector>

namespace iw {

namespace action_manager_detail {

// The shared items-changed kind: made once, never destroyed, unaffected by
// retain and release.
class SharedKind : public ActionDescriptor {
public:
    int32_t Retain() override { return 1; }
    int32_t Release() override { return 1; }
};

// The actions of a list, each retained for the walk.
std::vector<OPtr<Action>> Snapshot(MList* list) {
    // An action may register or unregister others while it runs. The copy keeps the walk steady
    // and its actions alive; one added meanwhile waits for the next event.
    std::vector<OPtr<Action>> actions;
    actions.reserve(static_cast<size_t>(list->Count()));
    for (int32_t i = 0; i < list->Count(); ++i)
        actions.emplace_back(static_cast<Action*>(list->At(i)));
    return actions;
}

}  // namespace action_manager_detail

ActionDescriptor* ItemChangesKind() {
    static action_manager_detail::SharedKind* const kind = new action_manager_detail::SharedKind();
    return kind;
}

void ItemAddedCallback(IItemChanges* target, Object* element) {
    if (target)
        target->ItemAdded(element);
}

void ItemRemovedCallback(IItemChanges* target, Object* element) {
    if (target)
        target->ItemRemoved(element);
}

void ItemChangedCallback(IItemChanges* target, Object* element) {
    if (target)
        target->ItemChanged(element);
}

// The other side is taken as a kind itself, not as a second descriptor. Addresses are compared as
// integers because < on unrelated pointers has no guaranteed order.
int32_t ItemChangesArgumentDescriptor::Compare(const Object* other) const {
    const auto own = reinterpret_cast<uintptr_t>(GetKind());
    const auto theirs = reinterpret_cast<uintptr_t>(other);
    return own < theirs ? -1 : (own > theirs ? 1 : 0);
}

void ItemChangesAction::Perform(ArgumentDescriptor* event) {
    ItemChangesArgumentDescriptor* items = event ? event->AsItemChanges() : nullptr;
    if (items && items->GetCallback())
        items->GetCallback()(value_, items->GetData());
}

ActionList* ActionList::Create() {
    return NewObject<ActionList>();
}

void ActionList::NotifyBefore(ArgumentDescriptor* event) {
    const auto actions = action_manager_detail::Snapshot(this);
    for (const OPtr<Action>& action : actions)
        if (IndexOf(action.get()) >= 0)
            action->Perform(event);
}

void ActionList::NotifyAfter(ArgumentDescriptor* event) {
    const auto actions = action_manager_detail::Snapshot(this);
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if (IndexOf(it->get()) >= 0)
            (*it)->PerformAfter(event);
}

ActionManager* ActionManager::Create() {
    auto* manager = NewObject<ActionManager>();
    manager->SetByAddress(true);
    return manager;
}

ActionList* ActionManager::ListOf(ActionDescriptor* kind) {
    return kind ? static_cast<ActionList*>(Lookup(kind)) : nullptr;
}

void ActionManager::Register(Action* action) {
    ActionDescriptor* kind = action ? action->GetKind() : nullptr;
    if (!kind)
        return;
    ActionList* list = ListOf(kind);
    if (!list) {
        // The manager's entry has to hold the list once fresh goes out of scope, since list is a
        // plain pointer.
        OPtr<ActionList> fresh(ActionList::Create());
        Set(kind, fresh.get());
        list = fresh.get();
    }
    // Registering an action twice keeps one entry, so it runs once per event and a single
    // Unregister removes it.
    if (list->IndexOf(action) < 0)
        list->Append(action);
}

void ActionManager::Unregister(Action* action) {
    ActionDescriptor* kind = action ? action->GetKind() : nullptr;
    ActionList* list = ListOf(kind);
    if (!list)
        return;
    list->Remove(action);
    if (list->Count() == 0)
        Remove(kind);
}

void ActionManager::FireBefore(ArgumentDescriptor* event) {
    if (!event)
        return;
    // Held for the whole walk: an action that unregisters the last one of its kind makes the
    // manager drop this list while it is still being walked.
    OPtr<ActionList> list(ListOf(event->GetKind()));
    if (list)
        list->NotifyBefore(event);
}

void ActionManager::FireAfter(ArgumentDescriptor* event) {
    if (!event)
        return;
    OPtr<ActionList> list(ListOf(event->GetKind()));
    if (list)
        list->NotifyAfter(event);
}

}  // namespace iw
