/*
 * Gives plug-in dialogs the colour well as a counted gadget procedure and connects the gadget
 * registry to the plug-in host. A window event enters ColorWellProc::Event, is repacked as a
 * GadgetMessage and goes to the IWColorWell kept for that window. The well answers outward through
 * its WellWindowOwner, which repaints the window, notifies its parent or brings up the mixer.
 * Class ids other than the colour well's go to the running plug-in session, so gadgets are
 * registered at install and again when the host starts. ShutDownPexDialogs takes the listener out
 * before it unregisters the gadgets and ends the dialog layer.
 */
#include "Win/Panels/PexDialogPanels.h"

#include <cstring>
#include <map>

#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexDialogs.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorWell.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace {

bool SameGuid(const PexGuid& a, const PexGuid& b) { return std::memcmp(&a, &b, sizeof(PexGuid)) == 0; }

// The gadget window a colour well draws into and reports through.
class WellWindowOwner : public GadgetOwner {
public:
    explicit WellWindowOwner(plat::WindowId w) : window_(w) {}
    void* QueryInterface(const void*) override { return nullptr; }
    int32_t Retain() override { return ++refs_; }
    int32_t Release() override {
        const int32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    plat::Rect GetItemRect() override { return plat::clientRect(window_); }
    int32_t GetItemId() override { return int32_t(plat::windowLong(window_, plat::GWL_ID)); }
    void Redraw() override { plat::invalidate(window_, static_cast<const plat::Rect*>(nullptr), true); }
    void NotifyParent(int32_t message, int32_t itemId) override {
        EUISendMessageImpl(plat::parent(window_), message, intptr_t(window_), itemId);
    }
    // The mixer is usable during a modal plug-in dialog because ColorPanelsForPexModal has enabled
    // it.
    void EditColor(Color6* color) override { BringColorMixerForward(color); }

private:
    plat::WindowId window_;
    int32_t refs_ = 1;
};

// The registered procedure: one colour well per gadget window, made when
// the window is created and let go when it is destroyed.
struct ColorWellProc {
    // Has to stay the first member: Of turns the interface pointer straight back into the struct,
    // which works only while both share one address.
    IPexUiProc iface;
    int32_t refs = 1;
    std::map<plat::WindowId, IWColorWell*> wells;

    static ColorWellProc* Of(IPexUiProc* p) { return reinterpret_cast<ColorWellProc*>(p); }
    static PexResult Query(IPexUiProc* self, const PexGuid* iid, void** out) {
        // Both accepted ids give the same pointer with one more count, which the caller has to
        // release.
        if (SameGuid(*iid, PexIID_IPexUiProc) || SameGuid(*iid, PexIID_IPexUnknown)) {
            *out = self;
            AddRef(self);
            return PEX_OK;
        }
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t AddRef(IPexUiProc* self) { return uint32_t(++Of(self)->refs); }
    static uint32_t Release(IPexUiProc* self) {
        ColorWellProc* p = Of(self);
        const int32_t left = --p->refs;
        if (left == 0) {
            // Wells whose windows sent no kEuiDestroyed are still in the map here, and the
            // procedure's count on them is given back.
            for (auto& [w, well] : p->wells)
                well->InnerRelease();
            delete p;
        }
        return uint32_t(left);
    }
    static intptr_t Init(IPexUiProc*, void*) { return 1; }
    static intptr_t Event(IPexUiProc* self, uint32_t w, int32_t code, intptr_t first, intptr_t second) {
        ColorWellProc* p = Of(self);
        auto it = p->wells.find(w);
        if (code == kEuiCreated) {
            // A second create for the same window keeps the well it already has.
            if (it != p->wells.end())
                return 0;
            auto* owner = new WellWindowOwner(w);
            IWColorWell* well = IWColorWell::Create(owner);
            owner->Release();  // the well holds it
            // Listed before the well gets kGadgetCreate, so an event raised for this window during
            // that message already finds it.
            p->wells[w] = well;
            GadgetMessage m;
            m.message = kGadgetCreate;
            m.data = reinterpret_cast<void*>(plat::prop(w, kPropUserData));
            return well->MessageProc(m);
        }
        if (it == p->wells.end())
            return 0;
        IWColorWell* well = it->second;
        GadgetMessage m;
        // The code goes on unchanged unless a case replaces it, as kEuiMouseDown becomes
        // kGadgetClick.
        m.message = code;
        switch (code) {
        case kEuiDestroyed:
            // Out of the map before the release, so an event that comes in while the well goes
            // away finds no entry and returns 0.
            p->wells.erase(it);
            well->InnerRelease();
            return 1;
        case kEuiPaint: {
            plat::Rect area;
            bool erase = false;
            auto dc = plat::DC::paint(w, area, erase);
            if (!dc)
                return 0;
            dc->fillRect(plat::clientRect(w), plat::sysColorBrush(plat::COLOR_BTNFACE));
            // Borrowed: dc lives until this case returns, which covers the well's drawing over the
            // filled background.
            m.dc = dc.get();
            return well->MessageProc(m);
        }
        case kEuiMouseDown:
            m.message = kGadgetClick;
            m.point = EuiUnpackPoint(first);
            return well->MessageProc(m);
        case kEuiGetValue:
            m.code = int32_t(first);
            // When reading, second is the address that receives the object; in kEuiSetValue below
            // it is the object itself.
            m.out = reinterpret_cast<Object**>(second);
            return well->MessageProc(m);
        case kEuiSetValue:
            m.code = int32_t(first);
            m.value = reinterpret_cast<Object*>(second);
            return well->MessageProc(m);
        case kGadgetDrop:
        case kGadgetDragOver:
        case kGadgetDragEnter:
        case kGadgetDragLeave:
            m.point = EuiUnpackPoint(first);
            m.value = reinterpret_cast<Object*>(second);
            return well->MessageProc(m);
        default:
            return 0;
        }
    }
};

}  // namespace

void ColorPanelsForPexModal(bool running) {
    if (running) {
        EnableColorListPanel(true);
        EnableColorMixerPanel(true);
        EnableTintsPanel(true);
        LockColorPanels(false);
    } else {
        // Mirrors the branch above in reverse: the lock call comes first, then the panels are
        // disabled.
        LockColorPanels(true);
        EnableColorListPanel(false);
        EnableColorMixerPanel(false);
        EnableTintsPanel(false);
    }
}

IPexUnknown* MakeSessionGadget(PexSession* session, const PexGuid& classId) {
    if (!session)
        return nullptr;
    void* made = nullptr;
    // A zero result with a null instance counts as a failure too.
    if (PexCreateInstance(session, &classId, &PexIID_IPexUiProc, &made) != 0 || !made)
        return nullptr;
    return static_cast<IPexUnknown*>(made);
}

IPexUnknown* MakeBuiltInGadget(const PexGuid& classId) {
    // The frame and tab gadgets are components a plug-in library may offer:
    // the running plug-in session makes them, or nothing does.
    if (!SameGuid(classId, PexCLSID_IWColorWell))
        return MakeSessionGadget(GetModletSession(), classId);
    // Static because each procedure keeps the table's address in iface.vtbl after this call
    // returns; they all share the one table.
    static const IPexUiProcVtbl vtbl = {ColorWellProc::Query, ColorWellProc::AddRef, ColorWellProc::Release,
                                        ColorWellProc::Init, ColorWellProc::Event};
    auto* proc = new ColorWellProc();
    proc->iface.vtbl = &vtbl;
    // The count of 1 that the procedure starts with passes to the caller.
    return reinterpret_cast<IPexUnknown*>(&proc->iface);
}

namespace {

// The plug-in host's start registers the gadgets its session offers (the
// colour well is there already and stays); its stop lets them go while
// their libraries are still loaded.
void GadgetsAtHostStart(int32_t, void*) { RegisterBuiltInGadgets(); }
void GadgetsAtHostStop(int32_t, void*) {
    for (const char* name : {"TabGadget", "TabGroup", "FrameGadget"})
        UnregisterGadget(name);
}
const AppEventListener kGadgetListener{&GadgetsAtHostStart, &GadgetsAtHostStop, nullptr};

}  // namespace

void InstallPexDialogs() {
    InstallPexDialogLayer();
    SetPexModalPanelsHook(&ColorPanelsForPexModal);
    SetBuiltInGadgetMaker(&MakeBuiltInGadget);
    // Without a running plug-in session MakeBuiltInGadget can make only the colour well;
    // GadgetsAtHostStart registers again once a session can offer the others.
    if (EuiInitialize() == kEuiOk)
        RegisterBuiltInGadgets();
    // Taken out first so that a repeated install does not list the listener twice.
    RemoveAppEventListener(kGadgetListener);
    AddAppEventListener(kGadgetListener);
}

void ShutDownPexDialogs() {
    // The listener goes first, so a host start during shutdown cannot register gadgets again.
    RemoveAppEventListener(kGadgetListener);
    UnregisterBuiltInGadgets();
    EuiShutdown();
}

}  // namespace iw
