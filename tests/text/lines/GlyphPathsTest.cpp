// Characters as outline paths (the least form of text composition's
// conversion): the face's glyph outline in points at the reference's size.
#include <gtest/gtest.h>

#include "Core/Db/Element.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "text/lines/GlyphPaths.h"

namespace iw {
namespace {

TEST(GlyphPaths, CharactersBecomePathsOfTheirGlyphAtTheReferencesSize) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 100 * kFixedOne));
    EXPECT_TRUE(font->HasOutlines());
    EXPECT_EQ(GetTagInt(font.get(), tag::kFontHasOutlines), 1) << "cached";
    // The glyph's own box from the platform at an em of 1000 units.
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = "Liberation Sans";
    const plat::Font big = plat::createFont(lf);
    for (char c : {'O', 'l', 'g'}) {
        plat::GlyphOutline glyph;
        ASSERT_TRUE(big.glyphOutline(uint8_t(c), &glyph));
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& contour : glyph.contours) {
            const auto add = [&](const plat::GlyphOutline::Point& p) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            };
            add(contour.start);
            for (const auto& piece : contour.pieces)
                if (piece.kind != plat::GlyphOutline::Kind::Conic)
                    add(piece.points[0]);
                else
                    add(piece.points[1]);
        }
        Object* paths = font->CharToPathsBound(uint16_t(c));
        ASSERT_TRUE(paths) << c;
        ASSERT_TRUE(paths->IsKindOf(classid::kElement)) << c;
        FixedRect box{};
        static_cast<Element*>(paths)->GetBBoxXformed(false, nullptr, &box);
        // 100 points is a tenth of the 1000-unit em; curves stay inside
        // their control points, so the box agrees within a point.
        EXPECT_NEAR(FixedToDouble(box.x0), x0 / 10, 1.0) << c;
        EXPECT_NEAR(FixedToDouble(box.x1), x1 / 10, 1.0) << c;
        EXPECT_NEAR(FixedToDouble(box.y0), y0 / 10, 1.0) << c;
        EXPECT_NEAR(FixedToDouble(box.y1), y1 / 10, 1.0) << c;
        ReleaseObj(paths);
    }
    EXPECT_EQ(GlyphOutlinePaths(font.get(), ' '), nullptr) << "no contours";
    EXPECT_EQ(GlyphOutlinePaths(nullptr, 'A'), nullptr);
    font.reset();
    Runtime::Get().Reset();
}

// Codes above one byte: a double-byte font's two-byte code is its code
// page's character, another font's the Unicode character (a presentation
// form). The oracle is FreeType's outline of that Unicode character.
TEST(GlyphPaths, TwoByteCodesTakeTheirWholeCode) {
    Runtime::Get().Reset();
    plat::testing::useFontConfig("");
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = "DejaVu Sans";
    const plat::Font big = plat::createFont(lf);
    struct Case {
        int32_t charset;   // 0: a single-byte font
        uint16_t code;
        char16_t unicode;  // 0: no outline
    };
    const Case cases[] = {
        {128, 0x83BF, 0x03B1},  // Shift-JIS alpha
        {128, 0x8470, 0x0430},  // Shift-JIS Cyrillic small a
        {0, 0x0141, 0x0141},    // L with stroke, not the 'A' of its low byte
        {0, 0xFEDF, 0xFEDF},    // Arabic lam, initial form
        {0, 0xFB2A, 0xFB2A},    // Hebrew shin with shin dot
        {128, 0x813F, 0},       // a pair Shift-JIS does not hold
    };
    for (const Case& c : cases) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 100 * kFixedOne));
        if (c.charset != 0)
            PutTagInt(font.get(), tag::kFontCharset, c.charset);
        Object* paths = CharToPaths(font.get(), c.code);
        if (c.unicode == 0) {
            EXPECT_EQ(paths, nullptr) << std::hex << c.code;
            if (paths)
                ReleaseObj(paths);
            continue;
        }
        plat::GlyphOutline glyph;
        ASSERT_TRUE(big.glyphOutline(c.unicode, &glyph)) << std::hex << int(c.unicode);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& contour : glyph.contours) {
            const auto add = [&](const plat::GlyphOutline::Point& p) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            };
            add(contour.start);
            for (const auto& piece : contour.pieces)
                add(piece.points[piece.kind == plat::GlyphOutline::Kind::Line ? 0 : 1]);
        }
        ASSERT_TRUE(paths) << std::hex << c.code;
        FixedRect box{};
        static_cast<Element*>(paths)->GetBBoxXformed(false, nullptr, &box);
        EXPECT_NEAR(FixedToDouble(box.x0), x0 / 10, 1.5) << std::hex << c.code;
        EXPECT_NEAR(FixedToDouble(box.x1), x1 / 10, 1.5) << std::hex << c.code;
        EXPECT_NEAR(FixedToDouble(box.y0), y0 / 10, 1.5) << std::hex << c.code;
        EXPECT_NEAR(FixedToDouble(box.y1), y1 / 10, 1.5) << std::hex << c.code;
        ReleaseObj(paths);
    }
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw
