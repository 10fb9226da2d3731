// Glyphs drawn by index (CIwFont::ShowGlyphs, the path of vertical forms)
// against the same glyphs drawn as text in DejaVu Sans: on the device at any
// turn, as outlines where the device cannot (a skew), stroked as the text's
// stroked outlines; the current point ends where the text's does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "tests/fonts/FontCanvas.h"

namespace iw::test {
namespace {

class FaceGlyphsTest : public ::testing::Test, public FontCanvas {
protected:
    static constexpr int kW = 260, kH = 200;

    void SetUp() override {
        Open(kW, kH);
        CIwFont* found = nullptr;
        ASSERT_EQ(GetFontMgr()->FindFont("DejaVu Sans", 0, &found), kFontResultOk);
        // The face is still used after the release below, so this assignment has to hold a
        // reference of its own.
        face = found;
        ReleaseObj(found);
        PortSetFont(face.get());
    }
    void TearDown() override {
        // The face is let go while the canvas and the runtime it came from still stand.
        face.reset();
        Close();
        Runtime::Get().Reset();
    }
    // One flag a pixel, row by row: (3, 2) lands at 2 * 260 + 3 = 523. The middle colour byte
    // decides, so black counts as ink, white does not, and smoothed edges split at 128.
    std::vector<bool> Mask() const {
        std::vector<bool> m(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                m[size_t(y * kW + x)] = ((bitmap.pixel(x, y) >> 8) & 0xFF) < 128;
        return m;
    }

    OPtr<CIwFont> face;
};

TEST_F(FaceGlyphsTest, GlyphsByIndexPaintWhatTheirTextPaints) {
    struct Case {
        const char* name;
        double degrees, skew;
        bool stroke;
        double allowed;  // share of the ink pixels that may differ
    } cases[] = {{"upright", 0, 0, false, 0.0},
                 {"turned 30 degrees", 30, 0, false, 0.0},
                 {"turned a quarter", 90, 0, false, 0.0},
                 {"skewed: outlines", 0, 0.3, false, 0.01},
                 {"stroked", 0, 0, true, 0.01}};
    const std::string text = "HIE";
    plat::Font handle;
    face->GetFontHandle(48, &handle);
    ASSERT_FALSE(handle.empty());
    // Looked up once at size 48 and reused for each case; only the face's matrix changes between
    // them.
    std::vector<uint32_t> glyphs;
    for (char c : text)
        glyphs.push_back(handle.glyphOfChar(uint32_t(c)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedMatrix m{};
        MtxSetRotate(m, DoubleToFixed(c.degrees));
        FixedMatrix scale{};
        // The skew term leans the letters: 0.3 gives 48 * 0.3 = 14.4 units sideways for each em of
        // height. The concatenation leaves the product in m, which the face then takes.
        MtxSetValues(scale, 48 * kFixedOne, 0, DoubleToFixed(48 * c.skew), 48 * kFixedOne, 0, 0);
        MtxConcat(scale, m);
        face->SetMatrix(m);
        // Each glyph's advance: the face's width of its character, in ems.
        std::vector<Fixed> advances;
        for (char ch : text) {
            FixedPoint w{};
            face->MeasureText(1, &ch, &w);
            // On a turned face the width has both x and y parts, so its length is taken: at 30
            // degrees (20.78, 12) is 24 units, and 24 / 48 gives half an em.
            advances.push_back(FixedDiv(DoubleToFixed(std::hypot(FixedToDouble(w.x), FixedToDouble(w.y))),
                                        48 * kFixedOne));
        }
        FixedPoint endText{}, endGlyphs{};
        std::vector<bool> masks[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Both passes start from the same blank page, colour, line width and point, so a
            // difference can come only from the drawing call.
            Clear();
            PortSetColor(0, 0, 0);
            PortSetLineWidth(DoubleToFixed(1.5));
            // A quarter turn runs up the page, so it starts lower to leave room.
            PortMoveTo(DoubleToFixed(60), DoubleToFixed(c.degrees == 90 ? 20 : 80));
            if (pass == 0) {
                if (c.stroke)
                    face->DrawText(0, 0, ' ', 0, 0, 3, text.c_str());
                else
                    face->ShowText(0, 0, ' ', 0, 0, 3, text.c_str());
                // Saved now, because the second pass moves the current point back to the start.
                PortGetCurrentPoint(endText);
            } else {
                EXPECT_EQ(face->ShowGlyphs(0, 0, 3, glyphs.data(), advances.data(), c.stroke), kFontResultOk);
                PortGetCurrentPoint(endGlyphs);
            }
            masks[pass] = Mask();
        }
        SavePpm(std::string("face_glyphs_") + std::to_string(int(c.degrees)));
        size_t ink = 0, differ = 0;
        for (size_t i = 0; i < masks[0].size(); ++i) {
            ink += masks[0][i];
            differ += masks[0][i] != masks[1][i];
        }
        // Two blank pages would agree perfectly; this floor stops them from passing.
        EXPECT_GT(ink, 150u);
        // Pixels missing and pixels added both count, measured against the text's ink: with 1000
        // ink pixels, 0.01 lets 10 differ and 0.0 none.
        EXPECT_LE(double(differ), c.allowed * double(ink)) << differ << " of " << ink;
        EXPECT_NEAR(FixedToDouble(endGlyphs.x), FixedToDouble(endText.x), 0.05);
        EXPECT_NEAR(FixedToDouble(endGlyphs.y), FixedToDouble(endText.y), 0.05);
    }
}

// Nothing to draw: null glyphs are refused, an empty run draws nothing.
TEST_F(FaceGlyphsTest, EmptyAndNullRuns) {
    const uint32_t g = 1;
    const Fixed a = kFixedOne;
    // One pointer is null at a time, so each is shown to be refused by itself.
    EXPECT_EQ(face->ShowGlyphs(0, 0, 1, nullptr, &a), kFontResultPointer);
    EXPECT_EQ(face->ShowGlyphs(0, 0, 1, &g, nullptr), kFontResultPointer);
    EXPECT_EQ(face->ShowGlyphs(0, 0, 0, &g, &a), kFontResultOk);
    // Nothing clears the page in this test, so it also relies on the canvas opening light.
    for (bool dark : Mask())
        EXPECT_FALSE(dark);
}

}  // namespace
}  // namespace iw::test
