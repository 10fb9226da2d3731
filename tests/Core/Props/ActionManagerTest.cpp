// The document action bus: registration once per action, kinds dropped
// with their last action, firing order, changes of the list while it
// fires, and the items-changed events of element lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ActionManager.h"

namespace iw::action_manager_test {
namespace {

// An observer that logs what it hears.
class Listener : public IItemChanges {
public:
    // The log is borrowed and must outlive the listener. Observers that share one log record their
    // calls in the order they happen.
    Listener(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void ItemAdded(Object*) override { log_->push_back(name_ + " added"); }
    void ItemRemoved(Object*) override { log_->push_back(name_ + " removed"); }
    void ItemChanged(Object*) override { log_->push_back(name_ + " changed"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// An action that logs both directions of firing and may unregister
// another action while it is performed.
class LoggingAction : public ItemChangesAction {
public:
    // Sets no listener, so until SetValue is called the log shows just this action's own "before"
    // and "after" lines.
    LoggingAction(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    // Logs first, then unregisters the victim, then lets the base class tell the listener, so the
    // "before" line appears even when the action removes itself.
    void Perform(ArgumentDescriptor* event) override {
        log_->push_back("before " + name_);
        // The exchange clears victim before Unregister runs. A second firing therefore does not
        // unregister it again, and no pointer is left to an action that may have died with the
        // bus's reference.
        if (manager && victim)
            manager->Unregister(std::exchange(victim, nullptr));
        // When the victim is this very action, the bus has already let go of it here, so someone
        // else must hold a reference for this call to be valid.
        ItemChangesAction::Perform(event);
    }
    // Does not call the base class, so FireAfter leaves one line for each of these actions and
    // nothing from a listener.
    void PerformAfter(ArgumentDescriptor*) override { log_->push_back("after " + name_); }

    // Both pointers are borrowed. While either is null, Perform unregisters nothing.
    ActionManager* manager = nullptr;
    Action* victim = nullptr;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class ActionManagerTest : public ::testing::Test {
protected:
    // The runtime is shared by the whole process, so it is reset on both sides of a test to keep
    // one test's objects out of the next.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // The callback picks which listener method the event ends in. The tests pass Event(...).get()
    // straight to the bus, which works because the temporary owner lives until the end of that
    // statement.
    OPtr<ItemChangesArgumentDescriptor> Event(ItemChangesCallback callback) {
        OPtr<ItemChangesArgumentDescriptor> event(NewObject<ItemChangesArgumentDescriptor>(callback, nullptr));
        return event;
    }
    std::vector<std::string> log;
};

TEST_F(ActionManagerTest, AnActionRegisteredTwiceRunsOnce) {
    OPtr<ActionManager> bus(ActionManager::Create());
    EXPECT_EQ(bus->GetClassId(), 239);
    Listener listener(&log, "L");
    OPtr<ItemChangesAction> action(NewObject<ItemChangesAction>(&listener));
    bus->Register(action.get());
    bus->Register(action.get());
    // A null action is ignored, as is the null event fired below; neither may add a line or a list
    // entry.
    bus->Register(nullptr);
    ASSERT_NE(bus->ListOf(ItemChangesKind()), nullptr);
    EXPECT_EQ(bus->ListOf(ItemChangesKind())->Count(), 1);
    bus->FireBefore(Event(&ItemAddedCallback).get());
    bus->FireBefore(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"L added"}));
}

TEST_F(ActionManagerTest, UnregisteringTheLastActionDropsTheKind) {
    OPtr<ActionManager> bus(ActionManager::Create());
    Listener listener(&log, "L");
    OPtr<ItemChangesAction> action(NewObject<ItemChangesAction>(&listener));
    bus->Register(action.get());
    bus->Unregister(action.get());
    EXPECT_EQ(bus->ListOf(ItemChangesKind()), nullptr);
    EXPECT_EQ(bus->Count(), 0);
    // With the kind gone there is no list to walk, and firing has to pass quietly.
    bus->FireBefore(Event(&ItemRemovedCallback).get());
    EXPECT_TRUE(log.empty());
    // The test's own pointer is the one reference left, which shows that the bus gave its
    // reference back.
    EXPECT_EQ(action->GetRefCount(), 1);
}

TEST_F(ActionManagerTest, BeforeInRegistrationOrderAfterInReverse) {
    OPtr<ActionManager> bus(ActionManager::Create());
    OPtr<LoggingAction> a(NewObject<LoggingAction>(&log, "A")), b(NewObject<LoggingAction>(&log, "B"));
    bus->Register(a.get());
    bus->Register(b.get());
    // Neither action has a listener, so the item callback adds nothing and the log holds the bare
    // firing order.
    bus->FireBefore(Event(&ItemChangedCallback).get());
    bus->FireAfter(Event(&ItemChangedCallback).get());
    EXPECT_EQ(log, (std::vector<std::string>{"before A", "before B", "after B", "after A"}));
}

TEST_F(ActionManagerTest, UnregisteringWhileFiringIsSafe) {
    OPtr<ActionManager> bus(ActionManager::Create());
    Listener listener(&log, "B");
    OPtr<LoggingAction> a(NewObject<LoggingAction>(&log, "A"));
    OPtr<LoggingAction> b(NewObject<LoggingAction>(&log, "B"));
    // B gets a listener so that a wrongly performed B would show up twice in the log, as "before
    // B" and as "B added".
    b->SetValue(&listener);
    bus->Register(a.get());
    bus->Register(b.get());
    // A takes B and then itself off the bus while the kind fires: the
    // list is emptied and dropped under the walk.
    a->manager = bus.get();
    a->victim = b.get();
    Action* self = a.get();
    b.reset();  // the bus holds the only reference to B
    bus->FireBefore(Event(&ItemAddedCallback).get());
    EXPECT_EQ(log, (std::vector<std::string>{"before A"})) << "B was unregistered before its turn";
    // In the second round A is the last action on the list and removes itself, so the kind is
    // dropped in mid-walk. The test's pointer a keeps the object alive until Perform returns.
    a->victim = self;
    log.clear();
    bus->FireBefore(Event(&ItemAddedCallback).get());
    EXPECT_EQ(log, (std::vector<std::string>{"before A"}));
    EXPECT_EQ(bus->ListOf(ItemChangesKind()), nullptr);
}

TEST_F(ActionManagerTest, ElementListsFireOnTheirDocumentsBus) {
    DocMan doc;
    Listener listener(&log, "doc");
    OPtr<ItemChangesAction> action(NewObject<ItemChangesAction>(&listener));
    // A document has no bus until the first action is registered with it.
    EXPECT_EQ(doc.GetActionManager(), nullptr);
    doc.Register(action.get());
    ASSERT_NE(doc.GetActionManager(), nullptr);
    OPtr<Path> p;
    {
        CurrentDocContextScope scope(&doc);  // the path belongs to the document
        p = NewRectPath(FixedRect{0, 0, 65536, 65536});
    }
    doc.InsertElement(p.get(), doc.GetDefaultLayer(), 0x7FFF);
    doc.RemoveElement(p.get(), true, true);
    // The path has left the document by now and lives on through p. The event still reaches the
    // document's bus because it is fired on the document directly.
    doc.FireItemChanged(p.get());
    EXPECT_EQ(log, (std::vector<std::string>{"doc added", "doc removed", "doc changed"}));
    doc.Unregister(action.get());
    doc.FireItemChanged(p.get());
    // The count stays at three, so the last FireItemChanged found nobody to tell.
    EXPECT_EQ(log.size(), 3u);
    // An event compares equal to its kind.
    OPtr<ItemChangesArgumentDescriptor> event(Event(&ItemAddedCallback));
    // The kind carries no particular callback, yet it matches an "added" event, in line with one
    // registration hearing all three sorts of change.
    EXPECT_EQ(event->Compare(ItemChangesKind()), 0);
}

}  // namespace
}  // namespace iw::action_manager_test
