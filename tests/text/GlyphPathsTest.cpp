// Characters as outline paths (the least form of text composition's
// conversion): the face's glyph outline in points at the reference's size.
#include <gtest/gtest.h>

#include "Core/Db/Element.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "text/GlyphPaths.h"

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

}  // namespace
}  // namespace iw
