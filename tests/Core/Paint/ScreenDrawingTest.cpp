#include <gtest/gtest.h>

#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "tests/support/PortTestUtil.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/ScreenDrawing.h"
#include "Core/Db/ContentsDrawing.h"

namespace iw {
namespace {

using test::F;

// An element whose drawing fails with a code while the canvas's device area
// is taller than a number of rows, and records the strips it was drawn in.
class StripProbe : public Element {
public:
    void Draw(DrawInfo&) override {
        const plat::Rect r = CanvasDeviceRect();
        ++draws;
        if (code != 0 && r.bottom - r.top > tallest)
            throw ExceptionRec(code);
        rows += r.bottom - r.top;
    }
    bool GetBBox(int16_t, FixedRect* out) override {
        *out = FixedRect{F(0), F(0), F(100), F(200)};
        return true;
    }
    int32_t code = 0;
    int32_t tallest = 0;
    int32_t draws = 0;
    int32_t rows = 0;
};

class ScreenDrawingTest : public test::PortCanvasTest {
protected:
    void SetUp() override {
        test::PortCanvasTest::SetUp();
        UseDeviceSpace();
        canvas->Activate();
    }
};

TEST_F(ScreenDrawingTest, HairlinesAreBlackAndLeaveTheFrame) {
    PortSetColor(65535, 0, 0);
    PortSetLineWidth(F(9));
    const int depth = PortFrameDepth();
    StrokeHairline(F(10.5), F(20.5), F(110.5), F(20.5));
    EXPECT_EQ(PortFrameDepth(), depth);
    // One row of black pixels, one pixel wide whatever the line width.
    const std::set<int> rows = PaintedRows();
    ASSERT_EQ(rows.size(), 1u);
    const int row = *rows.begin();
    EXPECT_NEAR(row, 20, 1);
    EXPECT_EQ(Pixel(50, row), plat::rgb(0, 0, 0));
    EXPECT_EQ(PortGetLineWidth(), F(9));
    EXPECT_EQ(PortCurrentFrame()->color[0], 65535);
}

TEST_F(ScreenDrawingTest, ColourFillsGoThroughTheLensStack) {
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    DrawInfo info;
    FigureShape rect;
    rect.kind = 1;
    rect.rect = FixedRect{F(10), F(10), F(30), F(30)};
    FillShapeWithColor(info, rect, red.get());
    EXPECT_EQ(Pixel(20, 20), plat::rgb(255, 0, 0));
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
    rect.rect = FixedRect{F(40), F(10), F(60), F(30)};
    FillShapeInColor(info, rect, red.get());  // the older name
    EXPECT_EQ(Pixel(50, 20), plat::rgb(0, 255, 255));
    ClearLensEffects();
    // A stroke sets the pen first.
    rect.rect = FixedRect{F(100), F(100), F(150), F(150)};
    StrokeShapeWithColor(info, rect, red.get(), F(4), 0, 0, F(10), nullptr);
    EXPECT_EQ(Pixel(100, 125), plat::rgb(255, 0, 0));
    EXPECT_FALSE(Painted(125, 125));
    EXPECT_EQ(PortGetLineWidth(), F(4));
}

TEST_F(ScreenDrawingTest, ClippedContentsStayInsideTheShape) {
    OPtr<Path> clip(NewRectPath(FixedRect{F(20), F(30), F(60), F(90)}));
    OPtr<Path> contents(NewRectPath(FixedRect{F(0), F(0), F(150), F(150)}));
    struct Filler : StripProbe {
        void Draw(DrawInfo&) override {
            PortSetColor(0, 0, 65535);
            PortFillRect(FixedRect{F(0), F(0), F(150), F(150)});
        }
    };
    OPtr<Filler> filler(NewObject<Filler>());
    DrawInfo info;
    FigureShape shape;
    shape.element = clip.get();
    DrawClippedContentsInStrips(info, shape, filler.get());
    EXPECT_EQ(Pixel(40, 60), plat::rgb(0, 0, 255));
    EXPECT_FALSE(Painted(10, 60));
    EXPECT_FALSE(Painted(70, 60));
    EXPECT_FALSE(Painted(40, 20));
    EXPECT_FALSE(Painted(40, 100));
    EXPECT_EQ(LastClipStripCount(), 1);
}

TEST_F(ScreenDrawingTest, TooComplexClipsHalveTheStrips) {
    struct Case {
        const char* label;
        int32_t code;
        int32_t tallest;
        int32_t strips;
        bool raises;
    };
    const Case cases[] = {
        {"fits at once", -2009, 1000, 1, false},
        {"needs 8 strips", -2009, 30, 8, false},
        {"never fits", -2009, 0, 256, true},
        {"another error at once", -108, 0, 1, true},
    };
    OPtr<Path> clip(NewRectPath(FixedRect{F(0), F(0), F(100), F(200)}));
    for (const Case& c : cases) {
        OPtr<StripProbe> probe(NewObject<StripProbe>());
        probe->code = c.code;
        probe->tallest = c.tallest;
        DrawInfo info;
        FigureShape shape;
        shape.element = clip.get();
        const plat::Rect before = CanvasDeviceRect();
        const int depth = PortFrameDepth();
        bool raised = false;
        try {
            DrawClippedContentsInStrips(info, shape, probe.get());
        } catch (const ExceptionRec& e) {
            raised = true;
            EXPECT_EQ(e.code(), c.code) << c.label;
        }
        EXPECT_EQ(raised, c.raises) << c.label;
        EXPECT_EQ(LastClipStripCount(), c.strips) << c.label;
        EXPECT_EQ(PortFrameDepth(), depth) << c.label;
        const plat::Rect after = CanvasDeviceRect();
        EXPECT_EQ(after.top, before.top) << c.label;
        EXPECT_EQ(after.bottom, before.bottom) << c.label;
        if (!c.raises) {
            EXPECT_EQ(probe->rows, 200) << c.label;  // the strips cover the area once
        }
    }
}

TEST_F(ScreenDrawingTest, TilesRepeatInsideTheShape) {
    struct Dot : StripProbe {
        void Draw(DrawInfo&) override {
            PortSetColor(0, 0, 0);
            PortFillRect(FixedRect{F(0), F(0), F(4), F(4)});
        }
    };
    OPtr<Dot> dot(NewObject<Dot>());
    OPtr<Path> clip(NewRectPath(FixedRect{F(0), F(0), F(35), F(200)}));
    DrawInfo info;
    FigureShape shape;
    shape.element = clip.get();
    EXPECT_FALSE(TilingUnderWay());
    DrawTiledContents(info, shape, dot.get(), kIdentityMatrix, 5, 2, F(10), F(20));
    EXPECT_FALSE(TilingUnderWay());
    for (int col = 0; col < 4; ++col) {
        EXPECT_TRUE(Painted(col * 10 + 1, 1)) << col;
        EXPECT_TRUE(Painted(col * 10 + 1, 21)) << col;
        EXPECT_FALSE(Painted(col * 10 + 6, 1)) << col;
    }
    EXPECT_FALSE(Painted(41, 1));  // the fifth column lies outside the shape
    EXPECT_FALSE(Painted(1, 41));  // two rows only
}

TEST_F(ScreenDrawingTest, PatternsTileOnInvertedDevicesOnlyInsideTheShape) {
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    DrawInfo info;
    FigureShape rect;
    rect.kind = 1;
    rect.rect = FixedRect{F(20), F(20), F(60), F(60)};
    // A screen draws the pattern with the pen; a printer-like device tiles.
    EXPECT_FALSE(PatternNeedsTiles(info));
    canvas->SetDeviceFlags(static_cast<uint16_t>(canvas->GetDeviceFlags() | kCanvasInverted));
    EXPECT_TRUE(PatternNeedsTiles(info));
    info.drawMode = 4;
    EXPECT_FALSE(PatternNeedsTiles(info));
    info.drawMode = kDrawPreview;
    const int depth = PortFrameDepth();
    FillShapeWithPattern(info, rect, red.get(), checker);
    EXPECT_EQ(PortFrameDepth(), depth);
    // The device stands in for a printer (inverted pixel sense: its mask pen
    // merges), so the colour lands on the pattern's zero bits and the one
    // bits stay paper white.
    int colour = 0;
    int paper = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 20 && x < 60 && y >= 20 && y < 60;
            const plat::Color c = Pixel(x, y);
            if (!inside) {
                ASSERT_EQ(c, plat::rgb(255, 255, 255)) << x << "," << y;  // the second pass restored it
                continue;
            }
            const bool one = (checker[y % 8] & (0x80 >> (x % 8))) != 0;
            ASSERT_EQ(c, one ? plat::rgb(255, 255, 255) : plat::rgb(255, 0, 0)) << x << "," << y;
            (one ? paper : colour) += 1;
        }
    EXPECT_EQ(colour, 40 * 40 / 2);
    EXPECT_EQ(paper, 40 * 40 / 2);
}

// A wide patterned stroke on a tiling device is tiled over all of its width:
// every side shows the pattern in the stroke's colour, no pixel is left in
// the first pass's black, and nothing outside the stroke changes.
TEST_F(ScreenDrawingTest, PatternedStrokesTileOverTheirWholeWidth) {
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    canvas->SetDeviceFlags(static_cast<uint16_t>(canvas->GetDeviceFlags() | kCanvasInverted));
    DrawInfo info;
    info.drawMode = kDrawPreview;
    struct Case {
        const char* name;
        int16_t kind;
        FixedRect rect;
        uint8_t join, cap;
    } const cases[] = {
        // Edges 3 and 5 pixels past a tile's start: the stroke's outer half
        // crosses into tiles the outline's bounds do not reach.
        {"rectangle, miter", 1, FixedRect{F(27), F(29), F(141), F(133)}, 0, 0},
        {"rectangle, bevel", 1, FixedRect{F(27), F(29), F(141), F(133)}, 2, 0},
        {"oval", 3, FixedRect{F(29), F(27), F(133), F(141)}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        FigureShape shape;
        shape.kind = c.kind;
        shape.rect = c.rect;
        StrokeShapeWithPattern(info, shape, red.get(), checker, F(8), c.cap, c.join, F(4));
        int red_ = 0, black = 0, other = 0;
        int sides[4] = {0, 0, 0, 0};  // left, right, top, bottom
        const int x0 = FixedToInt(c.rect.x0), x1 = FixedToInt(c.rect.x1);
        const int y0 = FixedToInt(c.rect.y0), y1 = FixedToInt(c.rect.y1);
        const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const plat::Color p = Pixel(x, y);
                if (p == plat::rgb(255, 0, 0)) {
                    ++red_;
                    if (std::abs(y - my) < 10) {
                        sides[0] += x < mx;
                        sides[1] += x > mx;
                    }
                    if (std::abs(x - mx) < 10) {
                        sides[2] += y < my;
                        sides[3] += y > my;
                    }
                } else if (p == plat::rgb(0, 0, 0)) {
                    ++black;
                } else if (p != plat::rgb(255, 255, 255)) {
                    ++other;
                }
            }
        EXPECT_EQ(black, 0);
        EXPECT_EQ(other, 0);
        EXPECT_GT(red_, 400);
        // 19 rows or columns of an 8-pixel band, half of them ink.
        for (int side = 0; side < 4; ++side)
            EXPECT_GE(sides[side], 19 * 8 / 2 - 4) << "side " << side;
        // The ink lies on the pattern's zero bits only.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (Pixel(x, y) == plat::rgb(255, 0, 0)) {
                    ASSERT_EQ(checker[y % 8] & (0x80 >> (x % 8)), 0) << x << "," << y;
                }
            }
    }
}

}  // namespace
}  // namespace iw
