#pragma once
// The band output stage: rows of pixels from the rasteriser are collected
// into bands in the device's pixel format (1-bit halftoned or thresholded,
// 8-bit, or the source's own 32-bit pixels), with a transparency mask of
// the white pixels and the x range each row drew, and every full band is
// handed to the device output layer (a BandDevice).
//
// The rasteriser calls BandOutputBegin once per image, BandOutputRow for
// each row, BandOutputFlush when a band is full or the image ends, and
// BandOutputEnd in every case.

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace iw {

struct ThresholdCache;

inline constexpr uint16_t kBandOutOfMemory = 16385;
inline constexpr uint16_t kBandUnsupportedDepth = 20737;

// Source colour kinds.
inline constexpr int16_t kBandGrey = 1;
inline constexpr int16_t kBandRGB = 2;
inline constexpr int16_t kBandPalette = 3;
inline constexpr int16_t kBandCMYK = 5;

// Output modes.
inline constexpr int16_t kBandBlackWhite = 1;
inline constexpr int16_t kBandHalftone = 2;
inline constexpr int16_t kBandDirect = 3;

// One band as the device output layer receives it.
struct BandRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // device rectangle
    int16_t outputBits = 1;                             // 1 or 8 (8: pixels of the source unit)
    uint16_t unit = 1;                                  // source bytes a pixel
    bool inverted = false;
    int32_t rows = 0;
    int32_t rowBytes = 0;
    const uint8_t* pixels = nullptr;       // rows x rowBytes
    bool mapped = false;                   // one byte a pixel: entries of the lookup's palette
    int16_t colourKind = 1;                // of 32-bit pixels: kBandRGB, or kBandCMYK while still CMYK
    const uint8_t* mask = nullptr;         // rows x (w + 16), 1 = not drawn; null without a mask
    int32_t maskRowBytes = 0;
    const int16_t* firstX = nullptr;       // per row, null when banded
    const int16_t* lastX = nullptr;
    // The clip outline of the drawn rows: per row, a rectangle of the four
    // device coordinates left, top, right, bottom (empty when not built).
    std::vector<int32_t> outline;
};

// The device output layer: bitmap export draws into an offscreen image,
// printing into the queue's raster.
class BandDevice {
public:
    virtual ~BandDevice() = default;
    virtual uint16_t DrawBand(const BandRecord& band) = 0;
    virtual uint16_t End() { return 0; }
};

// The rasteriser's colour lookup table for a device of few colours: the
// device's palette (4 bytes an entry: red, green, blue, unused) and the
// inverse table that gives the nearest entry of a colour (4 or 5 bits a
// channel, kReduceType4 or kReduceType5 of PixelRows.h). Diffused: each
// pixel's error is carried on to the next along the row.
struct BandColourLookup {
    uint16_t type = 5;
    const uint8_t* inverse = nullptr;
    const uint8_t* palette = nullptr;
    bool diffused = false;
};

// What the rasteriser tells the stage about an image.
struct BandOutputSettings {
    BandDevice* device = nullptr;
    int16_t mode = kBandDirect;
    bool tiled = false;          // the rasteriser works in tiles (mode 2 becomes 3)
    bool banded = false;         // rows are not range-tracked
    bool directWanted = false;   // the rasteriser asks for direct output
    int16_t colourKind = kBandGrey;
    int16_t bits = 8;            // source bits per sample
    bool colourMap = false;
    bool palette = false;        // a 1-bit source with a palette
    bool maskWanted = false;
    bool greyConversion = false;
    uint8_t whiteColour[3] = {255, 255, 255};  // the colour white maps to
    uint8_t blackColour[3] = {0, 0, 0};        // the colour black maps to
    // The source's palette: 16-bit brightness a entry (0 black, 0xFFFF white).
    std::vector<uint16_t> paletteEntries;
    int32_t width = 0, height = 0;   // the rasteriser's
    int32_t rowsPerBand = 16;        // from the band allocator
    // The device position of the band's column 0 and row 0: bands are drawn
    // there, and the halftone tile is phased from the device's own origin
    // so that the pattern runs on where images, tiles and bands meet.
    int32_t originX = 0, originY = 0;
    // Tiled rasteriser: the band's top is originY + bandIndex x rowStep.
    int32_t rowStep = 0;
    // Mode 2: the halftone screen.
    const ThresholdCache* screen = nullptr;
    // Output of more than one bit goes through it (BandOutputMapColors):
    // the band then holds one entry index a pixel.
    const BandColourLookup* lookup = nullptr;
    // The rows have not been through the program's colour correction: RGB
    // rows go through the installed RGB pixel filter, CMYK rows through
    // ApplyCMYKHook (and come out as RGB when it converts them).
    bool correctColours = false;
};

struct BandOutputContext {
    BandOutputSettings s;
    // derived
    uint16_t unit = 1;         // source bytes a pixel: 4 for RGB, CMYK and palette, else 1
    int16_t outputBits = 1;
    bool invert = false;
    int16_t sourceBits = 8;    // after a 1-bit palette source is handled as 8-bit
    int32_t w = 0, h = 0;
    int32_t rowBytes = 0;
    int32_t rows = 0;          // band capacity
    std::vector<uint8_t> band;
    int32_t stored = 0;
    int32_t lastRow = -1;      // device row index of the last stored row
    int32_t bandIndex = 0;
    bool mask = false;
    std::vector<uint8_t> maskBand;  // rows x (w + 16)
    std::vector<int16_t> firstX, lastX;
    std::vector<uint16_t> inverse;  // 3 x 16-bit a palette entry
    // halftone
    uint16_t tileWidth = 1, tileHeight = 1, columnStep = 0;
    uint32_t levels = 2;
    std::vector<uint16_t> tile;     // rows of tileWidth + 16
    uint16_t tileRow = 0, baseColumn = 0, currentColumn = 0;
    // The device row the tile counter was set for last (the next halftoned
    // row that does not follow it sets the counter again); INT32_MIN: none.
    int32_t phaseRow = INT32_MIN;
    std::vector<uint16_t> greyMap;
    std::vector<uint16_t> unpack;
    std::vector<uint8_t> bitsOut;
    // 8-bit sources through a lookup: each value's colour (three planes of
    // 256 16-bit values) and, undiffused, its entry.
    std::vector<uint16_t> sourceColours;
    std::vector<uint8_t> map8;
    int16_t rowKind = kBandGrey;    // the kind of the stored 32-bit pixels
    uint16_t deviceResult = 0;
};

// The derivations alone (no allocation): unit, output depth, invert flag,
// band geometry and the mask switch.
void BandOutputInit(const BandOutputSettings& settings, BandOutputContext* ctx);

uint16_t BandOutputBegin(const BandOutputSettings& settings, std::unique_ptr<BandOutputContext>* out);
// One row of source pixels (w x unit bytes, pixel x at x x unit) drawn from
// x0 to x1 inclusive at device row y; repeat: the row equals the one above.
uint16_t BandOutputRow(BandOutputContext* ctx, uint8_t* row, int32_t x0, int32_t x1, bool repeat, int32_t y);
uint16_t BandOutputFlush(BandOutputContext* ctx);
uint16_t BandOutputEnd(std::unique_ptr<BandOutputContext>* ctx);

// The 1-bit form of n source pixels placed at x: ceil(n / 8) bytes, one more
// when x is not a multiple of 8, into out (the result's length).
int32_t BandOutputBits(BandOutputContext* ctx, const uint8_t* pixels, int32_t n, int32_t x, uint8_t* out,
                       uint16_t* result);
// n source pixels through the rasteriser's colour lookup into n entry
// indices: 32-bit pixels by the 32-bit mapping (diffused or not), 8-bit
// ones by the 8-bit mapping of their colours; another unit gives 20737.
uint16_t BandOutputMapColors(BandOutputContext* ctx, const uint8_t* pixels, int32_t n, uint8_t* out);
// Moves the halftone tile on for a row starting at x; answers the column.
uint16_t BandOutputTilePhase(BandOutputContext* ctx, int32_t x);
// Sets the tile counter and base column for device row originY + y, as if
// the tile had been counted from device row 0 and column 0.
void BandOutputTileOrigin(BandOutputContext* ctx, int32_t y);
// Moves the band's device origin (the rasteriser's next tile); rows stored
// for the old origin are sent first. Answers the device's result.
uint16_t BandOutputSetOrigin(BandOutputContext* ctx, int32_t originX, int32_t originY);

}  // namespace iw
