// The font services the font manager builds on: families with four style
// faces, widths and metrics at a 512-unit cell, kerning pairs from the
// 'kern' table and from GPOS, glyph outlines, PostScript names, font files
// and the font-change check. Widths, metrics, pairs, names and outline
// points are checked against fontTools readings of the same files.
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "tests/support/BdfFont.h"
#include "tests/support/SplitMix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// fontTools' reading of a font file (tests/support/font_oracle.py).
struct Oracle {
  // An upem of 0 is the sign of a reading that failed: nothing was parsed, so callers assert on
  // upem or on a non-empty map before they use the rest.
  int upem = 0, winAscent = 0, winDescent = 0, xAvg = 0;
  std::string psName;
  std::map<int, int> advances;                          // cp1252 code -> units
  // The pair tables hold just the pairs the script was asked for and printed, so a pair that is
  // missing here says nothing about the font.
  std::map<std::pair<int, int>, int> kern, gpos;        // code pair -> units
  std::vector<std::vector<std::tuple<int, int, bool>>> contours;  // glyph points (x, y, on curve)
};

// Runs the script through the shell and reads one record a line: a key, then its values. The file
// name is wrapped in single quotes, while args goes in as it stands, so "AV To LT Ta" arrives as
// four arguments and a caller quotes what must stay whole. If the pipe cannot be opened, or the
// script prints no known key, the result keeps its defaults.
Oracle ReadOracle(const std::string& file, const std::string& args = "") {
  Oracle o;
  const std::string command = "/usr/bin/python3 " + std::string(IW_SOURCE_DIR) + "/tests/support/font_oracle.py '" +
                              file + "' " + args;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return o;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    // A record is stored once all its numbers have been read, so a cut or garbled line leaves the
    // maps alone. A line "kern 65 86 -152" stores -152 under the pair {65, 86}. Points belong to
    // the latest "contour" line, and one that comes before any such line is dropped.
    int a = 0, b = 0, c = 0;
    if (key == "upem") in >> o.upem;
    else if (key == "winAscent") in >> o.winAscent;
    else if (key == "winDescent") in >> o.winDescent;
    else if (key == "xAvgCharWidth") in >> o.xAvg;
    else if (key == "psname") in >> o.psName;
    else if (key == "advance" && (in >> a >> b)) o.advances[a] = b;
    else if (key == "kern" && (in >> a >> b >> c)) o.kern[{a, b}] = c;
    else if (key == "gpos" && (in >> a >> b >> c)) o.gpos[{a, b}] = c;
    else if (key == "contour") o.contours.emplace_back();
    else if (key == "point" && (in >> a >> b >> c) && !o.contours.empty()) o.contours.back().emplace_back(a, b, c != 0);
  }
  ::pclose(pipe);
  return o;
}

// A missing family is reported with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with default styles.
plat::FontFamilyStyles Family(const std::string& name) {
  plat::FontFamilyStyles styles;
  EXPECT_TRUE(plat::fontFamily(name, &styles)) << name;
  return styles;
}

// An empty path gives an empty name, which lets absent styles and failed lookups be compared with
// "" like any other file name.
std::string Base(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The em of a font made 512 units high (cell), as the LogFont rules give it.
int EmOf512(const Oracle& o) { return int(std::lround(512.0 * o.upem / (o.winAscent + o.winDescent))); }
// Scales font units to pixels at an em that is itself already rounded, so expectations must go
// through EmOf512 first. With upem 2048, winAscent 1854 and winDescent 434, the em is 512 * 2048 /
// 2288 = 458.3, so 458, and the ascent is 1854 * 458 / 2048 = 414.6, so 415. lround takes halves
// away from zero, so negative kerning rounds like positive.
int Px(int units, int em, int upem) { return int(std::lround(double(units) * em / upem)); }

// Each row is compared with what the family lookup answers. Only base names are compared, so the
// folder the fonts are installed in does not matter here.
TEST(PlatFontFamilies, StyleFacesAreTheNormalWidthFacesNearestTheirWeight) {
  struct Case {
    const char* family;
    // The index is the style number and also its bit in styleMask: 0 plain, 1 bold, 2 slanted, 3
    // both. A full family therefore has mask 15, and DejaVu Sans Light has mask 1.
    const char* files[4];  // empty: the style is absent
  } cases[] = {
      {"DejaVu Sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
      {"DejaVu Sans Condensed",
       {"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSansCondensed-Oblique.ttf",
        "DejaVuSansCondensed-BoldOblique.ttf"}},
      {"DejaVu Sans Light", {"DejaVuSans-ExtraLight.ttf", "", "", ""}},
      {"DejaVu Sans Mono",
       {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
      {"Liberation Sans",
       {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
        "LiberationSans-BoldItalic.ttf"}},
      {"Liberation Serif",
       {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
        "LiberationSerif-BoldItalic.ttf"}},
  };
  for (const Case& c : cases) {
    plat::FontFamilyStyles styles;
    if (!plat::fontFamily(c.family, &styles)) {
      // The test is for a prefix, so Condensed, Light and Mono may be missing from a system
      // without failing the test. DejaVu Sans itself and the Liberation families may not.
      if (std::string(c.family).find("DejaVu Sans") == 0 && std::string(c.family) != "DejaVu Sans") continue;  // extra faces
      ADD_FAILURE() << c.family << " is not listed";
      continue;
    }
    EXPECT_EQ(styles.faceName, c.family);
    for (int s = 0; s < 4; ++s) {
      // The mask and the file are both checked for an absent style: its bit must be clear and its
      // file empty, so that no other face stands in for it.
      const bool present = c.files[s][0] != 0;
      EXPECT_EQ(bool(styles.styleMask & (1 << s)), present) << c.family << " style " << s;
      EXPECT_EQ(Base(styles.styles[size_t(s)].file), c.files[s]) << c.family << " style " << s;
    }
    EXPECT_EQ(styles.charSet, plat::ANSI_CHARSET);
    EXPECT_EQ(styles.fontType, uint32_t(plat::TRUETYPE_FONTTYPE));
  }
}

// Compares the listing with the output of fontconfig's own tool. The pattern asks for scalable
// faces, so the equality at the end needs a configuration without bitmap-only families, which the
// platform lists as well; the raster test brings its own configuration for those.
TEST(PlatFontFamilies, EveryFontconfigFamilyIsListedOnceInByteOrder) {
  // fc-list names each face's families, comma-separated.
  std::set<std::string> expected;
  FILE* pipe = ::popen("fc-list :scalable=true family", "r");
  ASSERT_TRUE(pipe);
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    // fgets keeps the line end, which would otherwise become part of the last family name. Several
    // faces of one family print the same name, and the set folds them into one.
    std::string names = line;
    while (!names.empty() && (names.back() == '\n' || names.back() == '\r')) names.pop_back();
    std::string one;
    std::istringstream in(names);
    while (std::getline(in, one, ','))
      if (!one.empty() && one[0] != '@') expected.insert(one);
  }
  ::pclose(pipe);
  std::vector<std::string> listed;
  for (const plat::FontFamilyStyles& f : plat::fontFamilies()) {
    listed.push_back(f.faceName);
    EXPECT_NE(f.faceName.front(), '@');
    EXPECT_NE(f.styleMask, 0) << f.faceName;
  }
  // std::string compares its chars as unsigned bytes, so this checks byte order and not a locale's
  // collation. Equal neighbours count as sorted, which is why duplicates need the size check that
  // follows.
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << "byte order";
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "each once";
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
}

// Faces named in several languages (IPAex Gothic: English and Japanese;
// WenQuanYi Micro Hei: English and two Chinese names) are listed once, by
// the name in the user's language when the code page holds it, else by
// the English name; never as the question marks of a name the code page
// cannot hold. Their other names still find them.
TEST(PlatFontFamilies, FacesNamedInSeveralLanguagesAreListedOnceInTheUsersLanguage) {
  struct Locale {
    const char* lang;
    int codePage;
  };
  // LC_ALL and LC_MESSAGES outrank LANG. All three are remembered and the first two cleared, so
  // that LANG alone picks the language in the loop.
  const char* kept[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
  // The values are copied because setenv and unsetenv may invalidate what getenv returned. After
  // this, kept is used only to tell an unset variable from an empty one.
  const std::string saved[3] = {kept[0] ? kept[0] : "", kept[1] ? kept[1] : "", kept[2] ? kept[2] : ""};
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  const std::string ipaJapanese = "IPAex\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf";  // IPAexゴシック
  // The two ja_JP rows differ only in code page: 1252 cannot hold the Japanese name, so the
  // English one is expected there, and 932 can hold it.
  for (const Locale& locale : {Locale{"C.UTF-8", 1252}, Locale{"de_DE.UTF-8", 1252}, Locale{"ja_JP.UTF-8", 1252},
                               Locale{"ja_JP.UTF-8", 932}}) {
    SCOPED_TRACE(std::string(locale.lang) + " " + std::to_string(locale.codePage));
    ::setenv("LANG", locale.lang, 1);
    // The language and the code page are both in place before the configuration is loaded anew, so
    // the listing that follows is made under this row's settings.
    ASSERT_TRUE(plat::setCodePage(locale.codePage));
    plat::testing::useFontConfig(std::string(IW_TEST_DATA_DIR) + "/fonts/cjk-fonts.conf");
    // The key is the file name and the face index, as one .ttc file holds several faces. A face
    // listed under two of its names would reach a count of 2.
    std::map<std::string, int> filesListed;  // face file -> names it is listed under
    std::set<std::string> names;
    for (const plat::FontFamilyStyles& f : plat::fontFamilies()) {
      EXPECT_EQ(f.faceName.find('?'), std::string::npos) << f.faceName;
      // Face names come in the current code page, which changes from row to row; in UTF-8 they can
      // be compared with the same literals each time.
      names.insert(plat::toUtf8(f.faceName));
      for (int s = 0; s < 4; ++s)
        if (f.styleMask & (1 << s))
          ++filesListed[Base(f.styles[size_t(s)].file) + "#" + std::to_string(f.styles[size_t(s)].index)];
    }
    const bool japanese = locale.codePage == 932;
    EXPECT_EQ(names.count("IPAexGothic"), japanese ? 0u : 1u);
    EXPECT_EQ(names.count(ipaJapanese), japanese ? 1u : 0u);
    EXPECT_EQ(names.count("WenQuanYi Micro Hei"), 1u) << "no Japanese name: the English one";
    EXPECT_EQ(names.count("WenQuanYi Micro Hei Mono"), 1u);
    // The same face can be reached under either of these two file names, depending on which path
    // fontconfig reports. A name that was not seen counts 0, so a sum of 1 means one listing
    // through one of them.
    EXPECT_EQ(filesListed["fonts-japanese-gothic.ttf#0"] + filesListed["ipaexg.ttf#0"], 1) << "listed once";
    EXPECT_EQ(filesListed["wqy-microhei.ttc#0"], 1);
    EXPECT_EQ(filesListed["wqy-microhei.ttc#1"], 1);
    // The enumeration names each face as the listing does.
    std::set<std::string> enumerated;
    plat::enumFonts(plat::DEFAULT_CHARSET, {}, [&](const plat::LogFont& lf, const plat::TextMetrics&, uint32_t) {
      EXPECT_EQ(lf.faceName.find('?'), std::string::npos) << lf.faceName;
      enumerated.insert(plat::toUtf8(lf.faceName));
      return true;
    });
    EXPECT_EQ(enumerated.count("IPAexGothic"), japanese ? 0u : 1u);
    EXPECT_EQ(enumerated.count(ipaJapanese), japanese ? 1u : 0u);
    EXPECT_EQ(enumerated.count("WenQuanYi Micro Hei"), 1u);
    // The name not listed still finds the family, as listed.
    plat::FontFamilyStyles styles;
    const std::string other = japanese ? "IPAexGothic" : plat::fromUtf8(ipaJapanese);
    // In code page 1252 the Japanese name does not survive the conversion, and there is nothing
    // sensible to look up. The trip back to UTF-8 detects this, and the lookup is skipped for such
    // a row.
    if (japanese || plat::toUtf8(other) == ipaJapanese) {
      ASSERT_TRUE(plat::fontFamily(other, &styles));
      EXPECT_EQ(plat::toUtf8(styles.faceName), japanese ? ipaJapanese : "IPAexGothic");
    }
  }
  // A variable that was unset is unset again instead of being set to an empty string, so later
  // tests see the environment they would have had.
  for (int i = 0; i < 3; ++i) {
    const char* name = i == 0 ? "LC_ALL" : i == 1 ? "LC_MESSAGES" : "LANG";
    if (kept[i]) ::setenv(name, saved[i].c_str(), 1);
    else ::unsetenv(name);
  }
  // The code page and the font configuration outlive this test, and later tests count on 1252 and
  // the default configuration; one of them asserts the code page outright.
  ASSERT_TRUE(plat::setCodePage(1252));
  plat::testing::useFontConfig("");
}

// The file is a full path, because fontTools must open the very file the platform picked. The
// metrics test asserts that the two paths are equal before it compares any number.
struct MetricCase {
  const char* family;
  const char* file;
};
const MetricCase kMetricCases[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
};

TEST(PlatFontMeasure, CellMetricsAndAdvancesFollowTheFileAtA512Cell) {
  for (const MetricCase& c : kMetricCases) {
    const Oracle o = ReadOracle(c.file);
    ASSERT_GT(o.upem, 0) << "fontTools reading of " << c.file;
    plat::FontFamilyStyles styles = Family(c.family);
    ASSERT_EQ(styles.styles[0].file, c.file);
    plat::LogFont lf;
    // A positive height is the height of the whole cell, ascent plus descent, so the em comes out
    // smaller than 512. The tests that want a given em pass a negative height instead.
    lf.height = 512;
    lf.faceName = c.family;
    const plat::Font font = plat::createFontFromFace(styles.styles[0], lf);
    ASSERT_FALSE(font.empty());
    const int em = EmOf512(o);
    const plat::TextMetrics tm = font.metrics();
    EXPECT_EQ(tm.ascent, Px(o.winAscent, em, o.upem)) << c.family;
    EXPECT_EQ(tm.descent, Px(o.winDescent, em, o.upem)) << c.family;
    // Internal leading is the part of the cell beyond the em, so taking it off the height must
    // give back the em exactly.
    EXPECT_EQ(tm.height - tm.internalLeading, em) << c.family;
    EXPECT_EQ(tm.aveCharWidth, Px(o.xAvg, em, o.upem)) << c.family;
    const std::array<int32_t, 256> advances = font.codeAdvances();
    for (int code = 0; code < 256; ++code) {
      auto it = o.advances.find(code);
      if (code < 32) continue;  // control codes: whatever the cmap maps
      // A code for which the file has no advance must read -1, which keeps it apart from a glyph
      // whose width is 0.
      const int expected = it == o.advances.end() ? -1 : Px(it->second, em, o.upem);
      EXPECT_EQ(advances[size_t(code)], expected) << c.family << " code " << code;
    }
    EXPECT_EQ(font.postScriptName(), o.psName);
    EXPECT_TRUE(font.isTrueType());
    EXPECT_TRUE(font.isVector());
    EXPECT_EQ(font.fileKind(), 1);
  }
}

// Each table is read by itself and then by the automatic choice. Both files have a 'kern' table,
// as the first assertion makes sure, and the automatic choice is expected to give that table's
// values and not those of GPOS.
TEST(PlatFontKerning, KernTableAndGposPairsEqualTheFileAtTheFontSize) {
  for (const MetricCase& c : kMetricCases) {
    const Oracle o = ReadOracle(c.file, "AV To LT Ta");
    ASSERT_FALSE(o.kern.empty());
    plat::LogFont lf;
    lf.height = 512;
    lf.faceName = c.family;
    const plat::Font font = plat::createFontFromFace(Family(c.family).styles[0], lf);
    const int em = EmOf512(o);
    struct Source {
      plat::Font::KernSource source;
      const std::map<std::pair<int, int>, int>* expected;
      const char* label;
    } sources[] = {{plat::Font::KernSource::KernTable, &o.kern, "kern"},
                   {plat::Font::KernSource::Gpos, &o.gpos, "GPOS"},
                   {plat::Font::KernSource::Automatic, &o.kern, "automatic"}};
    for (const Source& s : sources) {
      const std::vector<plat::KerningPair> pairs = font.kerningPairs(s.source);
      ASSERT_FALSE(pairs.empty()) << c.family << " " << s.label;
      std::map<std::pair<int, int>, int> found;
      for (const plat::KerningPair& p : pairs) {
        EXPECT_NE(p.amount, 0);
        // emplace reports false when the pair is already in the map, so a pair returned twice
        // fails here even if both amounts agree.
        EXPECT_TRUE(found.emplace(std::pair<int, int>{p.first, p.second}, p.amount).second) << "once per pair";
      }
      // The check runs from the asked pairs to the found ones, so the font may return many more. A
      // pair that rounds to 0 pixels should be left out, and a missing pair is read as 0: at an em
      // of 458, -2 units of 2048 are -0.4 pixels, so 0.
      for (const auto& [pair, units] : *s.expected) {
        const int px = Px(units, em, o.upem);
        auto it = found.find(pair);
        EXPECT_EQ(it == found.end() ? 0 : it->second, px)
            << c.family << " " << s.label << " " << char(pair.first) << char(pair.second);
      }
    }
  }
}

// Every point of an outline as FreeType walks it: each contour's start and
// the control and end points of its pieces, without the closing end (the
// start again).
std::multiset<std::pair<int, int>> WalkedPoints(const plat::GlyphOutline& g) {
  // A multiset disregards the order of contours and points and the place where a contour starts,
  // but still counts points that occur twice.
  std::multiset<std::pair<int, int>> points;
  auto add = [&points](const plat::GlyphOutline::Point& p) {
    points.insert({int(std::lround(p.x)), int(std::lround(p.y))});
  };
  for (const auto& contour : g.contours) {
    add(contour.start);
    for (size_t i = 0; i < contour.pieces.size(); ++i) {
      const auto& piece = contour.pieces[i];
      // The number of points a piece adds: a line has its end, a conic one control and its end, a
      // cubic two controls and its end. The very last of a contour is skipped, being the start
      // again, so a contour of two conics yields four points: start, control, end, control.
      const int n = piece.kind == plat::GlyphOutline::Kind::Line ? 1 : piece.kind == plat::GlyphOutline::Kind::Conic ? 2 : 3;
      for (int k = 0; k < n; ++k)
        if (i + 1 < contour.pieces.size() || k + 1 < n) add(piece.points[size_t(k)]);
    }
  }
  return points;
}

// The points of a stored TrueType contour with the on-curve points it
// implies: halfway between two successive control points (whole units,
// cut towards zero as the decomposer cuts them).
void AddStoredContour(const std::vector<std::tuple<int, int, bool>>& c, std::multiset<std::pair<int, int>>& out) {
  for (size_t i = 0; i < c.size(); ++i) {
    const auto& [x, y, on] = c[i];
    out.insert({x, y});
    // The index wraps, so the last point is also paired with the first; a contour may well close
    // between two control points. Controls at (10, 0) and (13, 5) imply the on-curve point (11,
    // 2), since integer division cuts 11.5 and 2.5 towards zero.
    const auto& [nx, ny, nextOn] = c[(i + 1) % c.size()];
    if (!on && !nextOn) out.insert({(x + nx) / 2, (y + ny) / 2});
  }
}

TEST(PlatFontOutlines, TrueTypeOutlinesKeepTheFilesPointsAndContours) {
  const char* file = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  for (const char* letter : {"O", "S", "a", "g", "&"}) {
    // The letter needs its own quotes inside args, as a bare & would be taken by the shell as an
    // operator.
    const Oracle o = ReadOracle(file, std::string("--glyph '") + letter + "'");
    ASSERT_FALSE(o.contours.empty()) << letter;
    plat::LogFont lf;
    // A negative height sets the em itself. With the em equal to upem the scale is 1, so outline
    // points and advances can be compared with the file's units without any rounding error.
    lf.height = -o.upem;  // one pixel per font unit
    lf.faceName = "Liberation Sans";
    const plat::Font font = plat::createFontFromFace(Family("Liberation Sans").styles[0], lf);
    plat::GlyphOutline outline;
    ASSERT_TRUE(font.glyphOutline(uint8_t(letter[0]), &outline)) << letter;
    ASSERT_EQ(outline.contours.size(), o.contours.size()) << letter;
    std::multiset<std::pair<int, int>> expected;
    bool anyConic = false;
    for (const auto& contour : o.contours) {
      AddStoredContour(contour, expected);
      // Records whether the letter has control points at all. Without that, the comparison would
      // pass while testing nothing but straight lines.
      for (const auto& point : contour) anyConic |= !std::get<2>(point);
    }
    for (const auto& contour : outline.contours)
      for (const auto& piece : contour.pieces) EXPECT_NE(piece.kind, plat::GlyphOutline::Kind::Cubic) << letter;
    EXPECT_TRUE(anyConic);
    EXPECT_EQ(WalkedPoints(outline), expected) << letter;
    EXPECT_EQ(int(std::lround(outline.advance)), o.advances.at(uint8_t(letter[0])));
  }
  plat::GlyphOutline none;
  plat::LogFont lf;
  lf.height = -100;
  lf.faceName = "Liberation Sans";
  const plat::Font font = plat::createFont(lf);
  // Two different answers are told apart here: a code without a glyph fails and leaves the outline
  // empty, whereas the space succeeds with no contours but with an advance.
  EXPECT_FALSE(font.glyphOutline(0x01, &none)) << "no glyph for a control code";
  EXPECT_TRUE(none.contours.empty());
  ASSERT_TRUE(font.glyphOutline(' ', &none));
  EXPECT_TRUE(none.contours.empty()) << "the space has no contour";
  EXPECT_GT(none.advance, 0);
}


// The native buffer of a CFF face read as GetGlyphOutline's reader reads it:
// in a quadratic record every point but the last is a control, and between
// two controls the on-curve point is their midpoint. The quadratics so read
// stay within a 4000th of the em of the face's cubics: every cubic's points
// (sampled) lie that near the contour's quadratics (finely flattened).
TEST(PlatFontOutlines, NativeBuffersOfCubicOutlinesFollowTheCubics) {
  const char* file = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "needs fonts-urw-base35";
  // The face is made by hand from its path, so the test runs even when fontconfig does not list
  // the family.
  plat::FontStyleFace face;
  face.file = file;
  plat::LogFont lf;
  lf.height = -1000;
  lf.faceName = "Nimbus Sans";
  const plat::Font font = plat::createFontFromFace(face, lf);
  // The tolerance at the end is a fraction of the em written for 1000 pixels, so the em has to be
  // exactly that.
  ASSERT_EQ(font.emPixels(), 1000);
  using P = plat::GlyphOutline::Point;
  const auto lerp = [](P a, P b, double t) { return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
  for (const char* letter : {"&", "O", "S", "g", "@", "3"}) {
    SCOPED_TRACE(letter);
    const uint8_t code = uint8_t(letter[0]);
    plat::GlyphOutline outline;
    ASSERT_TRUE(font.glyphOutline(code, &outline));
    // The first call has no buffer and returns the size needed; the second fills a buffer of that
    // size and must return the same number.
    const int32_t size = font.nativeOutline(code, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ASSERT_EQ(font.nativeOutline(code, bytes.data(), uint32_t(size)), size);
    // Puts four little-endian bytes together in unsigned arithmetic, so that the top byte is not
    // shifted into a sign bit. The conversion at the end brings back negative values.
    const auto i32 = [&](size_t at) {
      return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                     uint32_t(bytes[at + 3]) << 24);
    };
    // Coordinates are 16.16 fixed point, x first and y four bytes later: a stored 98304 is 1.5
    // pixels.
    const auto point = [&](size_t at) { return P{i32(at) / 65536.0, i32(at + 4) / 65536.0}; };
    // Each contour flattened: 64 chords a quadratic.
    std::vector<std::vector<P>> polylines;
    // Each contour opens with 16 bytes: its total size with this header included, a type that must
    // be 24, and the start point. The size leads to the next contour, so it is checked against the
    // buffer before anything inside is read.
    for (size_t at = 0; at + 16 <= bytes.size();) {
      const size_t end = at + size_t(i32(at));
      ASSERT_LE(end, bytes.size());
      ASSERT_EQ(i32(at + 4), 24);
      std::vector<P> line{point(at + 8)};
      // A record is a 2-byte type, a 2-byte count and count points of 8 bytes, so one with three
      // points takes 28 bytes. Records follow one another up to the contour's end.
      for (size_t p = at + 16; p + 4 <= end;) {
        const int type = bytes[p] | bytes[p + 1] << 8, count = bytes[p + 2] | bytes[p + 3] << 8;
        ASSERT_GE(count, 1);
        for (int i = 0; i < count; ++i) {
          const P q = point(p + 4 + size_t(i) * 8);
          if (type == 1) {
            line.push_back(q);
            continue;
          }
          if (i + 1 == count) break;  // the end point, taken with its control
          const P next = point(p + 4 + size_t(i + 1) * 8);
          // Only the last control runs to the stored end point; the ones before it stop halfway to
          // the next control. A record of three points c1, c2, e therefore gives two curves: c1 to
          // the midpoint of c1 and c2, then c2 to e.
          const P to = i + 2 < count ? lerp(q, next, 0.5) : next;
          const P from = line.back();
          // The point at k/64 is found by repeated interpolation between the start, the control
          // and the end. k starts at 1 because the start point already closes the polyline so far,
          // and the last step lands on the point the next curve starts from.
          for (int k = 1; k <= 64; ++k) line.push_back(lerp(lerp(from, q, k / 64.0), lerp(q, to, k / 64.0), k / 64.0));
        }
        p += 4 + size_t(count) * 8;
      }
      polylines.push_back(line);
      at = end;
    }
    // Contours are matched by index below, so the buffer and the outline must have the same number
    // of them, in the same order.
    ASSERT_EQ(polylines.size(), outline.contours.size());
    double worst = 0;
    for (size_t c = 0; c < outline.contours.size(); ++c) {
      P current = outline.contours[c].start;
      for (const auto& piece : outline.contours[c].pieces) {
        if (piece.kind != plat::GlyphOutline::Kind::Cubic) {
          // Lines and conics are not measured, but the current point must still move to their end,
          // since the next cubic starts there.
          current = piece.points[piece.kind == plat::GlyphOutline::Kind::Line ? 0 : 1];
          continue;
        }
        // Seventeen samples with both ends included, each compared only with the polyline of the
        // same contour, so that a neighbouring contour cannot hide a deviation.
        for (int k = 0; k <= 16; ++k) {
          const double t = k / 16.0;
          const P ab = lerp(current, piece.points[0], t), bc = lerp(piece.points[0], piece.points[1], t),
                  cd = lerp(piece.points[1], piece.points[2], t);
          const P on = lerp(lerp(ab, bc, t), lerp(bc, cd, t), t);
          double nearest = 1e9;
          const auto& line = polylines[c];
          for (size_t s = 0; s + 1 < line.size(); ++s) {
            const double dx = line[s + 1].x - line[s].x, dy = line[s + 1].y - line[s].y;
            const double len2 = dx * dx + dy * dy;
            // Projects the sample onto the chord; the clamp keeps the foot between its two ends. A
            // chord of no length would divide by zero, so u is 0 and the distance is taken to its
            // point.
            double u = len2 > 0 ? ((on.x - line[s].x) * dx + (on.y - line[s].y) * dy) / len2 : 0;
            u = std::clamp(u, 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(on.x - line[s].x - u * dx, on.y - line[s].y - u * dy));
          }
          worst = std::max(worst, nearest);
        }
        current = piece.points[2];
      }
    }
    // At an em of 1000 this allows a quarter of a pixel for the worst sample of the whole letter.
    EXPECT_LE(worst, 1000 / 4000.0);
  }
}
TEST(PlatFontFiles, FindFontFileAnswersTheStyleFaceAndItsKind) {
  struct Case {
    const char* family;
    int style;
    int kind;
    const char* file;
  } cases[] = {
      {"Liberation Sans", 0, 1, "LiberationSans-Regular.ttf"},
      {"Liberation Sans", 3, 1, "LiberationSans-BoldItalic.ttf"},
      {"DejaVu Sans", 2, 1, "DejaVuSans-Oblique.ttf"},
      {"DejaVu Sans Light", 1, 0, ""},
      {"No Such Family", 0, 0, ""},
      {"Liberation Sans", 4, 0, ""},
      {"Liberation Sans", -1, 0, ""},
  };
  for (const Case& c : cases) {
    // The path starts with a value that no lookup gives, which proves that a failed lookup empties
    // it instead of leaving the old content behind.
    std::string path = "stale";
    EXPECT_EQ(plat::findFontFile(c.family, c.style, &path), c.kind) << c.family << " " << c.style;
    EXPECT_EQ(Base(path), c.file) << c.family << " " << c.style;
  }
  // A caller that wants only the kind may pass no path.
  EXPECT_EQ(plat::findFontFile("Liberation Sans", 0, nullptr), 1);
}

// The lookup answers a replacement only where fontconfig's rules bind it as equal in metrics.
// Unknown and empty names give an empty string, not a general fallback family.
TEST(PlatFontFiles, MetricAliasesAreFontconfigsSameBindingSubstitutes) {
  EXPECT_EQ(plat::metricCompatibleFamily("Arial"), "Liberation Sans");
  EXPECT_EQ(plat::metricCompatibleFamily("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(plat::metricCompatibleFamily("Courier New"), "Liberation Mono");
  EXPECT_EQ(plat::metricCompatibleFamily("No Such Family"), "");
  EXPECT_EQ(plat::metricCompatibleFamily(""), "");
}

// Polls every 20 ms until the clock shows another second, so it takes little more than a second at
// worst.
void NextSecond() {
  const time_t now = ::time(nullptr);
  while (::time(nullptr) == now) ::usleep(20000);
}

TEST(PlatFontChange, AFontInstalledInAWatchedFolderIsSeenAfterTheCheck) {
  const char* source = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "needs the URW fonts (ghostscript)";
  const char* home = std::getenv("HOME");  // the test process's own
  ASSERT_TRUE(home);
  const std::filesystem::path dir = std::filesystem::path(home) / ".fonts";
  std::filesystem::create_directories(dir);
  plat::testing::useFontConfig("");
  // The first call uses up whatever changes were pending; only after it does an answer of false
  // say that nothing has changed since.
  plat::fontsChanged();
  EXPECT_FALSE(plat::fontsChanged()) << "nothing changed";
  // The file may lie on the disk without being in the configuration, but if the family were
  // already listed, the steps below would prove nothing. A null second argument asks only whether
  // the family exists.
  ASSERT_FALSE(plat::fontFamily("Nimbus Sans", nullptr));
  // fontconfig compares folder times in whole seconds with its last check
  // (and takes times in the future for clock faults): change the folder in
  // a later second than the check.
  NextSecond();
  std::filesystem::copy_file(source, dir / "NimbusSans-Regular.otf", std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(plat::fontsChanged());
  plat::FontFamilyStyles nimbus;
  ASSERT_TRUE(plat::fontFamily("Nimbus Sans", &nimbus));
  EXPECT_EQ(nimbus.styleMask, 1);
  EXPECT_EQ(nimbus.fontType, 0u) << "CFF outlines are not TrueType";
  std::string path;
  // The kind is 1 here too, so it does not tell CFF from TrueType outlines; fontType and
  // isTrueType do that.
  EXPECT_EQ(plat::findFontFile("Nimbus Sans", 0, &path), 1) << "OpenType";
  plat::LogFont lf;
  lf.height = -1000;
  lf.faceName = "Nimbus Sans";
  const plat::Font font = plat::createFontFromFace(nimbus.styles[0], lf);
  EXPECT_FALSE(font.isTrueType());
  EXPECT_TRUE(font.isVector());
  EXPECT_EQ(font.postScriptName(), "NimbusSans-Regular");
  plat::GlyphOutline outline;
  ASSERT_TRUE(font.glyphOutline('O', &outline));
  bool cubic = false;
  for (const auto& contour : outline.contours)
    for (const auto& piece : contour.pieces) {
      EXPECT_NE(piece.kind, plat::GlyphOutline::Kind::Conic) << "CFF outlines pass their cubics through";
      cubic |= piece.kind == plat::GlyphOutline::Kind::Cubic;
    }
  EXPECT_TRUE(cubic);
  // The check above set a new reference time, so the removal also has to fall in a later second to
  // be noticed.
  NextSecond();
  std::filesystem::remove(dir / "NimbusSans-Regular.otf");
  EXPECT_TRUE(plat::fontsChanged());
  EXPECT_FALSE(plat::fontFamily("Nimbus Sans", nullptr));
}

// A font that comes with the program (the marker font the build draws)
// is listed once registered, and still after fontconfig starts over; a
// file that is no font is refused.
TEST(PlatFontChange, AProgramFontIsListedAndStaysListedAfterARescan) {
  // The path is taken from the running program, not the working directory. It is made canonical
  // because the lookup below must return this very string.
  const std::filesystem::path file =
      std::filesystem::canonical("/proc/self/exe").parent_path() / "Fonts" / "InkwrightXSymbols.ttf";
  ASSERT_TRUE(std::filesystem::exists(file)) << "the build draws it";
  plat::testing::useFontConfig("");
  ASSERT_FALSE(plat::fontFamily("Inkwright X Symbols", nullptr)) << "not installed on the system";
  EXPECT_FALSE(plat::addApplicationFont("/proc/self/no-such-font.ttf"));
  ASSERT_TRUE(plat::addApplicationFont(file.string()));
  EXPECT_TRUE(plat::addApplicationFont(file.string())) << "a second registration is harmless";
  plat::FontFamilyStyles symbols;
  ASSERT_TRUE(plat::fontFamily("Inkwright X Symbols", &symbols));
  // Only the plain style is required; the other bits are left open.
  EXPECT_EQ(symbols.styleMask & 1, 1);
  std::string path;
  EXPECT_EQ(plat::findFontFile("Inkwright X Symbols", 0, &path), 1);
  EXPECT_EQ(path, file.string());
  plat::testing::useFontConfig("");
  EXPECT_TRUE(plat::fontFamily("Inkwright X Symbols", nullptr)) << "a new configuration has it too";
}

// hb-shape's reading of a UTF-8 run: glyph, cluster (characters), advance
// and offset in font units.
struct HbGlyph {
  uint32_t glyph = 0, cluster = 0;
  int advance = 0, dx = 0, dy = 0;
};

// Glyph names are turned off so that the output holds glyph indices. If the tool cannot be started
// or prints no opening bracket, the result is empty, and the callers' size checks fail.
std::vector<HbGlyph> HbShape(const std::string& font, const std::string& utf8, const char* script, const char* lang) {
  std::vector<HbGlyph> out;
  const std::string command = std::string("hb-shape --no-glyph-names --direction=rtl --script=") + script +
                              " --language=" + lang + " '" + font + "' '" + utf8 + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string text;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  // [g=c+a|g=c@x,y+a|...]
  size_t i = text.find('[');
  // Reads "[5=1@10,-20+300|7=0+600]" as glyph 5 in cluster 1 with offset (10, -20) and advance
  // 300, then glyph 7 in cluster 0 with offset 0 and advance 600. The offset part is optional, so
  // its fields keep their zeros. At each '|' the index is moved there, and the bar then plays the
  // part of the opening bracket.
  while (i != std::string::npos && i + 1 < text.size()) {
    HbGlyph g;
    const char* p = text.c_str() + i + 1;
    char* end = nullptr;
    g.glyph = uint32_t(std::strtoul(p, &end, 10));
    if (*end != '=') break;
    g.cluster = uint32_t(std::strtoul(end + 1, &end, 10));
    if (*end == '@') {
      g.dx = int(std::strtol(end + 1, &end, 10));
      g.dy = int(std::strtol(end + 1, &end, 10));
    }
    if (*end == '+') g.advance = int(std::strtol(end + 1, &end, 10));
    out.push_back(g);
    if (*end != '|') break;
    i = size_t(end - text.c_str());
  }
  return out;
}

// A tool that is missing makes the shell return a non-zero status, so the shaping tests are
// skipped instead of failing.
bool HaveHbShape() { return std::system("hb-shape --version > /dev/null 2>&1") == 0; }

std::string CodePageToUtf8(const std::string& bytes, int cp) {
  std::string utf8;
  plat::convertText("CP" + std::to_string(cp), "UTF-8", bytes, utf8);
  return utf8;
}

// Random Hebrew words with points (cp1255) and Arabic words (cp1256),
// shaped by the platform at an em of 2048 pixels (DejaVu's em in units),
// equal hb-shape's glyphs, clusters, advances and offsets.
TEST(PlatFontShaping, HebrewAndArabicRunsShapeAsHbShapeDoes) {
  if (!HaveHbShape()) GTEST_SKIP() << "needs hb-shape (libharfbuzz-bin)";
  plat::testing::useFontConfig("");
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string hebrewLetters = "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3"
                                    "\xF4\xF5\xF6\xF7\xF8\xF9\xFA";
  const std::string hebrewPoints = "\xC0\xC4\xC5\xC6\xC7\xC8\xC9\xCC\xD1\xD2";
  const std::string arabicLetters = "\xC7\xC8\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDD"
                                    "\xDE\xDF\xE1\xE3\xE4\xE5\xE6\xEC\xED";
  // A fixed seed gives the same words on every run, so a failure can be repeated.
  iw::test::SplitMix rng(82);
  struct Case {
    uint8_t charSet;
    int codePage;
    const char* script;
    const char* lang;
  };
  for (const Case& c : {Case{uint8_t(plat::HEBREW_CHARSET), 1255, "hebr", "he"}, Case{uint8_t(plat::ARABIC_CHARSET), 1256, "arab", "ar"}}) {
    plat::LogFont lf;
    // At one pixel per font unit the platform's advances and offsets are hb-shape's own numbers,
    // and can be compared without scaling.
    lf.height = -2048;
    lf.charSet = c.charSet;
    lf.faceName = "DejaVu Sans";
    const plat::Font font = plat::createFont(lf);
    ASSERT_TRUE(font.rightToLeft());
    for (int n = 0; n < 12; ++n) {
      std::string run;
      const int length = 1 + int(rng.Next() % 7);
      for (int k = 0; k < length; ++k) {
        if (c.charSet == plat::HEBREW_CHARSET) {
          run += hebrewLetters[rng.Next() % hebrewLetters.size()];
          // About half the letters get a point. Points are marks placed on their letter, so these
          // words exercise offsets and shared clusters, which bare letters would hardly do.
          if (rng.Next() % 2) run += hebrewPoints[rng.Next() % hebrewPoints.size()];
        } else {
          run += arabicLetters[rng.Next() % arabicLetters.size()];
        }
      }
      const std::string utf8 = CodePageToUtf8(run, c.codePage);
      const std::vector<HbGlyph> expected = HbShape(dejavu, utf8, c.script, c.lang);
      const std::vector<plat::ShapedGlyph> shaped = font.shape(run);
      ASSERT_EQ(shaped.size(), expected.size()) << utf8;
      double width = 0;
      for (size_t i = 0; i < shaped.size(); ++i) {
        EXPECT_EQ(shaped[i].glyph, expected[i].glyph) << utf8 << " glyph " << i;
        // hb-shape counts clusters in characters and the run is made of bytes. The two agree
        // because both code pages use one byte a character.
        EXPECT_EQ(shaped[i].cluster, expected[i].cluster) << utf8;
        EXPECT_DOUBLE_EQ(shaped[i].advance, expected[i].advance) << utf8;
        EXPECT_DOUBLE_EQ(shaped[i].xOffset, expected[i].dx) << utf8;
        EXPECT_DOUBLE_EQ(shaped[i].yOffset, expected[i].dy) << utf8;
        width += expected[i].advance;
      }
      // The exact advances are added first and the sum is rounded once; rounding each glyph could
      // drift from this.
      EXPECT_EQ(font.shapedWidth(run), int32_t(std::lround(width)));
    }
  }
}

// A Hebrew font reads its bytes in code page 1255 and an Arabic one in 1256
// whatever the process code page: widths and outlines are those of the
// Hebrew and Arabic letters.
TEST(PlatFontShaping, RightToLeftFontsReadTheirOwnCodePage) {
  if (!HaveHbShape()) GTEST_SKIP() << "needs hb-shape (libharfbuzz-bin)";
  plat::testing::useFontConfig("");
  // The point of the test is a process code page that is neither 1255 nor 1256, so that the right
  // letters can only come from the font's character set.
  ASSERT_EQ(plat::codePage(), 1252);
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  struct Case {
    uint8_t charSet;
    uint8_t byte;
    const char* utf8;
    const char* script;
    const char* lang;
  };
  // Byte 0xE0 appears twice, as alef in a Hebrew font and as a with grave in an ANSI one, so the
  // character set alone must make the difference.
  for (const Case& c : {Case{uint8_t(plat::HEBREW_CHARSET), 0xE0, "\u05D0", "hebr", "he"},
                        Case{uint8_t(plat::ARABIC_CHARSET), 0xC7, "\u0627", "arab", "ar"}, Case{uint8_t(plat::ANSI_CHARSET), 0xE0, "\u00E0", "latn", "en"}}) {
    plat::LogFont lf;
    lf.height = -2048;
    lf.charSet = c.charSet;
    lf.faceName = "DejaVu Sans";
    const plat::Font font = plat::createFont(lf);
    const std::vector<HbGlyph> expected = HbShape(dejavu, c.utf8, c.script, c.lang);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(font.codeAdvances()[c.byte], expected[0].advance) << int(c.charSet);
    plat::GlyphOutline byCode, byGlyph;
    ASSERT_TRUE(font.glyphOutline(c.byte, &byCode));
    ASSERT_TRUE(font.glyphOutlineOfGlyph(expected[0].glyph, &byGlyph));
    // The glyph hb-shape names is fetched by index and compared with the one fetched by byte, by
    // number of contours and by advance.
    ASSERT_EQ(byCode.contours.size(), byGlyph.contours.size());
    EXPECT_DOUBLE_EQ(byCode.advance, byGlyph.advance);
  }
  plat::LogFont lf;
  lf.height = -100;
  lf.faceName = "DejaVu Sans";
  plat::GlyphOutline none;
  EXPECT_FALSE(plat::createFont(lf).glyphOutlineOfGlyph(0xFFFFFF, &none)) << "a glyph index the face lacks";
}

// fontconfig's bitmap faces make raster families (font type 1); a raster
// face shows its strike: the metrics and advances of the strike, no
// outlines, and text output of the strike's bitmaps.
TEST(PlatRasterFaces, BitmapFamiliesAreRasterAndShowTheirStrike) {
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home);
  const std::filesystem::path dir = std::filesystem::path(home) / "bitmap-font-test";
  // Clears what an interrupted run may have left, so the configuration sees only the font written
  // next.
  std::filesystem::remove_all(dir);
  plat::testing::useFontConfig(iw::test::WriteBdfFont(dir));
  plat::FontFamilyStyles styles;
  ASSERT_TRUE(plat::fontFamily(iw::test::kBdfFamily, &styles));
  EXPECT_EQ(styles.fontType, uint32_t(plat::RASTER_FONTTYPE));
  EXPECT_EQ(styles.styleMask, 1);
  plat::FontFamilyStyles dejavu;
  ASSERT_TRUE(plat::fontFamily("DejaVu Sans", &dejavu));
  EXPECT_EQ(dejavu.fontType, uint32_t(plat::TRUETYPE_FONTTYPE)) << "scalable families stay as they were";
  // An em of 16, an em of 48 and a cell of 512 must all give the same metrics: the strike is
  // neither scaled nor refused.
  for (int32_t height : {-16, -48, 512}) {
    plat::LogFont lf;
    lf.height = height;
    lf.faceName = iw::test::kBdfFamily;
    const plat::Font font = plat::createFont(lf);
    ASSERT_FALSE(font.empty());
    EXPECT_FALSE(font.isVector());
    EXPECT_EQ(font.emPixels(), 16) << "the only strike, whatever the size";
    const plat::TextMetrics tm = font.metrics();
    EXPECT_EQ(tm.ascent, 12);
    EXPECT_EQ(tm.descent, 4);
    EXPECT_EQ(tm.height, 16);
    EXPECT_EQ(font.codeAdvances()['L'], 8);
    plat::GlyphOutline outline;
    EXPECT_FALSE(font.glyphOutline('L', &outline));
  }
  plat::LogFont lf;
  lf.height = -16;
  lf.faceName = iw::test::kBdfFamily;
  const plat::Font font = plat::createFont(lf);
  plat::Bitmap bitmap = plat::Bitmap::create(40, 20, 32);
  auto dc = plat::DC::onBitmap(bitmap);
  dc->fillRect(plat::Rect{0, 0, 40, 20}, plat::Brush::solid(plat::rgb(255, 255, 255)));
  dc->setFont(font);
  dc->setBkMode(plat::TRANSPARENT);
  dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
  EXPECT_EQ(dc->textExtent("LI").cx, 16);
  dc->textOut(plat::Point{2, 2}, "LI");
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const int u = x - 2, v = y - 2;
      const bool bar = (u == 0 || u == 1 || u == 8 || u == 9) && v >= 0 && v < 12;
      const bool foot = u >= 0 && u < 8 && (v == 10 || v == 11);
      EXPECT_EQ((bitmap.pixel(x, y) & 0xFFFFFF) == 0, bar || foot) << x << "," << y;
    }
  std::filesystem::remove_all(dir);
  plat::testing::useFontConfig("");
}


// The vertical variant of a face ('@' before its name) is realised from the
// face itself, not from whatever fontconfig matches for the name.
TEST(PlatFontShaping, VerticalVariantsAreRealisedFromTheirFace) {
  plat::testing::useFontConfig("");
  for (const char* name : {"DejaVu Serif", "Liberation Mono"}) {
    plat::LogFont lf;
    lf.height = -20;
    lf.faceName = name;
    const plat::Font plain = plat::createFont(lf);
    lf.faceName = std::string("@") + name;
    const plat::Font vertical = plat::createFont(lf);
    // The file must be that of the plain face, while the LogFont keeps the '@' the caller asked
    // with.
    EXPECT_EQ(vertical.fileName(), plain.fileName()) << name;
    EXPECT_EQ(vertical.logFont().faceName, lf.faceName);
  }
}


// The vertical variant turns double-byte characters a quarter anticlockwise
// in their cells (an upward arrow points left), and leaves single-byte
// ones as they are.
TEST(PlatFontShaping, VerticalVariantsTurnDoubleByteCharacters) {
  plat::testing::useFontConfig("");
  // Under code page 932 the bytes 81 AA are one double-byte character. Under 1252 they would be
  // two single-byte ones, and nothing would turn.
  ASSERT_TRUE(plat::setCodePage(932));
  const auto inkBox = [](const std::string& faceName, const std::string& text) {
    plat::LogFont lf;
    lf.height = -40;
    lf.faceName = faceName;
    plat::Bitmap bitmap = plat::Bitmap::create(120, 80, 32);
    auto dc = plat::DC::onBitmap(bitmap);
    dc->fillRect(plat::Rect{0, 0, 120, 80}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc->setFont(plat::createFont(lf));
    dc->setBkMode(plat::TRANSPARENT);
    dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
    dc->textOut(plat::Point{20, 20}, text);
    // Starts inside out, so the first dark pixel sets all four sides. Right and bottom lie one
    // past the ink, which makes the differences true widths and heights.
    plat::Rect box{1000, 1000, -1, -1};
    std::vector<std::pair<int, int>> ink;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x)
        if (((bitmap.pixel(x, y) >> 8) & 0xFF) < 128) {
          ink.emplace_back(x, y);
          box = plat::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
        }
    // Ink in the first and the last third along the longer side: the
    // arrow's head holds more than its shaft.
    const int w = box.right - box.left, h = box.bottom - box.top;
    int first = 0, last = 0;
    for (const auto& [x, y] : ink) {
      // The position runs from 0 to 1 along the longer side. In a box 30 wide and 12 high, ink at
      // offset 5 counts as first, at 25 as last, and at 15 as neither.
      const double at = w > h ? double(x - box.left) / w : double(y - box.top) / h;
      first += at < 1.0 / 3;
      last += at >= 2.0 / 3;
    }
    return std::tuple{w, h, first, last};
  };
  const auto [uw, uh, upTop, upBottom] = inkBox("DejaVu Sans", "\x81\xAA");  // U+2191 upwards arrow
  const auto [tw, th, turnedLeft, turnedRight] = inkBox("@DejaVu Sans", "\x81\xAA");
  EXPECT_GT(uh, uw) << "upright: tall";
  EXPECT_GT(upTop, upBottom) << "upright: the head at the top";
  EXPECT_GT(tw, th) << "turned: wide";
  EXPECT_GT(turnedLeft, turnedRight) << "turned anticlockwise: the head at the left";
  // A quarter turn swaps width and height; two pixels are allowed because the turned shape is
  // rasterised anew.
  EXPECT_NEAR(tw, uh, 2);
  EXPECT_NEAR(th, uw, 2);
  const auto [lw, lh, l1, l2] = inkBox("@DejaVu Sans", "I");
  EXPECT_GT(lh, lw) << "a single-byte character stays upright";
  (void)l1;
  (void)l2;
  plat::setCodePage(1252);
}


// Text output of a right-to-left font: the run (logical order) is shown
// right to left from the reference point, its first character at the right
// end; with dx, each cluster advances by the dx of its bytes.
TEST(PlatFontShaping, RightToLeftTextOutputRunsLeftwardsFromItsEnd) {
  plat::testing::useFontConfig("");
  plat::LogFont lf;
  lf.height = -30;
  lf.charSet = plat::HEBREW_CHARSET;
  lf.faceName = "DejaVu Sans";
  const plat::Font font = plat::createFont(lf);
  // Draws the given pieces, each with its own x and optional dx, on a fresh white bitmap and
  // returns all its pixels. Two ways of placing the same letters can then be compared as whole
  // images.
  const auto render = [&](const std::vector<std::tuple<int, std::string, const int32_t*>>& pieces) {
    plat::Bitmap bitmap = plat::Bitmap::create(160, 50, 32);
    auto dc = plat::DC::onBitmap(bitmap);
    dc->fillRect(plat::Rect{0, 0, 160, 50}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc->setFont(font);
    dc->setBkMode(plat::TRANSPARENT);
    dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
    for (const auto& [x, text, dx] : pieces) dc->extTextOut(plat::Point{x, 5}, 0, nullptr, text, dx);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 160; ++x) pixels.push_back(bitmap.pixel(x, y));
    return pixels;
  };
  const std::string alef = "\xE0", bet = "\xE1";
  const int32_t betWidth = font.shapedWidth(bet);
  // The run stored as alef, bet must look like bet drawn at 10 with alef to its right, one bet
  // width further on.
  EXPECT_EQ(render({{10, alef + bet, nullptr}}), render({{10, bet, nullptr}, {10 + betWidth, alef, nullptr}}));
  // The dx values belong to the bytes in logical order: 30 to alef and 50 to bet. Bet is leftmost
  // at 10 and advances by its own 50, so alef stands at 60. Taken in order of display, the 30
  // would have put it at 40.
  const int32_t dx[2] = {30, 50};
  EXPECT_EQ(render({{10, alef + bet, dx}}), render({{10, bet, nullptr}, {60, alef, nullptr}}));
}

}  // namespace
