// "AV To" at 48 points in Liberation Serif, as a user would set it: the
// pairs are drawn kerned, and turned 30 degrees the run is still drawn as
// text (with its escapement) where its outlines lie. With IW_FONT_RENDER_OUT
// set, the renderings are written there as PPM images to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/StartUp.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "platform/qt/testing.h"
#include "tests/fonts/FontCanvas.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

class FaceRenderTest : public ::testing::Test, public FontCanvas {
protected:
    static constexpr int kW = 420, kH = 240;

    void SetUp() override {
        Open(kW, kH);
        CIwFont* found = nullptr;
        ASSERT_EQ(GetFontMgr()->FindFont("Liberation Serif", 0, &found), kFontResultOk);
        face = found;
        ReleaseObj(found);
        PortSetFont(face.get());
    }
    void TearDown() override {
        face.reset();
        Close();
        Runtime::Get().Reset();
    }
    bool Dark(int x, int y) const { return ((bitmap.pixel(x, y) >> 8) & 0xFF) < 128; }

    void Draw(double degrees, bool outlines) {
        Clear();
        FixedMatrix m{};
        MtxSetRotate(m, DoubleToFixed(degrees));
        FixedMatrix scale{};
        MtxSetScale(scale, 48 * kFixedOne, 48 * kFixedOne);
        MtxConcat(scale, m);
        face->SetMatrix(m);
        PortSetColor(0, 0, 0);
        PortMoveTo(F(30), F(degrees == 0 ? 100 : 60));
        if (outlines)
            face->ShowTextEx(0, 0, ' ', 0, 0, 5, "AV To", 1);
        else
            face->ShowText(0, 0, ' ', 0, 0, 5, "AV To");
    }
    std::vector<bool> Mask() const {
        std::vector<bool> m(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                m[size_t(y * kW + x)] = Dark(x, y);
        return m;
    }
    // Columns with ink between two rows.
    std::pair<int, int> InkColumns(int fromX, int toX) const {
        int first = -1, last = -1;
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < kH; ++y)
                if (Dark(x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }

    OPtr<CIwFont> face;
};

TEST_F(FaceRenderTest, PairsAreKernedAndTurnedTextMatchesItsOutlines) {
    Draw(0, false);
    SavePpm("av-to-upright");
    // Kerned, the V's left arm reaches left of the A's right foot: some
    // column holds ink of both letters (from the widths alone they would
    // touch at most).
    FaceFamily* family = nullptr;
    face->GetFamily(&family);
    Fixed a = 0, kern = 0;
    family->MeasureText(0, 1, "A", &a);
    family->GetKernPair(0, 'A', 'V', &kern);
    ReleaseObj(family);
    ASSERT_LT(kern, 0);
    const int aEnd = 30 + int(std::lround(FixedToDouble(a) * 48));
    const int vStart = 30 + int(std::lround(FixedToDouble(a + kern) * 48));
    EXPECT_LT(vStart, aEnd - 3) << "the pair is drawn closer than its widths";
    const auto [inkA0, inkA1] = InkColumns(25, aEnd + 2);
    EXPECT_GE(inkA1, vStart) << "ink of the V where the A's box ends";
    const std::vector<bool> upright = Mask();

    Draw(0, true);
    SavePpm("av-to-upright-outlines");
    const std::vector<bool> uprightOutlines = Mask();

    Draw(30, false);
    SavePpm("av-to-30");
    EXPECT_TRUE(FontHandleCacheHolds(-48, 300)) << "drawn as text with escapement 300";
    const std::vector<bool> turned = Mask();
    Draw(30, true);
    SavePpm("av-to-30-outlines");
    const std::vector<bool> turnedOutlines = Mask();
    // Text and outlines cover the same pixels up to the rounding of edges
    // and positions: nearly every inked pixel of one has ink of the other
    // within a pixel.
    const auto near = [](const std::vector<bool>& p, const std::vector<bool>& q) {
        int inked = 0, matched = 0;
        for (int y = 1; y + 1 < kH; ++y)
            for (int x = 1; x + 1 < kW; ++x) {
                if (!p[size_t(y * kW + x)])
                    continue;
                ++inked;
                bool hit = false;
                for (int dy = -1; dy <= 1 && !hit; ++dy)
                    for (int dx = -1; dx <= 1 && !hit; ++dx)
                        hit = q[size_t((y + dy) * kW + x + dx)];
                matched += hit;
            }
        return inked ? double(matched) / inked : 0.0;
    };
    const auto overlap = [](const std::vector<bool>& p, const std::vector<bool>& q) {
        int both = 0, either = 0;
        for (size_t i = 0; i < p.size(); ++i) {
            both += p[i] && q[i];
            either += p[i] || q[i];
        }
        return either ? double(both) / either : 0.0;
    };
    EXPECT_GT(near(upright, uprightOutlines), 0.97);
    EXPECT_GT(near(uprightOutlines, upright), 0.97);
    EXPECT_GT(near(turned, turnedOutlines), 0.95);
    EXPECT_GT(near(turnedOutlines, turned), 0.95);
    EXPECT_LT(overlap(upright, turned), 0.3) << "the turn shows";
}

// The Japanese edition: "日本" as Shift-JIS bytes in a family that carries
// the edition's set draws the same two characters through the device's text
// output and as outlines (the outline path once left every double-byte
// pair out).
TEST(FaceRenderJapanese, DoubleBytePairsDrawAsTextAndAsOutlines) {
    constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
    ASSERT_TRUE(std::filesystem::exists(kIpaGothic)) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    struct Restore {
        ~Restore() {
            plat::setCodePage(1252);
            ReadEditionCode("0");
            SetSystemCharset(0);
            Runtime::Get().Reset();
        }
    } restore;
    // The canvas starts the runtime afresh: the edition after it.
    FontCanvas canvas;
    canvas.Open(200, 120);
    ReadEditionCode("1");
    ASSERT_TRUE(plat::setCodePage(932));
    const fonttest::InstalledFonts fonts(std::vector<fonttest::InstalledFonts::Font>{{kIpaGothic, "AAA Japanese Test"}});
    ASSERT_TRUE(fonts.ok());
    CIwFont* found = nullptr;
    ASSERT_EQ(GetFontMgr()->FindFont("AAA Japanese Test", 0, &found), kFontResultOk);
    OPtr<CIwFont> face(found);
    ReleaseObj(found);
    PortSetFont(face.get());
    const auto draw = [&](bool outlines) {
        canvas.Clear();
        FixedMatrix m{};
        MtxSetScale(m, 48 * kFixedOne, 48 * kFixedOne);
        face->SetMatrix(m);
        PortSetColor(0, 0, 0);
        PortMoveTo(F(20), F(80));
        if (outlines)
            face->ShowTextEx(0, 0, ' ', 0, 0, 4, "\x93\xfa\x96\x7b", 1);
        else
            face->ShowText(0, 0, ' ', 0, 0, 4, "\x93\xfa\x96\x7b");
        // Ink in the cell of each character (48 pixels wide from x = 20).
        std::pair<int, int> ink{0, 0};
        for (int y = 0; y < 120; ++y)
            for (int x = 20; x < 116; ++x)
                if (((canvas.bitmap.pixel(x, y) >> 8) & 0xFF) < 128)
                    ++(x < 68 ? ink.first : ink.second);
        return ink;
    };
    const auto text = draw(false);
    const auto outlines = draw(true);
    EXPECT_GT(text.first, 100);
    EXPECT_GT(text.second, 100);
    EXPECT_GT(outlines.first, 100) << "the first pair drawn as an outline";
    EXPECT_GT(outlines.second, 100) << "the second pair drawn as an outline";
    // The same glyphs: about as much ink each way.
    EXPECT_NEAR(outlines.first, text.first, text.first / 4);
    EXPECT_NEAR(outlines.second, text.second, text.second / 4);
    canvas.Close();
}

}  // namespace
}  // namespace iw::test
