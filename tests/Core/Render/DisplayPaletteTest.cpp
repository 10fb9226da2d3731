/*
 * Checks how a palette manager lays out its 250 entries for a display, and how drawing uses them
 * once that palette is current. InitForDisplay fills the fixed colours, AddPaletteColor then takes
 * free entries upwards, and on a palette device AnimateColor rewrites reserved entries at the top.
 * MakeCurrent publishes the palette that GetAppPalette and FindPaletteIndex work with. The canvas
 * tests then fill a 16 x 16 area with greys and count the resulting pixels.
 */
#include <gtest/gtest.h>

#include "Core/Render/DisplayPalette.h"
#include "Core/Paint/IWPaletteMgr.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

class DisplayPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    // The size picks the layout: 0 gives the true-colour one, 256 one with reserved entries, and
    // 16 an empty palette.
    static OPtr<IWPaletteMgr> Make(int32_t paletteSize) {
        IWPaletteMgr* m = new IWPaletteMgr();
        m->InitForDisplay(IWPaletteMgr::kClassId, paletteSize);
        return OPtr<IWPaletteMgr>(m);
    }
};

TEST_F(DisplayPaletteTest, TrueColourLayout) {
    OPtr<IWPaletteMgr> m = Make(0);
    // A reference to the live palette, so the checks after the additions see the new entries
    // through p.
    const plat::Palette& p = m->GetPalette();
    ASSERT_EQ(p.size(), 250u);
    EXPECT_EQ(m->GetFirstReserved(), 250);
    EXPECT_EQ(m->GetLastUsed(), 142);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_FALSE(p.entry(i).flags & plat::PC_RESERVED) << i;
    const uint8_t greys[9] = {25, 51, 76, 102, 128, 153, 179, 204, 230};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(p.entry(i), (plat::PaletteEntry{greys[i], greys[i], greys[i], 0}));
    // A 5 x 5 x 5 colour cube starts at 9, with blue moving fastest and red slowest: entry 10 is
    // one blue step, entry 9 + 25 one red step, and 9 + 124 = 133 is white.
    EXPECT_EQ(p.entry(9), (plat::PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(p.entry(10), (plat::PaletteEntry{0, 0, 64, 0}));
    EXPECT_EQ(p.entry(133), (plat::PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(p.entry(9 + 25), (plat::PaletteEntry{64, 0, 0, 0}));
    // Pure red is in the cube: nothing added.
    EXPECT_FALSE(AddPaletteColor(m.get(), plat::rgb(255, 0, 0)));
    int added = 0;
    for (int i = 0; i < 200; ++i)
        added += AddPaletteColor(m.get(), plat::rgb(static_cast<uint8_t>(1 + i), 7, 13));
    // Entries 143 to 249 are free, which makes 107; the other 93 calls find the palette full and
    // add 0.
    EXPECT_EQ(added, 107);
    EXPECT_EQ(m->GetLastUsed(), 249);
    EXPECT_EQ(p.entry(143), (plat::PaletteEntry{1, 7, 13, 0}));
    EXPECT_EQ(CopyPalette(m.get()).size(), 250u);
}

TEST_F(DisplayPaletteTest, PaletteDeviceReservesThreeEntries) {
    OPtr<IWPaletteMgr> m = Make(256);
    const plat::Palette& p = m->GetPalette();
    ASSERT_EQ(p.size(), 250u);
    EXPECT_EQ(m->GetFirstReserved(), 247);
    for (size_t i = 247; i < 250; ++i)
        EXPECT_EQ(p.entry(i), (plat::PaletteEntry{255, 255, 255, static_cast<uint8_t>(plat::PC_RESERVED)}));
    int added = 0;
    for (int i = 0; i < 200; ++i)
        added += AddPaletteColor(m.get(), plat::rgb(static_cast<uint8_t>(1 + i), 9, 3));
    // The reserved entries shorten the free range to 143 to 246, which makes 104.
    EXPECT_EQ(added, 104);
    EXPECT_EQ(m->GetLastUsed(), 246);
    uint32_t word = 0x10000000u | plat::rgb(10, 20, 30);
    // AnimateColor rewrites its argument into a palette index. The word with 0x10000000 set goes
    // to entry 248, the plain colour below to 249.
    m->AnimateColor(word);
    EXPECT_EQ(word, plat::paletteIndex(248));
    EXPECT_EQ(p.entry(248), (plat::PaletteEntry{10, 20, 30, static_cast<uint8_t>(plat::PC_RESERVED)}));
    uint32_t other = plat::rgb(1, 2, 3);
    m->AnimateColor(other);
    EXPECT_EQ(other, plat::paletteIndex(249));
    // Still the first word, high bit included, although another colour was animated since.
    EXPECT_EQ(LastAnimatedColor(true), 0x10000000u | plat::rgb(10, 20, 30));
    // Small palettes get none.
    OPtr<IWPaletteMgr> small = Make(16);
    EXPECT_TRUE(small->GetPalette().empty());
}

TEST_F(DisplayPaletteTest, ReplaceColorLeavesTheFixedRange) {
    OPtr<IWPaletteMgr> m = Make(0);
    m->MakeCurrent();
    // Grey 128 is fixed entry 4, so it is refused; the colour added at 143 can be replaced.
    EXPECT_FALSE(m->ReplaceColor(plat::rgb(128, 128, 128), plat::rgb(1, 2, 3)));
    EXPECT_EQ(m->GetPalette().entry(4), (plat::PaletteEntry{128, 128, 128, 0}));
    ASSERT_TRUE(AddPaletteColor(m.get(), plat::rgb(10, 200, 30)));
    EXPECT_TRUE(m->ReplaceColor(plat::rgb(10, 200, 30), plat::rgb(11, 201, 31)));
    EXPECT_EQ(m->GetPalette().entry(143), (plat::PaletteEntry{11, 201, 31, 0}));
    // Each channel is 1 away from entry 143, so it matches. Red 40 is 29 away, and the result is
    // 0, which is also a valid index.
    EXPECT_EQ(FindPaletteIndex(plat::rgb(12, 200, 30), GetAppPalette(), 4), 143);
    EXPECT_EQ(FindPaletteIndex(plat::rgb(40, 200, 30), GetAppPalette(), 4), 0);
    // Dropping this pointer clears the program palette: MakeCurrent alone does not keep the
    // manager alive.
    m.reset();
    EXPECT_EQ(GetAppPalette(), nullptr);
}

// Snapping and dithering on a canvas that is not true colour, with the
// program palette current.
class PaletteCanvasTest : public PortCanvasTest {
protected:
    void SetUp() override {
        // The base class must run first, because the canvas used below comes from it.
        PortCanvasTest::SetUp();
        manager = NewIWPaletteMgr();
        manager->InitForDisplay(IWPaletteMgr::kClassId, 0);
        manager->MakeCurrent();
        canvas->SetDeviceFlags(0);
        UseDeviceSpace();
    }
    void TearDown() override {
        manager.reset();
        PortCanvasTest::TearDown();
    }
    int Count(plat::Color c) const {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += Pixel(x, y) == c;
        return n;
    }
    OPtr<IWPaletteMgr> manager;
};

TEST_F(PaletteCanvasTest, GreysSnapOrDither) {
    struct {
        uint16_t grey;
        // 0x6000 is about 96 of 255, midway between cube levels 64 and 128. Undithered it snaps to
        // 128, although grey 102 is nearer; dithered, each level gets half of the 256 pixels.
        // 0x8000 is level 128 itself, so dithering changes nothing.
        bool dither;
        int at128, at64;
    } const cases[] = {{0x6000, false, 256, 0}, {0x6000, true, 128, 128}, {0x8000, false, 256, 0}, {0x8000, true, 256, 0}};
    for (const auto& c : cases) {
        Clear();
        PortSetDither(c.dither);
        PortSetGray(c.grey);
        PortFillRect(FixedRect{0, 0, F(16), F(16)});
        EXPECT_EQ(Count(plat::rgb(128, 128, 128)), c.at128) << c.grey << " " << c.dither;
        EXPECT_EQ(Count(plat::rgb(64, 64, 64)), c.at64) << c.grey << " " << c.dither;
        if (c.at64) {  // dither entry 8: a checkerboard
            EXPECT_NE(Pixel(0, 0), Pixel(1, 0));
        }
    }
    // Both ends of the grey range are exact palette colours, so all 256 pixels must match.
    for (int level : {0, 65535}) {
        Clear();
        PortSetGray(level);
        PortFillRect(FixedRect{0, 0, F(16), F(16)});
        const uint8_t v = level ? 255 : 0;
        EXPECT_EQ(Count(plat::rgb(v, v, v)), 256);
    }
}

}  // namespace
}  // namespace iw::test
