#include "Core/ImageLib/TiffStrips.h"

#include <algorithm>
#include <cstring>

#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"

namespace iw {

namespace {

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionCcitt = 2;
constexpr uint16_t kCompressionLzw = 5;
constexpr uint16_t kCompressionThunderScan = 32809;
constexpr uint16_t kCompressionPadded = 32771;
constexpr uint16_t kCompressionPackBits = 32773;

// The decoder's state, kept in the context's format-private block. The row
// and strip buffers are the context's plane buffers.
struct TiffStripState {
    uint32_t width = 0;
    uint32_t length = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t stripsPerPlane = 0;
    uint16_t compression = 0;
    uint16_t predictor = 1;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t planes = 1;
    uint16_t samplesPerPlane = 0;
    uint32_t planeRowBytes = 0;  // one plane's packed row
    uint32_t rowBytes = 0;       // the contiguous packed row
    uint32_t fileRowBytes = 0;   // one plane's row as stored (compressions 1 and 32771)
    uint32_t chunkBytes = 0;     // the PackBits bytes read for one row
    bool unpack = false;         // predictor 2 or separate planes: rows go through one byte per sample
    uint32_t predictorSpan = 0;  // pixels over which predictor 2 runs: a row, or a tile's row
    uint16_t prepared = 0;       // the status of the preparation, answered again by later reads
    // Tiles: their size, the tiles across, a tile row's bytes, and the row
    // of tiles held decoded side by side (-1 for none).
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint32_t tilesAcross = 0;
    uint32_t tileRowBytes = 0;
    uint64_t tileBytes = 0;
    uint64_t encodedTileBytes = 0;  // the most one compressed tile may take
    uint32_t tilesPerPlane = 0;
    uint32_t cacheSlots = 0;     // one decoded tile per tile column and plane
    uint32_t nextSlot = 0;
    // Per plane: the strip held (LZW) or walked (PackBits), -1 for none;
    // the next row to decode and its file position (PackBits).
    int64_t strip[kRasterPlanesMax] = {-1, -1, -1, -1, -1};
    uint32_t nextRow[kRasterPlanesMax] = {};
    uint64_t nextPosition[kRasterPlanesMax] = {};
    // Per plane: the bytes the held LZW strip decoded to.
    size_t decodedBytes[kRasterPlanesMax] = {};
};

TiffStripState* StripStateOf(RasterFileContext* context) {
    if (!context->formatPrivate || HandleSize(context->formatPrivate) < sizeof(TiffStripState))
        return nullptr;
    return static_cast<TiffStripState*>(HandleDeref(context->formatPrivate));
}

uint8_t* BlockBytes(Handle handle) { return static_cast<uint8_t*>(HandleDeref(handle)); }

uint16_t AllocateBlock(Handle* handle, uint64_t size) {
    void* pointer = nullptr;
    return AllocHandleBuffer(static_cast<size_t>(size), handle, &pointer);
}

uint32_t SlotValue(const RasterFileContext* context, int slotIndex) {
    return TiffFirstValue(context->entries[slotIndex]);
}

// Value i of a LONG slot (strip offsets and byte counts); false when absent.
bool LongAt(const TagEntry& entry, uint32_t i, uint32_t* out) {
    const auto* values = static_cast<const uint32_t*>(TiffEntryValues(entry));
    if (!values || i >= entry.count || entry.type != kTiffLong)
        return false;
    *out = values[i];
    return true;
}

void PutSample(uint8_t* row, uint64_t i, uint16_t bits, uint32_t value) {
    if (bits == 8) {
        row[i] = static_cast<uint8_t>(value);
        return;
    }
    const uint64_t bit = i * bits;
    const uint32_t shift = 16 - bits - bit % 8;
    const uint32_t pair = (value & ((1u << bits) - 1)) << shift;
    row[bit / 8] |= static_cast<uint8_t>(pair >> 8);
    if (bit % 8 + bits > 8)
        row[bit / 8 + 1] |= static_cast<uint8_t>(pair);
}

// Reads exactly count bytes at a 64-bit position; kRasterBadValue past 4 GB.
uint16_t ReadAt(const TiffIOContext& io, uint64_t position, uint32_t count, uint8_t* buffer) {
    if (position + count > UINT32_MAX)
        return kRasterBadValue;
    return TiffIOReadExact(io, static_cast<uint32_t>(position), count, buffer);
}

// The fax code tables from the program's resources (raw data 301, ids 1 to
// 4). False when they are missing or short.
bool CcittPrepareTables(CcittTables* tables) {
    if (!GetProgramModule())
        LoadProgramModule();
    const plat::Module* program = GetProgramModule();
    if (!program)
        return false;
    const std::string* parts[4] = {};
    for (uint32_t id = 1; id <= 4; ++id) {
        parts[id - 1] = program->raw(plat::ResId(301), plat::ResId(id));
        if (!parts[id - 1] || parts[id - 1]->size() < kCcittCodes)
            return false;
    }
    const auto bytes = [&](int i) { return reinterpret_cast<const uint8_t*>(parts[i]->data()); };
    return CcittBuildTables(bytes(0), bytes(2), bytes(1), bytes(3), tables);
}

// The LZW string table held in the context's LZW state block.
LzwEntry* LzwTable(RasterFileContext* context) {
    auto* lzw = static_cast<LzwState*>(HandleDeref(context->lzwState));
    return reinterpret_cast<LzwEntry*>(HandleDeref(lzw->tables[0]));
}

// The strip of plane p that holds row r.
uint32_t StripIndex(const TiffStripState& s, uint32_t plane, uint32_t row) {
    return plane * s.stripsPerPlane + row / s.rowsPerStrip;
}

// One plane's row r read straight from the file (compressions 1 and 32771).
uint16_t ReadStoredRow(const TiffIOContext& io, RasterFileContext* context, const TiffStripState& s, uint32_t plane,
                       uint32_t row, uint8_t* out) {
    uint32_t offset = 0;
    if (!LongAt(context->entries[slot::kStripOffsets], StripIndex(s, plane, row), &offset))
        return kRasterBadValue;
    const uint64_t position = offset + uint64_t{s.fileRowBytes} * (row % s.rowsPerStrip);
    return ReadAt(io, position, s.planeRowBytes, out);
}

// One coded row (PackBits, CCITT or ThunderScan) from `in` into `out`
// (planeRowBytes, or tileRowBytes for tiles); *consumed the input used.
uint16_t DecodeCodedRow(RasterFileContext* context, const TiffStripState& s, const uint8_t* in, size_t inSize,
                        uint32_t width, uint8_t* out, size_t outBytes, size_t* consumed) {
    switch (s.compression) {
    case kCompressionPackBits:
        return PackBitsDecodeRow(in, inSize, out, outBytes, consumed);
    case kCompressionCcitt: {
        const auto* tables = static_cast<const CcittTables*>(HandleDeref(context->runTables[0]));
        std::memset(out, 0, outBytes);
        return CcittDecodeRow(*tables, in, inSize, width, out, consumed);
    }
    case kCompressionThunderScan:
        return ThunderScanDecodeRow(in, inSize, width, out, consumed);
    default:
        return kRasterCompression;
    }
}

// One plane's coded row r, walking the strip from its first row when r
// lies before the row reached or in another strip.
uint16_t ReadCodedStripRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
                           uint32_t row, uint8_t* out) {
    const uint32_t strip = StripIndex(s, plane, row);
    if (s.strip[plane] != strip || row < s.nextRow[plane]) {
        uint32_t offset = 0;
        if (!LongAt(context->entries[slot::kStripOffsets], strip, &offset))
            return kRasterBadValue;
        s.strip[plane] = strip;
        s.nextRow[plane] = row - row % s.rowsPerStrip;
        s.nextPosition[plane] = offset;
    }
    uint8_t* chunk = BlockBytes(context->encodedStrip);
    while (s.nextRow[plane] <= row) {
        if (s.nextPosition[plane] >= UINT32_MAX) {
            s.strip[plane] = -1;
            return kRasterBadValue;
        }
        uint32_t got = 0;
        uint16_t status = TiffIORead(io, static_cast<uint32_t>(s.nextPosition[plane]), s.chunkBytes, chunk, &got);
        size_t consumed = 0;
        if (status == 0)
            status = DecodeCodedRow(context, s, chunk, got, s.width, out, s.planeRowBytes, &consumed);
        if (status != 0) {
            s.strip[plane] = -1;
            return status;
        }
        s.nextPosition[plane] += consumed;
        ++s.nextRow[plane];
    }
    return 0;
}

// The most compressed bytes one strip can take when the file gives no
// StripByteCounts: the largest gap between the starts of strips that
// follow one another in the file, or to the end of the file. A strip is
// read that far (or to the end of the file); its codes end it.
uint64_t LargestStripWithoutCounts(const TiffIOContext& io, const TagEntry& offsets) {
    const auto* values = static_cast<const uint32_t*>(TiffEntryValues(offsets));
    if (!values || offsets.type != kTiffLong)
        return 0;
    const size_t have = offsets.owned && offsets.block ? HandleSize(offsets.block) / 4 : 1;
    std::vector<uint32_t> starts(values, values + std::min<size_t>(offsets.count, have));
    std::sort(starts.begin(), starts.end());
    const uint32_t size = TiffIOSizeOf(io);
    uint64_t largest = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : std::max(size, starts[i]);
        largest = std::max<uint64_t>(largest, end - starts[i]);
    }
    return largest;
}

// One plane's row r from its decoded LZW strip, decoding the strip when it
// is not the one held.
uint16_t ReadLzwRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
                    uint32_t row, const uint8_t** out) {
    const uint32_t strip = StripIndex(s, plane, row);
    uint8_t* decoded = BlockBytes(context->planeStrip[plane]);
    if (s.strip[plane] != strip) {
        uint32_t offset = 0;
        uint32_t count = 0;
        if (!LongAt(context->entries[slot::kStripOffsets], strip, &offset))
            return kRasterBadValue;
        if (!context->entries[slot::kStripByteCounts].present)
            count = UINT32_MAX;  // to the end of the file, as far as the buffer holds
        else if (!LongAt(context->entries[slot::kStripByteCounts], strip, &count))
            return kRasterBadValue;
        // The encoded buffer holds every byte the file can give a strip.
        const size_t encodedSize = HandleSize(context->encodedStrip);
        count = static_cast<uint32_t>(std::min<size_t>(count, encodedSize));
        if (const uint32_t fileSize = TiffIOSizeOf(io); fileSize != 0)
            count = std::min(count, fileSize > offset ? fileSize - offset : 0);
        uint8_t* encoded = BlockBytes(context->encodedStrip);
        uint32_t got = 0;
        s.strip[plane] = -1;
        if (count > 0)
            if (const uint16_t status = TiffIORead(io, offset, count, encoded, &got))
                return status;
        const uint32_t firstRow = strip % s.stripsPerPlane * s.rowsPerStrip;
        const uint32_t rows = std::min(s.rowsPerStrip, s.length - firstRow);
        const size_t size = std::min(size_t{rows} * s.planeRowBytes, HandleSize(context->planeStrip[plane]));
        size_t produced = 0;
        if (const uint16_t status = LzwDecodeStrip(encoded, got, LzwTable(context), decoded, size, &produced))
            return status;
        s.strip[plane] = strip;
        s.decodedBytes[plane] = std::min(produced, size);
    }
    // Rows the data does not reach read as zeros: such a row is put
    // together in the plane's row buffer, since the strip buffer holds only
    // what the data can decode to.
    const size_t start = size_t{row % s.rowsPerStrip} * s.planeRowBytes;
    if (start + s.planeRowBytes <= s.decodedBytes[plane]) {
        *out = decoded + start;
        return 0;
    }
    uint8_t* whole = BlockBytes(context->planeRow[plane]);
    const size_t reached = start < s.decodedBytes[plane] ? s.decodedBytes[plane] - start : 0;
    std::memcpy(whole, decoded + start, reached);
    std::memset(whole + reached, 0, s.planeRowBytes - reached);
    *out = whole;
    return 0;
}

// Decodes tile `tile` into out (tileBytes bytes). The tile's compressed
// bytes are read up to the most they may take, since TileByteCounts keeps
// at most 65535; the decoders stop at the tile's end.
uint16_t DecodeTile(const TiffIOContext& io, RasterFileContext* context, const TiffStripState& s, uint32_t tile,
                    uint8_t* out) {
    uint32_t offset = 0;
    if (!LongAt(context->entries[slot::kTileOffsets], tile, &offset))
        return kRasterBadValue;
    uint8_t* encoded = BlockBytes(context->encodedStrip);
    uint32_t got = 0;
    if (const uint16_t status =
            TiffIORead(io, offset, static_cast<uint32_t>(std::min<uint64_t>(s.encodedTileBytes, UINT32_MAX)), encoded, &got))
        return status;
    std::memset(out, 0, static_cast<size_t>(s.tileBytes));
    switch (s.compression) {
    case kCompressionNone:
        if (got < s.tileBytes)
            return kTiffIOFailed;
        std::memcpy(out, encoded, static_cast<size_t>(s.tileBytes));
        return 0;
    case kCompressionLzw: {
        size_t produced = 0;
        return LzwDecodeStrip(encoded, got, LzwTable(context), out, static_cast<size_t>(s.tileBytes), &produced);
    }
    case kCompressionPackBits:
    case kCompressionCcitt: {
        size_t at = 0;
        for (uint32_t r = 0; r < s.tileLength; ++r) {
            size_t consumed = 0;
            if (const uint16_t status = DecodeCodedRow(context, s, encoded + at, got - at, s.tileWidth,
                                                       out + size_t{r} * s.tileRowBytes, s.tileRowBytes, &consumed))
                return status;
            at += consumed;
        }
        return 0;
    }
    default:
        return kRasterBadValue;
    }
}

// The decoded tile `tile`: from the cache when one of its slots holds it,
// else decoded into the next slot in turn. The cache has one slot per tile
// column (and plane), so reading a row replaces a row of tiles one by one.
uint16_t CachedTile(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t tile,
                    const uint8_t** pixels) {
    auto* slots = static_cast<TileCacheEntry*>(HandleDeref(context->tileCache));
    for (uint32_t i = 0; i < s.cacheSlots; ++i)
        if (slots[i].pixels && slots[i].tile == tile) {
            *pixels = BlockBytes(slots[i].pixels);
            return 0;
        }
    TileCacheEntry& slotEntry = slots[s.nextSlot];
    if (!slotEntry.pixels)
        if (const uint16_t status = AllocateBlock(&slotEntry.pixels, s.tileBytes + 128))
            return status;
    slotEntry.tile = UINT32_MAX;
    uint8_t* out = BlockBytes(slotEntry.pixels);
    if (const uint16_t status = DecodeTile(io, context, s, tile, out)) {
        ReleaseHandleBuffer(slotEntry.pixels);
        slotEntry.pixels = nullptr;
        return status;
    }
    slotEntry.tile = tile;
    s.nextSlot = (s.nextSlot + 1) % s.cacheSlots;
    *pixels = out;
    return 0;
}

// One plane's row r of a tiled image, gathered across the tiles of its row.
uint16_t ReadTiledRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
                      uint32_t row, uint8_t* out) {
    const uint32_t tileRow = row / s.tileLength;
    const uint64_t within = uint64_t{row % s.tileLength} * s.tileRowBytes;
    for (uint32_t column = 0; column < s.tilesAcross; ++column) {
        const uint32_t tile = plane * s.tilesPerPlane + tileRow * s.tilesAcross + column;
        const uint8_t* pixels = nullptr;
        if (const uint16_t status = CachedTile(io, context, s, tile, &pixels))
            return status;
        const uint64_t at = uint64_t{column} * s.tileRowBytes;
        const uint64_t count = std::min<uint64_t>(s.tileRowBytes, s.planeRowBytes - at);
        std::memcpy(out + at, pixels + within, static_cast<size_t>(count));
    }
    return 0;
}

uint16_t PlaneRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
                  uint32_t row, const uint8_t** out) {
    uint8_t* buffer = BlockBytes(context->planeRow[plane]);
    *out = buffer;
    if (s.tiled)
        return ReadTiledRow(io, context, s, plane, row, buffer);
    switch (s.compression) {
    case kCompressionNone:
    case kCompressionPadded:
        return ReadStoredRow(io, context, s, plane, row, buffer);
    case kCompressionPackBits:
    case kCompressionCcitt:
    case kCompressionThunderScan:
        return ReadCodedStripRow(io, context, s, plane, row, buffer);
    case kCompressionLzw:
        return ReadLzwRow(io, context, s, plane, row, out);
    default:
        return kRasterCompression;
    }
}

// The contiguous packed row r into the interleave buffer: each plane's row
// unpacked to one byte per sample, undifferenced, interleaved, packed again.
uint16_t AssembleRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t row,
                     const uint8_t** out) {
    if (!s.unpack)
        return PlaneRow(io, context, s, 0, row, out);
    uint8_t* values = BlockBytes(context->unpackRow);
    const uint32_t mask = (1u << s.bits) - 1;
    if (s.bits == 8 && s.planes == 1) {
        // Contiguous 8-bit samples: the differencing is undone in place,
        // span by span (a row, or each tile's part of it).
        const uint8_t* packed = nullptr;
        if (const uint16_t status = PlaneRow(io, context, s, 0, row, &packed))
            return status;
        std::memcpy(values, packed, size_t{s.width} * s.samples);
        for (uint32_t x = 0; x < s.width; x += s.predictorSpan) {
            const uint32_t n = std::min(s.predictorSpan, s.width - x);
            for (uint32_t done = 0; done < n;) {
                // Counts are 16-bit: long spans go in pieces that carry on
                // from the pixel before.
                const uint32_t piece = std::min<uint32_t>(n - done, 0xFFFF);
                uint8_t* at = values + (size_t{x} + done) * s.samples;
                if (done == 0) {
                    UnpredictRow(static_cast<uint16_t>(piece), s.samples, at);
                } else {
                    // The piece's first pixel adds the one before it.
                    for (uint32_t k = 0; k < s.samples; ++k)
                        at[k] = static_cast<uint8_t>(at[k] + at[k - s.samples]);
                    UnpredictRow(static_cast<uint16_t>(piece), s.samples, at);
                }
                done += piece;
            }
        }
        *out = values;
        return 0;
    }
    for (uint32_t plane = 0; plane < s.planes; ++plane) {
        const uint8_t* packed = nullptr;
        if (const uint16_t status = PlaneRow(io, context, s, plane, row, &packed))
            return status;
        const uint32_t count = s.samplesPerPlane;
        for (uint32_t x = 0; x < s.width; ++x)
            for (uint32_t k = 0; k < count; ++k) {
                const uint64_t i = uint64_t{x} * count + k;
                uint32_t v = PackedSampleAt(packed, i, s.bits);
                // Each sample after the first pixel of a row (of a tile's
                // row in tiled images) is a difference from the same sample
                // of the pixel before.
                if (s.predictor == 2 && x % s.predictorSpan > 0)
                    v = (v + values[(uint64_t{x - 1} * s.samples) + plane + k]) & mask;
                values[uint64_t{x} * s.samples + plane + k] = static_cast<uint8_t>(v);
            }
    }
    if (s.bits == 8) {
        *out = values;
        return 0;
    }
    uint8_t* packedRow = BlockBytes(context->interleaveRow);
    std::memset(packedRow, 0, s.rowBytes);
    const uint64_t total = uint64_t{s.width} * s.samples;
    for (uint64_t i = 0; i < total; ++i)
        PutSample(packedRow, i, s.bits, values[i]);
    *out = packedRow;
    return 0;
}

}  // namespace

namespace {

// Works out the decoding of the image (the strip state) and, with allocate,
// makes the context's buffers for it. Without allocate nothing is made: the
// answer says whether the decoder could be prepared.
uint16_t Prepare(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, bool allocate) {
    const auto make = [allocate](Handle* handle, uint64_t bytes) -> uint16_t {
        return allocate ? AllocateBlock(handle, bytes) : 0;
    };
    s.tiled = context->entries[slot::kTileWidth].present;
    s.compression = static_cast<uint16_t>(SlotValue(context, slot::kCompression));
    if (s.compression != kCompressionNone && s.compression != kCompressionPadded &&
        s.compression != kCompressionPackBits && s.compression != kCompressionLzw &&
        s.compression != kCompressionCcitt && s.compression != kCompressionThunderScan)
        return kRasterCompression;
    if (s.tiled && (s.compression == kCompressionPadded || s.compression == kCompressionThunderScan))
        return kRasterCompression;
    s.width = SlotValue(context, slot::kImageWidth);
    s.length = SlotValue(context, slot::kImageLength);
    s.rowsPerStrip = SlotValue(context, slot::kRowsPerStrip);
    s.bits = static_cast<uint16_t>(SlotValue(context, slot::kBitsPerSample));
    s.samples = static_cast<uint16_t>(std::max<uint32_t>(SlotValue(context, slot::kSamplesPerPixel), 1));
    s.predictor = static_cast<uint16_t>(SlotValue(context, slot::kPredictor));
    if (s.width == 0 || s.length == 0 || s.rowsPerStrip == 0 || s.bits == 0 || s.bits > 8)
        return kRasterBadValue;
    // ThunderScan codes 4-bit grey values; fax codes one-bit rows.
    if (s.compression == kCompressionThunderScan && (s.bits != 4 || s.samples != 1))
        return kRasterBadValue;
    if (s.compression == kCompressionCcitt && (s.bits != 1 || s.samples != 1))
        return kRasterBadValue;
    const bool separate = SlotValue(context, slot::kPlanarConfig) == 2 && s.samples > 1;
    if (separate && s.samples > kRasterPlanesMax)
        return kRasterPlanes;
    s.planes = separate ? s.samples : 1;
    s.samplesPerPlane = separate ? 1 : s.samples;
    s.stripsPerPlane = (s.length + s.rowsPerStrip - 1) / s.rowsPerStrip;
    const uint64_t sampleCount = uint64_t{s.width} * s.samples;
    if (sampleCount > kTiffMaxRowBytes)
        return kRasterBadValue;
    s.rowBytes = static_cast<uint32_t>((sampleCount * s.bits + 7) / 8);
    const uint64_t planeSamples = uint64_t{s.width} * s.samplesPerPlane;
    s.planeRowBytes = static_cast<uint32_t>((planeSamples * s.bits + 7) / 8);
    s.fileRowBytes = s.compression == kCompressionPadded ? (s.planeRowBytes + 1) & ~1u : s.planeRowBytes;
    s.unpack = s.predictor == 2 || separate;
    s.predictorSpan = s.width;
    if (s.tiled) {
        s.tileWidth = SlotValue(context, slot::kTileWidth);
        s.tileLength = SlotValue(context, slot::kTileLength);
        if (s.tileWidth == 0 || s.tileLength == 0)
            return kRasterBadValue;
        const uint64_t tileRowBits = uint64_t{s.tileWidth} * s.samplesPerPlane * s.bits;
        // Tile rows must join into the image row on byte boundaries.
        if (tileRowBits % 8 != 0 || tileRowBits / 8 > kTiffMaxRowBytes)
            return kRasterBadValue;
        s.tileRowBytes = static_cast<uint32_t>(tileRowBits / 8);
        s.tileBytes = uint64_t{s.tileRowBytes} * s.tileLength;
        s.tilesAcross = (s.width + s.tileWidth - 1) / s.tileWidth;
        s.predictorSpan = s.tileWidth;
        const uint64_t tilesDown = (s.length + s.tileLength - 1) / s.tileLength;
        if (uint64_t{s.tilesAcross} * tilesDown * s.planes > UINT32_MAX)
            return kRasterBadValue;
        s.tilesPerPlane = static_cast<uint32_t>(uint64_t{s.tilesAcross} * tilesDown);
        if (context->entries[slot::kTileOffsets].count < uint64_t{s.tilesPerPlane} * s.planes)
            return kTiffTileTags;
        s.cacheSlots = s.tilesAcross * s.planes;
        // LZW's codes take at most 12 bits a byte; PackBits a control byte
        // in every 128 bytes of each row.
        s.encodedTileBytes = s.compression == kCompressionLzw ? s.tileBytes * 3 / 2 + 16
                             : s.compression == kCompressionPackBits
                                 ? s.tileBytes + uint64_t{(s.tileRowBytes + 127) / 128 + 1} * s.tileLength
                             : s.compression == kCompressionCcitt
                                 ? uint64_t{CcittRowBound(s.tileWidth)} * s.tileLength
                                 : s.tileBytes;
        const uint64_t band = (s.tileBytes + 128) * s.cacheSlots;
        if (band > kTiffMaxStripBytes || s.encodedTileBytes > kTiffMaxStripBytes)
            return kRasterBadValue;
        if (const uint16_t status = make(&context->encodedStrip, s.encodedTileBytes))
            return status;
        for (uint32_t plane = 0; plane < s.planes; ++plane)
            if (const uint16_t status =
                    make(&context->planeRow[plane], uint64_t{s.tilesAcross} * s.tileRowBytes + 1))
                return status;
        if (const uint16_t status = make(&context->tileCache, sizeof(TileCacheEntry) * uint64_t{s.cacheSlots}))
            return status;
        if (allocate) {
            auto* slots = static_cast<TileCacheEntry*>(HandleDeref(context->tileCache));
            for (uint32_t i = 0; i < s.cacheSlots; ++i)
                slots[i] = {UINT32_MAX, nullptr};
            context->tileCount = static_cast<uint16_t>(std::min<uint32_t>(s.cacheSlots, 0xFFFF));
            if (s.cacheSlots > 0xFFFF)
                return kRasterBadValue;
        }
    }

    for (uint32_t plane = 0; plane < s.planes && !s.tiled; ++plane)
        if (const uint16_t status = make(&context->planeRow[plane], s.planeRowBytes + 1))
            return status;
    if (s.unpack) {
        if (const uint16_t status = make(&context->unpackRow, sampleCount))
            return status;
        if (const uint16_t status = make(&context->interleaveRow, s.rowBytes + 1))
            return status;
    }
    if ((s.compression == kCompressionPackBits || s.compression == kCompressionCcitt ||
         s.compression == kCompressionThunderScan) &&
        !s.tiled) {
        // The most a row can take. PackBits: a control byte for every 128
        // bytes. Fax codes: 9 bits for each pair of pixels (a white and a
        // black run of one). ThunderScan: a code byte for each value.
        s.chunkBytes = s.compression == kCompressionPackBits ? s.planeRowBytes + (s.planeRowBytes + 127) / 128 + 1
                       : s.compression == kCompressionCcitt  ? CcittRowBound(s.width)
                                                             : s.width + 16;
        if (const uint16_t status = make(&context->encodedStrip, s.chunkBytes))
            return status;
    }
    if (s.compression == kCompressionCcitt && allocate) {
        if (const uint16_t status = make(&context->runTables[0], sizeof(CcittTables)))
            return status;
        if (!CcittPrepareTables(static_cast<CcittTables*>(HandleDeref(context->runTables[0]))))
            return kRasterCompression;
    }
    if (s.compression == kCompressionLzw && !s.tiled) {
        const uint64_t stripBytes = uint64_t{std::min(s.rowsPerStrip, s.length)} * s.planeRowBytes;
        const TagEntry& counts = context->entries[slot::kStripByteCounts];
        uint64_t largest = counts.present ? 0 : LargestStripWithoutCounts(io, context->entries[slot::kStripOffsets]);
        for (uint32_t i = 0; counts.present && i < counts.count; ++i) {
            uint32_t count = 0;
            if (LongAt(counts, i, &count))
                largest = std::max<uint64_t>(largest, count);
        }
        if (!counts.present)
            largest = std::min<uint64_t>(largest, kTiffMaxStripBytes);
        if (stripBytes > kTiffMaxStripBytes || largest > kTiffMaxStripBytes)
            return kRasterBadValue;
        // The counts and rows a file claims are bounded by what it holds: a
        // strip reads no more bytes than the file has, and every LZW code
        // takes at least 9 bits and gives at most a table entry's string of
        // up to 4096 bytes, so a strip decodes to less than 4096 bytes for
        // each byte read.
        if (const uint32_t fileSize = TiffIOSizeOf(io); fileSize != 0)
            largest = std::min<uint64_t>(largest, fileSize);
        const uint64_t encodedBytes = largest + 4;
        const uint64_t decodedBytes = std::min<uint64_t>(stripBytes, encodedBytes * kLzwTableEntries);
        for (uint32_t plane = 0; plane < s.planes; ++plane)
            if (const uint16_t status = make(&context->planeStrip[plane], decodedBytes))
                return status;
        if (const uint16_t status = make(&context->encodedStrip, encodedBytes))
            return status;
    }
    if (s.compression == kCompressionLzw && allocate) {
        if (const uint16_t status = make(&context->lzwState, sizeof(LzwState)))
            return status;
        auto* lzw = static_cast<LzwState*>(HandleDeref(context->lzwState));
        if (const uint16_t status = make(&lzw->tables[0], sizeof(LzwEntry) * kLzwTableEntries))
            return status;
    }
    return 0;
}

}  // namespace

uint32_t PackedSampleAt(const uint8_t* row, uint64_t i, uint16_t bits) {
    if (bits == 8)
        return row[i];
    const uint64_t bit = i * bits;
    const uint32_t pair = uint32_t{row[bit / 8]} << 8 | (bit % 8 + bits > 8 ? row[bit / 8 + 1] : 0);
    return (pair >> (16 - bits - bit % 8)) & ((1u << bits) - 1);
}

uint16_t TiffPrepareDecoder(const TiffIOContext& io, RasterFileContext* context) {
    if (context->formatPrivate) {
        const TiffStripState* held = StripStateOf(context);
        return held ? held->prepared : kRasterBadValue;
    }
    void* block = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof(TiffStripState), &context->formatPrivate, &block))
        return status;
    TiffStripState s;
    s.prepared = Prepare(io, context, s, true);
    std::memcpy(block, &s, sizeof s);
    return s.prepared;
}

uint16_t TiffCheckDecoder(const TiffIOContext& io, RasterFileContext* context) {
    TiffStripState s;
    return Prepare(io, context, s, false);
}

uint16_t TiffReadRowBytes(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                          uint32_t byteCount, uint8_t* buffer) {
    if (const uint16_t status = TiffPrepareDecoder(io, context))
        return status;
    TiffStripState* s = StripStateOf(context);
    if (!s || row >= s->length || uint64_t{firstByte} + byteCount > s->rowBytes)
        return kRasterBadValue;
    const uint8_t* decoded = nullptr;
    if (const uint16_t status = AssembleRow(io, context, *s, row, &decoded))
        return status;
    std::memcpy(buffer, decoded + firstByte, byteCount);
    return 0;
}

}  // namespace iw
