// Fonts on fontconfig and FreeType, described and measured the Windows way:
// LogFont and TextMetrics mirror LOGFONTA and TEXTMETRICA field for field.
// Cell heights come from the OS/2 table's usWinAscent and usWinDescent, so
// that they equal what Windows computes for the same font file.
#pragma once

#include "platform/base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

inline constexpr size_t kMaxFaceNameBytes = 31;  // LF_FACESIZE - 1

struct LogFont {
  int32_t height = 0;       // < 0: character (em) height; > 0: cell height; 0: default
  int32_t width = 0;        // average character width; 0: the font's own
  int32_t escapement = 0;   // text direction, tenths of a degree anticlockwise
  int32_t orientation = 0;
  int32_t weight = 0;       // FW_ weights; 0 is FW_NORMAL
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;      // ANSI_CHARSET, SYMBOL_CHARSET ...
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;      // NONANTIALIASED_QUALITY turns smoothing off
  uint8_t pitchAndFamily = 0;
  std::string faceName;     // code-page text, at most 31 bytes
};

struct TextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  int32_t overhang = 0;
  int32_t digitizedAspectX = 96;
  int32_t digitizedAspectY = 96;
  uint8_t firstChar = 0;
  uint8_t lastChar = 0;
  uint8_t defaultChar = 0;
  uint8_t breakChar = 0;
  uint8_t italic = 0;
  uint8_t underlined = 0;
  uint8_t struckOut = 0;
  uint8_t pitchAndFamily = 0;  // a set TMPF_FIXED_PITCH means variable pitch
  uint8_t charSet = 0;
};

// A realised font: the LogFont asked for and the face file that serves it.
// A handle; copies share the face.
class Font {
 public:
  Font() = default;
  bool empty() const { return !d_; }
  const LogFont& logFont() const;
  // The face actually used ("DejaVu Sans"), its file and the em size in pixels.
  std::string familyName() const;
  std::string fileName() const;
  int32_t emPixels() const;
  TextMetrics metrics() const;
  // Advance of one code-page character (one or two bytes) in pixels.
  int32_t advance(uint32_t code) const;

  struct Data;
  explicit Font(std::shared_ptr<Data> d) : d_(std::move(d)) {}
  const std::shared_ptr<Data>& data() const { return d_; }

 private:
  std::shared_ptr<Data> d_;
};

// CreateFontIndirect: fontconfig picks the closest installed face; there is
// always one (an empty Font only when no font is installed at all).
Font createFont(const LogFont& logFont);
// The stock fonts (SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT).
Font stockFont(int which);

// EnumFontFamiliesEx: every family (or the named one) that covers the
// charset (DEFAULT_CHARSET: all), once per family, with a LogFont and
// TextMetrics at its default size and the font type (TRUETYPE_FONTTYPE for
// scalable faces). Stops when the callback answers false.
using FontEnumFn = std::function<bool(const LogFont&, const TextMetrics&, uint32_t fontType)>;
void enumFonts(uint8_t charSet, std::string_view face, const FontEnumFn& callback);

}  // namespace plat
