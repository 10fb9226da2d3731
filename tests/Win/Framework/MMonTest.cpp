// The plug-in monitor lists: one element per plug-in object whatever
// interface it is given through, removal, and telling the subscribers a
// key's name in list order.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/UnkHolder.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/MMon.h"

namespace iw {
namespace {

// A hand-made plug-in object is put through the monitor list and its reference count and recorded
// calls are checked. Each table function steps back from the interface pointer it gets to the
// owning Subscriber, then queries, counts or records there. The record is one process-wide list of
// "name:key" strings, which the fixture empties before each test. Subscribers live on a test's
// stack, so the list must let go of them before the test body ends.
std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

// A plug-in object with two interfaces laid out as a plug-in library lays
// them out: two table pointers, the monitor item's first; its IUnknown is
// the monitor item's. It can stop answering the monitor interface, or
// IUnknown altogether.
struct Subscriber {
    IPexIwMonitorItem monitor;
    IPexIwMenuItem menu;
    // Starts at 1 for the test's own hold, so 2 means the list keeps exactly one reference.
    // Reaching 0 destroys nothing; this is a plain counter.
    int refs = 1;
    bool answersUnknown = true;
    bool answersMonitor = true;
    const char* name;

    explicit Subscriber(const char* n);
    IPexUnknown* Monitor() { return reinterpret_cast<IPexUnknown*>(&monitor); }
    IPexUnknown* Menu() { return reinterpret_cast<IPexUnknown*>(&menu); }
};

Subscriber* OfMonitor(IPexIwMonitorItem* self) {
    return reinterpret_cast<Subscriber*>(reinterpret_cast<char*>(self) - offsetof(Subscriber, monitor));
}
// The menu pointer lies past the start of the object, so its own offset has to be taken off; using
// the monitor's would give a wrong Subscriber.
Subscriber* OfMenu(IPexIwMenuItem* self) {
    return reinterpret_cast<Subscriber*>(reinterpret_cast<char*>(self) - offsetof(Subscriber, menu));
}

// Both tables come here, so asking for IUnknown through either interface yields the same address,
// which is what lets two pointers be recognised as one object. The count rises only when an
// interface is handed out; a refusal leaves null in out and the count alone.
PexResult Query(Subscriber* s, const PexGuid* iid, void** out) {
    *out = nullptr;
    if (*iid == kIID_IPexUnknown && s->answersUnknown)
        *out = s->Monitor();
    else if (*iid == kIID_IPexIwMonitorItem && s->answersMonitor)
        *out = &s->monitor;
    else if (*iid == kIID_IPexIwMenuItem)
        *out = &s->menu;
    if (!*out)
        return kPexNoInterface;
    ++s->refs;
    return 0;
}

const IPexIwMonitorItemVtbl kMonitorVtbl = {
    [](IPexIwMonitorItem* self, const PexGuid* iid, void** out) { return Query(OfMonitor(self), iid, out); },
    [](IPexIwMonitorItem* self) { return uint32_t(++OfMonitor(self)->refs); },
    [](IPexIwMonitorItem* self) { return uint32_t(--OfMonitor(self)->refs); },
    [](IPexIwMonitorItem* self, const char* keyName) -> PexResult {
        Heard().push_back(std::string(OfMonitor(self)->name) + ":" + keyName);
        return 0;
    }};
const IPexIwMenuItemVtbl kMenuVtbl = {
    [](IPexIwMenuItem* self, const PexGuid* iid, void** out) { return Query(OfMenu(self), iid, out); },
    [](IPexIwMenuItem* self) { return uint32_t(++OfMenu(self)->refs); },
    [](IPexIwMenuItem* self) { return uint32_t(--OfMenu(self)->refs); },
    [](IPexIwMenuItem*, int32_t) -> PexResult { return 0; }};

// Defined below the two tables because it takes their addresses.
Subscriber::Subscriber(const char* n) : monitor{&kMonitorVtbl}, menu{&kMenuVtbl}, name(n) {}

class MMonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        Heard().clear();
        list = NewMMon();
    }
    void TearDown() override {
        // The list is dropped while the runtime it was made in still stands, the reverse of SetUp.
        list = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<MMon> list;
};

TEST_F(MMonTest, OneObjectThroughTwoInterfacesIsOneElement) {
    Subscriber a("a");
    EXPECT_EQ(list->AddItem(a.Monitor()), 1);
    EXPECT_EQ(list->AddItem(a.Menu()), 1) << "the same object";
    // Two adds leave 1 + 1 = 2, so any reference taken while identifying the object the second
    // time was given back.
    EXPECT_EQ(a.refs, 2) << "one reference, the holder's";
    EXPECT_NE(list->FindItem(a.Monitor()), nullptr);
    EXPECT_EQ(list->GetMetaClass()->name, std::string("MMon"));

    Subscriber b("b");
    EXPECT_EQ(list->AddItem(b.Menu()), 2);
    EXPECT_EQ(list->AddItem(nullptr), 2) << "null: nothing";
    Subscriber mute("mute");
    mute.answersUnknown = false;
    EXPECT_EQ(list->AddItem(mute.Monitor()), 2) << "no IUnknown: nothing";

    Subscriber absent("absent");
    EXPECT_EQ(list->RemoveItem(absent.Monitor()), 2) << "not in the list";
    EXPECT_EQ(absent.refs, 1);
    EXPECT_EQ(list->RemoveItem(a.Menu()), 1);
    EXPECT_EQ(a.refs, 1) << "the holder gave its reference back";
    EXPECT_EQ(list->FindItem(a.Monitor()), nullptr);
    // Needed before b goes out of scope: TearDown would otherwise release a reference on a dead
    // stack object.
    list->RemoveItem(b.Menu());
    EXPECT_EQ(b.refs, 1);
}

TEST_F(MMonTest, NotifyAllInListOrderSkippingThoseThatNoLongerAnswer) {
    Subscriber a("a"), b("b"), c("c");
    list->AddItem(a.Monitor());
    list->AddItem(b.Monitor());
    list->AddItem(c.Monitor());
    // Switched off after b was added: the interface is asked for at notification time, not
    // remembered from AddItem.
    b.answersMonitor = false;
    list->NotifyAll("CurrentFill");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"a:CurrentFill", "c:CurrentFill"}));
    EXPECT_EQ(a.refs, 2) << "the monitor interface was released after the call";
    EXPECT_EQ(c.refs, 2);

    // A long name is cut to the 259 bytes a plug-in's buffer holds.
    Heard().clear();
    // b was skipped, not removed, so it hears the next key again in its old place, index 1.
    b.answersMonitor = true;
    list->NotifyAll(std::string(400, 'k').c_str());
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[1], "b:" + std::string(259, 'k'));
    list = nullptr;
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
}

}  // namespace
}  // namespace iw
