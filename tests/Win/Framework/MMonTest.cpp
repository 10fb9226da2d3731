// The plug-in monitor lists: one element per plug-in object whatever
// interface it is given through, removal, and telling the subscribers a
// key's name in list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Mutant/PathOpsClass.h"
#include "Core/Mutant/UnkHolder.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/MMon.h"

namespace iw {
namespace {

std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

// A plug-in object with two interfaces; its IUnknown is the monitor item's
// base. It can stop answering the monitor interface, or IUnknown altogether.
class Subscriber final : public IPexIwMonitorItem, public IPexIwMenuItem {
public:
    explicit Subscriber(std::string name) : name_(std::move(name)) {}
    int32_t QueryInterface(const PexGuid& iid, void** out) override {
        *out = nullptr;
        if (iid == kIID_IPexUnknown && answersUnknown)
            *out = static_cast<IPexUnknown*>(static_cast<IPexIwMonitorItem*>(this));
        else if (iid == kIID_IPexIwMonitorItem && answersMonitor)
            *out = static_cast<IPexIwMonitorItem*>(this);
        else if (iid == kIID_IPexIwMenuItem)
            *out = static_cast<IPexIwMenuItem*>(this);
        if (!*out)
            return kPexNoInterface;
        ++refs;
        return 0;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    int32_t KeyChanged(const char* keyName) override {
        Heard().push_back(name_ + ":" + keyName);
        return 0;
    }
    int32_t Invoke(int32_t) override { return 0; }

    int refs = 1;
    bool answersUnknown = true;
    bool answersMonitor = true;

private:
    std::string name_;
};

class MMonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        Heard().clear();
        list = NewMMon();
    }
    void TearDown() override {
        list = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<MMon> list;
};

TEST_F(MMonTest, OneObjectThroughTwoInterfacesIsOneElement) {
    Subscriber a("a");
    EXPECT_EQ(list->AddItem(static_cast<IPexIwMonitorItem*>(&a)), 1);
    EXPECT_EQ(list->AddItem(static_cast<IPexIwMenuItem*>(&a)), 1) << "the same object";
    EXPECT_EQ(a.refs, 2) << "one reference, the holder's";
    EXPECT_NE(list->FindItem(static_cast<IPexUnknown*>(static_cast<IPexIwMonitorItem*>(&a))), nullptr);
    EXPECT_EQ(list->GetMetaClass()->name, std::string("MMon"));

    Subscriber b("b");
    EXPECT_EQ(list->AddItem(static_cast<IPexIwMenuItem*>(&b)), 2);
    EXPECT_EQ(list->AddItem(nullptr), 2) << "null: nothing";
    Subscriber mute("mute");
    mute.answersUnknown = false;
    EXPECT_EQ(list->AddItem(static_cast<IPexIwMonitorItem*>(&mute)), 2) << "no IUnknown: nothing";

    Subscriber absent("absent");
    EXPECT_EQ(list->RemoveItem(static_cast<IPexIwMonitorItem*>(&absent)), 2) << "not in the list";
    EXPECT_EQ(absent.refs, 1);
    EXPECT_EQ(list->RemoveItem(static_cast<IPexIwMenuItem*>(&a)), 1);
    EXPECT_EQ(a.refs, 1) << "the holder gave its reference back";
    EXPECT_EQ(list->FindItem(static_cast<IPexUnknown*>(static_cast<IPexIwMonitorItem*>(&a))), nullptr);
    list->RemoveItem(static_cast<IPexIwMenuItem*>(&b));
    EXPECT_EQ(b.refs, 1);
}

TEST_F(MMonTest, NotifyAllInListOrderSkippingThoseThatNoLongerAnswer) {
    Subscriber a("a"), b("b"), c("c");
    list->AddItem(static_cast<IPexIwMonitorItem*>(&a));
    list->AddItem(static_cast<IPexIwMonitorItem*>(&b));
    list->AddItem(static_cast<IPexIwMonitorItem*>(&c));
    b.answersMonitor = false;
    list->NotifyAll("CurrentFill");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"a:CurrentFill", "c:CurrentFill"}));
    EXPECT_EQ(a.refs, 2) << "the monitor interface was released after the call";
    EXPECT_EQ(c.refs, 2);

    // A long name is cut to the 259 bytes a plug-in's buffer holds.
    Heard().clear();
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
