// Colour management: ICC profiles and the transforms built from them, on
// Little CMS 2. Profiles come from files or memory; sRGB is built in.
// Transforms convert runs of 8-bit pixels, interleaved or in separate
// planes. Handles are opaque; each open or create is paired with close or
// free. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat::icc {

struct ProfileData;
struct TransformData;
using Profile = ProfileData*;
using Transform = TransformData*;

// Four-character codes of the profile header, as big-endian numbers.
constexpr uint32_t fourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}
inline constexpr uint32_t kClassMonitor = fourCC("mntr");
inline constexpr uint32_t kClassScanner = fourCC("scnr");
inline constexpr uint32_t kClassPrinter = fourCC("prtr");
inline constexpr uint32_t kSpaceRgb = fourCC("RGB ");
inline constexpr uint32_t kSpaceCmyk = fourCC("CMYK");
inline constexpr uint32_t kSpaceSixInks = fourCC("6CLR");  // 'MCH6' profiles report their space as 6CLR
inline constexpr uint32_t kSpaceGray = fourCC("GRAY");

// The largest profile file that is read (a file past it is no profile).
inline constexpr std::uintmax_t kMaxProfileBytes = std::uintmax_t(64) << 20;
// A profile from a file or from the bytes of one; nullptr when it cannot be
// read (missing file, larger than kMaxProfileBytes, not a profile). A
// profile does not keep the bytes.
Profile open(const std::filesystem::path& file);
Profile open(const void* bytes, size_t size);
// The built-in sRGB profile.
Profile openSRGB();
void close(Profile profile);  // nullptr allowed

// The rendering intent of the profile header as the library's intent 1 to
// 4 (0 for nullptr).
int headerIntent(Profile profile);

// The bytes of a CMYK output profile (class 'prtr', space 'CMYK', PCS Lab)
// whose device side follows the two conversions given, with sRGB as the
// colour seen: CMYK to sRGB for the forward table, sRGB to CMYK for the
// reverse one, sampled on grids of forwardGrid and reverseGrid points per
// axis (2 to 33). Empty when it cannot be made.
using CmykToRgbFormula = void (*)(const uint16_t cmyk[4], uint16_t rgb[3]);
using RgbToCmykFormula = void (*)(const uint16_t rgb[3], uint16_t cmyk[4]);
std::vector<uint8_t> makeCmykProfile(const std::string& description, CmykToRgbFormula toRgb,
                                     RgbToCmykFormula toCmyk, int forwardGrid, int reverseGrid);

// The profile's description text ("" when it has none).
std::string description(Profile profile);
// The header's device class and colour space (0 for nullptr). Six-colour
// spaces ('MCH6' and '6CLR') both read as kSpaceSixInks.
uint32_t deviceClass(Profile profile);
uint32_t colorSpace(Profile profile);

// Pixel layouts of a transform's input and output: 8 bits a channel.
enum class Format { Gray8, Rgb8, Cmyk8, SixInks8 };
size_t channels(Format format);

// A transform through the profiles in order (two or three; the middle one
// of three is a simulated device, a proof: colours pass into it and out of
// it again), with the
// library's rendering intent 1 to 4 (perceptual, relative colorimetric,
// saturation, absolute colorimetric; other values count as 1). nullptr when
// it cannot be built (a profile missing or of the wrong space).
Transform create(const std::vector<Profile>& profiles, int intent, Format in, Format out);
void free(Transform transform);  // nullptr allowed

// Converts count interleaved pixels.
void apply(Transform transform, const uint8_t* in, uint8_t* out, size_t count);
// Converts count pixels held in separate planes, one plane per channel;
// in and out may name the same planes.
void applyPlanes(Transform transform, const uint8_t* const* in, uint8_t* const* out, size_t count);

}  // namespace plat::icc
