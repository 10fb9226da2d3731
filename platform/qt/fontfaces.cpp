// Families with their four style faces, kerning pairs, glyph outlines,
// PostScript names and font files: fontconfig lists and finds the faces,
// FreeType reads them, HarfBuzz reads GPOS pair kerning.
#include "platform/constants.h"
#include "platform/font.h"

#include "fontdata.h"
#include "testing.h"

#include <fontconfig/fontconfig.h>
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include <hb-ot.h>
#include <hb.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

namespace fontfaces_detail {

// One fontconfig face as a candidate for a family's styles.
struct Candidate {
  // Goes as it stands into FontFamilyStyles when its candidate is chosen; the other fields serve
  // just to choose it and to classify the family.
  FontStyleFace face;
  // Fontconfig's normal width, which stays when a pattern names no width.
  int width = 100;
  bool symbol = false;
  // Narrower than fileKind 1, which CFF faces share: this one decides whether the family is
  // reported as TRUETYPE_FONTTYPE.
  bool trueType = false;
  bool hebrew = false;
  bool arabic = false;
  bool japanese = false;
  bool traditional = false;
  bool simplified = false;
  bool korean = false;
  bool scalable = true;
};

// What has been learnt from the current fontconfig configuration. It is replaced as a whole when
// the fonts change, so the three maps go stale together. Build fills the first two;
// substituteFamily adds to the third one answer at a time.
struct FamilyCache {
  bool built = false;
  std::map<std::string, FontFamilyStyles> families;  // by face name
  std::map<std::string, std::string> otherNames;     // a face's unlisted names -> the face name it is listed by
  std::map<std::pair<std::string, int>, std::string> substitutes;  // by face name and style
};

// Shared by the lookups below. Resetting it destroys the maps, so a reference or iterator got
// through Families() must not be held across fontsChanged, addApplicationFont or useFontConfig.
FamilyCache& Cache() {
  static FamilyCache cache;
  return cache;
}

// Sorts FreeType and fontconfig format names: 1 for TrueType and CFF, 3 for the Type 1 kinds, 0
// for the rest. findFontFile takes 0 as having no file to offer.
int KindOfFormat(const std::string& format) {
  if (format == "TrueType" || format == "CFF") return 1;
  if (format == "Type 1" || format == "CID Type 1") return 3;
  return 0;
}

// The candidate of one style: of its slant and weight class, the weight
// nearest the target; equal distances go to the first file in byte order.
std::optional<Candidate> Choose(const std::vector<Candidate>& all, bool italic, bool bold) {
  // Stays empty when no face has the slant and weight class. Build then leaves that style's bit
  // clear instead of borrowing a neighbouring face.
  std::optional<Candidate> best;
  const int target = bold ? 700 : 400;
  for (const Candidate& c : all) {
    // The classes split at 550: a weight of 550 still counts as regular, 551 as bold. A light 300
    // face can therefore serve as the regular style, but a 600 face cannot.
    if (c.face.italic != italic || (c.face.weight > 550) != bold) continue;
    const int distance = std::abs(c.face.weight - target);
    // With bold faces of 600 and 800 both lie 100 from 700, so the file path decides and the
    // result does not hang on fontconfig's listing order. Two faces of one file at equal distance
    // keep the first seen.
    if (!best || distance < std::abs(best->face.weight - target) ||
        (distance == std::abs(best->face.weight - target) && c.face.file < best->face.file))
      best = c;
  }
  return best;
}

}  // namespace fontfaces_detail

// Works by cutting and rewriting the locale name: "ja_JP.UTF-8" loses its encoding to become
// "ja_JP", then turns into "ja-jp". A modifier after '@' is cut in the same way.
std::string userFontLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text counts as unset, and the next one is asked.
    if (!value || !*value) continue;
    std::string lang(value);
    lang = lang.substr(0, lang.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" is caught too. It ends the search: with LC_ALL=C, a LANG
    // naming another language is not consulted.
    if (lang == "C" || lang == "POSIX") return {};
    for (char& c : lang) c = c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return lang;
  }
  return {};
}

std::vector<std::string> listedFamilyNames(const std::vector<std::pair<std::string, std::string>>& names,
                                           const std::string& userLanguage) {
  // A name passes if the trip through the process code page gives it back unchanged; a character
  // the page lacks would come back different.
  const auto representable = [](const std::string& name) { return toUtf8(fromUtf8(name)) == name; };
  // Languages "ll" or "ll-tt": the whole tag, or the language alone.
  const auto languageOf = [](const std::string& tag) { return tag.substr(0, tag.find('-')); };
  // Collects the names of one language in their given order. Names without a language are passed
  // over here and can be reached just by the last fallback in listedFamilyNames.
  const auto pick = [&](const std::string& lang, bool sameTerritory) {
    std::vector<std::string> out;
    if (lang.empty()) return out;
    for (const auto& [name, nameLang] : names)
      if (!nameLang.empty() && representable(name) &&
          (sameTerritory ? nameLang == lang : languageOf(nameLang) == languageOf(lang)))
        out.push_back(name);
    return out;
  };
  // Four passes, and the first with a result wins: the user's whole tag, the user's language, "en"
  // exactly, then any English. For a user of "pt-br" and names tagged "pt" and "en", the first
  // pass finds nothing and the second returns the "pt" name.
  for (const std::string& lang : {userLanguage, std::string("en")})
    for (bool sameTerritory : {true, false}) {
      std::vector<std::string> out = pick(lang, sameTerritory);
      if (!out.empty()) return out;
    }
  // May end up empty when the code page holds none of the names; Build then lists the face
  // nowhere.
  std::vector<std::string> out;
  for (const auto& [name, nameLang] : names)
    if (representable(name)) out.push_back(name);
  return out;
}

namespace fontfaces_detail {

// Gathers the faces under their listed names first, then reduces each family to one width and up
// to four styles, and last links the unlisted names, which needs the finished family map.
void Build(FamilyCache& cache) {
  cache.families.clear();
  // Set before anything can fail, so a failed listing leaves an empty cache that is not tried
  // again until the cache is reset.
  cache.built = true;
  if (!FcInit()) return;
  // Scalable faces, and bitmap faces for the families that have nothing
  // else (raster families).
  FcPattern* pattern = FcPatternCreate();
  // The listed patterns carry just the properties named here. A property read in the loop below
  // must be added to this set, or its getter will find nothing.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, FC_INDEX,
                                          FC_FONTFORMAT, FC_CHARSET, FC_SCALABLE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return;
  std::map<std::string, std::vector<Candidate>> byFamily;
  std::map<std::string, std::string> otherNames;
  const std::string userLanguage = userFontLanguage();
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    // The text belongs to the font set. The candidate takes a copy, which is why the set can be
    // destroyed before the families are put together.
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    Candidate c;
    c.face.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(p, FC_INDEX, 0, &c.face.index);
    // The getters leave their target alone when they fail, so a face without these properties
    // counts as regular and upright.
    double weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetInteger(p, FC_WIDTH, 0, &c.width);
    // From fontconfig's weight scale to OpenType's, on which Choose works: regular 80 becomes 400
    // and bold 200 becomes 700. createFontFromFace converts back.
    c.face.weight = int32_t(std::lround(FcWeightToOpenTypeDouble(weight)));
    // Oblique faces count as italic as well.
    c.face.italic = slant != FC_SLANT_ROMAN;
    FcChar8* format = nullptr;
    FcPatternGetString(p, FC_FONTFORMAT, 0, &format);
    const std::string formatText = format ? reinterpret_cast<const char*>(format) : "";
    c.face.fileKind = KindOfFormat(formatText);
    c.trueType = formatText == "TrueType";
    FcBool scalable = FcTrue;
    FcPatternGetBool(p, FC_SCALABLE, 0, &scalable);
    c.scalable = scalable != FcFalse;
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch) chars = nullptr;
    if (chars) {
      // Symbol fonts keep their characters at 0xF000 plus the byte, so byte 0x41 sits at 0xF041. A
      // font that also has a real "A" is treated as a text font.
      c.symbol = !FcCharSetHasChar(chars, 0x41) && FcCharSetHasChar(chars, 0xF041);
      // The first and last letters of the alphabet, alef and tav, stand for the whole set.
      c.hebrew = FcCharSetHasChar(chars, 0x05D0) && FcCharSetHasChar(chars, 0x05EA);
      c.arabic = FcCharSetHasChar(chars, 0x0627) && FcCharSetHasChar(chars, 0x0644);
      // Hiragana a and the kanji of "Japan"; the traditional and the
      // simplified form of "country"; the first Hangul syllable.
      const bool han = FcCharSetHasChar(chars, 0x65E5) && FcCharSetHasChar(chars, 0x672C);
      c.japanese = han && FcCharSetHasChar(chars, 0x3042) && FcCharSetHasChar(chars, 0x30A2);
      c.traditional = han && FcCharSetHasChar(chars, 0x570B);
      // The simplified form of "country" is also the one Japanese uses, so a second character,
      // U+4E2A, is needed to tell a Chinese font from a Japanese one.
      c.simplified = han && FcCharSetHasChar(chars, 0x56FD) && FcCharSetHasChar(chars, 0x4E2A);
      c.korean = FcCharSetHasChar(chars, 0xAC00) && FcCharSetHasChar(chars, 0xD55C);
    }
    std::vector<std::pair<std::string, std::string>> names;  // family name, its language
    FcChar8* family = nullptr;
    // Family names and their languages are parallel lists under one index. The language is read
    // before a name can be skipped, and with the same n, so skipping does not shift the pairing.
    for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      std::string name = family ? reinterpret_cast<const char*>(family) : "";
      FcChar8* lang = nullptr;
      if (FcPatternGetString(p, FC_FAMILYLANG, n, &lang) != FcResultMatch) lang = nullptr;
      // A leading '@' marks the vertical variant of a face, so it cannot begin a family's own name
      // here.
      if (name.empty() || name[0] == '@') continue;
      names.emplace_back(name, lang ? reinterpret_cast<const char*>(lang) : "");
    }
    const std::vector<std::string> listed = listedFamilyNames(names, userLanguage);
    // A face with several names in the chosen language becomes a candidate under each of them.
    for (const std::string& name : listed) byFamily[name].push_back(c);
    if (listed.empty()) continue;
    // The remaining names that the code page holds lead to the first listed one. emplace keeps the
    // earliest link when several faces share such a name.
    for (const auto& [name, lang] : names)
      if (std::find(listed.begin(), listed.end(), name) == listed.end() && toUtf8(fromUtf8(name)) == name)
        otherNames.emplace(name, listed.front());
  }
  FcFontSetDestroy(set);
  for (auto& [family, listed] : byFamily) {
    // A family with any scalable face is made of those; one of bitmap faces
    // only is a raster family.
    const bool raster = std::none_of(listed.begin(), listed.end(), [](const Candidate& c) { return c.scalable; });
    // Cannot end up empty: a byFamily entry comes into being with its first candidate, and the
    // filter drops bitmap faces just when a scalable one exists. Taking its front below relies on
    // this.
    std::vector<Candidate> all;
    for (const Candidate& c : listed)
      if (raster || c.scalable) all.push_back(c);
    // The family's width nearest to normal; other widths are families of
    // their own only when fontconfig names them so.
    int width = all.front().width;
    // A strict comparison, so on a tie the earlier width stays: of 75 and 125, both 25 from
    // normal, the one listed first is kept.
    for (const Candidate& c : all)
      if (std::abs(c.width - FC_WIDTH_NORMAL) < std::abs(width - FC_WIDTH_NORMAL)) width = c.width;
    // The four styles are chosen from faces of that one width, so that a condensed bold is not
    // paired with a normal regular.
    std::vector<Candidate> same;
    for (const Candidate& c : all)
      if (c.width == width) same.push_back(c);
    FontFamilyStyles styles;
    styles.faceName = shortFaceName(family);
    if (styles.faceName.empty() || styles.faceName[0] == '@') continue;
    std::optional<Candidate> first;
    // Bit 0 of the style number means bold and bit 1 italic: 0 regular, 1 bold, 2 italic, 3 bold
    // italic. substituteFamily and findFontFile rely on the same numbering.
    for (int style = 0; style < 4; ++style) {
      std::optional<Candidate> c = Choose(same, style >= 2, style == 1 || style == 3);
      if (!c) continue;
      styles.styles[size_t(style)] = c->face;
      // A family with a regular and an italic face but no bold ends with the mask 1 | 4 = 5.
      // Entries of styles.styles whose bit is clear hold no face.
      styles.styleMask = uint16_t(styles.styleMask | (1u << style));
      // The lowest style present speaks for the whole family: character sets and font type below
      // come from it alone.
      if (!first) first = c;
    }
    if (!first) continue;
    styles.charSet = first->symbol ? uint8_t(SYMBOL_CHARSET) : uint8_t(ANSI_CHARSET);
    // Scalable faces that are not TrueType, such as CFF and Type 1, get 0.
    styles.fontType = raster ? uint32_t(RASTER_FONTTYPE) : first->trueType ? uint32_t(TRUETYPE_FONTTYPE) : 0u;
    if (first->hebrew) styles.rightToLeftSets.push_back(uint8_t(HEBREW_CHARSET));
    if (first->arabic) styles.rightToLeftSets.push_back(uint8_t(ARABIC_CHARSET));
    if (first->japanese) styles.doubleByteSets.push_back(uint8_t(SHIFTJIS_CHARSET));
    if (first->traditional) styles.doubleByteSets.push_back(uint8_t(CHINESEBIG5_CHARSET));
    if (first->simplified) styles.doubleByteSets.push_back(uint8_t(GB2312_CHARSET));
    if (first->korean) styles.doubleByteSets.push_back(uint8_t(HANGEUL_CHARSET));
    // The map's pair builds its key before its value, so the face name is copied before the move
    // empties styles.
    cache.families.emplace(styles.faceName, std::move(styles));
  }
  // Other names of listed faces find them too (a document naming a face
  // by its English name where it is listed by the user's language).
  for (const auto& [name, listedAs] : otherNames) {
    const std::string faceName = shortFaceName(name), target = shortFaceName(listedAs);
    // A family listed under the name itself takes precedence over a link. The target must exist,
    // since Build may have skipped it, and fontFamily counts on a link leading to an entry.
    if (!cache.families.count(faceName) && cache.families.count(target)) cache.otherNames.emplace(faceName, target);
  }
}

// The way in for lookups: it builds the cache on first use and again after a reset.
const std::map<std::string, FontFamilyStyles>& Families() {
  FamilyCache& cache = Cache();
  if (!cache.built) Build(cache);
  return cache.families;
}

// Pixels per font unit, across or upright. An em of 16 pixels over 1024 units gives 1/64. The 2048
// avoids a division by zero where there is no face or it states no units, as bitmap faces may.
double Scale(const Font::Data& d, bool x) {
  const double upem = d.face && d.face->units_per_EM ? d.face->units_per_EM : 2048.0;
  return (x ? d.emPxX : d.emPx) / upem;
}

// Rounds to the nearest pixel, halves away from zero: at 1/64, 96 units are 1.5 and give 2, and
// -96 give -2.
int32_t ToPixels(FT_Pos units, double scale) {
  return int32_t(std::lround(double(units) * scale));
}

// Pair kerning of the face's "kern" feature in GPOS, in font units.
std::vector<KerningPair> GposPairs(const Font::Data& d, const std::array<uint32_t, 256>& glyphs,
                                   const std::array<uint32_t, 256>& codes) {
  // Filled by shaping each pair of codes and comparing the first glyph's advance with its advance
  // alone. The amounts stay in font units; kerningPairs scales them.
  std::vector<KerningPair> out;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(d.file.c_str());
  if (!blob) return out;
  // The low 16 bits of FreeType's face index are the face's number in the file; the higher bits
  // pick a named instance and mean nothing to this call.
  hb_face_t* face = hb_face_create(blob, unsigned(d.face->face_index & 0xFFFF));
  // Drops just this function's reference; the face keeps its own.
  hb_blob_destroy(blob);
  if (!hb_ot_layout_has_positioning(face)) {
    hb_face_destroy(face);
    return out;
  }
  // Only glyphs that a kerning lookup names can kern.
  hb_set_t* lookups = hb_set_create();
  const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
  hb_ot_layout_collect_lookups(face, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
  hb_set_t* covered = hb_set_create();
  // HB_SET_VALUE_INVALID starts the walk before the first element. The glyph sets for context and
  // output are passed as null, so covered collects input glyphs alone. Without this filter a full
  // font would need up to 224 x 224 = 50176 shaping runs.
  for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);)
    hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, lookup, nullptr, covered, nullptr, nullptr);
  hb_set_destroy(lookups);
  hb_font_t* font = hb_font_create(face);  // scale: font units
  hb_buffer_t* buffer = hb_buffer_create();
  // Everything but kerning off, so that no substitution changes the pair.
  const char* off[] = {"-liga", "-clig", "-calt", "-rlig", "-ccmp", "-locl", "-dlig", "-mark", "-mkmk", "-curs"};
  std::vector<hb_feature_t> userFeatures;
  for (const char* f : off) {
    hb_feature_t feature;
    if (hb_feature_from_string(f, -1, &feature)) userFeatures.push_back(feature);
  }
  for (int a = 32; a < 256; ++a) {
    if (!glyphs[size_t(a)] || !hb_set_has(covered, glyphs[size_t(a)])) continue;
    const hb_position_t advance = hb_font_get_glyph_h_advance(font, glyphs[size_t(a)]);
    for (int b = 32; b < 256; ++b) {
      if (!glyphs[size_t(b)] || !hb_set_has(covered, glyphs[size_t(b)])) continue;
      // Clearing also forgets direction, script and language, so they have to be set again for
      // each pair.
      hb_buffer_clear_contents(buffer);
      const uint32_t text[2] = {codes[size_t(a)], codes[size_t(b)]};
      hb_buffer_add_utf32(buffer, text, 2, 0, 2);
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
      hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
      hb_shape(font, buffer, userFeatures.data(), unsigned(userFeatures.size()));
      unsigned count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
      // Had the shaper still merged or replaced a glyph, the positions would describe something
      // other than this pair, so it is left out.
      if (count != 2 || info[0].codepoint != glyphs[size_t(a)] || info[1].codepoint != glyphs[size_t(b)]) continue;
      // A font may kern by narrowing the first advance or by shifting the second glyph; both are
      // added up. An advance of 600 shaped to 540 with no shift gives -60.
      const int32_t amount = pos[0].x_advance - advance + pos[1].x_offset;
      if (amount != 0) out.push_back({uint16_t(a), uint16_t(b), amount});
    }
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_set_destroy(covered);
  hb_face_destroy(face);
  return out;
}

// The state handed through FT_Outline_Decompose to the four callbacks below. It borrows the
// outline it fills and turns font units into pixels, y growing upwards.
struct OutlineWalk {
  GlyphOutline* out;
  double sx, sy, shear;
  // The slant is added after scaling, in proportion to the height: with both scales at 0.01 and a
  // shear of 0.2, the point (500, 1000) lands at y = 10 and x = 5 + 2 = 7.
  GlyphOutline::Point At(const FT_Vector* v) const {
    const double y = v->y * sy;
    return {v->x * sx + shear * y, y};
  }
  // Null before the first MoveTo, in which case the callbacks drop their piece. The pointer holds
  // until the next contour is added.
  GlyphOutline::Contour* Current() { return out->contours.empty() ? nullptr : &out->contours.back(); }
};

// Opens a contour that the pieces following it are added to. Like the other callbacks it returns
// 0, as any other value would make FreeType stop the walk.
int MoveTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  w->out->contours.push_back({w->At(to), {}});
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  if (GlyphOutline::Contour* c = w->Current()) c->pieces.push_back({GlyphOutline::Kind::Line, {w->At(to)}});
  return 0;
}
// A piece stores its control points first and its end point last; its start is the end of the
// piece before it, or the contour's start.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  if (GlyphOutline::Contour* c = w->Current())
    c->pieces.push_back({GlyphOutline::Kind::Conic, {w->At(control), w->At(to)}});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* w = static_cast<OutlineWalk*>(user);
  if (GlyphOutline::Contour* c = w->Current())
    c->pieces.push_back({GlyphOutline::Kind::Cubic, {w->At(c1), w->At(c2), w->At(to)}});
  return 0;
}

}  // namespace fontfaces_detail

using namespace fontfaces_detail;

const std::array<uint32_t, 256>& codePageTable() {
  // One table for each code page met. Map nodes do not move, so a returned reference stays valid
  // when another page is added.
  static std::map<int, std::array<uint32_t, 256>> tables;
  const int cp = codePage();
  auto it = tables.find(cp);
  if (it == tables.end()) {
    std::array<uint32_t, 256> t{};
    // Codes below 0x80 are taken as ASCII without conversion. A higher byte is converted by
    // itself, and 0 marks one that yields no text.
    for (int b = 0; b < 256; ++b) t[size_t(b)] = b < 0x80 ? uint32_t(b) : FirstCodePoint(toUtf8(std::string(1, char(b))));
    it = tables.emplace(cp, t).first;
  }
  return it->second;
}

std::array<int32_t, 256> Font::codeAdvances() const {
  std::array<int32_t, 256> out;
  // -1 marks a code without a glyph or without a readable advance, as distinct from a real advance
  // of 0.
  out.fill(-1);
  if (!d_ || !d_->face) return out;
  const double scale = Scale(*d_, true);
  const auto& codes = codeTableOf(*d_);
  for (size_t c = 0; c < 256; ++c) {
    const uint32_t glyph = d_->glyphIndex(d_->symbol ? uint32_t(c) : codes[c]);
    // A zero table entry above 0x7F means that the code page has no character there, so whatever
    // glyph was found for code 0 must not count.
    if (!glyph || (!d_->symbol && c >= 0x80 && codes[c] == 0)) continue;
    if (!FT_IS_SCALABLE(d_->face)) {
      out[c] = d_->advance(glyph);  // a bitmap strike's own advance
      continue;
    }
    FT_Fixed advance = 0;
    // Taken in font units and scaled here, so hinting has no part in it: 600 units at 16 pixels
    // over 1024 are 9.375 and give 9.
    if (FT_Get_Advance(d_->face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) out[c] = ToPixels(advance, scale);
  }
  return out;
}

// Like codeAdvances, but unscaled and for scalable faces alone. For others unitsPerEm is set to 0
// and each advance stays -1.
std::array<int32_t, 256> Font::designAdvances(int32_t* unitsPerEm) const {
  std::array<int32_t, 256> out;
  out.fill(-1);
  if (unitsPerEm) *unitsPerEm = 0;
  if (!d_ || !d_->face || !FT_IS_SCALABLE(d_->face)) return out;
  if (unitsPerEm) *unitsPerEm = d_->face->units_per_EM;
  const auto& codes = codeTableOf(*d_);
  for (size_t c = 0; c < 256; ++c) {
    const uint32_t glyph = d_->glyphIndex(d_->symbol ? uint32_t(c) : codes[c]);
    if (!glyph || (!d_->symbol && c >= 0x80 && codes[c] == 0)) continue;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(d_->face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) out[c] = int32_t(advance);
  }
  return out;
}

std::vector<KerningPair> Font::kerningPairs(KernSource source) const {
  std::vector<KerningPair> out;
  if (!d_ || !d_->face) return out;
  FT_Face face = d_->face;
  const auto& table = codeTableOf(*d_);
  std::array<uint32_t, 256> glyphs{};
  std::array<uint32_t, 256> codes{};
  for (size_t c = 32; c < 256; ++c) {
    codes[c] = d_->symbol ? uint32_t(c) : table[c];
    // A code without a character keeps glyph 0, which the pair loops skip.
    if (codes[c]) glyphs[c] = d_->glyphIndex(codes[c]);
  }
  const double scale = Scale(*d_, true);
  // The two sources are not merged. Automatic takes the kern table if the face has one and GPOS
  // otherwise; asking for KernTable on a face without one gives an empty list, not the GPOS pairs.
  const bool useKern = source == KernSource::KernTable || (source == KernSource::Automatic && FT_HAS_KERNING(face));
  if (useKern) {
    if (!FT_HAS_KERNING(face)) return out;
    for (size_t a = 32; a < 256; ++a) {
      if (!glyphs[a]) continue;
      for (size_t b = 32; b < 256; ++b) {
        if (!glyphs[b]) continue;
        FT_Vector v{};
        if (FT_Get_Kerning(face, glyphs[a], glyphs[b], FT_KERNING_UNSCALED, &v) != 0 || v.x == 0) continue;
        const int32_t amount = ToPixels(v.x, scale);
        // Small kerning vanishes at small sizes: -30 units at 10 pixels over 1000 are -0.3, which
        // rounds to 0 and is not reported.
        if (amount != 0) out.push_back({uint16_t(a), uint16_t(b), amount});
      }
    }
    return out;
  }
  for (KerningPair& p : GposPairs(*d_, glyphs, codes)) {
    p.amount = ToPixels(p.amount, scale);
    if (p.amount != 0) out.push_back(p);
  }
  return out;
}

bool Font::glyphOutline(uint32_t code, GlyphOutline* out) const {
  if (!out) return false;
  *out = GlyphOutline{};
  if (!d_ || !d_->face) return false;
  // Below 256 the code is a byte and goes through the font's code table; from 256 on it is taken
  // as Unicode. A symbol font's code passes unchanged.
  const uint32_t unicode = d_->symbol ? code : (code < 256 ? codeTableOf(*d_)[code] : code);
  const uint32_t glyph = unicode ? d_->glyphIndex(unicode) : 0;
  return glyph && glyphOutlineOfGlyph(glyph, out);
}

bool Font::glyphOutlineOfGlyph(uint32_t glyph, GlyphOutline* out) const {
  if (!out) return false;
  *out = GlyphOutline{};
  if (!d_ || !d_->face || !glyph || glyph >= uint32_t(d_->face->num_glyphs)) return false;
  // FreeType keeps a transform on the face, and fonts of equal description share the face, so one
  // left set would distort this outline.
  FT_Set_Transform(d_->face, nullptr, nullptr);
  if (FT_Load_Glyph(d_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = d_->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // An upright face standing in for an italic is slanted here by one pixel to the right for every
  // five up.
  OutlineWalk walk{out, Scale(*d_, true), Scale(*d_, false), d_->obliqueX ? 0.2 : 0.0};
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  // The walk may stop after some contours were stored; emptying the outline again ensures that a
  // false result comes with no partial shape.
  if (FT_Outline_Decompose(&slot->outline, &funcs, &walk) != 0) {
    *out = GlyphOutline{};
    return false;
  }
  // Kept as a fraction of pixels, unlike the rounded codeAdvances.
  out->advance = double(slot->metrics.horiAdvance) * walk.sx;
  return true;
}

std::string Font::postScriptName() const {
  if (!d_ || !d_->face) return {};
  const char* name = FT_Get_Postscript_Name(d_->face);
  return name ? std::string(name) : std::string();
}

bool Font::isTrueType() const {
  if (!d_ || !d_->face) return false;
  const char* format = FT_Get_Font_Format(d_->face);
  return format && std::string_view(format) == "TrueType";
}

bool Font::isVector() const { return d_ && d_->face && FT_IS_SCALABLE(d_->face); }

// True says that the face is scalable, not that it slants: an upright one gives true with 0
// tenths. The "post" table is asked first, then the Type 1 font info; with neither the angle stays
// 0.
bool Font::italicAngle(int32_t* tenths) const {
  if (tenths) *tenths = 0;
  if (!isVector()) return false;
  double degrees = 0;
  PS_FontInfoRec info{};
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(d_->face, FT_SFNT_POST)))
    degrees = double(post->italicAngle) / 65536.0;  // 16.16 degrees
  else if (FT_Get_PS_Font_Info(d_->face, &info) == 0)
    degrees = double(info.italic_angle);
  // An angle of -12.5 degrees is returned as -125.
  if (tenths) *tenths = int32_t(std::lround(degrees * 10.0));
  return true;
}

int Font::fileKind() const {
  if (!d_ || !d_->face) return 0;
  const char* format = FT_Get_Font_Format(d_->face);
  return format ? KindOfFormat(format) : 0;
}

// Copies the families in byte order of their face names; the linked other names do not appear.
std::vector<FontFamilyStyles> fontFamilies() {
  std::vector<FontFamilyStyles> out;
  for (const auto& [name, styles] : Families()) out.push_back(styles);
  return out;
}

bool fontFamily(std::string_view faceName, FontFamilyStyles* out) {
  // Has to come before Cache().otherNames is read, because this call builds both maps.
  const auto& families = Families();
  auto it = families.find(std::string(faceName));
  if (it == families.end()) {
    const auto& other = Cache().otherNames;
    if (auto alias = other.find(std::string(faceName)); alias != other.end()) it = families.find(alias->second);
  }
  if (it == families.end()) return false;
  // The styles carry the listed face name, which differs from the asked one when a link was
  // followed. On failure out is left untouched.
  if (out) *out = it->second;
  return true;
}

Font createFontFromFace(const FontStyleFace& face, const LogFont& logFont) {
  if (face.file.empty()) return {};
  LogFont lf = logFont;
  // The limit is in bytes and is applied before the family is looked up, so the lookup sees the
  // same name as the font.
  if (lf.faceName.size() > kMaxFaceNameBytes) lf.faceName.resize(kMaxFaceNameBytes);
  return realiseFace(face.file, face.index, lf, FcWeightFromOpenType(face.weight),
                     face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, familyForFaceName(lf.faceName));
}

std::string metricCompatibleFamily(std::string_view faceName) {
  if (!FcInit() || faceName.empty()) return {};
  const std::string family = familyForFaceName(std::string(faceName));
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  std::string found;
  // Metric aliases are bound strongly; generic fallbacks weakly.
  FcValue value;
  FcValueBinding binding;
  // The asked family was put in as value 0, so the search starts at 1. It ends at the first
  // strongly bound name that is installed under a different face name.
  for (int n = 1; found.empty() && FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch;
       ++n) {
    if (value.type != FcTypeString || binding == FcValueBindingWeak) continue;
    FontFamilyStyles styles;
    if (fontFamily(shortFaceName(reinterpret_cast<const char*>(value.u.s)), &styles) &&
        styles.faceName != std::string(faceName))
      found = styles.faceName;
  }
  FcPatternDestroy(pattern);
  return found;
}

std::string substituteFamily(std::string_view faceName, int style) {
  if (faceName.empty() || style < 0 || style > 3 || !FcInit()) return {};
  FamilyCache& cache = Cache();
  const auto key = std::make_pair(std::string(faceName), style);
  // Empty answers are remembered too, so a name without a substitute costs one search until the
  // cache is reset.
  if (auto it = cache.substitutes.find(key); it != cache.substitutes.end()) return it->second;
  const std::string family = familyForFaceName(std::string(faceName));
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  // The aliases the configuration binds to the name (strongly or as the
  // same family); generic fallbacks are bound weakly.
  std::vector<std::string> aliases;
  FcValue value;
  FcValueBinding binding;
  for (int n = 1; FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n)
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      aliases.emplace_back(reinterpret_cast<const char*>(value.u.s));
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Without a bound alias no match is run, since fontconfig would still offer its nearest font.
  FcPattern* match = aliases.empty() ? nullptr : FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string found;
  FcChar8* name = nullptr;
  for (int n = 0; match && found.empty() && FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    const std::string text = reinterpret_cast<const char*>(name);
    // The best match may be a generic fallback; it counts just when it is one of the bound
    // aliases.
    if (std::find(aliases.begin(), aliases.end(), text) == aliases.end()) continue;
    FontFamilyStyles styles;
    if (fontFamily(shortFaceName(text), &styles) && styles.faceName != std::string(faceName)) found = styles.faceName;
  }
  if (match) FcPatternDestroy(match);
  // fontFamily may have built the cache in the meantime, but Build fills it in place and leaves
  // the substitutes alone, so the reference still holds.
  cache.substitutes[key] = found;
  return found;
}

// Finds a real face and synthesises nothing: asking for bold in a family with a regular face alone
// gives 0 and an empty path. Otherwise the result is the file kind, 1 or 3.
int findFontFile(std::string_view faceName, int style, std::string* path) {
  if (path) path->clear();
  FontFamilyStyles styles;
  if (style < 0 || style > 3 || !fontFamily(faceName, &styles) || !(styles.styleMask & (1u << style))) return 0;
  const FontStyleFace& face = styles.styles[size_t(style)];
  if (face.fileKind == 0) return 0;
  if (path) *path = face.file;
  return face.fileKind;
}

namespace {
// The program's own font files, added again to every new configuration.
std::vector<std::string>& ApplicationFonts() {
  static std::vector<std::string> files;
  return files;
}

void AddApplicationFontsTo(FcConfig* config) {
  for (const std::string& file : ApplicationFonts())
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
}
}  // namespace

bool fontsChanged() {
  if (!FcInit() || FcConfigUptoDate(nullptr)) return false;
  // Loads a fresh configuration without the program's own files, so they must be added after this
  // step. The caches go last, to be rebuilt from the complete set.
  FcInitReinitialize();
  AddApplicationFontsTo(nullptr);
  Cache() = FamilyCache{};
  forgetRecentFonts();
  return true;
}

bool addApplicationFont(const std::string& path) {
  if (path.empty() || !FcInit()) return false;
  auto& files = ApplicationFonts();
  // A file already added counts as success and leaves the caches as they are.
  if (std::find(files.begin(), files.end(), path) != files.end()) return true;
  if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
  // Recorded once fontconfig has accepted the file, so that a rejected one is not offered to later
  // configurations.
  files.push_back(path);
  // Qt reads fontconfig's fonts once; its own database is told of the file.
  if (QGuiApplication::instance()) QFontDatabase::addApplicationFont(QString::fromStdString(path));
  // A new file can add families, styles and substitutes, so earlier answers, empty ones included,
  // no longer hold.
  Cache() = FamilyCache{};
  forgetRecentFonts();
  return true;
}

}  // namespace plat

namespace plat::testing {

void useFontConfig(const std::string& file) {
  // An empty name restores the system's default configuration; otherwise an empty one is created
  // and filled from the given file.
  FcConfig* config = file.empty() ? FcInitLoadConfigAndFonts() : FcConfigCreate();
  if (!file.empty() && config &&
      (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
       !FcConfigBuildFonts(config))) {
    // A file that cannot be loaded leaves the current configuration and the caches as they were.
    FcConfigDestroy(config);
    return;
  }
  if (config) AddApplicationFontsTo(config);
  if (config) FcConfigSetCurrent(config);
  if (config) FcConfigDestroy(config);  // the current configuration holds its own reference
  fontfaces_detail::Cache() = fontfaces_detail::FamilyCache{};
  forgetRecentFonts();
}

}  // namespace plat::testing
