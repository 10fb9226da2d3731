// Glyphs by index and the vertical forms of East-Asian characters: glyph
// output against text output of the same glyphs, and the vertical forms
// against hb-shape's shaping of the same characters in the same faces.
#include "drawing_support.h"

#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace drawtest;

plat::LogFont faceOf(const char* name, int32_t height, int32_t escapement = 0) {
  plat::LogFont lf;
  lf.height = height;
  lf.faceName = name;
  lf.escapement = lf.orientation = escapement;
  return lf;
}

std::vector<uint32_t> hbGlyphs(const std::string& file, const std::string& utf8, const std::string& options) {
  std::vector<uint32_t> out;
  const auto text = iw::test::RunTool("hb-shape --no-glyph-names --no-positions --no-clusters " + options + " '" +
                                      file + "' '" + utf8 + "'");
  if (!text) return out;
  for (size_t at = text->find_first_of("0123456789"); at != std::string::npos;) {
    char* end = nullptr;
    out.push_back(uint32_t(std::strtoul(text->c_str() + at, &end, 10)));
    at = text->find_first_of("0123456789", size_t(end - text->c_str()));
  }
  return out;
}

// Text output and glyph output of the same glyphs paint the same pixels,
// at any escapement and alignment, with the opaque box and clipping; the
// current position moves alike.
TEST(PlatFontGlyphs, GlyphOutputPaintsWhatTextOutputPaints) {
  struct Case {
    int32_t escapement;
    uint32_t align;
    uint32_t options;
  } cases[] = {{0, plat::TA_LEFT | plat::TA_BASELINE, 0},
               {0, plat::TA_CENTER | plat::TA_TOP, 0},
               {300, plat::TA_LEFT | plat::TA_BASELINE, 0},
               {900, plat::TA_RIGHT | plat::TA_BOTTOM, 0},
               {0, plat::TA_LEFT | plat::TA_UPDATECP, 0},
               {0, plat::TA_LEFT | plat::TA_TOP, plat::ETO_OPAQUE | plat::ETO_CLIPPED}};
  const std::string text = "AVg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    SCOPED_TRACE(c.align);
    const plat::Font font = plat::createFont(faceOf("DejaVu Sans", -24, c.escapement));
    ASSERT_FALSE(font.empty());
    std::vector<uint32_t> glyphs;
    for (char ch : text) glyphs.push_back(font.glyphOfChar(uint32_t(ch)));
    for (uint32_t g : glyphs) EXPECT_NE(g, 0u);
    const plat::Rect box{30, 40, 70, 70};
    Canvas byText(160, 120), byGlyph(160, 120);
    plat::Point endText{}, endGlyph{};
    for (Canvas* canvas : {&byText, &byGlyph}) {
      canvas->dc->setFont(font);
      canvas->dc->setTextAlign(c.align);
      canvas->dc->setBkColor(plat::rgb(0, 200, 0));
      canvas->dc->setBkMode(plat::TRANSPARENT);
      canvas->dc->moveTo({20, 60});
      if (canvas == &byText) {
        ASSERT_TRUE(canvas->dc->extTextOut({70, 60}, c.options, &box, text));
      } else {
        ASSERT_TRUE(canvas->dc->glyphOut({70, 60}, c.options, &box, glyphs.data(), glyphs.size()));
      }
      (canvas == &byText ? endText : endGlyph) = canvas->dc->currentPosition();
    }
    EXPECT_FALSE(byText.notColor(kWhite).empty());
    EXPECT_EQ(byText.bytes(), byGlyph.bytes());
    EXPECT_EQ(endText.x, endGlyph.x);
    EXPECT_EQ(endText.y, endGlyph.y);
  }
}

// Glyph output takes each glyph's given advance, as text output takes dx;
// an index the face does not have paints its missing glyph, never reads
// past the face's glyphs.
TEST(PlatFontGlyphs, GlyphOutputTakesGivenAdvancesAndBadIndices) {
  const plat::Font font = plat::createFont(faceOf("DejaVu Sans", -20));
  const std::vector<uint32_t> glyphs = {font.glyphOfChar('H'), font.glyphOfChar('i')};
  const int32_t dx[] = {40, 10};
  Canvas byText(160, 60), byGlyph(160, 60);
  byText.dc->setFont(font);
  byGlyph.dc->setFont(font);
  ASSERT_TRUE(byText.dc->extTextOut({10, 10}, 0, nullptr, "Hi", dx));
  ASSERT_TRUE(byGlyph.dc->glyphOut({10, 10}, 0, nullptr, glyphs.data(), glyphs.size(), dx));
  EXPECT_EQ(byText.bytes(), byGlyph.bytes());
  const uint32_t bad[] = {0xFFFFFFu, 70000u};
  Canvas missing(160, 60);
  missing.dc->setFont(font);
  EXPECT_TRUE(missing.dc->glyphOut({10, 10}, 0, nullptr, bad, 2));
  EXPECT_TRUE(missing.dc->glyphOut({10, 10}, 0, nullptr, nullptr, 0));
}

class PlatFontVertical : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::testing::useFontConfig(std::string(IW_TEST_DATA_DIR) + "/fonts/cjk-fonts.conf");
  }
  void TearDown() override { plat::testing::useFontConfig(""); }
  static std::string fileOf(const char* family) {
    plat::FontFamilyStyles styles;
    return plat::fontFamily(family, &styles) ? styles.styles[0].file : std::string();
  }
};

// A face with vertical substitutions: each character's vertical form is the
// glyph hb-shape gives it with 'vert' on, where that differs from its plain
// glyph; 0 where it does not.
TEST_F(PlatFontVertical, TheFacesSubstitutionsGiveTheVerticalForms) {
  const std::string file = fileOf("IPAexGothic");
  ASSERT_FALSE(file.empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
  ASSERT_TRUE(iw::test::ToolAvailable("hb-shape"));
  const std::u32string chars = U"「」『』、。ー（）〔〕【】〈〉《》！？：；…ぁあ漢A";
  std::string utf8 = "「」『』、。ー（）〔〕【】〈〉《》！？：；…ぁあ漢A";
  const std::vector<uint32_t> vert = hbGlyphs(file, utf8, "--features=vert");
  const std::vector<uint32_t> plain = hbGlyphs(file, utf8, "");
  ASSERT_EQ(vert.size(), chars.size());
  ASSERT_EQ(plain.size(), chars.size());
  const plat::Font font = plat::createFont(faceOf("IPAexGothic", -30));
  ASSERT_EQ(font.fileName(), file);
  int forms = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(font.glyphOfChar(chars[i]), plain[i]);
    EXPECT_EQ(font.verticalGlyph(chars[i]), vert[i] != plain[i] ? vert[i] : 0u);
    forms += vert[i] != plain[i];
  }
  EXPECT_GE(forms, 15);
  EXPECT_EQ(font.verticalGlyph(U'A'), 0u);
  EXPECT_EQ(font.verticalGlyph(0), 0u);
}

// A face without substitutions: the vertical presentation forms it has, as
// HarfBuzz falls back to them for text set top to bottom; a face with
// neither (DejaVu Sans lacks the CJK brackets) answers 0.
TEST_F(PlatFontVertical, WithoutSubstitutionsThePresentationFormsServe) {
  const std::string file = fileOf("WenQuanYi Micro Hei");
  ASSERT_FALSE(file.empty()) << "WenQuanYi Micro Hei (fonts-wqy-microhei) is not installed";
  ASSERT_TRUE(iw::test::ToolAvailable("hb-shape"));
  const std::u32string chars = U"「」『』、。（）〔〕【】〈〉《》！？：；…—";
  const std::string utf8 = "「」『』、。（）〔〕【】〈〉《》！？：；…—";
  const std::vector<uint32_t> ttb = hbGlyphs(file, utf8, "--direction=ttb");
  const std::vector<uint32_t> plain = hbGlyphs(file, utf8, "");
  ASSERT_EQ(ttb.size(), chars.size());
  const plat::Font font = plat::createFont(faceOf("WenQuanYi Micro Hei", -30));
  int forms = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    SCOPED_TRACE(i);
    // hb-shape's fallback keeps a character whose form the face lacks.
    const uint32_t expected = ttb[i] != plain[i] && ttb[i] != 0 ? ttb[i] : 0u;
    EXPECT_EQ(font.verticalGlyph(chars[i]), expected);
    forms += expected != 0;
  }
  EXPECT_GE(forms, 10);
  const plat::Font dejaVu = plat::createFont(faceOf("DejaVu Sans", -30));
  ASSERT_EQ(dejaVu.familyName(), "DejaVu Sans");
  EXPECT_EQ(dejaVu.glyphOfChar(U'「'), 0u);
  EXPECT_EQ(dejaVu.verticalGlyph(U'「'), 0u);
}

}  // namespace
