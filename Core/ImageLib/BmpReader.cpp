#include "Core/ImageLib/BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Core/Object/ByteOrder.h"
#include "Core/Geometry/PlaneGeometry.h"

namespace iw {

namespace {

constexpr uint16_t kBitsNotSupported = 0x510C;
constexpr uint16_t kTiffUndefined = 7;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderEnd = 54;  // 14-byte file header + 40-byte information header
constexpr uint32_t kCoreHeaderEnd = 26;  // 14-byte file header + 12-byte core header
// The version 4 and 5 information headers: the 40-byte header followed by
// the colour masks, the colour space with its end points and gamma, and (5)
// the rendering intent and the place of a colour profile.
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
// Colour space of a version 5 header whose profile is stored in the file
// ("MBED"); the profile's offset counts from the start of the header.
constexpr uint32_t kProfileEmbedded = 0x4D424544;
// A colour profile larger than this is refused rather than allocated.
constexpr uint32_t kMaxProfileBytes = 16u << 20;

// What BmpOpen leaves in the context's format block for the row reader.
struct BmpState {
    uint32_t pixelOffset;
    uint32_t rowLength;
    uint32_t height;
    uint16_t bitsPerPixel;
    bool topDown;
    // 16- and 32-bit pixels are unpacked through their masks (red, green,
    // blue, alpha) into 8-bit samples, outLength bytes a row, after the
    // stored row in the row buffer.
    bool masked;
    uint32_t outLength;
    uint32_t masks[4];
};

constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;
constexpr uint32_t kOs2HeaderSize = 64;

// A mask is usable when its bits are contiguous and lie within the pixel.
bool MaskUsable(uint32_t mask, uint16_t bits) {
    if (bits < 32 && (mask >> bits) != 0)
        return false;
    if (mask == 0)
        return true;
    const uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

// The masked value scaled to 0..255, rounded.
uint8_t MaskedSample(uint32_t pixel, uint32_t mask) {
    if (mask == 0)
        return 255;
    const int shift = std::countr_zero(mask);
    const uint64_t top = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

BmpState* StateOf(RasterFileContext* context) {
    if (context->formatCode != kBmpFormat || !context->formatPrivate ||
        HandleSize(context->formatPrivate) < sizeof(BmpState))
        return nullptr;
    return static_cast<BmpState*>(HandleDeref(context->formatPrivate));
}

// Where the palette of a 1-, 4- or 8-bit image is stored.
struct BmpPalette {
    uint32_t offset = 0;
    uint32_t entrySize = 0;  // 4 after a Windows header, 3 after a core header
    uint32_t entries = 0;
};

uint16_t SetShort(RasterFileContext* context, uint16_t tag, uint16_t value) {
    return TiffSetEntryValue(tag, kTiffShort, 1, &value, &context->entries[TiffSlotOfTag(tag)]);
}

// The 40-byte Windows information header is recognised by the offset of the
// pixel data that its depth and colour counts imply.
bool HasWindowsHeader(uint16_t bits, uint32_t pixelOffset, uint32_t colorsUsed, uint32_t colorsImportant) {
    auto paletteEnd = [](uint64_t entries) { return kInfoHeaderEnd + 4 * entries; };
    if (bits == 1 || bits == 4 || bits == 8)
        return pixelOffset == paletteEnd(uint64_t{1} << bits) || pixelOffset == paletteEnd(colorsUsed) ||
               pixelOffset == paletteEnd(colorsImportant);
    if (bits == 24)
        return pixelOffset == kInfoHeaderEnd || pixelOffset == paletteEnd(colorsUsed) ||
               pixelOffset == paletteEnd(colorsImportant);
    return false;
}

// Makes the ColorMap of a 4- or 8-bit image from the stored palette (blue,
// green, red per entry). A palette shorter than 2^bits leaves the colours
// of the missing entries black.
uint16_t ReadColorMap(const TiffIOContext& io, RasterFileContext* context, uint16_t bits, const BmpPalette& stored) {
    const uint32_t entries = 1u << bits;
    std::vector<uint8_t> palette(size_t{stored.entries} * stored.entrySize);
    if (const uint16_t status = TiffIOReadExact(io, stored.offset, static_cast<uint32_t>(palette.size()), palette.data()))
        return status;
    std::vector<uint16_t> map(size_t{entries} * 3, 0);
    for (uint32_t i = 0; i < stored.entries; ++i) {
        const uint8_t* entry = &palette[size_t{i} * stored.entrySize];
        map[i] = static_cast<uint16_t>(entry[2] << 8);
        map[entries + i] = static_cast<uint16_t>(entry[1] << 8);
        map[2 * entries + i] = static_cast<uint16_t>(entry[0] << 8);
    }
    return TiffSetEntryValue(320, kTiffShort, entries * 3, map.data(), &context->entries[slot::kColorMap]);
}

}  // namespace

uint16_t BmpOpen(const TiffIOContext& io, RasterFileContext* context) {
    uint8_t file[14] = {};
    if (const uint16_t status = TiffIOReadExact(io, 0, sizeof file, file))
        return status;
    if (LoadLE16(file) != kBmpFormat)
        return kRasterNotThisFormat;
    uint8_t info[kV5HeaderSize] = {};
    uint8_t core[16] = {};
    uint32_t got = 0;
    if (const uint16_t status = TiffIORead(io, kFileHeaderSize, sizeof info, info, &got))
        return status;
    std::memcpy(core, info, sizeof core);

    const uint32_t pixelOffset = LoadLE32(file + 10);
    const uint16_t windowsBits = LoadLE16(info + 14);
    const uint32_t colorsUsed = LoadLE32(info + 32);
    // A version 4 or 5 header names its size; the palette follows it.
    const uint32_t headerSize = LoadLE32(info);
    const bool extended = headerSize == kV4HeaderSize || headerSize == kV5HeaderSize;
    // The header's size field names its kind: 12 the core header; 40 the
    // information header, 52 and 56 it with colour masks, 108 and 124
    // versions 4 and 5. Only a size of none of these leaves the kind to the
    // pixel-data offset (pixels right after the palette mean a Windows
    // header), since gaps before the pixels are allowed.
    const bool knownWindows =
        headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == kOs2HeaderSize || extended;
    const bool knownCore = headerSize == 12;
    if (knownWindows && got < headerSize)
        return kTiffIOFailed;
    const bool windows = knownWindows || (!knownCore && HasWindowsHeader(windowsBits, pixelOffset, colorsUsed,
                                                                          LoadLE32(info + 36)));
    int64_t width = 0;
    int64_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    double resX = 0;
    double resY = 0;
    bool topDown = false;
    if (windows) {
        width = static_cast<int32_t>(LoadLE32(info + 4));
        const auto signedHeight = static_cast<int32_t>(LoadLE32(info + 8));
        topDown = signedHeight < 0;
        height = signedHeight < 0 ? -int64_t{signedHeight} : signedHeight;
        planes = LoadLE16(info + 12);
        bits = windowsBits;
        compression = LoadLE32(info + 16);
        // Pixels per metre to dots per inch, rounded.
        resX = static_cast<int64_t>(static_cast<int32_t>(LoadLE32(info + 24)) * 0.025400050800101603 + 0.5);
        resY = static_cast<int64_t>(static_cast<int32_t>(LoadLE32(info + 28)) * 0.025400050800101603 + 0.5);
    } else {
        width = LoadLE16(core + 4);
        height = LoadLE16(core + 6);
        planes = LoadLE16(core + 8);
        bits = LoadLE16(core + 10);
    }
    if (planes > 1)
        return kRasterPlanes;
    if (compression == 1 || compression == 2)
        return kRasterCompression;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return kBitsNotSupported;
    if ((bits == 16 || bits == 32) && !windows)
        return kBitsNotSupported;
    // 16- and 32-bit pixels are plain (the masks 5-5-5 and 8-8-8, no alpha)
    // or have colour masks; an OS/2 header's compression 3 is its own
    // (Huffman) coding. Other depths are read as plain rows only, and
    // embedded JPEG or PNG data are not read.
    const bool masked = bits == 16 || bits == 32;
    const bool withMasks = masked && headerSize != kOs2HeaderSize &&
                           (compression == kBitfields || compression == kAlphaBitfields);
    if (compression != 0 && !withMasks)
        return kRasterCompression;
    uint32_t masks[4] = {};
    uint32_t masksEnd = 0;  // the end of masks stored after a 40-byte header
    if (masked && !withMasks) {
        masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = bits == 16 ? 0x03E0 : 0xFF00;
        masks[2] = bits == 16 ? 0x001F : 0xFF;
    } else if (withMasks) {
        // The masks follow a 40-byte header (three, or four with alpha);
        // a larger header holds them (the alpha mask from 56 bytes on).
        uint8_t stored[16] = {};
        if (headerSize == 40) {
            const uint32_t count = compression == kAlphaBitfields ? 4 : 3;
            masksEnd = kInfoHeaderEnd + 4 * count;
            if (const uint16_t status = TiffIOReadExact(io, kInfoHeaderEnd, 4 * count, stored))
                return status;
        } else {
            std::memcpy(stored, info + 40, headerSize >= 56 ? 16 : 12);
        }
        for (int i = 0; i < 4; ++i)
            masks[i] = LoadLE32(stored + 4 * i);
    }
    if (masked) {
        for (uint32_t mask : masks)
            if (!MaskUsable(mask, bits))
                return kRasterBadValue;
        if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
            return kRasterBadValue;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (masks[i] & masks[j])
                    return kRasterBadValue;
    }
    if (width <= 0 || height <= 0 || width > kBmpMaxDimension || height > kBmpMaxDimension)
        return kRasterBadValue;
    const uint32_t rowLength = static_cast<uint32_t>((width * bits + 31) / 32 * 4);
    const uint64_t pixelEnd = pixelOffset + uint64_t{rowLength} * static_cast<uint64_t>(height);
    if (const uint32_t size = TiffIOSizeOf(io); pixelEnd > UINT32_MAX || (size != 0 && pixelEnd > size))
        return kRasterBadValue;
    // The palette lies between the headers and the pixels. A Windows header
    // gives its number of entries (0 meaning all 2^bits); a core header
    // always has 2^bits. A count above 2^bits, or a palette that runs into
    // the pixel data (pixel data that starts inside the headers included),
    // is refused rather than read from the pixels.
    const uint32_t headerEnd = knownWindows ? kFileHeaderSize + headerSize : windows ? kInfoHeaderEnd : kCoreHeaderEnd;
    BmpPalette palette{std::max(headerEnd, masksEnd), windows ? 4u : 3u, 0};
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        palette.entries = windows && colorsUsed != 0 ? colorsUsed : full;
        if (palette.entries > full)
            return kRasterBadValue;
    }
    if (palette.offset + uint64_t{palette.entries} * palette.entrySize > pixelOffset)
        return kRasterBadValue;
    // A version 5 header may carry its colour profile, which becomes the
    // image's ICC profile; one that lies outside the file is refused.
    std::vector<uint8_t> profile;
    if (headerSize == kV5HeaderSize && LoadLE32(info + 56) == kProfileEmbedded) {
        const uint64_t start = uint64_t{kFileHeaderSize} + LoadLE32(info + 112);
        const uint32_t length = LoadLE32(info + 116);
        const uint32_t size = TiffIOSizeOf(io);
        if (length > kMaxProfileBytes || start + length > UINT32_MAX || (size != 0 && start + length > size))
            return kRasterBadValue;
        profile.resize(length);
        if (const uint16_t read = TiffIOReadExact(io, static_cast<uint32_t>(start), length, profile.data()))
            return read;
    }

    uint16_t status = 0;
    auto set = [&](uint16_t result) {
        if (status == 0)
            status = result;
    };
    set(SetShort(context, 256, static_cast<uint16_t>(width)));
    set(SetShort(context, 257, static_cast<uint16_t>(height)));
    set(SetShort(context, 259, 1));
    if (resX > 0 && resY > 0) {
        const auto x = static_cast<float>(resX);
        const auto y = static_cast<float>(resY);
        set(TiffSetEntryValue(282, kTiffFloat, 1, &x, &context->entries[slot::kXResolution]));
        set(TiffSetEntryValue(283, kTiffFloat, 1, &y, &context->entries[slot::kYResolution]));
    }
    if (!profile.empty())
        set(TiffSetEntryValue(34675, kTiffUndefined, static_cast<uint32_t>(profile.size()), profile.data(),
                              &context->entries[slot::kIccProfile]));
    if (bits == 1) {
        // A missing second entry counts as black.
        uint8_t colors[8] = {};
        if (const uint16_t read = TiffIOReadExact(io, palette.offset, palette.entries * palette.entrySize, colors))
            return read;
        const uint8_t* second = colors + palette.entrySize;
        const bool firstBrighter = colors[0] > second[0] && colors[1] > second[1] && colors[2] > second[2];
        set(SetShort(context, 262, firstBrighter ? 0 : 1));
        set(SetShort(context, 258, 1));
        set(SetShort(context, 277, 1));
    } else if (bits == 24 || masked) {
        // An alpha mask makes a fourth sample, unassociated alpha.
        const uint16_t samples = masks[3] != 0 ? 4 : 3;
        set(SetShort(context, 262, 2));
        const uint16_t eight[4] = {8, 8, 8, 8};
        set(TiffSetEntryValue(258, kTiffShort, samples, eight, &context->entries[slot::kBitsPerSample]));
        set(SetShort(context, 277, samples));
        if (samples == 4) {
            const uint16_t unassociated = 2;
            set(TiffSetEntryValue(338, kTiffShort, 1, &unassociated, &context->entries[slot::kExtraSamples]));
        }
    } else {
        set(SetShort(context, 262, 3));
        set(SetShort(context, 258, bits));
        set(SetShort(context, 277, 1));
        set(ReadColorMap(io, context, bits, palette));
    }
    if (status != 0)
        return status;
    const uint32_t samples = masked ? (masks[3] != 0 ? 4 : 3) : bits == 24 ? 3 : 1;
    context->samplesPerPixel = static_cast<uint16_t>(samples);
    const uint32_t outLength = masked ? static_cast<uint32_t>(width) * samples : rowLength;

    void* state = nullptr;
    if ((status = AllocHandleBuffer(sizeof(BmpState), &context->formatPrivate, &state)) != 0)
        return status;
    *static_cast<BmpState*>(state) = BmpState{pixelOffset, rowLength, static_cast<uint32_t>(height), bits, topDown,
                                              masked, outLength, {masks[0], masks[1], masks[2], masks[3]}};
    void* row = nullptr;
    if ((status = AllocHandleBuffer(rowLength + (masked ? outLength : 0), &context->unpackRow, &row)) != 0)
        return status;
    context->formatCode = kBmpFormat;
    return 0;
}

uint16_t BmpReadRow(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                    uint32_t byteCount, uint8_t* buffer) {
    const BmpState* state = StateOf(context);
    if (!state || !context->unpackRow)
        return kRasterBadValue;
    if (row >= state->height)
        return kRasterRowOutOfRange;
    if (firstByte > state->outLength || byteCount > state->outLength - firstByte)
        return kRasterBadValue;
    const uint32_t stored = state->topDown ? row : state->height - row - 1;
    auto* bytes = static_cast<uint8_t*>(HandleDeref(context->unpackRow));
    const uint64_t offset = state->pixelOffset + uint64_t{stored} * state->rowLength;
    if (offset > UINT32_MAX)
        return kRasterBadValue;
    if (const uint16_t status = TiffIOReadExact(io, static_cast<uint32_t>(offset), state->rowLength, bytes))
        return status;
    if (state->masked) {
        // Each pixel's samples through the masks, after the stored row.
        uint8_t* out = bytes + state->rowLength;
        const uint32_t samples = state->masks[3] != 0 ? 4 : 3;
        const uint32_t step = state->bitsPerPixel / 8;
        const uint32_t width = state->outLength / samples;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* at = bytes + size_t{x} * step;
            const uint32_t pixel = step == 2 ? LoadLE16(at) : LoadLE32(at);
            for (uint32_t c = 0; c < samples; ++c)
                out[size_t{x} * samples + c] = MaskedSample(pixel, state->masks[c]);
        }
        std::memcpy(buffer, out + firstByte, byteCount);
        return 0;
    }
    if (state->bitsPerPixel == 24)
        for (uint32_t i = 0; i + 2 < state->rowLength; i += 3)
            std::swap(bytes[i], bytes[i + 2]);
    std::memcpy(buffer, bytes + firstByte, byteCount);
    return 0;
}

}  // namespace iw
