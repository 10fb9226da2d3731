#pragma once
// Raster images put on a device context in horizontal bands. The image code
// decodes a band of rows into the context's band buffer (in the layout
// BeginImageBands chose: ctx.rowBytes per row, at most ctx.maxRows rows) and
// calls DrawImageBand for each band, scaled to a destination rectangle; a
// mask of one byte per pixel (non-zero: transparent) may come with it.
//
// Three methods: 1 puts 1-bit bands through a monochrome device bitmap
// (mode 1 paints the image's 0 bits in the foreground colour), 2 puts bands
// in the device's own pixel format through a device bitmap (converted to
// planes or a low depth first), 3 makes a device-independent bitmap of each
// band (kinds 7 to 10 and 12, and any drawing with a reference context).
//
// Errors: kImageBandResource (-1) when a device resource cannot be made, a
// size overflows, or the clip leaves nothing (nothing is drawn then);
// kImageBandFormat (20737) for a band the method cannot convert, more rows
// than the band may hold, or an unknown method. After a failed begin
// nothing needs ending; after a successful one EndImageBands releases all.

#include <cstdint>
#include <vector>

#include "platform/base.h"
#include "platform/gfx.h"

namespace iw {

inline constexpr int32_t kImageBandResource = -1;
inline constexpr int32_t kImageBandFormat = 20737;
// Where the source is 0 the brush is painted, elsewhere the destination
// stays.
inline constexpr uint32_t kRopPaintZeros = 0xB8074A;
// The largest band buffer, mask or device-independent bitmap (bytes).
inline constexpr uint64_t kMaxImageBandBytes = uint64_t(1) << 30;

struct ImageBandState;

struct ImageBandColor {
    uint8_t red = 0, green = 0, blue = 0;
};

// Filled by the image code; BeginImageBands sets rop, rowBytes,
// deviceColors, inverseTable and state.
struct ImageBandContext {
    plat::DC* target = nullptr;
    plat::DC* reference = nullptr;
    bool referenceForColors = false;
    bool referenceForPalette = false;
    int32_t sourceKind = 0;
    int32_t mode = 2;  // 1 one colour, 2 colour, 3 colour with a two-entry table
    ImageBandColor foreground{};
    ImageBandColor background{255, 255, 255};
    int32_t depth = 32;  // source bits per pixel: 1, 8 or 32 (pad, red, green, blue)
    bool hasColorTable = false;
    int32_t colorTableKind = 0;  // 3: 1 << bits entries, no device palette
    std::vector<uint16_t> colorTable;  // all reds, then all greens, then all blues
    int32_t colorTableBits = 0;
    int32_t deviceColorModel = 0;  // 1 the device palette, 2 an inverse colour table
    int32_t ditherBits = 0;        // 0 to 5
    bool margin = false;           // one more pixel at each side of the band
    bool crop = false;
    plat::Rect cropRect;
    bool outlineFillA = false, outlineFillB = false;  // both: paint the outline instead of clipping
    bool transparent = false;
    uint32_t rop = 0;
    int32_t bandWidth = 0;  // pixels, margin included
    int32_t rowBytes = 0;
    int32_t maxRows = 0;
    int32_t rows = 0;  // of the current band
    uint8_t* band = nullptr;
    uint8_t* mask = nullptr;  // one byte per pixel
    int32_t maskRowBytes = 0;
    std::vector<plat::Point> outline;  // 4 x count points
    const plat::Region* clip = nullptr;
    std::vector<plat::RgbQuad> palette;  // the caller's, at most 256
    std::vector<plat::RgbQuad> deviceColors;
    std::vector<uint8_t> inverseTable;
    ImageBandState* state = nullptr;
};

int32_t ChooseImageBandMethod(const ImageBandContext& ctx);
int32_t BeginImageBands(ImageBandContext& ctx);
int32_t DrawImageBand(ImageBandContext& ctx, const plat::Rect& dest);
void EndImageBands(ImageBandContext& ctx);
// The given context when useGiven is 1, else the port's: true at once for
// kinds 7 to 10 with flag 1; otherwise whether it holds a bitmap larger than
// 1 x 1 on a device of more than 1 bit per pixel or more than one plane.
bool IsColourBitmapDC(plat::DC* port, int32_t kind, int32_t flag, int32_t useGiven, plat::DC* given);

// ---- the band conversions ----

// One byte per pixel to `planes` planes: for plane p, each row packs bit p
// of eight pixels per byte, bit 7 first (a partial last byte takes the rest).
// Plane p's rows start at out + p x rows x outRowBytes.
void PackBandPlanes(const uint8_t* pixels, int32_t srcRowBytes, int32_t width, int32_t rows, int32_t planes,
                    uint8_t* out, int32_t outRowBytes);
// One byte per pixel to 2 to 4 bits per pixel, high bits first; false for
// another depth.
bool PackBandDepth(const uint8_t* pixels, int32_t srcRowBytes, int32_t width, int32_t rows, int32_t bits,
                   uint8_t* out, int32_t outRowBytes);
// Mask bytes to 1-bit rows (non-zero -> 1), bit 7 first.
void PackBandMask(const uint8_t* mask, int32_t maskRowBytes, int32_t width, int32_t rows, uint8_t* out,
                  int32_t outRowBytes);
// Device row bytes: (width x bits + 15) / 8, rounded down to even.
int32_t DeviceRowBytes(int32_t width, int32_t bits);

}  // namespace iw
