/*
 * Collects finished image rows into a band buffer and hands each band to a device as a BandRecord.
 * BandOutputBegin settles the output mode and builds the tables; BandOutputRow then corrects,
 * greys, masks and converts a row by halftoning, colour lookup or plain copy, and stores it.
 * BandOutputFlush sends what is stored, and BandOutputRow calls it itself when the band is full or
 * a row does not follow the last one. The halftone tile's phase is carried from row to row in the
 * context and set afresh after a gap. A caller flushes the last band before BandOutputEnd, which
 * does not send stored rows.
 */
#include "Core/ImageLib/BandOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/ThresholdArray.h"

namespace iw {

namespace {

// The mappings' answer for an inverse table of another type.
constexpr uint16_t kBandBadLookup = 0x5101;

// The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly 255.
uint16_t GreyOfRGB(const uint8_t rgb[3]) {
    return static_cast<uint16_t>((215u * rgb[0] + 699u * rgb[1] + 86u * rgb[2] + 500u) / 1000u);
}

// Rounds to nearest, with halves going up: 7 / 2 gives 4. b must not be zero.
uint32_t RoundDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b / 2) / b); }

// The byte an untouched part of the band holds. BandOutputBegin and ClearBand both use it, so that
// every unbanded band starts from the same blank state.
uint8_t OneBitFill(const BandOutputContext& c) {
    return c.outputBits == 1 && c.s.mode == kBandBlackWhite ? 0xFF : 0x00;
}

// Without palette entries the index itself is the level: multiplying by 257 spreads 0..255 over
// the full 16 bits, as 255 * 257 = 65535. An index past the end of the palette takes its last
// entry.
uint16_t PaletteValue(const BandOutputContext& c, uint32_t index) {
    if (c.s.paletteEntries.empty())
        return static_cast<uint16_t>(std::min<uint32_t>(index, 255) * 257);
    return c.s.paletteEntries[std::min<size_t>(index, c.s.paletteEntries.size() - 1)];
}

// The inverse table: each palette entry's colour between the colour black
// maps to (value 0) and the colour white maps to (0x7FFF after halving).
void BuildInverse(BandOutputContext* c) {
    // A palette image gets one entry for each value its depth can hold, so 4 bits give 16.
    uint32_t n = 256;
    if (c->s.colourKind == kBandPalette)
        n = 1u << std::clamp<int>(c->sourceBits, 1, 8);
    else if (c->sourceBits == 1 && !c->s.palette)
        n = 2;
    c->inverse.assign(size_t{n} * 3, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // Halving brings 65535 to 0x7FFF, the divisor below, so the brightest entry lands exactly
        // on the white colour.
        const uint32_t v = PaletteValue(*c, i) / 2u;
        for (int k = 0; k < 3; ++k) {
            const int32_t lo = c->s.blackColour[k] * 257, hi = c->s.whiteColour[k] * 257;
            // The difference is signed because the colour for white may be darker than the colour
            // for black.
            c->inverse[3 * i + k] = static_cast<uint16_t>(lo + (int64_t{hi - lo} * v) / 0x7FFF);
        }
    }
}

void BandOutputHalftone(BandOutputContext* c) {
    // The screen's tile is used only if each of its rows really holds width + 16 thresholds;
    // otherwise the trivial tile stands in.
    if (c->s.mode == kBandHalftone && c->s.screen && c->s.screen->width && c->s.screen->height &&
        c->s.screen->tile.size() >= size_t{c->s.screen->height} * (c->s.screen->width + 16u)) {
        const ThresholdCache& t = *c->s.screen;
        c->tileWidth = t.width;
        c->tileHeight = t.height;
        // At least two levels keep top at 1 or more, so the grey map can still tell dark from
        // light.
        c->levels = std::max<uint32_t>(t.levels, 2);
        // The number of columns the pattern moves sideways each time the tile repeats downwards.
        c->columnStep = t.rowShift;
        c->tile = t.tile;
    } else {
        // A trivial tile: one threshold of 0 (and its 16 followers), two levels.
        c->tileWidth = 1;
        c->tileHeight = 1;
        c->levels = 2;
        c->columnStep = 0;
        c->tile.assign(17, 0);
    }
    const uint32_t entries = c->sourceBits == 1 ? 2 : 256;
    const uint32_t top = c->levels - 1;
    c->greyMap.assign(entries, 0);
    if (c->s.colourMap && c->s.colourKind != kBandPalette) {
        // The darkness of the colour white maps to lowers every level; a
        // plain white keeps the ramp of the palette's brightness.
        const uint32_t darkness = c->s.mode == kBandHalftone ? 255u - GreyOfRGB(c->s.whiteColour) : 0u;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t ink = 65535u - PaletteValue(*c, i);
            // Takes away the share darkness / 255 of the brightness: with darkness 0 the level
            // stays as it is, and with 255 it drops to 0.
            const uint32_t m = RoundDiv(uint64_t{65535u - ink} * darkness, 255);
            const uint32_t light = 65535u - ink - std::min(m, 65535u - ink);
            c->greyMap[i] = static_cast<uint16_t>(RoundDiv(uint64_t{top} * light, 65535));
        }
    } else {
        // A plain ramp onto the tile's levels: with 17 levels top is 16, and value 128 of 256 maps
        // to 8. entries is 2 or 256, so the divisor is never zero.
        for (uint32_t i = 0; i < entries; ++i)
            c->greyMap[i] = static_cast<uint16_t>(RoundDiv(uint64_t{top} * i, entries - 1));
    }
    c->unpack.assign(32u * c->unit + ((2u * c->unit * uint32_t(c->w) + 15u) & ~15u), 0);
    c->tileRow = 0;
    c->baseColumn = 0;
    c->currentColumn = 0;
}

void ClearBand(BandOutputContext* c) {
    // Rows may cover only part of the width, so leftovers of the band before would show through in
    // the columns they leave out.
    std::fill(c->band.begin(), c->band.end(), OneBitFill(*c));
    if (c->mask)
        std::fill(c->maskBand.begin(), c->maskBand.end(), 1);
}

uint16_t BandOutputMask(BandOutputContext* c, const uint8_t* row, int32_t x0, int32_t x1, uint8_t* mask) {
    // Mask value 1 stands for white or uncovered. Presetting the whole row, including its 16 spare
    // bytes, means the loop only has to judge the covered columns.
    std::memset(mask, 1, size_t(c->w) + 16);
    if (c->unit != 1 && c->unit != 4)
        return static_cast<uint16_t>(kBandUnsupportedDepth | (uint16_t(c->s.mode) << 8));
    for (int32_t x = x0; x <= x1; ++x) {
        if (c->unit == 1) {
            // Without a palette only 255 passes: 254 * 257 is 0xFEFE, just below the limit.
            mask[x] = PaletteValue(*c, row[x]) > 0xFEFF ? 1 : 0;
        } else {
            const uint8_t* p = row + 4 * size_t(x);
            mask[x] = p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF ? 1 : 0;
        }
    }
    return 0;
}

// The colours of 8-bit source values for the 8-bit mapping: the inverse
// table's entries with a colour map, else the ramp from the colour black
// maps to (0) to the colour white maps to (255); and, undiffused, each
// value's entry.
void BuildEightBitLookup(BandOutputContext* c) {
    // Three planes of 256 entries, with the colour of value v for component k at 256 * k + v.
    c->sourceColours.assign(3 * 256, 0);
    const size_t entries = c->inverse.size() / 3;
    for (uint32_t v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) {
            uint16_t colour;
            if (entries > 0) {
                // Values beyond a short inverse table take its last colour.
                colour = c->inverse[3 * std::min<size_t>(v, entries - 1) + size_t(k)];
            } else {
                const int32_t lo = c->s.blackColour[k] * 257, hi = c->s.whiteColour[k] * 257;
                colour = static_cast<uint16_t>(lo + (hi - lo) * int32_t(v) / 255);
            }
            c->sourceColours[256 * size_t(k) + v] = colour;
        }
    // Diffusion carries error from pixel to pixel, so a value has no fixed entry and the row is
    // reduced from sourceColours instead.
    if (c->s.lookup->diffused)
        return;
    // Runs all 256 values through the reduction once as a single row, in the layout with the first
    // byte unused. Rows can then be mapped with one byte lookup per pixel.
    std::vector<uint8_t> pixels(4 * 256, 0);
    for (uint32_t v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k)
            pixels[4 * v + 1 + size_t(k)] = static_cast<uint8_t>(c->sourceColours[256 * size_t(k) + v] >> 8);
    c->map8.assign(256, 0);
    // A failure here does not stop the setup; the empty map makes BandOutputMapColors answer
    // kBandBadLookup later.
    if (ReduceRow(c->s.lookup->type, 256, pixels.data(), c->s.lookup->inverse, c->map8.data()) != 0)
        c->map8.clear();
}

// A run of 32-bit pixels of the stage's layout (unused, R, G, B) through
// the program's colour hooks: RGB through the registered RGB pixel filter
// (which takes R, G, B, unused), CMYK (C, M, Y, K) through ApplyCMYKHook,
// brought to the stage's RGB layout when it converts them.
void CorrectColours(BandOutputContext* c, uint8_t* pixels, int32_t n) {
    if (c->s.colourKind == kBandRGB) {
        const RasterPixelFilter filter = RasterRgbFilter();
        if (!filter)
            return;
        // Rotating left by one turns (unused, R, G, B) into the order the filter takes; the
        // rotation by three after the call brings it back.
        for (int32_t i = 0; i < n; ++i)
            std::rotate(pixels + 4 * size_t(i), pixels + 4 * size_t(i) + 1, pixels + 4 * size_t(i) + 4);
        filter(pixels, static_cast<uint32_t>(n), nullptr);
        for (int32_t i = 0; i < n; ++i)
            std::rotate(pixels + 4 * size_t(i), pixels + 4 * size_t(i) + 3, pixels + 4 * size_t(i) + 4);
    } else if (c->s.colourKind == kBandCMYK) {
        if (!ApplyCMYKHook(static_cast<uint32_t>(n), pixels))
            return;
        for (int32_t i = 0; i < n; ++i)
            std::rotate(pixels + 4 * size_t(i), pixels + 4 * size_t(i) + 3, pixels + 4 * size_t(i) + 4);
        // Later steps and the band record go by rowKind, while colourKind stays CMYK so that the
        // following rows still pass through the hook.
        c->rowKind = kBandRGB;
    }
}

}  // namespace

uint16_t BandOutputMapColors(BandOutputContext* c, const uint8_t* pixels, int32_t n, uint8_t* out) {
    const BandColourLookup* lookup = c->s.lookup;
    if (n <= 0 || !lookup)
        return 0;
    if (!lookup->inverse || !lookup->palette || (lookup->type != kReduceType4 && lookup->type != kReduceType5))
        return kBandBadLookup;
    // The row functions take a 16-bit count. Rows from BandOutputRow fit, as BandOutputBegin
    // limits the width.
    const auto count = static_cast<uint16_t>(std::min<int32_t>(n, 65535));
    if (c->unit == 4)
        return lookup->diffused ? ReduceRowDiffused(lookup->type, count, pixels, lookup->inverse, lookup->palette, out)
                                : ReduceRow(lookup->type, count, pixels, lookup->inverse, out);
    if (c->unit != 1)
        return kBandUnsupportedDepth;
    if (lookup->diffused)
        return ReduceIndexedRowDiffused(lookup->type, count, pixels, c->sourceColours.data(), lookup->inverse,
                                        lookup->palette, out);
    if (c->map8.size() != 256)
        return kBandBadLookup;
    MapBytes(count, pixels, c->map8.data(), out);
    return 0;
}

// Settles mode, depths, inversion and sizes without allocating any buffers. The order matters:
// mode may change twice, and outputBits, invert and mask are derived from its final value.
void BandOutputInit(const BandOutputSettings& settings, BandOutputContext* c) {
    c->s = settings;
    // A tiled drawing is never halftoned; the switch comes first so that the depth chosen below is
    // that of direct output.
    if (c->s.tiled && c->s.mode == kBandHalftone)
        c->s.mode = kBandDirect;
    const int16_t kind = c->s.colourKind;
    c->unit = kind == kBandRGB || kind == kBandCMYK || kind == kBandPalette ? 4 : 1;
    c->sourceBits = c->s.bits;
    bool maskWanted = c->s.maskWanted;
    if (c->s.mode == kBandBlackWhite) {
        // One-bit pixels with a palette are handled as 8-bit sources with a mask, and leave as
        // 8-bit direct output or as a 1-bit halftone.
        if (c->s.bits == 1 && c->s.palette) {
            c->sourceBits = 8;
            maskWanted = true;
            if (c->s.directWanted) {
                c->s.mode = kBandDirect;
                c->outputBits = 8;
            } else {
                c->s.mode = kBandHalftone;
                c->outputBits = 1;
            }
        } else {
            c->outputBits = 1;
        }
    } else if (c->s.mode == kBandHalftone) {
        c->outputBits = 1;
    } else {
        c->outputBits = c->s.bits == 1 && !c->s.palette ? 1 : 8;
    }
    c->s.maskWanted = maskWanted;
    if (c->s.mode == kBandHalftone)
        c->invert = true;
    else if (c->s.mode == kBandBlackWhite)
        c->invert = (c->s.bits == 1 && c->s.paletteEntries.size() >= 2 &&
                     c->s.paletteEntries[1] < c->s.paletteEntries[0]) ||
                    (maskWanted && c->s.bits > 1);
    else
        c->invert = false;
    // The stage works with two columns and two rows more than the settings ask for, and negative
    // sizes count as zero.
    c->w = std::max(c->s.width, 0) + 2;
    c->h = std::max(c->s.height, 0) + 2;
    // Rounded up to a multiple of 4: 5 columns of 1 byte take 8 bytes. The size follows the source
    // unit even for 1-bit output, which needs far less.
    c->rowBytes = static_cast<int32_t>((int64_t{c->w} * c->unit + 3) & ~int64_t{3});
    c->rows = std::max(c->s.rowsPerBand, 1);
    c->mask = maskWanted && c->s.mode != kBandBlackWhite;
}

// The context is passed to out only once everything has been built, so on any error out is left
// null and the partial context is freed.
uint16_t BandOutputBegin(const BandOutputSettings& settings, std::unique_ptr<BandOutputContext>* out) {
    out->reset();
    if (settings.bits < 1 || settings.bits > 8)
        return kBandUnsupportedDepth;
    // With the two extra columns the widest row is 32767, which still fits the 16-bit column
    // limits kept per row.
    if (settings.width < 0 || settings.width > 32765 || settings.rowsPerBand > 65535)
        return kBandOutOfMemory;
    try {
        auto c = std::make_unique<BandOutputContext>();
        BandOutputInit(settings, c.get());
        // The inverse table has to exist before BuildEightBitLookup, which takes its colours from
        // it when it is not empty.
        if (c->s.colourMap)
            BuildInverse(c.get());
        c->rowKind = c->s.colourKind;
        if (c->s.lookup && c->s.lookup->inverse && c->unit == 1)
            BuildEightBitLookup(c.get());
        c->band.assign(size_t(c->rowBytes) * size_t(c->rows), OneBitFill(*c));
        if (c->mask)
            c->maskBand.assign((size_t(c->w) + 16) * size_t(c->rows), 1);
        if (c->s.mode != kBandDirect || c->outputBits == 1)
            BandOutputHalftone(c.get());
        // Unbanded output records which columns each row covers; 0 and -1 mark a row as empty.
        if (!c->s.banded) {
            c->firstX.assign(size_t(c->rows), 0);
            c->lastX.assign(size_t(c->rows), -1);
        }
        // Has room for a whole row of bits plus the extra byte that a start inside a byte needs.
        c->bitsOut.assign(size_t(c->w) / 8 + 4, 0);
        *out = std::move(c);
    } catch (const std::bad_alloc&) {
        return kBandOutOfMemory;
    }
    return 0;
}

uint16_t BandOutputTilePhase(BandOutputContext* c, int32_t x) {
    const uint16_t width = std::max<uint16_t>(c->tileWidth, 1);
    // After the tile's last row the pattern starts again from the top, moved sideways by
    // columnStep. The row counter is advanced in BandOutputBits and wrapped only here.
    if (c->tileRow >= c->tileHeight) {
        c->tileRow = 0;
        if (c->s.banded)
            c->currentColumn = static_cast<uint16_t>((c->currentColumn + c->columnStep) % width);
        else
            c->baseColumn = static_cast<uint16_t>((c->baseColumn + c->columnStep) % width);
    }
    // An unbanded row may start anywhere, so its x is added to the base: in a tile 4 wide with
    // base 1, x 5 starts at column 2.
    if (!c->s.banded)
        c->currentColumn = static_cast<uint16_t>((int64_t{c->baseColumn} + std::max(x, 0)) % width);
    return c->currentColumn;
}

namespace {

// Rounds towards minus infinity, so positions above or left of the device origin continue the
// pattern: with a divisor of 8, -1 gives quotient -1 and remainder 7.
int64_t TileFloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t TileFloorMod(int64_t a, int64_t b) { return a - TileFloorDiv(a, b) * b; }

}  // namespace

// Computes directly the phase that stepping row by row from device row 0 would reach. With a tile
// 8 x 8, columnStep 3 and origin 0, y 20 is row 4 of the third repeat, and the base column is 2 *
// 3 = 6.
void BandOutputTileOrigin(BandOutputContext* c, int32_t y) {
    const int64_t height = std::max<uint16_t>(c->tileHeight, 1), width = std::max<uint16_t>(c->tileWidth, 1);
    const int64_t deviceY = int64_t{c->s.originY} + y;
    const int64_t repeats = TileFloorDiv(deviceY, height);
    c->tileRow = static_cast<uint16_t>(TileFloorMod(deviceY, height));
    c->baseColumn = static_cast<uint16_t>(TileFloorMod(TileFloorMod(repeats, width) * c->columnStep + c->s.originX, width));
    c->currentColumn = c->baseColumn;
    c->phaseRow = y;
}

uint16_t BandOutputSetOrigin(BandOutputContext* c, int32_t originX, int32_t originY) {
    if (!c || (c->s.originX == originX && c->s.originY == originY))
        return 0;
    // The stored rows belong to the old origin, and the flush works out their position from it, so
    // they must go out before it changes. The new origin is taken even if the flush fails.
    const uint16_t status = BandOutputFlush(c);
    c->s.originX = originX;
    c->s.originY = originY;
    // Makes the next halftoned row take its phase from its device position.
    c->phaseRow = INT32_MIN;
    return status;
}

// Writes n pixels as bits already shifted to their place within the first byte, and returns the
// number of bytes. For n 10 and x 3 the pixels fill 2 bytes and the shift adds one, so the length
// is 3.
int32_t BandOutputBits(BandOutputContext* c, const uint8_t* pixels, int32_t n, int32_t x, uint8_t* out,
                       uint16_t* result) {
    *result = 0;
    if (n <= 0)
        return 0;
    const int32_t d = x & 7;
    const int32_t length = (n + 7) / 8 + (d ? 1 : 0);
    const bool halftoned = c->s.mode == kBandHalftone;
    std::memset(out, c->invert && halftoned ? 0xFF : 0x00, size_t(length));
    if (c->sourceBits > 1 || halftoned) {
        if (c->unit != 1 && c->unit != 4) {
            *result = kBandUnsupportedDepth;
            return 0;
        }
        // Must run before the thresholding, as it also wraps tileRow at the end of the tile.
        const uint16_t column = BandOutputTilePhase(c, x);
        if (c->unpack.size() < size_t(n))
            c->unpack.resize(size_t(n));
        uint16_t* grey = c->unpack.data();
        const uint32_t entries = static_cast<uint32_t>(c->greyMap.size());
        for (int32_t i = 0; i < n; ++i) {
            uint32_t v;
            if (c->unit == 4) {
                const uint8_t* p = pixels + 4 * size_t(i);
                // The weights add up to 64, so equal components keep their value. Byte 0 of the
                // pixel is not used.
                v = (14u * p[1] + 45u * p[2] + 5u * p[3]) / 64u;
            } else {
                v = pixels[i];
                // Samples of 2 to 7 bits without a colour map spread over the ramp.
                if (!c->s.colourMap && c->sourceBits > 1 && c->sourceBits < 8)
                    v = std::min<uint32_t>(v, (1u << c->sourceBits) - 1) * 255u / ((1u << c->sourceBits) - 1);
            }
            grey[i] = c->greyMap[std::min(v, entries - 1)];
        }
        ThresholdRow16(grey, out, static_cast<uint16_t>(n), std::max<uint16_t>(c->tileWidth, 1),
                       static_cast<uint16_t>(c->tileRow % std::max<uint16_t>(c->tileHeight, 1)), column,
                       c->tile.data());
        ++c->tileRow;
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (pixels[i])
                out[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
    }
    // With inversion the padding is set to 1 here and comes out as 0 after the final flip, which
    // matches the blank fill of a halftoned band.
    const bool pad = (!c->s.banded && !c->invert) || (c->invert && halftoned);
    if (pad) {
        // Every bit after the last pixel, up to the end of the output, is 1.
        for (int32_t b = n; b < ((n + 7) / 8) * 8; ++b)
            out[b >> 3] |= static_cast<uint8_t>(0x80 >> (b & 7));
        if (d)
            out[length - 1] = 0xFF;
    }
    if (d) {
        // Runs from the last byte to the first, because each byte takes the low d bits of its left
        // neighbour and needs them before that neighbour is shifted.
        for (int32_t i = length - 1; i >= 0; --i) {
            const uint8_t prev = i > 0 ? out[i - 1] : 0;
            out[i] = static_cast<uint8_t>((out[i] >> d) | (prev << (8 - d)));
        }
        if (pad)
            out[0] |= static_cast<uint8_t>(0xFF << (8 - d));
    }
    // Flips padding and pixels together, so it has to follow the padding and the shift.
    if (c->invert)
        for (int32_t i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>(~out[i]);
    return length;
}

uint16_t BandOutputRow(BandOutputContext* c, uint8_t* row, int32_t x0, int32_t x1, bool repeat, int32_t y) {
    if (!c || !row)
        return 0;
    // Columns are cut to the band. A row left without columns is not stored, so the next stored
    // row no longer follows on and starts a new band.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, c->w - 1);
    if (x1 < x0)
        return 0;
    // A row that does not follow the stored ones, or a full band, sends the
    // band first.
    if (c->stored > 0 && (y != c->lastRow + 1 || c->stored >= c->rows)) {
        const uint16_t status = BandOutputFlush(c);
        if (status)
            return status;
    }
    // Read after the possible flush, which sets the count back to 0.
    const int32_t r = c->stored;
    uint8_t* bandRow = c->band.data() + size_t(r) * size_t(c->rowBytes);
    uint8_t* maskRow = c->mask ? c->maskBand.data() + size_t(r) * (size_t(c->w) + 16) : nullptr;
    // A repeated row can copy the row stored above it. Halftoned rows cannot, since each one takes
    // a different row of the tile, and the first row of a band has nothing above it.
    if (repeat && c->s.mode != kBandHalftone && r > 0) {
        std::memcpy(bandRow, bandRow - c->rowBytes, size_t(c->rowBytes));
        if (maskRow)
            std::memcpy(maskRow, maskRow - (c->w + 16), size_t(c->w) + 16);
        if (!c->s.banded) {
            c->firstX[size_t(r)] = c->firstX[size_t(r) - 1];
            c->lastX[size_t(r)] = c->lastX[size_t(r) - 1];
        }
    } else {
        // Works in place on the caller's row, and comes before the grey conversion because it may
        // turn CMYK into RGB, which moves the first colour byte from 0 to 1.
        if (c->s.correctColours && c->unit == 4)
            CorrectColours(c, row + 4 * size_t(x0), x1 - x0 + 1);
        if (c->s.greyConversion && c->unit == 4 && (c->rowKind == kBandRGB || c->rowKind == kBandCMYK)) {
            const int first = c->rowKind == kBandRGB ? 1 : 0;
            for (int32_t x = x0; x <= x1; ++x) {
                uint8_t* p = row + 4 * size_t(x) + first;
                const auto grey = static_cast<uint8_t>((14u * p[0] + 45u * p[1] + 5u * p[2]) / 64u);
                p[0] = p[1] = p[2] = grey;
            }
        }
        // The mask is judged on the corrected colours, so a pixel the correction turns white
        // counts as white.
        if (maskRow) {
            const uint16_t status = BandOutputMask(c, row, x0, x1, maskRow);
            if (status)
                return status;
        }
        const int32_t n = x1 - x0 + 1;
        if (c->outputBits == 1) {
            // A row that does not follow the last one halftoned takes the
            // tile's phase from its device position.
            if (c->phaseRow == INT32_MIN || int64_t{y} != int64_t{c->phaseRow} + 1)
                BandOutputTileOrigin(c, y);
            c->phaseRow = y;
            uint16_t status = 0;
            const int32_t length = BandOutputBits(c, row + size_t(x0) * c->unit, n, x0, c->bitsOut.data(), &status);
            if (status)
                return status;
            const int32_t at = x0 / 8;
            // The shifted bits may end one byte beyond the pixels, so the copy is cut at the end
            // of the band row.
            std::memcpy(bandRow + at, c->bitsOut.data(), size_t(std::min(length, c->rowBytes - at)));
        } else if (c->s.lookup) {
            // Mapped pixels take one byte each whatever the source unit, so the target offset is
            // x0 alone.
            const uint16_t status = BandOutputMapColors(c, row + size_t(x0) * c->unit, n, bandRow + x0);
            if (status)
                return status;
        } else {
            std::memcpy(bandRow + size_t(x0) * c->unit, row + size_t(x0) * c->unit, size_t(n) * c->unit);
        }
        if (!c->s.banded) {
            c->firstX[size_t(r)] = static_cast<int16_t>(x0);
            c->lastX[size_t(r)] = static_cast<int16_t>(x1);
            // Clears the caller's buffer for the next row, which may cover other columns; row must
            // therefore hold w * unit bytes.
            std::memset(row, 0, size_t(c->w) * c->unit);
        }
    }
    // Reached only when the row was converted, so a row that failed is not counted and its slot is
    // used again.
    c->lastRow = y;
    ++c->stored;
    return 0;
}

uint16_t BandOutputFlush(BandOutputContext* c) {
    if (!c || c->stored == 0)
        return 0;
    BandRecord b;
    // A tiled band takes its place from its number and not from its rows, which is why bandIndex
    // grows with each flush.
    if (c->s.tiled) {
        b.left = c->s.originX;
        b.top = c->s.originY + c->bandIndex * c->s.rowStep;
    } else {
        b.left = c->s.originX + (c->s.banded && c->s.colourKind == kBandPalette ? 1 : 0);
        // lastRow is the last row stored: with lastRow 9 and 4 rows stored the band starts at row
        // 6.
        b.top = c->s.originY + c->lastRow - c->stored + 1;
    }
    b.right = c->s.originX + c->w;
    b.bottom = b.top + c->stored;
    b.outputBits = c->outputBits;
    b.unit = c->unit;
    b.inverted = c->invert;
    b.rows = c->stored;
    b.rowBytes = c->rowBytes;
    // The record points into the context's own buffers, which the next band overwrites, so the
    // pointers hold only during the DrawBand call.
    b.pixels = c->band.data();
    b.mapped = c->s.lookup && c->outputBits != 1;
    b.colourKind = c->rowKind;
    if (c->mask) {
        b.mask = c->maskBand.data();
        b.maskRowBytes = c->w + 16;
    }
    if (!c->s.banded) {
        b.firstX = c->firstX.data();
        b.lastX = c->lastX.data();
        if (c->outputBits > 1 || !c->mask)
            for (int32_t r = 0; r < c->stored; ++r) {
                if (c->lastX[size_t(r)] < c->firstX[size_t(r)])
                    continue;
                const int32_t top = c->s.originY + c->lastRow - c->stored + 1 + r;
                // One rectangle per row, with right and bottom exclusive: columns 2 to 5 give left
                // 2 and right 6.
                b.outline.insert(b.outline.end(), {c->s.originX + c->firstX[size_t(r)], top,
                                                   c->s.originX + c->lastX[size_t(r)] + 1, top + 1});
            }
    }
    const uint16_t status = c->s.device ? c->s.device->DrawBand(b) : 0;
    // The rows are dropped whatever the device answered, so a failed band is not sent a second
    // time.
    c->stored = 0;
    ++c->bandIndex;
    // Unbanded output starts the next band from blank pixels and empty spans; banded output keeps
    // the old pixels and resets only the mask.
    if (!c->s.banded) {
        ClearBand(c);
        std::fill(c->firstX.begin(), c->firstX.end(), 0);
        std::fill(c->lastX.begin(), c->lastX.end(), -1);
    } else if (c->mask) {
        std::fill(c->maskBand.begin(), c->maskBand.end(), 1);
    }
    c->deviceResult = status;
    return status;
}

// Returns the device's closing status and frees the context even when that status is an error. A
// null or empty handle is accepted, so calling it twice does no harm.
uint16_t BandOutputEnd(std::unique_ptr<BandOutputContext>* ctx) {
    if (!ctx || !*ctx)
        return 0;
    BandOutputContext* c = ctx->get();
    const uint16_t status = c->s.device ? c->s.device->End() : 0;
    ctx->reset();
    return status;
}

}  // namespace iw
