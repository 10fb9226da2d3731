// The drawing paths besides plain text output: raster faces (a generated
// bitmap font) through the bitmap path, upright at other sizes and turned,
// and the quarter turns of East-Asian vertical text. Pixels are checked
// against the glyph cells mapped by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "tests/fonts/FontCanvas.h"
#include "tests/support/BdfFont.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

class FaceDrawingPathsTest : public ::testing::Test, public FontCanvas {
protected:
    static constexpr int kW = 200, kH = 120;

    void SetUp() override {
        Open(kW, kH);
    }
    void TearDown() override {
        face.reset();
        family.reset();
        Close();
        Runtime::Get().Reset();
        if (!fontDir.empty()) {
            std::filesystem::remove_all(fontDir);
            plat::testing::useFontConfig("");
        }
    }
    void UseBitmapFont() {
        fontDir = std::filesystem::path(std::getenv("HOME")) / "face-paths-bitmap";
        std::filesystem::remove_all(fontDir);
        plat::testing::useFontConfig(WriteBdfFont(fontDir));
        RefreshFonts();
    }
    // A family as a printer would offer it (font type: raster), at size px.
    void UseFamily(const char* name, uint8_t charset, uint32_t fontType, double size, double degrees = 0) {
        family = CIwFontFamily::New(name, charset, fontType);
        face = CIwFont::New(family.get(), 0);
        FixedMatrix m{};
        MtxSetRotate(m, DoubleToFixed(degrees));
        FixedMatrix scale{};
        MtxSetScale(scale, DoubleToFixed(size), DoubleToFixed(size));
        MtxConcat(scale, m);
        face->SetMatrix(m);
        PortSetFont(face.get());
    }
    bool Ink(int x, int y) const { return (bitmap.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }
    plat::Rect InkBox() const {
        plat::Rect box{kW, kH, -1, -1};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Ink(x, y))
                    box = plat::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                     std::max(box.bottom, y + 1)};
        return box;
    }
    static FixedPoint Current() {
        FixedPoint p{};
        PortGetCurrentPoint(p);
        return p;
    }
    // The test font's 'L' (cell 8 x 16, ascent 12): a bar of two columns
    // down rows 0 to 11, a foot across rows 10 and 11.
    static bool LBit(double u, double v) {
        const int iu = int(std::floor(u)), iv = int(std::floor(v));
        if (iu < 0 || iu >= 8 || iv < 0 || iv >= 16)
            return false;
        return (iu < 2 && iv < 12) || iv == 10 || iv == 11;
    }

    std::filesystem::path fontDir;
    OPtr<CIwFontFamily> family;
    OPtr<CIwFont> face;
};

// Raster families are not offered; a family of a raster face measures from
// its strike (8-pixel letters of a 16-pixel em: half an em).
TEST_F(FaceDrawingPathsTest, RasterFacesAreNotOfferedAndMeasureFromTheirStrike) {
    UseBitmapFont();
    CIwFontFamily* found = nullptr;
    EXPECT_EQ(GetFontMgr()->FindFamily(kBdfFamily, &found, nullptr), kFontResultNone);
    UseFamily(kBdfFamily, 0, 1, 48);
    bool has = false;
    family->HasStyle(0, &has);
    EXPECT_TRUE(has);
    Fixed width = 0, ascent = 0, descent = 0;
    family->MeasureText(0, 2, "LI", &width);
    family->GetAscent(0, &ascent);
    family->GetDescent(0, &descent);
    EXPECT_EQ(width, kFixedOne);
    EXPECT_EQ(ascent, 49152) << "12 of 16";
    EXPECT_EQ(descent, 16384);
}

// Upright at three times its strike, a raster face is drawn scaled through
// the bitmap path in the text colour; turned 90 degrees, its cells turn
// with the port. The current point moves by the run's advance either way.
TEST_F(FaceDrawingPathsTest, RasterFacesAreDrawnThroughTheBitmapPathAtAnySizeAndTurn) {
    UseBitmapFont();
    struct Case {
        const char* name;
        double degrees;
        // The cell pixel (u, v) under the device point (x, y), start (sx, sy).
        void (*cell)(double x, double y, double sx, double sy, double* u, double* v);
        double dx, dy;  // the current point's move (user units)
    };
    const Case cases[] = {
        {"upright", 0,
         [](double x, double y, double sx, double sy, double* u, double* v) {
             *u = (x - sx) / 3;
             *v = (y - sy) / 3 + 12;
         },
         48, 0},
        {"turned 90", 90,
         [](double x, double y, double sx, double sy, double* u, double* v) {
             *u = (sy - y) / 3;
             *v = 12 - (sx - x) / 3;
         },
         0, 48},
    };
    for (const Case& c : cases) {
        UseFamily(kBdfFamily, 0, 1, 48, c.degrees);
        Clear();
        dc->setTextColor(plat::rgb(255, 0, 0));
        PortMoveTo(F(60), F(40));
        face->ShowText(0, 0, ' ', 0, 0, 2, "L ");
        const FixedPoint end = Current();
        EXPECT_NEAR(FixedToDouble(end.x) - 60, c.dx, 0.01) << c.name;
        EXPECT_NEAR(FixedToDouble(end.y) - 40, c.dy, 0.01) << c.name;
        const double sx = 60, sy = kH - 40;
        int wrong = 0, inked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double u = 0, v = 0;
                c.cell(x + 0.5, y + 0.5, sx, sy, &u, &v);
                const bool expected = LBit(u, v);
                const uint32_t p = bitmap.pixel(x, y) & 0xFFFFFF;
                inked += expected;
                if (expected ? p != plat::rgb(255, 0, 0) : p != 0xFFFFFF)
                    ++wrong;
            }
        EXPECT_GT(inked, 300) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// Sizes beyond 400 device units ask the raster face at 400; an outline face
// never takes the bitmap path (it is turned by the device).
TEST_F(FaceDrawingPathsTest, TheBitmapPathAsksAtMost400Units) {
    UseBitmapFont();
    UseFamily(kBdfFamily, 0, 1, 500);
    PortMoveTo(F(0), F(40));
    face->ShowText(0, 0, ' ', 0, 0, 1, "I");
    EXPECT_TRUE(FontHandleCacheHolds(-400, 0));
    EXPECT_FALSE(FontHandleCacheHolds(-500, 0));
    EXPECT_NEAR(FixedToDouble(Current().x), 250, 0.01);

    UseFamily("DejaVu Sans", 0, 4, 40, 90);
    PortMoveTo(F(100), F(20));
    face->ShowText(0, 0, ' ', 0, 0, 1, "I");
    EXPECT_TRUE(FontHandleCacheHolds(-40, 900)) << "drawn by the device with its escapement";
}

// East-Asian vertical text: with vertical glyph forms a run that begins
// with a single-byte character is laid down turned a quarter (the current
// point moves up the page, the characters stand on the other side of the
// line); without vertical glyph forms the run is measured and laid down as
// horizontal text whose double-byte face's characters are turned by 90
// degrees; the port's text flags are as before afterwards.
TEST_F(FaceDrawingPathsTest, VerticalTextTurnsAQuarter) {
    SetEditionCode(1);
    struct Case {
        const char* name;
        bool verticalText, verticalForms;
        uint8_t charset;
        bool laidUp;       // the current point moves up, not right
        bool inkRightOfStart;
        bool turnedGlyph;  // "I" wider than high
    };
    const Case cases[] = {
        {"horizontal", false, false, 0, false, true, false},
        {"vertical forms, single-byte first", true, true, 0, true, true, true},
        {"vertical, no forms, double-byte face", true, false, 128, false, false, true},
    };
    for (const Case& c : cases) {
        UseFamily("DejaVu Sans", c.charset, 4, 40);
        Clear();
        // The run is measured with the flags it is drawn with: cleared for a
        // vertical run without vertical glyph forms (then horizontal text),
        // else as set (vertical text: one em a character).
        const bool cleared = c.verticalText && !c.verticalForms;
        PortSetTextFlags(!cleared && c.verticalText, !cleared && c.verticalForms);
        Fixed w = 0;
        family->MeasureText(0, 1, "I", &w);
        const double advance = FixedToDouble(w) * 40;
        PortSetTextFlags(c.verticalText, c.verticalForms);
        PortMoveTo(F(60), F(60));
        face->ShowText(0, 0, ' ', 0, 0, 1, "I");
        bool text = false, forms = false;
        PortGetTextFlags(&text, &forms);
        EXPECT_EQ(text, c.verticalText) << c.name;
        EXPECT_EQ(forms, c.verticalForms) << c.name;
        const FixedPoint end = Current();
        EXPECT_NEAR(FixedToDouble(end.x) - 60, c.laidUp ? 0 : advance, 0.01) << c.name;
        EXPECT_NEAR(FixedToDouble(end.y) - 60, c.laidUp ? advance : 0, 0.01) << c.name;
        const plat::Rect ink = InkBox();
        ASSERT_LT(ink.left, ink.right) << c.name;
        EXPECT_EQ(ink.left >= 59, c.inkRightOfStart) << c.name << " ink from " << ink.left;
        EXPECT_EQ(ink.right - ink.left > ink.bottom - ink.top, c.turnedGlyph) << c.name;
    }
    SetEditionCode(0);
}


// The questions asked of faces: outlines, TrueType, the type manager (which
// never runs here) and the re-encoding of the PostScript set-up.
TEST_F(FaceDrawingPathsTest, FacesAnswerWhatKindOfFontTheyAre) {
    UseBitmapFont();
    struct Case {
        const char* family;
        uint8_t charset;
        uint32_t fontType;
        bool outlines, trueType, encoded;
    };
    const Case cases[] = {
        {"DejaVu Sans", 0, 4, true, true, true},
        {"DejaVu Sans", kCharsetSymbol, 4, true, true, false},
        {kBdfFamily, 0, 1, false, false, true},
        {"ZapfDingbats", 0, 4, true, true, false},  // missing: drawn with the fallback face, named as asked
    };
    for (const Case& c : cases) {
        UseFamily(c.family, c.charset, c.fontType, 12);
        plat::Font handle;
        face->GetFontHandle(12, &handle);
        EXPECT_EQ(IsOutlineFont(handle), c.outlines) << c.family;
        EXPECT_EQ(IsTrueTypeFace(face.get()), c.trueType) << c.family;
        EXPECT_FALSE(IsTypeManagerFont(face.get()));
        EXPECT_EQ(IsTextEncodedFace(face.get()), c.encoded) << c.family << " " << int(c.charset);
    }
    EXPECT_FALSE(IsTrueTypeFace(nullptr));
    EXPECT_FALSE(IsTextEncodedFace(nullptr));
    EXPECT_FALSE(IsOutlineFont(plat::Font()));
}

}  // namespace
}  // namespace iw::test
