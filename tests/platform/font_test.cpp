// Fonts and text output.
#include "drawing_support.h"

#include "platform/font.h"
#include "platform/gfx.h"

#include <gtest/gtest.h>

namespace {

using namespace drawtest;

// Only the height and the face name are set, and every other field keeps its LogFont default. The
// sign of height is passed on as given, and the tests rely on it to choose between em and cell
// sizing.
plat::LogFont dejaVu(int32_t height) {
  plat::LogFont lf;
  lf.height = height;
  lf.faceName = "DejaVu Sans";
  return lf;
}

TEST(PlatFont, HeightsFollowTheLogFontRules) {
  plat::Font em = plat::createFont(dejaVu(-20));
  ASSERT_FALSE(em.empty());
  EXPECT_EQ(em.familyName(), "DejaVu Sans");
  EXPECT_EQ(em.emPixels(), 20) << "a negative height is the em";
  plat::TextMetrics tm = em.metrics();
  EXPECT_EQ(tm.height, tm.ascent + tm.descent);
  // Internal leading is the part of the cell beyond the em, so with an em of 20 a cell of 24 would
  // give 4.
  EXPECT_EQ(tm.internalLeading, tm.height - 20);
  EXPECT_GT(tm.aveCharWidth, 0);
  EXPECT_GT(tm.maxCharWidth, tm.aveCharWidth);
  EXPECT_TRUE(tm.pitchAndFamily & plat::TMPF_FIXED_PITCH) << "set means variable pitch";
  EXPECT_TRUE(tm.pitchAndFamily & plat::TMPF_TRUETYPE);

  plat::Font cell = plat::createFont(dejaVu(30));
  EXPECT_NEAR(cell.metrics().height, 30, 1) << "a positive height is the cell";
  // The cell also holds the internal leading, so the em found for a 30 pixel cell has to be
  // smaller than 30.
  EXPECT_LT(cell.emPixels(), 30);

  // No face name is set here, so the pitch and family bits are what ask for a fixed-pitch face.
  plat::LogFont mono;
  mono.height = -12;
  mono.pitchAndFamily = plat::FIXED_PITCH | plat::FF_MODERN;
  plat::Font fixed = plat::createFont(mono);
  ASSERT_FALSE(fixed.empty());
  EXPECT_FALSE(fixed.metrics().pitchAndFamily & plat::TMPF_FIXED_PITCH) << "a fixed-pitch face";
  EXPECT_EQ(fixed.advance('i'), fixed.advance('M'));
}

TEST(PlatFont, TextStaysInItsCellAndExtentsAgree) {
  Canvas c(200, 60);
  c.dc->setFont(plat::createFont(dejaVu(-20)));
  plat::Size extent = c.dc->textExtent("Hxg");
  plat::TextMetrics tm = c.dc->textMetrics();
  EXPECT_EQ(extent.cy, tm.height);
  int32_t widths[3];
  // Each call asks for a range of one character and fills one slot. The sum can equal the extent
  // only if nothing, such as kerning, is added between the glyphs.
  ASSERT_TRUE(c.dc->charWidths('H', 'H', widths));
  ASSERT_TRUE(c.dc->charWidths('x', 'x', widths + 1));
  ASSERT_TRUE(c.dc->charWidths('g', 'g', widths + 2));
  EXPECT_EQ(extent.cx, widths[0] + widths[1] + widths[2]);

  // With no background painted, every pixel that is not white is glyph ink.
  c.dc->setBkMode(plat::TRANSPARENT);
  ASSERT_TRUE(c.dc->textOut({10, 10}, "Hxg"));
  PixelSet ink = c.notColor(kWhite);
  // An empty set would let the loop below pass without checking anything.
  ASSERT_GT(ink.size(), 30u);
  for (auto [x, y] : ink) {
    EXPECT_GE(x, 10);
    // One extra column is tolerated on the right, so x may equal 10 + extent.cx; the other three
    // sides get no slack.
    EXPECT_LT(x, 10 + extent.cx + 1);
    EXPECT_GE(y, 10);
    EXPECT_LT(y, 10 + tm.height);
  }
}

TEST(PlatFont, OpaqueBackgroundFillsTheTextCell) {
  Canvas c(200, 60);
  c.dc->setFont(plat::createFont(dejaVu(-16)));
  c.dc->setBkColor(kBlue);
  c.dc->setTextColor(kRed);
  plat::Size extent = c.dc->textExtent("Ink");
  c.dc->textOut({20, 5}, "Ink");
  PixelSet cell = rectPixels(20, 5, 20 + extent.cx, 5 + extent.cy);
  // Smoothed edges can blend red with blue, so the check is for not white rather than for either
  // colour.
  for (auto [x, y] : cell) EXPECT_NE(c.bitmap.pixel(x, y), kWhite) << "the whole cell is filled";
  for (auto [x, y] : c.where(kBlue)) EXPECT_TRUE(cell.count({x, y})) << "background only inside the cell";
  EXPECT_FALSE(c.where(kRed).empty()) << "solid glyph pixels in the text colour";
}

TEST(PlatFont, AlignmentMovesTheReferencePoint) {
  plat::Font f = plat::createFont(dejaVu(-16));
  Canvas left(200, 60), right(200, 60);
  // The list holds pointers so that the loop sets up the two canvases themselves and not copies.
  for (Canvas* c : {&left, &right}) {
    c->dc->setFont(f);
    c->dc->setBkColor(kBlue);
  }
  right.dc->setTextAlign(plat::TA_RIGHT | plat::TA_BASELINE);
  plat::Size extent = right.dc->textExtent("Ink");
  int ascent = right.dc->textMetrics().ascent;
  // The left canvas keeps the default alignment, so its point is the top left of the cell. For a
  // width of 25 and an ascent of 15, right-baseline (100, 40) becomes (75, 25).
  left.dc->textOut({100 - extent.cx, 40 - ascent}, "Ink");
  right.dc->textOut({100, 40}, "Ink");
  EXPECT_EQ(left.bytes(), right.bytes());
  // TA_UPDATECP advances the current position.
  left.dc->setTextAlign(plat::TA_UPDATECP);
  left.dc->moveTo({5, 5});
  // The point passed here is ignored: output starts at the current position (5, 5), and only x
  // moves on, by the text's width.
  left.dc->textOut({0, 0}, "Ink");
  EXPECT_EQ(left.dc->currentPosition(), (plat::Point{5 + extent.cx, 5}));
}

TEST(PlatFont, EnumerationListsInstalledFamilies) {
  bool found = false;
  plat::enumFonts(plat::ANSI_CHARSET, "", [&](const plat::LogFont& lf, const plat::TextMetrics& tm, uint32_t type) {
    EXPECT_LE(lf.faceName.size(), plat::kMaxFaceNameBytes);
    EXPECT_GT(tm.height, 0);
    if (lf.faceName == "DejaVu Sans") {
      found = true;
      EXPECT_EQ(type, plat::TRUETYPE_FONTTYPE);
      EXPECT_EQ(lf.charSet, plat::ANSI_CHARSET);
    }
    // Returning true asks for the next font, so the whole list is walked even after the family is
    // found.
    return true;
  });
  EXPECT_TRUE(found);
  int calls = 0;
  plat::enumFonts(plat::DEFAULT_CHARSET, "DejaVu Sans", [&](const plat::LogFont& lf, const plat::TextMetrics&, uint32_t) {
    EXPECT_EQ(lf.faceName, "DejaVu Sans");
    ++calls;
    return false;  // stop at once
  });
  EXPECT_EQ(calls, 1);
}

// Fonts of one description are realised once and their upright glyphs
// rendered once: text drawn again with the same face, and with a face
// realised afresh for an equal description (one that differs only in a
// field no face depends on), gives the same pixels, whether smoothed,
// one-bit, on a one-bit bitmap or turned (turned glyphs are rendered each
// time).
TEST(PlatFont, KeptFacesAndGlyphImagesDrawWhatAFreshFaceDraws) {
  struct Case {
    const char* label;
    int32_t height;
    uint8_t quality;
    // Tenths of a degree, so 900 is a quarter turn anticlockwise.
    int32_t escapement;
    int32_t weight;
    int bpp;
  };
  const Case cases[] = {
      {"smoothed, 32-bit", -18, 0, 0, 0, 32},
      {"unsmoothed, 32-bit", -18, plat::NONANTIALIASED_QUALITY, 0, 0, 32},
      {"one-bit bitmap", -15, 0, 0, 0, 1},
      {"bold, small", -7, 0, 0, 700, 32},
      {"turned a quarter", -16, 0, 900, 0, 32},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    plat::LogFont lf = dejaVu(k.height);
    lf.quality = k.quality;
    lf.escapement = lf.orientation = k.escapement;
    lf.weight = k.weight;
    const plat::Font kept = plat::createFont(lf);
    ASSERT_FALSE(kept.empty());
    // The temporary font lives until the end of the full expression, so both handles exist at once
    // and their addresses cannot coincide through reuse.
    EXPECT_NE(plat::createFont(lf).data(), kept.data()) << "each font is a handle of its own";
    plat::LogFont other = lf;
    other.clipPrecision = 4;  // not a property of the face
    const plat::Font fresh = plat::createFont(other);
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh.data(), kept.data());
    // Each call draws on a new canvas, so the returned bytes depend only on the font and the case.
    auto draw = [&](const plat::Font& f) {
      Canvas c(160, 160, kWhite, k.bpp);
      c.dc->setFont(f);
      c.dc->setBkMode(plat::TRANSPARENT);
      // Text turned by 900 runs upwards, so it starts near the bottom at 140 to stay on the
      // bitmap. Both strings then start at the same point and overprint, which does no harm
      // because every run does the same.
      c.dc->textOut({20, k.escapement ? 140 : 30}, "Hxg Wavy 123");
      c.dc->textOut({20, k.escapement ? 140 : 70}, "gxH 321 yvaW");  // the glyphs again, kept
      return c.bytes();
    };
    // The declarators are evaluated left to right: the first drawing with the kept font comes
    // before its repeat, and the equal description is drawn last.
    const std::vector<uint8_t> first = draw(kept), again = draw(kept), afresh = draw(fresh);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, afresh);
    // The blank canvas has the same size and depth, so its bytes can be compared directly; without
    // this check, three empty drawings would count as equal.
    Canvas blank(160, 160, kWhite, k.bpp);
    EXPECT_NE(first, blank.bytes()) << "the text drew something";
  }
}

}  // namespace
