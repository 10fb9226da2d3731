// The host's drawing port for plug-in gadgets: a C plug-in (port_probe,
// built against the SDK alone) drawing into a host bitmap through the port
// it gets from the callback, pixels read back; the port table's limits and
// handovers; the colour helpers; what the port does with handles it never
// gave out.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

constexpr plat::Color kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x008000;

std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

class CPGrafTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        root = fs::temp_directory_path() / ("iw_cpgraf_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "plugins");
        cachePath() = (root / "cache").native();
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return cachePath(); };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb = GetHostIwCallbackObject();
        ASSERT_NE(cb, nullptr);
        port = static_cast<::IPexCPGraf*>(cb->vtbl->IWIGetCPGraf(cb));
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        for (auto& dc : dcs)
            RemoveCPGrafDeviceContext(dc.get());
        if (port)
            port->vtbl->Release(port);
        dcs.clear();
        bitmaps.clear();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    static std::string& cachePath() {
        static std::string path;
        return path;
    }
    // A white 80 x 60 bitmap with a context the port may take.
    plat::DC* Surface() {
        plat::Bitmap b = plat::Bitmap::create(80, 60, 32);
        bitmaps.push_back(b);
        dcs.push_back(plat::DC::onBitmap(b));
        dcs.back()->fillRect(plat::Rect{0, 0, 80, 60}, plat::Brush::solid(kWhite));
        AddCPGrafDeviceContext(dcs.back().get());
        return dcs.back().get();
    }
    plat::Color Pixel(size_t surface, int32_t x, int32_t y) const { return bitmaps[surface].pixel(x, y) & 0xFFFFFF; }

    fs::path root;
    ::IPexIwCallback* cb = nullptr;
    ::IPexCPGraf* port = nullptr;
    std::vector<plat::Bitmap> bitmaps;
    std::vector<std::unique_ptr<plat::DC>> dcs;
};

// What a gadget draws through the port lands in the host's bitmap, and the
// port is given back afterwards.
TEST_F(CPGrafTest, APluginDrawsIntoTheHostsContextThroughThePort) {
    plat::DC* dc = Surface();
    void* handle = ::dlopen((fs::path(PluginDir()) / "port_probe.m32").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    auto probe = reinterpret_cast<int32_t (*)(::IPexIwCallback*, void*)>(::dlsym(handle, "PortProbe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_GT(probe(cb, dc), 0) << "the text width in the port's font";
    EXPECT_EQ(Pixel(0, 20, 20), kRed);
    EXPECT_EQ(Pixel(0, 10, 10), kRed);
    EXPECT_EQ(Pixel(0, 30, 30), kWhite) << "right and bottom edges are outside";
    EXPECT_EQ(Pixel(0, 40, 20), kBlue) << "the frame's left edge";
    EXPECT_EQ(Pixel(0, 50, 20), kWhite) << "a frame does not fill";
    EXPECT_EQ(Pixel(0, 35, 40), kGreen);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), nullptr) << "no port is current after the hand-back";
    ::dlclose(handle);
}

// Five ports at most; a hand-back with a previous context makes that one
// current again with its own colours.
TEST_F(CPGrafTest, FivePortsAtMostAndAHandBackRestoresThePreviousPort) {
    std::vector<plat::DC*> surfaces;
    for (int i = 0; i < 6; ++i)
        surfaces.push_back(Surface());
    for (int i = 0; i < 5; ++i) {
        port->vtbl->CPInitPort(port, surfaces[size_t(i)]);
        ASSERT_EQ(port->vtbl->CPGetNativePort(port), surfaces[size_t(i)]) << i;
        port->vtbl->CPSetForeColor(port, 1, i == 1 ? kRed : kBlue);
    }
    EXPECT_EQ(port->vtbl->CPInitPort(port, surfaces[5]), surfaces[4]) << "the sixth answers the current one";
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), surfaces[4]) << "and changes nothing";
    port->vtbl->CPReleasePort(port, surfaces[4], surfaces[1]);
    ASSERT_EQ(port->vtbl->CPGetNativePort(port), surfaces[1]);
    const PexRect32 r{0, 0, 10, 10};
    port->vtbl->CPFillRect(port, &r);
    EXPECT_EQ(Pixel(1, 5, 5), kRed) << "the second port's own brush";
    // The released record is free again: the sixth context now gets one.
    port->vtbl->CPInitPort(port, surfaces[5]);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), surfaces[5]);
    for (plat::DC* dc : surfaces)
        port->vtbl->CPReleasePort(port, dc, nullptr);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), nullptr);
}

// A wide pen's line runs half the width right and down of the points and
// leaves the pen at the point itself.
TEST_F(CPGrafTest, AWidePensLineIsShiftedAndThePenEndsAtThePoint) {
    plat::DC* dc = Surface();
    port->vtbl->CPInitPort(port, dc);
    port->vtbl->CPSetForeColor(port, 3, kBlue);
    port->vtbl->CPMoveTo(port, 10, 10);
    port->vtbl->CPLineTo(port, 30, 10);
    int16_t x = 0, y = 0;
    port->vtbl->CPGetPenPos(port, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(Pixel(0, 20, 11), kBlue) << "the line's centre one unit down";
    EXPECT_EQ(Pixel(0, 20, 8), kWhite);
    int16_t width = 0;
    plat::Color colour = 0;
    port->vtbl->CPGetPenSize(port, &width, &colour);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(colour, kBlue);
    port->vtbl->CPReleasePort(port, dc, nullptr);
}

TEST_F(CPGrafTest, ColourHelpers) {
    struct {
        int32_t percent;
        uint32_t grey;
    } greys[] = {{50 * 65536, 0x7F7F7F}, {100 * 65536, 0}, {0, 0xFFFFFF}, {-65536, 0xFFFFFF}, {10 * 65536, 0xE5E5E5}};
    for (const auto& g : greys)
        EXPECT_EQ(port->vtbl->CPMakeGray(port, g.percent), g.grey) << g.percent;
    EXPECT_EQ(port->vtbl->CPMakeColor(port, 0x112, 0x34, 0x56), 0x563412u) << "low bytes only";
    uint8_t r = 0, g = 0, b = 0;
    EXPECT_EQ(port->vtbl->CPSplitColor(port, 0x563412, &r, &g, &b), 0x56u);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x12, 0x34, 0x56}));
    EXPECT_EQ(port->vtbl->CPSplitColor(port, 0x563412, &r, nullptr, nullptr), 0x563412u);
}

// Handles the port never gave out are ignored, and without a current port
// drawing does nothing while queries answer their neutral values.
TEST_F(CPGrafTest, UnknownHandlesAreIgnoredAndWithoutAPortNothingHappens) {
    plat::DC* dc = Surface();
    int32_t madeUp[32] = {};
    EXPECT_EQ(port->vtbl->CPInitPort(port, madeUp), nullptr);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), nullptr);
    const PexRect32 r{0, 0, 80, 60};
    port->vtbl->CPFillRect(port, &r);
    EXPECT_EQ(port->vtbl->CPGetBackColor(port), 0xFFFFFFu);
    EXPECT_EQ(port->vtbl->CPGetDepth(port), 1);
    EXPECT_EQ(port->vtbl->CPGetCharWidth(port, 'A'), 0);
    EXPECT_EQ(port->vtbl->CPGetPixel(port, 1, 1), 0u);
    EXPECT_EQ(port->vtbl->CPGetPortForWindow(port, 0xFFFFFF), nullptr) << "no such window";
    EXPECT_EQ(port->vtbl->CPReleaseWindowPort(port, 0xFFFFFF, nullptr), 0);
    port->vtbl->CPInitPort(port, dc);
    port->vtbl->CPFillRgn(port, madeUp);
    port->vtbl->CPSetPatternBitmap(port, madeUp);
    EXPECT_EQ(port->vtbl->CPSetClipRgn(port, madeUp), 0);
    EXPECT_EQ(Pixel(0, 40, 30), kWhite) << "nothing was drawn";
    EXPECT_EQ(port->vtbl->CPGetDepth(port), 32);
    // A region the port handed out works, and disposing of it through the
    // resources interface ends it.
    void* clip = port->vtbl->CPGetClipRgn(port);
    ASSERT_NE(clip, nullptr);
    port->vtbl->CPSetForeColor(port, 1, kGreen);
    port->vtbl->CPFillRgn(port, clip);
    EXPECT_EQ(Pixel(0, 40, 30), kGreen);
    ::IPexCPRes* res = nullptr;
    ASSERT_EQ(port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, reinterpret_cast<void**>(&res)), 0);
    res->vtbl->CPResDisposeObject(res, &clip);
    EXPECT_EQ(clip, nullptr);
    res->vtbl->Release(res);
    port->vtbl->CPReleasePort(port, dc, nullptr);
    // The context going away closes its port too.
    port->vtbl->CPInitPort(port, dc);
    RemoveCPGrafDeviceContext(dc);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), nullptr);
}

// The host's own icons come as icon handles that draw through the port and
// go when disposed of; an address inside no library names no module.
TEST_F(CPGrafTest, HostIconsDrawThroughThePort) {
    plat::DC* dc = Surface();
    ::IPexCPRes* res = nullptr;
    ASSERT_EQ(port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, reinterpret_cast<void**>(&res)), 0);
    void* icon = res->vtbl->CPResLoadIcon(res, nullptr, "#627");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(res->vtbl->CPResLoadIcon(res, nullptr, ""), nullptr);
    EXPECT_EQ(res->vtbl->CPResLoadIcon(res, nullptr, "no such icon"), nullptr);
    int32_t module = 0;
    EXPECT_EQ(res->vtbl->CPResLoadIcon(res, &module, "#627"), nullptr);
    port->vtbl->CPInitPort(port, dc);
    const PexRect32 r{20, 10, 52, 42};
    port->vtbl->CPDrawIcon(port, icon, &r, 1);
    int painted = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            if (Pixel(0, x, y) != kWhite) {
                ++painted;
                EXPECT_TRUE(x >= 20 && x < 52 && y >= 10 && y < 42) << x << "," << y << " outside the rectangle";
            }
    EXPECT_GT(painted, 0);
    EXPECT_EQ(Pixel(0, 21, 11), kWhite) << "the icon's clear corner lets the surface through";
    port->vtbl->CPReleasePort(port, dc, nullptr);
    res->vtbl->CPResDisposeIcon(res, &icon);
    EXPECT_EQ(icon, nullptr);
    res->vtbl->Release(res);
}

// A plug-in names its library by an address inside it and gets the icons
// and bitmaps of the resources folder beside it; names it lacks, and the
// host's own names, are not found there.
TEST_F(CPGrafTest, APluginsOwnIconsAndBitmapsComeFromItsResources) {
    void* handle = ::dlopen((fs::path(PluginDir()) / "dialog_sample" / "dialog_sample.m32").c_str(),
                            RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    void* module = ::dlsym(handle, "DllGetClassObject");
    ASSERT_NE(module, nullptr);
    ::IPexCPRes* res = nullptr;
    ASSERT_EQ(port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, reinterpret_cast<void**>(&res)), 0);

    void* icon = res->vtbl->CPResLoadIcon(res, module, "SampleIcon");
    ASSERT_NE(icon, nullptr) << "icon names match without regard to case";
    const plat::Bitmap image = plat::iconImage(plat::IconId(reinterpret_cast<uintptr_t>(icon)));
    ASSERT_EQ(image.width(), 16);
    EXPECT_EQ(image.pixel(8, 8) & 0xFFFFFF, kRed);
    res->vtbl->CPResDisposeIcon(res, &icon);

    struct Case {
        const char* name;
        int32_t number;
        bool found;
    };
    for (const Case& c : {Case{nullptr, 41, true}, Case{"#41", 0, true}, Case{nullptr, 42, false},
                          Case{"SAMPLEICON", 0, false}}) {
        void* bitmap = res->vtbl->CPResLoadBitmap(res, module, c.name, c.number);
        EXPECT_EQ(bitmap != nullptr, c.found) << (c.name ? c.name : "") << " " << c.number;
        if (!bitmap)
            continue;
        const auto* b = static_cast<const plat::Bitmap*>(bitmap);
        EXPECT_EQ(b->width(), 8);
        EXPECT_EQ(b->height(), 4);
        EXPECT_EQ(b->pixel(3, 2) & 0xFFFFFF, kBlue);
        res->vtbl->CPResDisposeObject(res, &bitmap);
    }
    EXPECT_EQ(res->vtbl->CPResLoadIcon(res, module, "#627"), nullptr) << "the host's icon is not the plug-in's";
    void* host = res->vtbl->CPResLoadIcon(res, reinterpret_cast<void*>(&GetHostCPGraf), "#627");
    EXPECT_NE(host, nullptr) << "an address of the program stands for the host";
    res->vtbl->CPResDisposeIcon(res, &host);
    res->vtbl->Release(res);

    // A library with no resources folder has none.
    void* bare = ::dlopen((fs::path(PluginDir()) / "port_probe.m32").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bare, nullptr) << ::dlerror();
    ASSERT_EQ(port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, reinterpret_cast<void**>(&res)), 0);
    EXPECT_EQ(res->vtbl->CPResLoadBitmap(res, ::dlsym(bare, "PortProbe"), nullptr, 41), nullptr);
    res->vtbl->Release(res);
    ::dlclose(bare);
    ::dlclose(handle);
}

// The host keeps one port object; while plug-ins hold it the host cannot
// unload, and after the last release it can.
TEST_F(CPGrafTest, OnePortForTheHostAndItsReferencesKeepTheHostLoaded) {
    void* again = cb->vtbl->IWIGetCPGraf(cb);
    EXPECT_EQ(again, port);
    static_cast<::IPexCPGraf*>(again)->vtbl->Release(static_cast<::IPexCPGraf*>(again));
    EXPECT_EQ(HostCanUnloadNow(), PEX_E_CANNOTUNLOAD);
}


// The interface drawing routines of the callback draw through the port:
// rings, fills, shadows, etches and tiles land where they belong, the
// plug-in's port is current only for the call, and icon steps of 0 end.
TEST_F(CPGrafTest, TheInterfaceDrawingRoutinesDrawThroughThePort) {
    plat::DC* dc = Surface();
    plat::DC* other = Surface();
    port->vtbl->CPInitPort(port, other);
    const plat::Color light = 0xFFFFFF, dark = plat::rgb(136, 136, 136), shadow = plat::rgb(119, 119, 119);
    dc->fillRect(plat::Rect{0, 0, 80, 60}, plat::Brush::solid(kGreen));
    // A raised box of two rings, filled blue, with a shadow of 3 taken off
    // its right and bottom.
    const PexRect32 box{10, 10, 50, 40};
    cb->vtbl->IWIDrawBevelBox(cb, dc, &box, int32_t(kBlue), 2, 3, 1);
    EXPECT_EQ(port->vtbl->CPGetNativePort(port), other) << "the previous port is current again";
    EXPECT_EQ(Pixel(0, 10, 20), light) << "the outer ring's left side";
    EXPECT_EQ(Pixel(0, 11, 20), light) << "the inner ring's left side";
    EXPECT_EQ(Pixel(0, 46, 20), dark) << "the right side, shrunk by the shadow";
    EXPECT_EQ(Pixel(0, 20, 36), dark) << "the bottom side";
    EXPECT_EQ(Pixel(0, 20, 20), kBlue) << "the inside";
    EXPECT_EQ(Pixel(0, 48, 20), shadow) << "the shadow at the right";
    EXPECT_EQ(Pixel(0, 20, 38), shadow) << "and below";
    EXPECT_EQ(Pixel(0, 11, 38), kGreen) << "the shadow starts its offset in";
    EXPECT_EQ(Pixel(0, 60, 20), kGreen);
    // Sunken: the sides change colours; no fill keeps what was there.
    dc->fillRect(plat::Rect{0, 0, 80, 60}, plat::Brush::solid(kGreen));
    cb->vtbl->IWIDrawBevelBox(cb, dc, &box, -1, -1, 0, 0);
    EXPECT_EQ(Pixel(0, 10, 20), dark);
    EXPECT_EQ(Pixel(0, 49, 20), light);
    EXPECT_EQ(Pixel(0, 20, 20), kGreen);
    // An etched line: colour 1 (white) and colour 5 (grey 187) beside a tall
    // line, below a wide one.
    dc->fillRect(plat::Rect{0, 0, 80, 60}, plat::Brush::solid(kGreen));
    cb->vtbl->IWIDrawEtchedLine(cb, dc, 30, 5, 30, 50);
    cb->vtbl->IWIDrawEtchedLine(cb, dc, 40, 20, 70, 20);
    EXPECT_EQ(Pixel(0, 30, 20), light);
    EXPECT_EQ(Pixel(0, 31, 20), plat::rgb(187, 187, 187));
    EXPECT_EQ(Pixel(0, 50, 20), light);
    EXPECT_EQ(Pixel(0, 50, 21), plat::rgb(187, 187, 187));

    // The interface colours; with the flag the port's pen takes the colour.
    struct Row {
        int32_t kind;
        plat::Color color;
    } rows[] = {{0, 0xFFFFFF}, {1, 0xFFFFFF}, {2, 0xC0C0C0}, {3, plat::rgb(221, 221, 221)}, {6, dark},
                {7, shadow},   {9, 0},        {14, 0},       {-1, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(cb->vtbl->IWIGetUIColor(cb, row.kind, 0), row.color) << row.kind;
    EXPECT_EQ(cb->vtbl->IWIGetUIColor(cb, 11, 0), plat::sysColor(plat::COLOR_BTNFACE));
    EXPECT_EQ(cb->vtbl->IWIGetUIColor(cb, 9, 1), 0u);
    int16_t width = 0;
    uint32_t pen = 1;
    port->vtbl->CPGetPenSize(port, &width, &pen);
    EXPECT_EQ(pen, 0u) << "the set-pen flag made colour 0 the pen";
    EXPECT_EQ(cb->vtbl->IWIIsColorPort(cb, dc, 0, 0), 1) << "a 32-bit surface";

    // Icons: a handle that is no icon draws one piece and ends; a host icon
    // tiles along a rectangle, clipped to it.
    ::IPexCPRes* res = nullptr;
    ASSERT_EQ(port->vtbl->QueryInterface(port, &PexIID_IPexCPRes, reinterpret_cast<void**>(&res)), 0);
    void* icon = res->vtbl->CPResLoadIcon(res, nullptr, "#627");
    ASSERT_NE(icon, nullptr);
    dc->fillRect(plat::Rect{0, 0, 80, 60}, plat::Brush::solid(kWhite));
    const PexRect32 strip{0, 0, 70, 16};
    int32_t notAnIcon = 0;
    cb->vtbl->IWITileIcon(cb, dc, &notAnIcon, &strip, nullptr, 1);
    cb->vtbl->IWIDrawIconFrame(cb, dc, &notAnIcon, &strip, 4);
    cb->vtbl->IWITileIcon(cb, dc, icon, &strip, nullptr, 1);
    int painted = 0, right = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            if (Pixel(0, x, y) != kWhite) {
                ++painted;
                right += x >= 50;
                EXPECT_TRUE(x < 70 && y < 16) << x << "," << y << " outside the strip";
            }
    EXPECT_GT(right, 0) << "the tiles reach the strip's far end";
    const PexRect32 frame{0, 20, 60, 58};
    cb->vtbl->IWIDrawIconFrame(cb, dc, icon, &frame, 4);
    int framed = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x)
            if (Pixel(0, x, y) != kWhite && y >= 20) {
                ++framed;
                EXPECT_TRUE(x < 60 && y < 58) << x << "," << y << " outside the frame";
            }
    EXPECT_GT(framed, 0);
    // A button frame, plain: a frame in colour 4 around colour 3.
    const PexRect32 button{60, 30, 80, 50};
    cb->vtbl->IWIDrawButtonFrame(cb, dc, nullptr, &button, nullptr, 0, 0, 0);
    EXPECT_EQ(Pixel(0, 60, 40), plat::rgb(187, 187, 187));
    EXPECT_EQ(Pixel(0, 70, 40), plat::rgb(221, 221, 221));
    res->vtbl->CPResDisposeIcon(res, &icon);
    res->vtbl->Release(res);
    // Without any port nothing is drawn and the colour is 0.
    port->vtbl->CPReleasePort(port, other, nullptr);
    EXPECT_EQ(cb->vtbl->IWIGetUIColor(cb, 0, 0), 0u);
    cb->vtbl->IWIDrawBevelBox(cb, nullptr, &box, 0, 1, 0, 0);
    (void)painted;
}

}  // namespace
}  // namespace iw
