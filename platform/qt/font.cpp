// Fonts: fontconfig chooses the face, FreeType measures and renders it.
#include "platform/font.h"

#include "platform/constants.h"

#include "fontdata.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// One library serves the process, made at first use. A failure is kept too: the lambda runs once,
// so later calls answer null and callers must test for it.
FT_Library fontLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
    return l;
  }();
  return lib;
}

// Face names longer than 31 bytes are shortened for LOGFONT; this maps the
// short names back to the families they stand for.
static std::map<std::string, std::string>& shortNames() {
  static std::map<std::string, std::string> names;
  return names;
}

// Families that share a long beginning get different names: with the 31-byte limit, 28 bytes and
// "~1" make 30, and "~99" makes 31. The stored family is compared, so a family that already has a
// short name gets the same one again. The entry made here is what familyForFaceName needs for the
// way back.
std::string shortFaceName(const std::string& family) {
  std::string name = fromUtf8(family);
  if (name.size() <= kMaxFaceNameBytes) return name;
  auto& names = shortNames();
  for (int n = 1; n < 100; ++n) {
    std::string candidate = name.substr(0, kMaxFaceNameBytes - 3) + "~" + std::to_string(n);
    auto it = names.find(candidate);
    if (it == names.end()) {
      names[candidate] = family;
      return candidate;
    }
    if (it->second == family) return candidate;
  }
  return name.substr(0, kMaxFaceNameBytes);
}

std::string familyForFaceName(const std::string& faceName) {
  auto it = shortNames().find(faceName);
  return it != shortNames().end() ? it->second : toUtf8(faceName);
}

namespace {

// Zero and below mean no wish and become normal. The clamp keeps the rest in OpenType's range of 1
// to 1000 before the change to fontconfig's own scale.
int fcWeight(int32_t weight) {
  if (weight <= 0) weight = FW_NORMAL;
  return FcWeightFromOpenType(std::clamp(weight, 1, 1000));
}

// Font units to pixels, rounded to the nearest: 1854 units at 16 px in an em of 2048 are 14.48, so
// 14. The max() keeps an em of zero from dividing by zero.
int32_t scale(int32_t units, int32_t px, int32_t unitsPerEm) {
  return int32_t(std::lround(double(units) * px / std::max<int32_t>(unitsPerEm, 1)));
}

// A representative character of each charset, to test coverage.
uint32_t charsetProbe(uint8_t charSet) {
  switch (charSet) {
    case SYMBOL_CHARSET: return 0xF041;  // fontconfig's view of a symbol cmap
    case SHIFTJIS_CHARSET: return 0x3042;
    case HANGEUL_CHARSET:
    case JOHAB_CHARSET: return 0xAC00;
    case GB2312_CHARSET: return 0x4E2D;
    case CHINESEBIG5_CHARSET: return 0x570B;
    case GREEK_CHARSET: return 0x03B1;
    case TURKISH_CHARSET: return 0x011F;
    case VIETNAMESE_CHARSET: return 0x01A1;
    case HEBREW_CHARSET: return 0x05D0;
    case ARABIC_CHARSET: return 0x0627;
    case BALTIC_CHARSET: return 0x0101;
    case RUSSIAN_CHARSET: return 0x0436;
    case THAI_CHARSET: return 0x0E01;
    case EASTEUROPE_CHARSET: return 0x0141;
    default: return 0x00E9;  // ANSI: é
  }
}

// The style flags a font was asked with and the single-byte character range
// every face answers with, whether scalable or a bitmap strike.
void setStyleAndRange(TextMetrics& tm, const LogFont& lf) {
  tm.italic = lf.italic ? 1 : 0;
  tm.underlined = lf.underline ? 1 : 0;
  tm.struckOut = lf.strikeOut ? 1 : 0;
  tm.firstChar = 0x20;
  tm.lastChar = 0xFF;
  tm.defaultChar = 0x1F;
  tm.breakChar = 0x20;
}

}  // namespace

const LogFont& Font::logFont() const {
  static const LogFont none;
  return d_ ? d_->lf : none;
}
std::string Font::familyName() const { return d_ ? d_->family : std::string(); }
std::string Font::fileName() const { return d_ ? d_->file : std::string(); }
int32_t Font::emPixels() const { return d_ ? d_->emPx : 0; }
TextMetrics Font::metrics() const { return d_ ? d_->tm : TextMetrics{}; }

int32_t Font::advance(uint32_t code) const {
  if (!d_) return 0;
  return d_->advance(d_->glyphIndex(code));
}

// Symbol fonts usually hold their characters at 0xF000 to 0xF0FF, so 'A' (0x41) is looked up as
// 0xF041 first and as 0x41 if that has no glyph. A result of 0 is the missing glyph.
uint32_t Font::Data::glyphIndex(uint32_t code) const {
  if (symbol) {
    uint32_t g = FT_Get_Char_Index(face, 0xF000 | (code & 0xFF));
    return g ? g : FT_Get_Char_Index(face, code & 0xFF);
  }
  return FT_Get_Char_Index(face, code);
}

// Widths are kept in the tables that copies of this Data share, so a glyph is measured once per
// realised face. A glyph that cannot be loaded counts as 0 wide, and that is kept as well.
int32_t Font::Data::advance(uint32_t glyph) {
  auto& advances = tables->advances;
  auto it = advances.find(glyph);
  if (it != advances.end()) return it->second;
  // The face is shared, and a transform left set on it would alter the advance too, so it is reset
  // before measuring.
  FT_Set_Transform(face, nullptr, nullptr);
  int32_t a = 0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | loadTarget(false)) == 0) {
    if (emboldenX) FT_GlyphSlot_Embolden(face->glyph);
    // Advances are 26.6 fixed point, and adding 32 rounds to the nearest pixel: 650 (10.16 px)
    // gives 10, 672 (10.5 px) gives 11.
    a = int32_t((face->glyph->advance.x + 32) >> 6);
  }
  advances[glyph] = a;
  return a;
}

int32_t Font::Data::loadTarget(bool antialias) const {
  return antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
}

namespace {

// Decides whether createFont may reuse a face. A field that affects how a font is realised has to
// be compared here, or two fonts that differ in it would share one result.
bool sameLogFont(const LogFont& a, const LogFont& b) {
  return a.height == b.height && a.width == b.width && a.escapement == b.escapement &&
         a.orientation == b.orientation && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut && a.charSet == b.charSet &&
         a.outPrecision == b.outPrecision && a.clipPrecision == b.clipPrecision && a.quality == b.quality &&
         a.pitchAndFamily == b.pitchAndFamily && a.faceName == b.faceName;
}

// The fonts made last, newest first. Callers make and drop fonts of the same
// few descriptions all the time (a text run's face lives as long as the run):
// keeping the realised faces spares fontconfig's match, FreeType's face and
// the glyph advances and images measured on it. Each createFont still
// answers a Font of its own (its Data goes with its last handle); only the
// face and its tables are shared.
constexpr size_t kRecentFonts = 48;
// An entry pairs the description as it was requested with a copy of its Data, whose faceHold keeps
// the FreeType face open even while no Font uses it.
std::vector<std::pair<LogFont, std::shared_ptr<const Font::Data>>>& recentFonts() {
  static std::vector<std::pair<LogFont, std::shared_ptr<const Font::Data>>> fonts;
  return fonts;
}

Font createFontUncached(const LogFont& requested);

}  // namespace

// Drops this list's hold only: fonts still in use, and those kept by stockFont, keep their faces
// through their own faceHold.
void forgetRecentFonts() { recentFonts().clear(); }

Font createFont(const LogFont& requested) {
  auto& recent = recentFonts();
  for (size_t i = 0; i < recent.size(); ++i)
    if (sameLogFont(recent[i].first, requested)) {
      // Copied before the rotate, after which recent[i] may be another entry. The copy is cheap:
      // faceHold and tables are shared pointers, so no face is opened.
      Font found(std::make_shared<Font::Data>(*recent[i].second));
      // Moves entry i to the front and keeps the others in order: with i = 2, A B C D becomes C A
      // B D. The entry dropped at the limit is thus the one longest unused.
      std::rotate(recent.begin(), recent.begin() + ptrdiff_t(i), recent.begin() + ptrdiff_t(i) + 1);
      return found;
    }
  Font made = createFontUncached(requested);
  if (made.empty()) return made;
  if (recent.size() >= kRecentFonts) recent.pop_back();
  recent.insert(recent.begin(), {requested, std::make_shared<const Font::Data>(*made.data())});
  return made;
}

namespace {

// Tries the family's own style face first and fontconfig's best match second; both ways end in
// realiseFace. The result is empty if a library does not start or no face can be opened.
Font createFontUncached(const LogFont& requested) {
  FT_Library lib = fontLibrary();
  if (!lib || !FcInit()) return {};
  LogFont lf = requested;
  if (lf.faceName.size() > kMaxFaceNameBytes) lf.faceName.resize(kMaxFaceNameBytes);
  // The vertical variant of a face ("@" and its name) is realised from the
  // face itself.
  const std::string faceName = !lf.faceName.empty() && lf.faceName[0] == '@' ? lf.faceName.substr(1) : lf.faceName;
  // A family's own style face when it has the style asked for, so that the
  // face drawn is the face the family was measured with.
  if (!faceName.empty()) {
    FontFamilyStyles styles;
    // Bold counts 1 and italic 2, so bold italic is style 3 and needs the mask bit 1 << 3 = 8. A
    // weight above 550 counts as bold.
    const int style = (lf.weight > 550 ? 1 : 0) + (lf.italic ? 2 : 0);
    if (fontFamily(faceName, &styles) && (styles.styleMask & (1u << style))) {
      const FontStyleFace& face = styles.styles[size_t(style)];
      Font f = realiseFace(face.file, face.index, lf, FcWeightFromOpenType(face.weight),
                           face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, familyForFaceName(faceName));
      if (!f.empty()) return f;
    }
  }
  FcPattern* pattern = FcPatternCreate();
  if (!faceName.empty()) {
    std::string family = familyForFaceName(faceName);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  uint8_t family = lf.pitchAndFamily & 0xF0;
  const char* generic = (lf.pitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN ? "monospace"
                        : family == FF_ROMAN                                            ? "serif"
                                                                                        : "sans-serif";
  // Added after the family asked for, so it is the second choice: fontconfig prefers families in
  // the order they were added.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight(lf.weight));
  FcPatternAddInteger(pattern, FC_SLANT, lf.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch: the first applies the configuration's
  // rules, the second fills in values the pattern still lacks.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return {};
  FcChar8* file = nullptr;
  FcChar8* familyName = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetString(match, FC_FAMILY, 0, &familyName);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // Both pointers lead into match, so the text is copied before match is destroyed.
  std::string fileName = file ? reinterpret_cast<const char*>(file) : "";
  std::string familyText = familyName ? reinterpret_cast<const char*>(familyName) : "";
  FcPatternDestroy(match);
  return realiseFace(fileName, index, lf, weight, slant, familyText);
}

}  // namespace

// Opens the face, then settles style flags, size and metrics in that order. "weight" and "slant"
// say what the face has, on fontconfig's scale, while lf says what was asked for; the difference
// decides the synthetic styles.
Font realiseFace(const std::string& file, int index, const LogFont& lf, int weight, int slant,
                 const std::string& familyName) {
  FT_Library lib = fontLibrary();
  if (!lib) return {};
  auto d = std::make_shared<Font::Data>();
  d->file = file;
  d->family = familyName;
  if (d->file.empty() || FT_New_Face(lib, d->file.c_str(), index, &d->face) != 0) return {};
  // Copies of the Data share this hold, and FT_Done_Face runs when the last one goes. d->face is a
  // plain pointer, valid only as long as the hold.
  d->faceHold = std::shared_ptr<FT_FaceRec_>(d->face, [](FT_Face f) { FT_Done_Face(f); });
  d->tables = std::make_shared<Font::Data::Tables>();
  FT_Face face = d->face;
  d->lf = lf;
  if (lf.faceName.empty()) d->lf.faceName = shortFaceName(d->family);
  d->vertical = !lf.faceName.empty() && lf.faceName[0] == '@';

  // Synthetic styles where the face lacks them.
  d->emboldenX = (lf.weight >= int32_t(FW_SEMIBOLD)) && weight < FC_WEIGHT_DEMIBOLD;
  d->obliqueX = lf.italic && slant == FC_SLANT_ROMAN;

  // The symbol flag is set only if the face really has a symbol charmap, since glyphIndex looks
  // codes up differently by it. Otherwise codes are taken as Unicode.
  if (lf.charSet == SYMBOL_CHARSET && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) d->symbol = true;
  else FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  int32_t upem = face->units_per_EM ? face->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // FreeType marks a missing OS/2 table with version 0xFFFF; the face's own ascender and descender
  // then stand in. The descender is negative below the baseline, hence the change of sign.
  int32_t winAscent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
  int32_t winDescent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -face->descender;
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 4 / 5;
    winDescent = upem / 5;
  }
  // A positive height is the cell (ascent + descent), a negative one the em.
  int32_t cell = lf.height > 0 ? lf.height : 0;
  int32_t em = lf.height < 0 ? -lf.height : 0;
  if (lf.height == 0) cell = 16;
  // A cell of 16 px with 2288 units of ascent and descent in an em of 2048 gives 14.32, so the em
  // is 14. A height of -16 is an em of 16 as it stands, and 0 counts as a cell of 16.
  if (cell) em = std::max<int32_t>(1, int32_t(std::lround(double(cell) * upem / (winAscent + winDescent))));
  em = std::min<int32_t>(em, 4096);
  d->emPx = em;
  int32_t avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
  int32_t emX = em;
  // The width asked for is that of the average character, so the horizontal em is scaled by
  // itself: width 8 with an average of 904 units in 2048 gives 18.
  if (lf.width > 0) emX = std::clamp<int32_t>(int32_t(std::lround(double(lf.width) * upem / avgUnits)), 1, 4096);
  d->emPxX = emX;
  if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
    // A bitmap face shows one of its strikes: the one nearest the size.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
      if (std::abs(face->available_sizes[i].height - em) < std::abs(face->available_sizes[best].height - em)) best = i;
    FT_Select_Size(face, best);
    const FT_Size_Metrics& sm = face->size->metrics;
    TextMetrics& tm = d->tm;
    d->emPx = d->emPxX = std::max<int32_t>(1, int32_t((sm.y_ppem > 0 ? sm.y_ppem : face->available_sizes[best].height)));
    tm.ascent = int32_t(sm.ascender >> 6);
    tm.descent = int32_t(-sm.descender >> 6);
    if (tm.ascent + tm.descent <= 0) {
      tm.ascent = face->available_sizes[best].height;
      tm.descent = 0;
    }
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = std::max(0, tm.height - d->emPx);
    tm.maxCharWidth = std::max<int32_t>(1, int32_t(sm.max_advance >> 6));
    tm.aveCharWidth = std::max<int32_t>(1, face->available_sizes[best].width > 0 ? face->available_sizes[best].width
                                                                                 : tm.maxCharWidth / 2);
    tm.weight = lf.weight > 0 ? lf.weight : FW_NORMAL;
    setStyleAndRange(tm, lf);
    const bool fixed = FT_IS_FIXED_WIDTH(face);
    tm.pitchAndFamily = uint8_t((fixed ? 0 : TMPF_FIXED_PITCH) | (fixed ? FF_MODERN : FF_SWISS));
    tm.charSet = lf.charSet == DEFAULT_CHARSET ? uint8_t(ANSI_CHARSET) : lf.charSet;
    d->underlinePos = std::max(1, tm.descent / 2);
    d->strikePos = tm.ascent / 3;
    return Font(d);
  }
  FT_Set_Pixel_Sizes(face, FT_UInt(emX), FT_UInt(em));

  TextMetrics& tm = d->tm;
  tm.ascent = scale(winAscent, em, upem);
  tm.descent = scale(winDescent, em, upem);
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = std::max(0, tm.height - em);
  if (hhea) {
    // The line gap counts only as far as the OS/2 ascent and descent do not already cover it: a
    // gap of 67 with sums of 2288 there and 2200 in hhea leaves 67 - 88 = -21, so the leading is
    // 0.
    int32_t gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    tm.externalLeading = std::max(0, scale(gap, em, upem));
  }
  tm.aveCharWidth = scale(avgUnits, emX, upem);
  tm.maxCharWidth = scale(int32_t(face->bbox.xMax - face->bbox.xMin), emX, upem);
  tm.weight = lf.weight > 0 ? lf.weight : (os2 && os2->version != 0xFFFF ? os2->usWeightClass : FW_NORMAL);
  setStyleAndRange(tm, lf);
  bool fixed = FT_IS_FIXED_WIDTH(face);
  uint8_t fam = fixed ? FF_MODERN : (lf.pitchAndFamily & 0xF0) ? uint8_t(lf.pitchAndFamily & 0xF0) : FF_SWISS;
  // A set TMPF_FIXED_PITCH bit means a variable-pitch font.
  const char* format = FT_Get_Font_Format(face);
  const bool trueType = format && std::string_view(format) == "TrueType";
  tm.pitchAndFamily = uint8_t((fixed ? 0 : TMPF_FIXED_PITCH) | (FT_IS_SCALABLE(face) ? TMPF_VECTOR : 0) |
                              (trueType ? TMPF_TRUETYPE : 0) | fam);
  tm.charSet = d->symbol ? uint8_t(SYMBOL_CHARSET) : lf.charSet == DEFAULT_CHARSET ? uint8_t(ANSI_CHARSET) : lf.charSet;
  tm.overhang = 0;

  // FreeType measures upwards from the baseline, so the sign is turned: -217 units at 16 px in an
  // em of 2048 become 2 px below it.
  d->underlinePos = -scale(face->underline_position, em, upem);
  d->underlineThickness = std::max(1, scale(face->underline_thickness, em, upem));
  d->strikePos = os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0 ? scale(os2->yStrikeoutPosition, em, upem)
                                                                                : tm.ascent / 3;
  d->strikeThickness = os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0
                           ? std::max(1, scale(os2->yStrikeoutSize, em, upem))
                           : d->underlineThickness;
  return Font(d);
}

Font stockFont(int which) {
  // Kept apart from the recent fonts, so a stock font stays realised whatever is pushed out there.
  static std::map<int, Font> cache;
  auto it = cache.find(which);
  if (it != cache.end()) return it->second;
  LogFont lf;
  lf.height = which == SYSTEM_FONT ? 16 : -11;
  lf.weight = which == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
  lf.pitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  Font f = createFont(lf);
  cache[which] = f;
  return f;
}

// Works in two passes: the first collects family names from fontconfig's list, the second realises
// a font of each to report measured metrics. The map between them makes a family appear once, in
// name order, with the charset of the first face that gave the name. The callback ends the listing
// by returning false.
void enumFonts(uint8_t charSet, std::string_view face, const FontEnumFn& callback) {
  if (!FcInit()) return;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  std::string wanted;
  if (!face.empty()) {
    wanted = familyForFaceName(std::string(face));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  }
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return;
  std::map<std::string, uint8_t> families;  // family -> charset it is listed with
  const std::string userLanguage = userFontLanguage();
  for (int i = 0; i < set->nfont; ++i) {
    // The face's first name of those the family listing takes (the name in
    // the user's language, else the English one; never one the code page
    // cannot hold).
    std::vector<std::pair<std::string, std::string>> names;
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      FcChar8* lang = nullptr;
      // Name n and language n of a pattern belong together, hence the same index; a name without a
      // language gets "".
      if (FcPatternGetString(set->fonts[i], FC_FAMILYLANG, n, &lang) != FcResultMatch) lang = nullptr;
      names.emplace_back(reinterpret_cast<const char*>(family), lang ? reinterpret_cast<const char*>(lang) : "");
    }
    const std::vector<std::string> listedNames = listedFamilyNames(names, userLanguage);
    if (listedNames.empty()) continue;
    FcCharSet* chars = nullptr;
    FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars);
    // A face asked for by one of its names is listed by that name.
    const bool asked =
        !wanted.empty() && std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.first == wanted; });
    const std::string name = asked ? wanted : listedNames.front();
    if (name.empty() || name[0] == '@') continue;
    // Under DEFAULT_CHARSET a face without the ANSI probe is still listed, as symbol if it has the
    // symbol probe and otherwise as ANSI. A charset asked for by value drops the faces that lack
    // its character.
    uint8_t listed = charSet == DEFAULT_CHARSET ? uint8_t(ANSI_CHARSET) : charSet;
    if (chars && !FcCharSetHasChar(chars, charsetProbe(listed))) {
      if (charSet != DEFAULT_CHARSET) continue;
      if (FcCharSetHasChar(chars, charsetProbe(SYMBOL_CHARSET))) listed = SYMBOL_CHARSET;
    }
    families.emplace(name, listed);
  }
  FcFontSetDestroy(set);
  for (const auto& [family, listed] : families) {
    LogFont lf;
    lf.height = -12;
    lf.charSet = listed;
    lf.faceName = shortFaceName(family);
    Font f = createFont(lf);
    if (f.empty()) continue;
    LogFont out = lf;
    TextMetrics tm = f.metrics();
    // The font was made with an em of 12, but the height reported is the positive cell height,
    // which createFont turns back into about the same em.
    out.height = tm.height;
    out.weight = tm.weight;
    out.pitchAndFamily = uint8_t(((tm.pitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH) |
                                 (tm.pitchAndFamily & 0xF0));
    if (!callback(out, tm, TRUETYPE_FONTTYPE)) return;
  }
}

}  // namespace plat
