// The frame and tab gadgets of plug-in dialogs come from the plug-in
// session: a library that offers "FrameGadget" as an IPexUiProc gets it
// registered in the dialog layer's gadget registry when the host starts;
// classes nobody offers stay out, the colour well is always there, and the
// host's stop takes the session's gadgets away again.

#include <gtest/gtest.h>

#include <cstring>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Panels/PexDialogPanels.h"
#include "platform/app.h"

namespace iw::pex_session_gadgets_test {
namespace {

const PexGuid kAppClass{0xA9900001, 0x7E57, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
const PexGuid kFrameGadget{0x4E9543C8, 0xD73E, 0x11D0, {0xA5, 0xDA, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}};
// No callback below knows this class, so it stands for a gadget that no library offers.
const PexGuid kTabGroup{0xF232A1AC, 0xD73D, 0x11D0, {0x85, 0x92, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}};

// Compares the raw bytes, which works because the structure has no padding.
bool Same(const PexGuid& a, const PexGuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The library's frame gadget: an event procedure that counts its events.
struct GadgetObj {
    const IPexUiProcVtbl* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;
};
int gEvents = 0;
// A successful query adds a reference that the caller must release. For other interfaces the
// result is set to null.
PexResult GadgetQuery(IPexUiProc* self, const PexGuid* iid, void** out) {
    if (Same(*iid, PexIID_IPexUiProc) || Same(*iid, PexIID_IPexUnknown)) {
        ++reinterpret_cast<GadgetObj*>(self)->refs;
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t GadgetAddRef(IPexUiProc* self) { return uint32_t(++reinterpret_cast<GadgetObj*>(self)->refs); }
uint32_t GadgetRelease(IPexUiProc* self) {
    auto* g = reinterpret_cast<GadgetObj*>(self);
    if (--g->refs > 0)
        return uint32_t(g->refs);
    // The owner is read out before the object is freed. Its own reference is released last,
    // because the memory goes back through the owner's allocator.
    PexInstanceHeader* owner = g->owner;
    owner->allocator->vtbl->Free(owner->allocator, g);
    reinterpret_cast<IPexUnknown*>(owner)->vtbl->Release(reinterpret_cast<IPexUnknown*>(owner));
    return 0;
}
intptr_t GadgetInit(IPexUiProc*, void*) { return 1; }
intptr_t GadgetEvent(IPexUiProc*, uint32_t, int32_t, intptr_t, intptr_t) {
    ++gEvents;
    return 0;
}
// The first three entries are those of IPexUnknown in the same order, so code that knows only the
// base interface can call them.
const IPexUiProcVtbl kGadgetVtbl = {GadgetQuery, GadgetAddRef, GadgetRelease, GadgetInit, GadgetEvent};

// Offers no class objects, so the gadget can be had only through AppGetInterface.
PexResult AppGetClassObject(const PexGuid*, const PexGuid*, void** out) {
    *out = nullptr;
    return PEX_E_CLASSNOTREG;
}
PexResult AppGetInterface(PexInstanceHeader* instance, const PexGuid* cls, const PexGuid* iid, void** out) {
    *out = nullptr;
    // The application's handle (the session asks for one) shares the
    // gadget's object form: only its three unknown slots are used.
    const bool handle = Same(*cls, kAppClass) && Same(*iid, PexIID_IPexHandle);
    // Exactly two pairs are served: the application class as a handle and the frame gadget as an
    // event procedure.
    if (!handle && (!Same(*cls, kFrameGadget) || !Same(*iid, PexIID_IPexUiProc)))
        return PEX_E_NOINTERFACE;
    auto* g = static_cast<GadgetObj*>(instance->allocator->vtbl->Alloc(instance->allocator, sizeof(GadgetObj)));
    if (!g)
        return PEX_E_OUTOFMEMORY;
    *g = GadgetObj{&kGadgetVtbl, instance, 1};
    // Keeps the instance alive as long as the gadget. GadgetRelease gives this reference back.
    reinterpret_cast<IPexUnknown*>(instance)->vtbl->AddRef(reinterpret_cast<IPexUnknown*>(instance));
    *out = g;
    return 0;
}
// The instance is just the common header, with no data to construct or destroy.
PexResult AppGetClassForm(const PexGuid* cls, uint32_t* size, PexConstructor* ctor, PexDestructor* dtor) {
    if (!Same(*cls, kAppClass) && !Same(*cls, kFrameGadget))
        return PEX_E_CLASSNOTREG;
    *size = sizeof(PexInstanceHeader);
    *ctor = nullptr;
    *dtor = nullptr;
    return 0;
}
PexResult AppCanUnloadNow() { return PEX_E_CANNOTUNLOAD; }
// Lists what the library offers, closed by an empty record. The array is local, so a copy from the
// given allocator is handed out.
PexResult AppGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    const PexClassInfo records[] = {{kAppClass, 1, PexIID_ClassFactory, 1},
                                    {kAppClass, 1, PexIID_IPexHandle, 1},
                                    {kFrameGadget, 1, PexIID_ClassFactory, 1},
                                    {kFrameGadget, 1, PexIID_IPexUiProc, 1},
                                    {}};
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, sizeof records));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    std::memcpy(static_cast<void*>(info), records, sizeof records);
    *out = info;
    return 0;
}

// Global because a gadget maker is a plain function that gets only the class id.
PexSession* gSession = nullptr;
// The colour well comes from the built-in maker, every other class from the session. A null result
// means that the class is not registered.
IPexUnknown* TestMaker(const PexGuid& classId) {
    return Same(classId, PexCLSID_IWColorWell) ? MakeBuiltInGadget(classId) : MakeSessionGadget(gSession, classId);
}

class PexSessionGadgetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        EuiLayer() = EuiLayerState{};
        InstallPexDialogLayer();
        ASSERT_EQ(EuiInitialize(), 0);
        IPexCalloc* host = CIWCallocCreate();
        ASSERT_EQ(PexCreateSession(host, nullptr, &kAppClass, &gSession), 0);
        // Drops the test's own reference; the session was given the allocator and goes on using
        // it.
        host->vtbl->Release(host);
        ASSERT_EQ(PexSessionOpen(gSession), 0);
        // The callbacks are set before the modlets are registered, so that the application's
        // classes can be found from then on.
        ASSERT_EQ(PexSetAppClassCallbacks(gSession, AppGetClassObject, AppGetInterface, AppGetClassForm,
                                          AppCanUnloadNow, AppGetClassInfo),
                  0);
        ASSERT_EQ(PexRegisterModlets(gSession, nullptr, nullptr), 0);
        gEvents = 0;
    }
    void TearDown() override {
        // The gadgets go before the session, since their code and memory belong to its instances.
        // The maker is removed as well, because it reads gSession.
        UnregisterBuiltInGadgets();
        SetBuiltInGadgetMaker(nullptr);
        EuiShutdown();
        EuiLayer() = EuiLayerState{};
        if (gSession)
            PexDestroySession(&gSession);
    }
    static bool Registered(const char* name) { return FindGadgetRecord(EuiLayer().gadgets, name) != nullptr; }
};

TEST_F(PexSessionGadgetsTest, TheSessionMakesTheClassesItsLibrariesOffer) {
    IPexUnknown* frame = MakeSessionGadget(gSession, kFrameGadget);
    ASSERT_NE(frame, nullptr);
    auto* proc = reinterpret_cast<IPexUiProc*>(frame);
    proc->vtbl->Event(proc, 0, 1045, 0, 0);
    // The counter rises only in GadgetEvent, so this shows that the session returned the library's
    // object and not a substitute.
    EXPECT_EQ(gEvents, 1) << "the library's own procedure";
    // The last reference: it frees the gadget and releases the instance behind it.
    frame->vtbl->Release(frame);
    EXPECT_EQ(MakeSessionGadget(gSession, kTabGroup), nullptr) << "offered by nobody";
    EXPECT_EQ(MakeSessionGadget(nullptr, kFrameGadget), nullptr) << "no session";
}

TEST_F(PexSessionGadgetsTest, RegisteredWithTheSessionAndGoneWithIt) {
    SetBuiltInGadgetMaker(&TestMaker);
    // The result counts new registrations: the colour well and the frame gadget make 2, and the
    // tab classes add nothing.
    EXPECT_EQ(RegisterBuiltInGadgets(), 2);
    EXPECT_TRUE(Registered("IWColorWell"));
    EXPECT_TRUE(Registered("FrameGadget"));
    EXPECT_FALSE(Registered("TabGroup"));
    EXPECT_FALSE(Registered("TabGadget"));
    // A second registration (the host started again) keeps one of each.
    EXPECT_EQ(RegisterBuiltInGadgets(), 0);
    // The host's stop lets the session's gadgets go, the colour well stays.
    InstallPexDialogs();
    // Event 2 acts as the host's stop here, and event 1 below as its start.
    NotifyAppEventListeners(2);
    EXPECT_FALSE(Registered("FrameGadget"));
    EXPECT_TRUE(Registered("IWColorWell"));
    // Set once more so that the coming start asks this test's session, whichever maker is in place
    // by now.
    SetBuiltInGadgetMaker(&TestMaker);
    NotifyAppEventListeners(1);
    EXPECT_TRUE(Registered("FrameGadget")) << "the next start registers it again";
    ShutDownPexDialogs();
    EXPECT_FALSE(Registered("FrameGadget"));
}

}  // namespace
}  // namespace iw::pex_session_gadgets_test
