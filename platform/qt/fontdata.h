// A realised font's face and measurements. Internal to iwplat.
#pragma once

#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

struct Font::Data {
  LogFont lf;
  std::string file;
  std::string family;
  FT_Face face = nullptr;
  // Owns the face. Fonts made again for an equal description share the face
  // and the tables below with the first (createFont keeps the last ones
  // made), while each Font handle stays its own Data.
  std::shared_ptr<FT_FaceRec_> faceHold;
  int32_t emPx = 0;   // em height in pixels
  int32_t emPxX = 0;  // em width in pixels (differs when LOGFONT asks a width)
  bool symbol = false;       // the face's symbol cmap serves the bytes
  bool emboldenX = false;    // synthetic bold
  bool obliqueX = false;     // synthetic italic
  bool vertical = false;     // the vertical variant ('@'): double-byte characters turned
  TextMetrics tm;
  int32_t underlinePos = 0;  // pixels below the baseline
  int32_t underlineThickness = 1;
  int32_t strikePos = 0;     // pixels above the baseline
  int32_t strikeThickness = 1;
  struct Tables;
  std::shared_ptr<Tables> tables;

  uint32_t glyphIndex(uint32_t code) const;
  int32_t advance(uint32_t glyph);
  int32_t loadTarget(bool antialias) const;
};

// What is measured and rendered on a realised face, shared by the fonts of
// one description.
struct Font::Data::Tables {
  std::unordered_map<uint32_t, int32_t> advances;  // glyph -> advance in pixels
  // A glyph rendered upright (no escapement, no synthetic slant, not
  // turned), as FreeType's slot held it: the pixels from the pen position
  // at (left, -top), rows of `pitch` bytes, 8-bit coverage or 1-bit.
  struct GlyphImage {
    int32_t left = 0, top = 0;
    uint32_t width = 0, rows = 0;
    int32_t pitch = 0;
    bool mono = false;
    std::vector<unsigned char> pixels;
};
    // Keyed by glyph index, the antialiased ones with bit 32 set; emptied
    // when it grows past kMaxGlyphImages.
    static constexpr size_t kMaxGlyphImages = 4096;
    std::unordered_map<uint64_t, GlyphImage> glyphImages;

};

FT_Library fontLibrary();
// Drops the fonts createFont keeps for reuse, after the installed fonts or
// fontconfig's configuration changed.
void forgetRecentFonts();
// The LogFont face name of a fontconfig family (code page, at most 31
// bytes, kept unique), and the family a face name stands for.
std::string shortFaceName(const std::string& family);
std::string familyForFaceName(const std::string& faceName);
// The user's language as fontconfig writes family languages ("ja-jp"):
// the locale named by LC_ALL, LC_MESSAGES or LANG (the first set); empty
// for the C and POSIX locales.
std::string userFontLanguage();
// The names a face is listed by, from its fontconfig family names and
// their languages: those in the user's language (the same territory
// first), else the English ones, else all; only names the process code
// page holds, so that no name is listed as question marks. A face named
// in several languages is so listed once.
std::vector<std::string> listedFamilyNames(const std::vector<std::pair<std::string, std::string>>& names,
                                           const std::string& userLanguage);
// A Font of one face file: fontconfig's weight and slant of the face say
// whether bold and italic must be synthesised for the LogFont.
Font realiseFace(const std::string& file, int index, const LogFont& lf, int weight, int slant,
                 const std::string& familyName);
// The Unicode code point of each single-byte code of the process code page.
const std::array<uint32_t, 256>& codePageTable();
// The code points of a font's bytes: code page 1255 for a Hebrew font, 1256
// for an Arabic one, else the process code page.
const std::array<uint32_t, 256>& codeTableOf(const Font::Data& d);

// The first code point of a UTF-8 text (0 when empty or cut short).
inline uint32_t FirstCodePoint(const std::string& utf8) {
  if (utf8.empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (s[0] < 0x80) return s[0];
  const int n = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : 2;
  if (int(utf8.size()) < n) return 0;
  uint32_t c = s[0] & (0x7F >> n);
  for (int i = 1; i < n; ++i) c = (c << 6) | (s[i] & 0x3F);
  return c;
}

}  // namespace plat
