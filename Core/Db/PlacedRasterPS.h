#pragma once
// The PostScript of one placed raster image (TIFF, PNG, LRG and the other
// raster types of the image caches) for one plate of a print or EPS job:
// the OPI 1.3 comments that let an OPI server put the full image in, then
// either the image data through the "Post" image templates or, with the
// data left out, a placeholder frame with its two diagonals.
//
// Errors are ExceptionRec: -108 for a missing template or row buffer, -1
// for a bit depth the chosen mode cannot write or a plate index outside
// 0..5, 0 for an abort asked for while the rows went out. The cache's row
// access is ended whatever happens; the output keeps what was written.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class Cache;
struct RasterImageInfo;
class Color6;
class MName;
class Object;
class PSEmitter;

// How the rows of an image are written.
enum RasterPSMode : int16_t {
    kRasterPSGrey = 0,           // one channel, no colour: through the tint table
    kRasterPSMask = 1,           // one bit a sample, painted in the current colour
    kRasterPSProcessCmyk = 2,    // one channel in a process colour, composite: four planes
    kRasterPSProcessGrey = 3,    // as 2 printed in grey
    kRasterPSProcessPlate = 4,   // one channel in a process colour, separated
    kRasterPSSpot = 5,           // spot colour, composite or another plate
    kRasterPSSpotPlate = 6,      // spot colour on its own plate
    kRasterPSKind5 = 7,          // a colour of type 5
    kRasterPSRgb = 8,            // RGB, composite
    kRasterPSRgbToCmyk = 9,      // RGB, composite, converted to CMYK
    kRasterPSRgbPlate = 10,      // RGB, separated
    kRasterPSRgbGrey = 11,       // RGB printed in grey
    kRasterPSCmyk = 12,          // CMYK, composite
    kRasterPSCmykGrey = 13,      // CMYK printed in grey
    kRasterPSCmykPlate = 14,     // CMYK, separated
};

enum class RasterColourKind : uint8_t { kNone, kProcess, kSpot, kKind5 };

struct RasterPSModeQuery {
    int16_t imageKind = 0;        // 0 grey, 1 other one-channel, 2 RGB or palette, 3 CMYK
    uint16_t samples = 1;         // colour samples (without an additional one)
    uint16_t bits = 8;
    RasterColourKind colour = RasterColourKind::kNone;
    bool separated = false;
    bool ownPlate = false;        // a spot colour: the plate is its own
    bool printGrey = false;
    bool transparent = false;     // the element's transparent-image flag
    bool lensActive = false;
    bool noMaskFallback = false;  // the caller turns the one-bit mask fallback off
    bool rgbToCmyk = false;       // composite RGB converted to CMYK
    bool levelOne = false;        // the job takes level-1 operators only
};
struct RasterPSModeChoice {
    RasterPSMode mode = kRasterPSGrey;
    bool maskFallback = false;    // a one-bit image that took mode 1 in place of another
    uint16_t components = 1;
    uint16_t bits = 8;
};
RasterPSModeChoice ChooseRasterPSMode(const RasterPSModeQuery& query);

// Upper-case hexadecimal digits of a row, "\r\n" after every 64 digits and
// after a last, shorter line.
std::string RasterHexRow(const uint8_t* bytes, size_t count);
// The bytes one plane row takes: ceil(width x bits / 8) raw, or as hex
// 2 x bytes + 2 x (bytes div 32), plus 2 when bytes is no multiple of 32.
uint64_t RasterPlaneRowBytes(uint32_t width, uint16_t bits, bool hex);

// The OPI grey-map comment of a 256-entry grey table: the keyword, then
// " %d" of each entry times 257; a line that would reach 81 characters is
// ended with "\r\n" and continued on a line that starts "%%+".
std::string OPIGreyMapComment(const uint8_t table[256]);

// A file name or colour name made safe for a comment line (control
// characters become blanks) and, with inString, for a PostScript string
// ("(", ")" and "\" escaped).
std::string PSCommentSafe(std::string_view text, bool inString);

// One sample of an image through the tint table of the one-channel modes:
// complemented for image kind 1, through the grey table when there is one
// (on 8-bit values; narrower samples are expanded first), then tinted
// toward white by the ink darkness u (0..255), on the sample's own range.
uint8_t TintSample(uint8_t sample, uint16_t bits, int16_t imageKind, const uint8_t* greyTable, int32_t u);

struct PlacedRasterPSRequest {
    Cache* cache = nullptr;        // a raster cache
    MName* dataType = nullptr;
    PSEmitter* emitter = nullptr;  // the output
    Color6* colour = nullptr;      // the image colour of a one-channel image, or null
    std::string fileName;          // the linked file's path, empty when embedded
    FixedPoint offset{};           // subtracted from the OPI position
    FixedRect rect{};              // the part to write, in points of the image (y upwards)
    FixedMatrix matrix = kIdentityMatrix;  // the placement
    bool opiComments = false;
    bool includeData = true;
    bool rawData = false;          // binary bytes in place of hexadecimal
    bool separated = false;
    int16_t plate = -1;            // separated: 0..5 cyan, magenta, yellow, black, orange, green; -1 a spot plate
    bool transparent = false;
    bool hexachrome = false;
    bool printGrey = false;
    bool overprint = false;
    bool rgbToCmyk = false;        // composite RGB converted to CMYK (colour-managed output)
    bool disableGreyMap = false;   // the preference "DisableOPIGrayMap"
    // The element's "ImageSources": under colour-management modes 3 and 4
    // an RGB image separates from the profile it names (or its own), else
    // from the monitor's.
    Object* profileRef = nullptr;
    // The job's quoting switch (settings bit 0x800000): the image data goes
    // through the quoting filter (bytes 3, 4, 17, 19, 20, 28 become 28 and
    // the byte + 32), so binary data passes a channel that takes them as
    // control characters.
    bool quoting = false;
    // The device's PostScript language level (1, or 2 and above) and, on
    // level 2, whether the rows go run-length encoded.
    int16_t languageLevel = 1;
    bool compress = false;
};

// Writes the comments, placeholder or data of one image for one plate.
// Nothing is written when the part to write is empty.
void WritePlacedRasterPS(const PlacedRasterPSRequest& request);

// Whether the modes of WritePlacedRasterPS take the image's samples: one-
// channel images of 1, 2, 4 or 8 bits, colour images of 8 bits and palette
// images.
bool PlacedRasterPSWrites(const RasterImageInfo& info);

// Writes the image as the drawing engine prints it to a PostScript job
// (print drawing into a PlacedRasterPostScriptScope, Core/Db/PlacedRaster.h):
// through the engine's PostScript image output and the job's IMdict
// procedures, in grey where the job prints in grey or the output can take
// the image's colours only as grey. False when that output wrote nothing
// (it answered 0x5101); errors of the job's stream are raised.
bool WritePlacedRasterThroughEngine(const PlacedRasterPSRequest& request);

// Bit 0: image data is announced with its byte count (%%BeginData and
// %%EndData around it). Returns the previous flags.
uint32_t SetRasterDataCounts(uint32_t flags);

// What the last WritePlacedRasterPS wrote, for its callers' tests.
struct PlacedRasterPSReport {
    bool wrote = false;
    RasterPSModeChoice choice;
    uint32_t left = 0, top = 0, width = 0, height = 0;  // the written area in pixels
    uint64_t dataBytes = 0;
    bool imageProfile = false;     // RGB separated through the image's own (or named) profile
    std::string readOperator;      // the operator the rows are read with
};
const PlacedRasterPSReport& LastPlacedRasterPSReport();

}  // namespace iw
