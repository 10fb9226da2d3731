#pragma once
// The document action bus: a small observer bus on which other objects
// register actions for kinds of events, and on which a document's elements
// fire events. The one kind in use is items-changed: when an element is
// inserted into, removed from or changed inside a list of a document, an
// ItemChangesArgumentDescriptor is fired on the bus of the element's
// document, and every registered ItemChangesAction passes it to the object
// it stands for (its IItemChanges interface). The master-page and symbol
// editing documents register such actions to follow the documents they
// mirror. A document reaches its bus through its DocumentContext, which
// creates the manager on first use.
//
// Firing walks a retained snapshot of the kind's actions, so an action
// registered or unregistered by another action while its kind fires
// neither changes the walk nor is read after release; an action
// unregistered during the walk is skipped when its turn comes.

#include <cstdint>

#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"

namespace iw {

class ArgumentDescriptor;

// The receiving side of items-changed events.
class IItemChanges {
public:
    virtual void ItemAdded(Object* element) = 0;
    virtual void ItemRemoved(Object* element) = 0;
    virtual void ItemChanged(Object* element) = 0;

protected:
    ~IItemChanges() = default;
};

// Names an event kind. The items-changed kind is one shared descriptor that
// ignores retain and release (ItemChangesKind).
class ActionDescriptor : public Object {
public:
    ActionDescriptor() = default;
};

// The items-changed kind.
ActionDescriptor* ItemChangesKind();

// One occurrence of an event with its arguments.
class ArgumentDescriptor : public ActionDescriptor {
public:
    ArgumentDescriptor() = default;
    virtual ActionDescriptor* GetKind() const = 0;
    // The items-changed event this is, or null (kind test without RTTI).
    virtual class ItemChangesArgumentDescriptor* AsItemChanges() { return nullptr; }
};

// The three callbacks an items-changed event carries: each calls one
// operation of the interface it is given with the element.
using ItemChangesCallback = void (*)(IItemChanges* target, Object* element);
void ItemAddedCallback(IItemChanges* target, Object* element);
void ItemRemovedCallback(IItemChanges* target, Object* element);
void ItemChangedCallback(IItemChanges* target, Object* element);

// Event items-changed: a callback and the element concerned.
class ItemChangesArgumentDescriptor : public ArgumentDescriptor {
public:
    ItemChangesArgumentDescriptor(ItemChangesCallback callback, Object* data) : callback_(callback), data_(data) {}

    ActionDescriptor* GetKind() const override { return ItemChangesKind(); }
    ItemChangesArgumentDescriptor* AsItemChanges() override { return this; }
    // Orders by kind: an event compares equal to its kind.
    int32_t Compare(const Object* other) const override;

    ItemChangesCallback GetCallback() const { return callback_; }
    Object* GetData() const { return data_; }

private:
    ItemChangesCallback callback_;
    Object* data_;  // not retained: events live only while they fire
};

// An observer registered for one kind.
class Action : public Object {
public:
    Action() = default;
    // Called by FireBefore.
    virtual void Perform(ArgumentDescriptor* event) = 0;
    // Called by FireAfter.
    virtual void PerformAfter(ArgumentDescriptor* event) = 0;
    virtual ActionDescriptor* GetKind() const = 0;
};

// The observer of items-changed standing for one IItemChanges interface.
class ItemChangesAction : public Action {
public:
    explicit ItemChangesAction(IItemChanges* value = nullptr) : value_(value) {}

    // Calls the event's callback with (value, the event's element) when the
    // event is an items-changed event; nothing otherwise.
    void Perform(ArgumentDescriptor* event) override;
    void PerformAfter(ArgumentDescriptor*) override {}
    ActionDescriptor* GetKind() const override { return ItemChangesKind(); }

    IItemChanges* GetValue() const { return value_; }
    void SetValue(IItemChanges* value) { value_ = value; }

private:
    IItemChanges* value_;  // not retained
};

// The actions of one kind in registration order.
class ActionList : public List {
public:
    ActionList() : List(classid::kObject) {}
    // -108 when memory runs out.
    static ActionList* Create();
    // Perform on every action, first registered first.
    void NotifyBefore(ArgumentDescriptor* event);
    // PerformAfter on every action, last registered first.
    void NotifyAfter(ArgumentDescriptor* event);
};

// The bus operations a document context forwards.
class IActionEvents {
public:
    virtual void Register(Action* action) = 0;
    virtual void Unregister(Action* action) = 0;
    virtual void FireBefore(ArgumentDescriptor* event) = 0;
    virtual void FireAfter(ArgumentDescriptor* event) = 0;

protected:
    ~IActionEvents() = default;
};

// kind -> ActionList. Releases every kind and list when destroyed.
class ActionManager : public MQuickDict, public IActionEvents {
public:
    ActionManager() = default;
    // An empty manager; -108 when memory runs out.
    static ActionManager* Create();

    // Appends the action to its kind's list (made on first use) unless it
    // is there already; nothing for null or a kind of none.
    void Register(Action* action) override;
    // Takes the action out of its kind's list; an emptied list takes its
    // kind out of the manager.
    void Unregister(Action* action) override;
    void FireBefore(ArgumentDescriptor* event) override;
    void FireAfter(ArgumentDescriptor* event) override;

    // The list of a kind, or null.
    ActionList* ListOf(ActionDescriptor* kind);
};

}  // namespace iw
