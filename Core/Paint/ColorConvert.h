#pragma once
// Plain functions on colours shared by the fills, the colour panels, the
// PostScript and Illustrator writers, the image separation code and the
// colour commands: RGB and HSL, the built-in separation of RGB pixels into
// CMYK plates, separation through the ICC transform of colour management,
// and the classification of colour names by a pattern table.
//
// Components are 16-bit fractions (0..65535); a hue of 65535 is a full turn.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class Color6;
class Object;
struct CmSeparationXform;

// --- RGB and HSL
void HslToRgb(const uint16_t hsl[3], uint16_t rgb[3]);
void RgbToHsl(const uint16_t rgb[3], uint16_t hsl[3]);

// --- Separation model
// Plates: 0 none, 1 black, 2 cyan, 3 magenta, 4 yellow; a plate with bit 15
// set asks for all plates.
inline constexpr int16_t kPlateNone = 0;
inline constexpr int16_t kPlateBlack = 1;
inline constexpr int16_t kPlateCyan = 2;
inline constexpr int16_t kPlateMagenta = 3;
inline constexpr int16_t kPlateYellow = 4;
inline constexpr int16_t kAllPlates = -1;  // bit 15 set

// The model that separates RGB pixels when no ICC transform is used: a
// density table of 256 entries (a = 2.0, b = 0.14, 10 fraction bits), the
// black factor 512, the maximum density 1331 and the correction matrix of
// the cyan, magenta and yellow rows applied to the red, green and blue
// densities.
struct SeparationModel {
    uint16_t density[256];
    uint16_t blackFactor;
    int32_t maxDensity;
    int16_t matrix[9];
};
// Builds the process's model (done on first use otherwise).
void InitSeparationModel();
const SeparationModel& GetSeparationModel();

// One pixel through the model: writes the cyan, magenta, yellow and black
// bytes of the plates asked for (0 for the others). Plate 0 gives zeros.
void SeparatePixel(int16_t plate, uint8_t r, uint8_t g, uint8_t b, uint8_t cmyk[4]);

// Converts a run of n pixels in place from R, G, B (planes 0 to 2) to C, M,
// Y, K (planes 0 to 3). Plate 0 zeroes all four planes. Without a transform:
// in colour-management mode 2 through the colour tables, otherwise through
// SeparatePixel. With a transform in mode 3: one ICC conversion.
void SeparateRun(int16_t plate, uint8_t* planes[4], uint32_t n, const CmSeparationXform* transform);
// One ICC conversion of n pixels (mode 3 only): three input planes, as many
// output planes as the transform gives; a three-channel result is inverted
// and the fourth plane zeroed.
void SeparateRunICC(uint8_t* planes[4], uint32_t n, int channels, const CmSeparationXform* transform);
// One colour through the ICC transform (mode 3 and a transform) or through
// SeparatePixel. Plate 0 gives zeros.
void SeparateColor(int16_t plate, uint8_t r, uint8_t g, uint8_t b, uint8_t out[4], const CmSeparationXform* transform);
// In modes 3 and 4 prepares the separation transform (built when none
// exists), then SeparateColor; without withPlate the plate is -1 (all).
void ColorToSeparationBytes(const uint8_t rgb[3], uint8_t out[4], int16_t plate, bool withPlate);
// The name the colour code uses for ColorToSeparationBytes.
inline void SeparateRGBToCMYK8(const uint8_t rgb[3], uint8_t out[4], int16_t plate, bool withPlate) {
    ColorToSeparationBytes(rgb, out, plate, withPlate);
}
// The built-in RGB to six-ink separation, used when no six-ink transform
// exists: the separation model's C, M, Y, K with no orange and no green.
void SeparateRGBToInks(uint8_t r, uint8_t g, uint8_t b, uint8_t out[6], bool enable, const CmSeparationXform* transform);

// --- Colour texts of PostScript and Illustrator output
// Components are written by FractionToText (65535 is 1).
// "c m y k", in "[" "]" when asked.
std::string FormatCmyk(const uint16_t cmyk[4], bool brackets);
// "r g b -1", in brackets when asked.
std::string FormatRgb(const uint16_t rgb[3], bool brackets);
// "r g b".
std::string FormatRgbPlain(const uint16_t rgb[3]);
// "[a b c d e f]".
std::string FormatSixComponents(const uint16_t six[6]);
// The six ink values of the colour (under a colour-changing lens its CMYK
// through the lens and two zeros), by FormatSixComponents.
std::string FormatColorComponents(Color6* color);

// What the EPS and Illustrator writers tell the colour texts while they run.
struct ColorExportState {
    bool epsExport = false;        // an EPS export runs
    bool epsRgb = false;           // its RGB switch
    bool dataExport = false;       // a data export runs
    bool illustratorRunning = false;
    int16_t illustratorOption = 0;  // 1 RGB, 2 RGB for colours marked RGB
};
ColorExportState& GetColorExportState();

// The kinds DescribeColor answers.
inline constexpr int16_t kColorTextSpot = 0;
inline constexpr int16_t kColorTextCmyk = 1;
inline constexpr int16_t kColorTextRgb = 2;
inline constexpr int16_t kColorTextNamedRgb = 3;
// The operand text of a colour for PostScript and Illustrator output. Form
// 0 writes brackets and the short spot form "[tint index]", form 1 the
// plain forms; with device set CMYK goes through OutputCmyk.
int16_t DescribeColor(Color6* color, std::string* out, int16_t form, bool device);
// True when a and b are tints of one spot ink (a white colour matches any
// ink), with that ink's description; false for a spot against a process
// colour or two different inks.
bool SharedSpotInk(Color6* a, Color6* b, std::string* ink);
// The blend of two attributes at t (clamped to 0..1.0), held until the next
// call; null when either is missing.
Object* BlendAttrCached(Object* a, Object* b, Fixed t);

// --- Colour names
// Matches text against a pattern. Pattern characters: "#" one or more
// digits; "*" the rest; "+" copies up to four characters of the rest into
// code and matches; "@" any one character; "\" makes the next character
// literal; any other character must equal the text's. When the text ends the
// pattern must end too or go on with "*".
bool MatchNamePattern(std::string_view text, std::string_view pattern, std::string* code);
// Tries the patterns of the colour-name table in order; the first that
// matches gives its code (and the code text of "+"). False when none does.
bool ClassifyColorName(std::string_view text, int16_t* code, std::string* codeText);

// --- Colour profiles
inline constexpr uint16_t kNoProfileIndex = 0xFFFF;
// The 1-based index of the profile-list entry whose file name equals name
// (at most 259 characters compared; the file name is the part after the
// last "/" or "\"). A name beginning with "-" answers 0xFFFF without
// searching. When none matches and retry is set, the file name of the
// preference "ImageProfile" is tried once. 0 when nothing matches.
uint16_t FindNamedPathIndex(std::string_view name, bool retry);

}  // namespace iw
