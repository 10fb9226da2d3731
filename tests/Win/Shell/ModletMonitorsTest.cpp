// The plug-ins' key monitors in the started application: listeners
// registered through the callback's notifier slots hear of changes of their
// board key once each, not after they are removed, not while a plug-in
// writer works, and the registrations go with the component system's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Shell/IwApp.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MMon.h"
#include "Win/Shell/ModletMonitors.h"
#include "platform/app.h"
#include "platform/event.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw::modlet_monitors_test {
namespace {

// A plug-in object answering IPexIwMonitorItem (and IUnknown), noting the
// names it is told.
struct Listener {
    const IPexIwMonitorItemVtbl* vtbl;
    int refs = 1;
    std::vector<std::string> heard;
};
PexResult ListenerQuery(IPexIwMonitorItem* self, const PexGuid* iid, void** out) {
    if (std::memcmp(iid, &PexIID_IPexIwMonitorItem, sizeof *iid) == 0 ||
        std::memcmp(iid, &PexIID_IPexUnknown, sizeof *iid) == 0) {
        ++reinterpret_cast<Listener*>(self)->refs;
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t ListenerAddRef(IPexIwMonitorItem* self) {
    return uint32_t(++reinterpret_cast<Listener*>(self)->refs);
}
uint32_t ListenerRelease(IPexIwMonitorItem* self) {
    return uint32_t(--reinterpret_cast<Listener*>(self)->refs);
}
PexResult ListenerKeyChanged(IPexIwMonitorItem* self, const char* key) {
    reinterpret_cast<Listener*>(self)->heard.emplace_back(key);
    return 0;
}
const IPexIwMonitorItemVtbl kListenerVtbl = {ListenerQuery, ListenerAddRef, ListenerRelease, ListenerKeyChanged};

class ModletMonitorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir_ = apptest::MakeScratchSettings("iw-modletmonitors");
        started_ = apptest::StartFreshApplication();
    }
    void TearDown() override {
        apptest::CloseApplication(started_);
        apptest::RemoveScratchSettings(dir_);
    }
    std::filesystem::path dir_;
    apptest::StartedApp started_;
};

TEST_F(ModletMonitorsTest, ListenersHearOfTheirKeyOncePerChange) {
    ASSERT_TRUE(ModletHostStarted());
    MutantPanel* panel = GetMonitorPanel();
    ASSERT_NE(panel, nullptr) << "made by the start";
    ASSERT_NE(panel->GetBoard(), nullptr);
    MName* key = MNameIntern("PlugInMonitoredKey");
    panel->GetBoard()->Declare(key, nullptr);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    Listener a{&kListenerVtbl, 1, {}}, b{&kListenerVtbl, 1, {}};
    auto* la = reinterpret_cast<IPexUnknown*>(&a);
    auto* lb = reinterpret_cast<IPexUnknown*>(&b);

    EXPECT_EQ(cb->vtbl->IWIAddNotifier(cb, la, "NoBoardDeclaresThis"), 0);
    EXPECT_EQ(cb->vtbl->IWIAddNotifier(cb, la, "PlugInMonitoredKey"), 1);
    EXPECT_EQ(cb->vtbl->IWIAddNotifier(cb, la, "PlugInMonitoredKey"), 1);
    EXPECT_EQ(cb->vtbl->IWIAddNotifier(cb, lb, "PlugInMonitoredKey"), 1);
    ASSERT_NE(panel->ListenersOf(key), nullptr);
    EXPECT_EQ(panel->ListenersOf(key)->Count(), 2) << "a listener is kept once";

    OPtr<MString> value(NewMString("one"));
    panel->GetBoard()->Set(key, value.get());
    EXPECT_EQ(a.heard, std::vector<std::string>{"PlugInMonitoredKey"});
    EXPECT_EQ(b.heard, std::vector<std::string>{"PlugInMonitoredKey"});

    // While a plug-in writer works on a document nobody is told.
    OPtr<MString> writerTarget(NewMString("document"));
    CbkBeginWriter(writerTarget.get());
    panel->GetBoard()->Set(key, value.get());
    CbkEndWriter();
    EXPECT_EQ(a.heard.size(), 1u);

    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, la, "PlugInMonitoredKey"), 1);
    panel->GetBoard()->Set(key, value.get());
    EXPECT_EQ(a.heard.size(), 1u) << "removed";
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, lb, "PlugInMonitoredKey"), 1);
    EXPECT_EQ(panel->ListenersOf(key), nullptr) << "the last listener ends the key's list";
    panel->GetBoard()->Set(key, value.get());
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, lb, "PlugInMonitoredKey"), 0) << "no list any more";

    // The registrations last one run of the component system.
    EXPECT_EQ(cb->vtbl->IWIAddNotifier(cb, la, "PlugInMonitoredKey"), 1);
    const int refsBefore = a.refs;
    StopModletHost(false);
    EXPECT_EQ(GetMonitorPanel(), nullptr);
    EXPECT_LT(a.refs, refsBefore) << "the holder let the listener go";
    panel = nullptr;
    StartModletHost(kModletStartFull);
    ASSERT_NE(GetMonitorPanel(), nullptr);
    EXPECT_EQ(GetMonitorPanel()->ListenersOf(key), nullptr);
}

// A colour a plug-in drops on the active view at a point is applied there
// as a drop of the colour would be: the rectangle under the point takes it
// as its fill. Without a view, or with something that is no colour, the
// slot answers 0.
TEST_F(ModletMonitorsTest, AColourDroppedOnTheViewFillsTheElementThere) {
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    OPtr<Color6> red(NewColor6());
    red->SetCMYK(0, 65535, 65535, 0);
    const PexFixedPoint at{150 * 65536, 150 * 65536};
    EXPECT_EQ(cb->vtbl->IWIViewScroll(cb, red.get(), &at), 0) << "no document, no view";
    plat::send(started_.frame, plat::Ev::Command, 293, 293, 0);  // File > New
    DocMan* doc = GetCurrentDocMan();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(started_.app->GetValue(AppKey("ActiveView")), nullptr);
    OPtr<Path> square(NewRectPath(FixedRect{100 * 65536, 100 * 65536, 200 * 65536, 200 * 65536}));
    doc->InsertElement(square.get(), doc->GetDefaultLayer(), 0x7FFF);
    int fake = 0;
    EXPECT_EQ(cb->vtbl->IWIViewScroll(cb, &fake, &at), 0) << "not a colour";
    EXPECT_EQ(cb->vtbl->IWIViewScroll(cb, red.get(), &at), 1);
    auto* fill = ObjectCast<Procedure>(square->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(fill, nullptr) << "the square took a fill";
    EXPECT_EQ(fill->GetObjectProp(PropName(Prop::kColor), 0), red.get());
}


// A listener that offers no monitor interface (only the base one).
PexResult MuteQuery(IPexIwMonitorItem* self, const PexGuid* iid, void** out) {
    if (std::memcmp(iid, &PexIID_IPexUnknown, sizeof *iid) == 0) {
        ++reinterpret_cast<Listener*>(self)->refs;
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
const IPexIwMonitorItemVtbl kMuteVtbl = {MuteQuery, ListenerAddRef, ListenerRelease, ListenerKeyChanged};

// Switching documents moves the panel to the new document's board and
// replays every monitored key that board declares, once; a key only the
// old board declares is not replayed, and the old board's changes are no
// longer heard. A listener without the monitor interface is skipped and the
// walk goes on to the next one.
TEST_F(ModletMonitorsTest, SwitchingDocumentsReplaysTheKeysTheNewBoardDeclares) {
    plat::send(started_.frame, plat::Ev::Command, 293, 293, 0);  // File > New
    DocMan* first = GetCurrentDocMan();
    plat::send(started_.frame, plat::Ev::Command, 293, 293, 0);
    DocMan* second = GetCurrentDocMan();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    MutantPanel* panel = GetMonitorPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetBoard(), second->GetBoard()) << "the panel follows the current document";
    MName* both = MNameIntern("PlugInKeyOfBothDocuments");
    MName* own = MNameIntern("PlugInKeyOfTheSecondDocument");
    first->GetBoard()->Declare(both, nullptr);
    second->GetBoard()->Declare(both, nullptr);
    second->GetBoard()->Declare(own, nullptr);
    ::IPexIwCallback* cb = GetHostIwCallbackObject();
    ASSERT_NE(cb, nullptr);
    Listener mute{&kMuteVtbl, 1, {}}, a{&kListenerVtbl, 1, {}};
    auto* lm = reinterpret_cast<IPexUnknown*>(&mute);
    auto* la = reinterpret_cast<IPexUnknown*>(&a);
    ASSERT_EQ(cb->vtbl->IWIAddNotifier(cb, lm, both->GetString().c_str()), 1);
    ASSERT_EQ(cb->vtbl->IWIAddNotifier(cb, la, both->GetString().c_str()), 1);
    ASSERT_EQ(cb->vtbl->IWIAddNotifier(cb, la, own->GetString().c_str()), 1);

    // Leaving the second document replays its keys once more while its board
    // is still the panel's; what counts here is what the first one brings.
    second->Deactivate();
    a.heard.clear();
    first->Activate();
    EXPECT_EQ(panel->GetBoard(), first->GetBoard());
    EXPECT_EQ(a.heard, std::vector<std::string>{"PlugInKeyOfBothDocuments"});
    EXPECT_TRUE(mute.heard.empty());

    OPtr<MString> value(NewMString("changed"));
    second->GetBoard()->Set(both, value.get());
    EXPECT_EQ(a.heard.size(), 1u) << "the old document's board is no longer followed";
    first->GetBoard()->Set(both, value.get());
    EXPECT_EQ(a.heard.size(), 2u);

    first->Deactivate();
    a.heard.resize(2);
    second->Activate();
    ASSERT_EQ(a.heard.size(), 4u) << "each key the board declares, once";
    std::vector<std::string> replayed(a.heard.begin() + 2, a.heard.end());
    std::sort(replayed.begin(), replayed.end());
    EXPECT_EQ(replayed, (std::vector<std::string>{"PlugInKeyOfBothDocuments", "PlugInKeyOfTheSecondDocument"}));
    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, lm, both->GetString().c_str()), 1);
    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, la, both->GetString().c_str()), 1);
    EXPECT_EQ(cb->vtbl->IWIRemoveNotifier(cb, la, own->GetString().c_str()), 1);
    EXPECT_EQ(panel->ListenersOf(both), nullptr);
    EXPECT_EQ(panel->ListenersOf(own), nullptr);
}

}  // namespace
}  // namespace iw::modlet_monitors_test
