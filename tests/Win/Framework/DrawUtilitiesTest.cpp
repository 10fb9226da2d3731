// The shared drawing routines: swatches, guide colour, the halftone fill,
// reversible text runs, and the grid's dotted rows, checked on pixels of
// bitmaps drawn offscreen.

#include "Win/Framework/DrawUtilities.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/DocumentGrid.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {
namespace {

constexpr plat::Color kWhite = plat::rgb(255, 255, 255);
constexpr plat::Color kBlack = plat::rgb(0, 0, 0);

class DrawUtilitiesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
    struct Surface {
        plat::Bitmap bitmap;
        std::unique_ptr<plat::DC> dc;
        uint32_t At(int x, int y) const { return bitmap.pixel(x, y) & 0xFFFFFF; }
    };
    static Surface Make(int w, int h, plat::Color fill, int bpp = 32) {
        Surface s;
        s.bitmap = plat::Bitmap::create(w, h, bpp);
        s.dc = plat::DC::onBitmap(s.bitmap);
        s.dc->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(fill));
        return s;
    }
    static Surface Swatch(uint32_t color, bool enabled, uint32_t edges = kSwatchAllEdges, bool noFrame = false) {
        Surface s = Make(24, 24, plat::rgb(10, 200, 30));
        SwatchRequest r;
        r.rect = plat::Rect{0, 0, 24, 24};
        r.dc = s.dc.get();
        r.color = color;
        r.erase = true;
        r.noFrame = noFrame;
        r.edges = edges;
        r.enabled = enabled;
        DrawColorSwatch(r);
        return s;
    }
    // The hatched overlay keeps a pixel where its pattern bit is 1.
    static bool HatchKeeps(int x, int y) { return (kHatchRows[y % 8] >> (7 - x % 8)) & 1; }
};

TEST_F(DrawUtilitiesTest, ASwatchShowsItsColourInsideTheEdge) {
    const uint32_t colours[] = {plat::rgb(200, 0, 0), plat::rgb(0, 0, 255), plat::rgb(17, 99, 201)};
    for (uint32_t c : colours) {
        // Flag bits of the palette mapping are dropped, not drawn.
        const Surface s = Swatch(c | 0x30000000u, true);
        for (int y = 3; y < 21; ++y)
            for (int x = 3; x < 21; ++x)
                ASSERT_EQ(s.At(x, y), c) << x << ',' << y;
    }
}

// No colour: the white box, crossed when enabled; a disabled control shows
// the box without the cross (only the hatched overlay darkens pixels).
TEST_F(DrawUtilitiesTest, ANoColourSwatchIsCrossedOnlyWhenEnabled) {
    const Surface on = Swatch(kSwatchNoColor, true);
    const Surface off = Swatch(kSwatchNoColor, false);
    int crossOn = 0, crossOff = 0, whiteOn = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 20; ++x) {
            if (on.At(x, y) != kWhite)
                ++crossOn;
            else
                ++whiteOn;
            if (HatchKeeps(x, y) && off.At(x, y) != kWhite)
                ++crossOff;
        }
    EXPECT_GE(crossOn, 2 * 14);  // two diagonals
    EXPECT_GT(whiteOn, 150);
    EXPECT_EQ(crossOff, 0);
    // The diagonals run corner to corner of the box.
    EXPECT_NE(on.At(6, 6), kWhite);
    EXPECT_NE(on.At(17, 6), kWhite);
}

// Edges 11 leave the right side, 14 the left, so two swatches side by side
// read as one box.
TEST_F(DrawUtilitiesTest, PairEdgesLeaveTheJoinedSides) {
    const uint32_t c = plat::rgb(200, 0, 0);
    const Surface all = Swatch(c, true, 15), left = Swatch(c, true, 11), right = Swatch(c, true, 14);
    auto column = [](const Surface& s, int x) {
        std::vector<uint32_t> v;
        for (int y = 4; y < 20; ++y)
            v.push_back(s.At(x, y));
        return v;
    };
    EXPECT_NE(column(left, 23), column(all, 23));
    EXPECT_EQ(column(left, 0), column(all, 0));
    EXPECT_NE(column(right, 0), column(all, 0));
    EXPECT_EQ(column(right, 23), column(all, 23));
}

// (The platform's device contexts all report 32 bits per pixel, so the
// black of one-bit canvases is not reachable here.)
TEST_F(DrawUtilitiesTest, GuideColourFollowsModeAndPreference) {
    struct Case {
        int bpp;
        int16_t mode;
        const char* pref;
        std::array<uint16_t, 3> want;
    };
    const Case cases[] = {
        {32, kDrawPreview, nullptr, {0, 65535, 65535}},
        {32, kDrawPreview, "1.0 0.0 0.0", {65535, 0, 0}},
        {32, kDrawKeyline, "1.0 0.0 0.0", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " " + std::to_string(c.mode));
        if (c.pref)
            SetPrefByName("GuideColor", c.pref);
        Surface s = Make(8, 8, kWhite, c.bpp);
        CanvasContext context;
        context.dc = s.dc.get();
        OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
        PortPush();
        PortSetCanvas(canvas.get());
        PortSetColor(1, 2, 3);
        DrawInfo info;
        info.drawMode = c.mode;
        SetGuideColor(info);
        const uint16_t* got = PortCurrentFrame()->color;
        EXPECT_EQ((std::array<uint16_t, 3>{got[0], got[1], got[2]}), c.want);
        PortPop();
    }
}

TEST_F(DrawUtilitiesTest, LightGreyIsC000) {
    PortPush();
    SetLightGray();
    EXPECT_EQ(PortCurrentFrame()->color[0], 0xC000);
    PortSetGray(0);
    SetLightGrayToo();
    EXPECT_EQ(PortCurrentFrame()->color[1], 0xC000);
    PortPop();
}

TEST_F(DrawUtilitiesTest, HalftoneIsACheckerboardAndKeepsThePortState) {
    Surface s = Make(16, 16, plat::rgb(128, 128, 128));
    CanvasContext context;
    context.dc = s.dc.get();
    OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
    PortPush();
    PortSetCanvas(canvas.get());
    canvas->Activate();
    PortSetColor(65535, 0, 0);
    PortSetPenMode(0);
    FillRectHalftone(FixedRect{0, 0, 16 * kFixedOne, 16 * kFixedOne});
    EXPECT_EQ(PortCurrentFrame()->penMode, 0);
    EXPECT_EQ(PortCurrentFrame()->color[0], 65535);
    EXPECT_EQ(PortCurrentFrame()->penPattern[1], 0xFF);
    PortPop();
    // Neighbours differ, diagonal neighbours agree.
    for (int y = 2; y < 13; ++y)
        for (int x = 2; x < 13; ++x) {
            EXPECT_NE(s.At(x, y), s.At(x + 1, y)) << x << ',' << y;
            EXPECT_EQ(s.At(x, y), s.At(x + 1, y + 1)) << x << ',' << y;
        }
}

TEST_F(DrawUtilitiesTest, ReversibleTextRunLeavesTheCallersText) {
    Surface s = Make(64, 16, kWhite);
    CanvasContext context;
    context.dc = s.dc.get();
    OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
    PortPush();
    PortSetCanvas(canvas.get());
    const int32_t words[5] = {0, 0, 0, 0, 0};
    for (bool reverse : {false, true}) {
        std::string text = "abc\xd7\x90z";
        const std::string before = text;
        DrawTextRunReversible(words, static_cast<int16_t>(text.size()), text.data(), reverse);
        EXPECT_EQ(text, before);
    }
    PortPop();
}

// The grid's rows: one blit per row for black and white, two for any other
// colour; only the dot pixels change, to exactly the colour; a row wider
// than 2000 pixels is dotted across its whole width.
TEST_F(DrawUtilitiesTest, GridRowsBlitOnceOrTwiceAndChangeOnlyTheDots) {
    const plat::Color colours[] = {kBlack, kWhite, plat::rgb(255, 0, 0), plat::rgb(0, 128, 255)};
    for (plat::Color colour : colours) {
        SCOPED_TRACE(std::to_string(colour));
        constexpr int W = 2600, H = 60;
        Surface s = Make(W, H, kWhite);
        // A seeded background, so that AND and OR both matter.
        uint32_t seed = 9125;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += 7) {
                seed = seed * 1103515245u + 12345u;
                s.dc->fillRect(plat::Rect{x, y, x + 7, y + 1}, plat::Brush::solid(seed >> 8 & 0xFFFFFF));
            }
        const plat::Bitmap before = s.bitmap.clone();
        PortPush();
        const FixedRect area{0, 0, (W - 1) * kFixedOne, (H - 1) * kFixedOne};
        const int32_t blits = DrawGridDotRows(area, 3 * kFixedOne, 5 * kFixedOne, 10 * kFixedOne, 20 * kFixedOne,
                                              colour, *s.dc);
        PortPop();
        const int rows = 3;  // y = 5, 25, 45
        const int pieces = 2;  // 2000 + 600
        const int perRow = colour == kBlack || colour == kWhite ? 1 : 2;
        EXPECT_EQ(blits, rows * pieces * perRow);
        int dots = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool dot = (y - 5) % 20 == 0 && y >= 5 && (x - 3) % 10 == 0 && x >= 3;
                const uint32_t got = s.bitmap.pixel(x, y) & 0xFFFFFF, was = before.pixel(x, y) & 0xFFFFFF;
                if (dot) {
                    ASSERT_EQ(got, colour & 0xFFFFFF) << x << ',' << y;
                    ++dots;
                } else {
                    ASSERT_EQ(got, was) << x << ',' << y;
                }
            }
        EXPECT_EQ(dots, rows * 260);  // x = 3 ... 2593, across the whole width
    }
}

// However far out the view is zoomed, the dot step stays at about 8 pixels
// or more, and the row step is a multiple of it.
TEST_F(DrawUtilitiesTest, GridDotsNeverComeCloserThanEightPixels) {
    const double zooms[] = {0.03, 0.1, 0.25, 0.5, 1, 2, 4, 8, 16, 64};
    for (double zoom : zooms)
        for (double size : {1.0, 12.0, 72.0}) {
            Fixed dot = 0, row = 0;
            const Fixed pixel = DoubleToFixed(1.0 / zoom);
            GridDotSteps(DoubleToFixed(size), 0, pixel, &dot, &row);
            const double dotPixels = FixedToDouble(dot) * zoom;
            EXPECT_GE(dotPixels, 8.0 - 0.01) << zoom << ' ' << size;
            EXPECT_LT(dotPixels, 8.0 + size * zoom + 0.01) << zoom << ' ' << size;
            EXPECT_EQ(row % dot, 0) << zoom << ' ' << size;
        }
}

}  // namespace
}  // namespace iw
