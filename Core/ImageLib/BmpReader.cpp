#include "Core/ImageLib/BmpReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/Object/ByteOrder.h"
#include "Core/ImageLib/PlaneGeometry.h"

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
};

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
    const bool knownWindows = headerSize == 40 || headerSize == 52 || headerSize == 56 || extended;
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
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kBitsNotSupported;
    // Only plain rows are read: colour masks (which go with 16 and 32 bits)
    // and embedded JPEG or PNG data are not pixels of these depths. The
    // masks of a version 4 or 5 header are ignored, as they are for plain
    // rows.
    if (compression != 0)
        return kRasterCompression;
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
    BmpPalette palette{headerEnd, windows ? 4u : 3u, 0};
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
    } else if (bits == 24) {
        set(SetShort(context, 262, 2));
        const uint16_t eight[3] = {8, 8, 8};
        set(TiffSetEntryValue(258, kTiffShort, 3, eight, &context->entries[slot::kBitsPerSample]));
        set(SetShort(context, 277, 3));
    } else {
        set(SetShort(context, 262, 3));
        set(SetShort(context, 258, bits));
        set(SetShort(context, 277, 1));
        set(ReadColorMap(io, context, bits, palette));
    }
    if (status != 0)
        return status;
    context->samplesPerPixel = bits == 24 ? 3 : 1;

    void* state = nullptr;
    if ((status = AllocHandleBuffer(sizeof(BmpState), &context->formatPrivate, &state)) != 0)
        return status;
    *static_cast<BmpState*>(state) =
        BmpState{pixelOffset, rowLength, static_cast<uint32_t>(height), bits, topDown};
    void* row = nullptr;
    if ((status = AllocHandleBuffer(rowLength, &context->unpackRow, &row)) != 0)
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
    if (firstByte > state->rowLength || byteCount > state->rowLength - firstByte)
        return kRasterBadValue;
    const uint32_t stored = state->topDown ? row : state->height - row - 1;
    auto* bytes = static_cast<uint8_t*>(HandleDeref(context->unpackRow));
    const uint64_t offset = state->pixelOffset + uint64_t{stored} * state->rowLength;
    if (offset > UINT32_MAX)
        return kRasterBadValue;
    if (const uint16_t status = TiffIOReadExact(io, static_cast<uint32_t>(offset), state->rowLength, bytes))
        return status;
    if (state->bitsPerPixel == 24)
        for (uint32_t i = 0; i + 2 < state->rowLength; i += 3)
            std::swap(bytes[i], bytes[i + 2]);
    std::memcpy(buffer, bytes + firstByte, byteCount);
    return 0;
}

}  // namespace iw
