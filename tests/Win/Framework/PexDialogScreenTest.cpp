// A test plug-in's dialog built from its module's "UILIST" resource by the
// dialog layer: a dial with its value text, icon buttons, a radio group, a
// divider, a scroll group, a nested group, a command menu, OK and Cancel.
// The plug-in's event procedure is plain C over the component interface
// (PexUiProc.h) and a small table of host calls.
//
// Headless it drags the dial, tabs out of the nested group and presses OK.
// With IW_PEXDIALOG_SCREEN=1 on a display it shows the dialog modelessly
// first (roll it up and down from its system menu, close it with OK), then
// modally until OK or Cancel, for a look and for xdotool.
#include "tests/support/FrameworkSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexDialogs.h"
#include "platform/dialog.h"

// ---- the test plug-in (C) ----
extern "C" {

typedef struct TestPluginHost {
    intptr_t (*send)(uint32_t window, int32_t code, intptr_t first, intptr_t second);
    uint32_t (*item)(uint32_t parent, int32_t id);
    void (*setText)(uint32_t window, const char* text);
    void (*command)(uint32_t window, int32_t id);
    uint32_t (*topLevel)(uint32_t window);
} TestPluginHost;

typedef struct TestPlugin {
    IPexUiProc iface;
    int32_t refs;
    const TestPluginHost* host;
    int32_t lastDial;
    int32_t hits;
} TestPlugin;

static PexResult TestPluginQuery(IPexUiProc* self, const PexGuid* iid, void** out) {
    if (memcmp(iid, &PexIID_IPexUiProc, sizeof(PexGuid)) == 0 || memcmp(iid, &PexIID_IPexUnknown, sizeof(PexGuid)) == 0) {
        *out = self;
        ((TestPlugin*)self)->refs++;
        return PEX_OK;
    }
    *out = NULL;
    return PEX_E_NOINTERFACE;
}
static uint32_t TestPluginAddRef(IPexUiProc* self) { return (uint32_t)++((TestPlugin*)self)->refs; }
static uint32_t TestPluginRelease(IPexUiProc* self) { return (uint32_t)--((TestPlugin*)self)->refs; }
static intptr_t TestPluginInit(IPexUiProc* self, void* record) {
    ((TestPlugin*)self)->host = (const TestPluginHost*)record;
    return 1;
}
// The dial's value goes to the text beside it; OK and Cancel end the dialog.
static intptr_t TestPluginEvent(IPexUiProc* self, uint32_t w, int32_t code, intptr_t first, intptr_t second) {
    TestPlugin* p = (TestPlugin*)self;
    const TestPluginHost* h = p->host;
    if ((code == 1046 || code == 1045) && second == 101) {
        int32_t value = 0;
        char text[32];
        h->send((uint32_t)first, 1051, 0, (intptr_t)&value);
        p->lastDial = value;
        snprintf(text, sizeof text, "%d", (int)value);
        h->setText(h->item(w, 102), text);
    } else if (code == 1045) {
        p->hits++;
    } else if (code == 0x0111 && h->topLevel(w) != w && (first & 0xFFFF) >= 1 && (first & 0xFFFF) <= 2 && (first >> 16) == 0) {
        h->command(h->topLevel(w), (int32_t)(first & 0xFFFF));
    }
    return 0;
}
static const IPexUiProcVtbl kTestPluginVtbl = {TestPluginQuery, TestPluginAddRef, TestPluginRelease, TestPluginInit,
                                               TestPluginEvent};

}  // extern "C"

namespace iw {
namespace pexscreen_test {
namespace {

namespace fs = std::filesystem;

std::string I16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), '\0', ','}; }
std::string Txt(const std::string& t) { return t + std::string("\0,", 2); }
std::string Item(int kind, int id, const std::string& name, int left, int top, int right, int bottom) {
    return I16(kind) + I16(id) + Txt(name) + Txt(std::to_string(top)) + Txt(std::to_string(left)) +
           Txt(std::to_string(bottom)) + Txt(std::to_string(right));
}
std::string Prop(int id, int type, const std::string& value) { return I16(id) + I16(type) + Txt(value); }
const std::string kProps = I16(-2);
const std::string kEnd = I16(-3);

// The test plug-in's dialog: the root group, then its items.
std::string TestDialogList() {
    // An item's visible text is its text attribute; its name is its gadget
    // name. Nested lists end with the shipped end record (kind -1).
    const auto text = [](const std::string& t) { return Prop(0, 5, t); };
    const std::string nestedEnd = Item(-1, 0, "Default", 0, 0, 0, 0) + kProps;
    return Item(19, 100, "TestPlugin", 0, 0, 380, 270) + kProps +
           Item(10, 101, "", 14, 10, 78, 74) + Prop(0, 2, "30") + kProps +
           Item(14, 102, "", 86, 34, 140, 52) + text("30") + kProps +
           Item(5, 103, "", 14, 86, 46, 118) + kProps +
           Item(5, 104, "", 52, 86, 84, 118) + kProps +
           Item(15, 105, "", 160, 10, 370, 100) + kProps +
               Item(3, 106, "", 8, 4, 140, 26) + text("Small") + kProps +
               Item(3, 107, "", 8, 32, 140, 54) + text("Medium") + kProps +
               Item(3, 108, "", 8, 60, 140, 82) + text("Large") + kProps +
           nestedEnd +
           Item(23, 109, "", 10, 124, 370, 144) + text("Options") + kProps +
           Item(21, 110, "", 10, 150, 180, 222) + kProps +
           Item(19, 111, "", 190, 150, 370, 222) + kProps +
               Item(13, 112, "", 8, 6, 170, 28) + text("first") + kProps +
               Item(13, 113, "", 8, 38, 170, 60) + text("second") + kProps +
           nestedEnd +
           Item(22, 114, "", 10, 234, 110, 254) + Prop(3, 5, "Mode") + kProps +
           Item(2, 1, "", 210, 234, 284, 258) + text("OK") + kProps +
           Item(2, 2, "", 294, 234, 368, 258) + text("Cancel") + kProps + nestedEnd + kEnd;
}

TestPluginHost& Host() {
    static TestPluginHost host = {
        [](uint32_t w, int32_t code, intptr_t a, intptr_t b) { return EUISendMessageImpl(w, code, a, b); },
        [](uint32_t parent, int32_t id) -> uint32_t { return plat::child(parent, uint32_t(id)); },
        [](uint32_t w, const char* text) { SetItemText(w, text); },
        [](uint32_t w, int32_t id) { plat::post(w, plat::Ev::Command, uint32_t(id), plat::makeWparam(uint32_t(id), 0), 0); },
        [](uint32_t w) -> uint32_t { return plat::topLevel(w); },
    };
    return host;
}

class PexDialogScreenTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        EuiLayer() = EuiLayerState{};
        ASSERT_EQ(EuiInitialize(), 0);
        plat::WindowClass mb;
        if (!plat::classInfo("MenuButton", mb)) {
            UnregisterMenuButtonClass();
            RegisterMenuButtonClass();
        }
        InstallPexDialogLayer();
        plugin.iface.vtbl = &kTestPluginVtbl;
        plugin.refs = 1;
        plugin.iface.vtbl->Init(&plugin.iface, &Host());
        ASSERT_EQ(RegisterGadget("TestPlugin", reinterpret_cast<IPexUnknown*>(&plugin.iface)), 0);

        dir = fs::temp_directory_path() / ("iw-pexdlg-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "dialog.bin", std::ios::binary) << TestDialogList();
        const fs::path pictures = fs::path(IW_SOURCE_DIR) / "resources/lang/English/pictures";
        fs::copy_file(pictures / "well-fill.png", dir / "fill.png");
        fs::copy_file(pictures / "well-stroke.png", dir / "stroke.png");
        std::ofstream(dir / "plugin.iwr") << "data UILIST TestDialog file dialog.bin\n"
                                             "icon 103 file fill.png\nicon 104 file stroke.png\n";
        module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->load(dir, &error)) << error;
    }
    void TearDown() override {
        SetEuiItemServices({});
        for (plat::WindowId w : plat::topLevels())
            if (GetItemKind(w) == kKindModalDialog || GetItemKind(w) == kKindModelessDialog)
                plat::destroy(w);
        EuiResetItems();
        EuiShutdown();
        EuiLayer() = EuiLayerState{};
        fs::remove_all(dir);
        FrameworkTest::TearDown();
    }
    // The dialog of the kind with the plug-in's items in it.
    plat::WindowId Build(int32_t kind) {
        const plat::WindowId d =
            EuiCreateLayerItem(frame, 0, kind, {0, 0, 380, 270}, "Test plug-in", "TestPlugin", 0);
        if (d)
            LoadDialogTemplateInto("TestDialog", *module, d);
        return d;
    }
    plat::WindowId Find(plat::WindowId d, uint32_t id) {
        const plat::WindowId root = plat::child(d, 100);
        for (plat::WindowId g : {root, plat::child(root, 105), plat::child(root, 111)})
            if (plat::WindowId w = plat::child(g, id))
                return w;
        return 0;
    }
    void Fill(plat::WindowId d) {
        const plat::WindowId menu = Find(d, 114);
        for (const char* t : {"Fast", "Fine", "Draft"})
            CmdMenuAppend(menu, t);
        const plat::WindowId sg = Find(d, 110);
        EuiSetItemValue(sg, kSelVertBar, 1);
        int32_t bounds[4] = {0, 0, 150, 200};
        EUISendMessageImpl(sg, kEuiSetRect, kSelScrollBounds, intptr_t(bounds));
        for (int i = 0; i < 6; ++i)
            EuiCreateLayerItem(sg, 120 + i, kKindCheckBox, {6, 6 + 30 * i, 140, 26 + 30 * i},
                               "Option " + std::to_string(i + 1), "", 0);
        plat::WindowId radio = Find(d, 105);
        EUISendMessageImpl(radio, kEuiSetValue, kSelPlain, 1);
    }

    TestPlugin plugin{};
    fs::path dir;
    std::unique_ptr<plat::Module> module;
};

TEST_F(PexDialogScreenTest, TheTestPluginsDialogWorksThroughTheLayer) {
    const plat::WindowId d = Build(kKindModalDialog);
    ASSERT_TRUE(d);
    Fill(d);
    struct Expect {
        uint32_t id;
        int32_t kind;
    } kinds[] = {{101, 10}, {102, 14}, {103, 5}, {104, 5}, {105, 15}, {106, 3}, {109, 23},
                 {110, 21}, {111, 19}, {112, 13}, {114, 22}, {1, 2}};
    for (const Expect& k : kinds)
        EXPECT_EQ(GetItemKind(Find(d, k.id)), k.kind) << k.id;
    const plat::WindowId dial = Find(d, 101);
    DialProps props;
    ASSERT_TRUE(GetDialProps(dial, props));
    EXPECT_EQ(props.value, 30);  // from the resource
    IconButtonProps icon;
    GetIconButtonProps(Find(d, 103), icon);
    EXPECT_NE(icon.icon, 0);

    plat::WindowClass c;
    c.name = "PexScreenDriver";
    c.proc = [&](plat::Event& e) -> intptr_t {
        if (e.kind != plat::Ev::User || e.code != 40000)
            return plat::defWindowProc(e);
        // A drag straight up from the dial's centre: the text beside it follows.
        Deliver(dial, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(32, 6));
        Deliver(dial, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(32, 6));
        EXPECT_EQ(plat::text(Find(d, 102)), "90");
        // Tab from the nested group's last item leaves it for the next stop.
        plat::setFocus(Find(d, 113));
        plat::Event tab;
        tab.window = Find(d, 113);
        tab.kind = plat::Ev::KeyDown;
        tab.code = tab.wparam = plat::VK_TAB;
        plat::isDialogEvent(d, tab);
        const plat::WindowId menu = Find(d, 114);
        EXPECT_TRUE(plat::focus() == menu || plat::isChild(menu, plat::focus())) << "the command menu after the group, not " << plat::windowLong(plat::focus(), plat::GWL_ID) << " in "
            << plat::windowLong(plat::parent(plat::focus()), plat::GWL_ID) << " " << std::hex << plat::style(menu);
        // OK: the plug-in hears the command and ends the dialog.
        Deliver(plat::child(d, 100), plat::Ev::Command, 1, plat::makeWparam(1, 0), intptr_t(Find(d, 1)));
        return 0;
    };
    plat::registerClass(c);
    plat::CreateSpec s;
    s.cls = "PexScreenDriver";
    s.style = plat::WS_POPUP;
    const plat::WindowId driver = plat::create(s);
    plat::post(driver, plat::Ev::User, 40000, 0, 0);
    EXPECT_EQ(EuiRunModal(d, nullptr), 1);
    EXPECT_EQ(plugin.lastDial, 90);
}

// Only on a display, when asked: the dialog for a person or xdotool.
TEST_F(PexDialogScreenTest, ShownOnTheScreenWhenAsked) {
    if (!std::getenv("IW_PEXDIALOG_SCREEN"))
        GTEST_SKIP() << "set IW_PEXDIALOG_SCREEN=1 on a display";
    plat::testing::ExpectModalRuns menusArePeoples;  // the system and command menus are tracked by hand
    plat::show(frame, plat::SW_SHOW);
    const plat::WindowId m = Build(kKindModelessDialog);
    ASSERT_TRUE(m);
    Fill(m);
    EuiSetItemValue(m, kSelResizable, 1);
    plat::show(m, plat::SW_SHOW);
    plat::activate(m);
    // The modeless round ends when OK destroys it.
    plat::WndProc old = plat::setProc(m, [&old](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Command && e.code == 1) {
            plat::postQuit(0);
            return 0;
        }
        return old(e);
    });
    {
        const plat::WindowId menu = Find(m, 114);
        const plat::Rect r = plat::windowRect(menu);
        std::fprintf(stderr, "modeless dialog %u, command menu %u visible %d at %d,%d-%d,%d, %zu children\n", m, menu,
                     plat::isVisible(menu), r.left, r.top, r.right, r.bottom, plat::children(menu).size());
    }
    plat::Event e;
    while (plat::getEvent(e)) {
        if (plat::isWindow(m) && plat::isDialogEvent(m, e))
            continue;
        plat::translate(e);
        plat::dispatch(e);
    }
    plat::destroy(m);
    const plat::WindowId d = Build(kKindModalDialog);
    ASSERT_TRUE(d);
    Fill(d);
    std::fprintf(stderr, "modal dialog %u\n", d);
    const int32_t result = EuiRunModal(d, nullptr);
    std::fprintf(stderr, "modal run ended with %d, dial %d\n", result, plugin.lastDial);
    EXPECT_TRUE(result == 1 || result == 2);
}

}  // namespace
}  // namespace pexscreen_test
}  // namespace iw
