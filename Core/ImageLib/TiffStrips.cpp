#include "Core/ImageLib/TiffStrips.h"

#include <algorithm>
#include <cstring>

#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffReader.h"
#include "Win/Code/PlaneGeometry.h"

namespace iw {

namespace {

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionLzw = 5;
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
    uint16_t prepared = 0;       // the status of the preparation, answered again by later reads
    // Per plane: the strip held (LZW) or walked (PackBits), -1 for none;
    // the next row to decode and its file position (PackBits).
    int64_t strip[kRasterPlanesMax] = {-1, -1, -1, -1, -1};
    uint32_t nextRow[kRasterPlanesMax] = {};
    uint64_t nextPosition[kRasterPlanesMax] = {};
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

// One plane's row r decoded from PackBits, walking the strip from its first
// row when r lies before the row reached or in another strip.
uint16_t ReadPackBitsRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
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
            status = PackBitsDecodeRow(chunk, got, out, s.planeRowBytes, &consumed);
        if (status != 0) {
            s.strip[plane] = -1;
            return status;
        }
        s.nextPosition[plane] += consumed;
        ++s.nextRow[plane];
    }
    return 0;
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
        if (!LongAt(context->entries[slot::kStripOffsets], strip, &offset) ||
            !LongAt(context->entries[slot::kStripByteCounts], strip, &count))
            return kRasterBadValue;
        const size_t encodedSize = HandleSize(context->encodedStrip);
        if (count > encodedSize)
            return kRasterBadValue;
        uint8_t* encoded = BlockBytes(context->encodedStrip);
        uint32_t got = 0;
        s.strip[plane] = -1;
        if (count > 0)
            if (const uint16_t status = TiffIORead(io, offset, count, encoded, &got))
                return status;
        const uint32_t firstRow = strip % s.stripsPerPlane * s.rowsPerStrip;
        const uint32_t rows = std::min(s.rowsPerStrip, s.length - firstRow);
        const size_t size = size_t{rows} * s.planeRowBytes;
        // Rows the data does not reach read as zeros.
        std::memset(decoded, 0, size);
        size_t produced = 0;
        auto* table = reinterpret_cast<LzwEntry*>(HandleDeref(static_cast<LzwState*>(HandleDeref(context->lzwState))->tables[0]));
        if (const uint16_t status = LzwDecodeStrip(encoded, got, table, decoded, size, &produced))
            return status;
        s.strip[plane] = strip;
    }
    *out = decoded + size_t{row % s.rowsPerStrip} * s.planeRowBytes;
    return 0;
}

uint16_t PlaneRow(const TiffIOContext& io, RasterFileContext* context, TiffStripState& s, uint32_t plane,
                  uint32_t row, const uint8_t** out) {
    uint8_t* buffer = BlockBytes(context->planeRow[plane]);
    *out = buffer;
    switch (s.compression) {
    case kCompressionNone:
    case kCompressionPadded:
        return ReadStoredRow(io, context, s, plane, row, buffer);
    case kCompressionPackBits:
        return ReadPackBitsRow(io, context, s, plane, row, buffer);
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
    for (uint32_t plane = 0; plane < s.planes; ++plane) {
        const uint8_t* packed = nullptr;
        if (const uint16_t status = PlaneRow(io, context, s, plane, row, &packed))
            return status;
        const uint32_t count = s.samplesPerPlane;
        for (uint32_t x = 0; x < s.width; ++x)
            for (uint32_t k = 0; k < count; ++k) {
                const uint64_t i = uint64_t{x} * count + k;
                uint32_t v = PackedSampleAt(packed, i, s.bits);
                // Each sample after the first pixel is a difference from the
                // same sample of the pixel before.
                if (s.predictor == 2 && x > 0)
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

uint16_t Prepare(RasterFileContext* context, TiffStripState& s) {
    // Tiles are not decoded.
    if (context->entries[31].present)
        return kRasterCompression;
    s.compression = static_cast<uint16_t>(SlotValue(context, slot::kCompression));
    if (s.compression != kCompressionNone && s.compression != kCompressionPadded &&
        s.compression != kCompressionPackBits && s.compression != kCompressionLzw)
        return kRasterCompression;
    if (s.compression == kCompressionLzw && !context->entries[slot::kStripByteCounts].present)
        return kRasterCompression;
    s.width = SlotValue(context, slot::kImageWidth);
    s.length = SlotValue(context, slot::kImageLength);
    s.rowsPerStrip = SlotValue(context, slot::kRowsPerStrip);
    s.bits = static_cast<uint16_t>(SlotValue(context, slot::kBitsPerSample));
    s.samples = static_cast<uint16_t>(std::max<uint32_t>(SlotValue(context, slot::kSamplesPerPixel), 1));
    s.predictor = static_cast<uint16_t>(SlotValue(context, slot::kPredictor));
    if (s.width == 0 || s.length == 0 || s.rowsPerStrip == 0 || s.bits == 0 || s.bits > 8)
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

    for (uint32_t plane = 0; plane < s.planes; ++plane)
        if (const uint16_t status = AllocateBlock(&context->planeRow[plane], s.planeRowBytes + 1))
            return status;
    if (s.unpack) {
        if (const uint16_t status = AllocateBlock(&context->unpackRow, sampleCount))
            return status;
        if (const uint16_t status = AllocateBlock(&context->interleaveRow, s.rowBytes + 1))
            return status;
    }
    if (s.compression == kCompressionPackBits) {
        // The most a row can take: a control byte for every 128 bytes.
        s.chunkBytes = s.planeRowBytes + (s.planeRowBytes + 127) / 128 + 1;
        if (const uint16_t status = AllocateBlock(&context->encodedStrip, s.chunkBytes))
            return status;
    }
    if (s.compression == kCompressionLzw) {
        const uint64_t stripBytes = uint64_t{std::min(s.rowsPerStrip, s.length)} * s.planeRowBytes;
        const TagEntry& counts = context->entries[slot::kStripByteCounts];
        uint64_t largest = 0;
        for (uint32_t i = 0; i < counts.count; ++i) {
            uint32_t count = 0;
            if (LongAt(counts, i, &count))
                largest = std::max<uint64_t>(largest, count);
        }
        if (stripBytes > kTiffMaxStripBytes || largest > kTiffMaxStripBytes)
            return kRasterBadValue;
        for (uint32_t plane = 0; plane < s.planes; ++plane)
            if (const uint16_t status = AllocateBlock(&context->planeStrip[plane], stripBytes))
                return status;
        if (const uint16_t status = AllocateBlock(&context->encodedStrip, largest + 4))
            return status;
        if (const uint16_t status = AllocateBlock(&context->lzwState, sizeof(LzwState)))
            return status;
        auto* lzw = static_cast<LzwState*>(HandleDeref(context->lzwState));
        if (const uint16_t status = AllocateBlock(&lzw->tables[0], sizeof(LzwEntry) * kLzwTableEntries))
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
    (void)io;
    if (context->formatPrivate) {
        const TiffStripState* held = StripStateOf(context);
        return held ? held->prepared : kRasterBadValue;
    }
    void* block = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof(TiffStripState), &context->formatPrivate, &block))
        return status;
    TiffStripState s;
    s.prepared = Prepare(context, s);
    std::memcpy(block, &s, sizeof s);
    return s.prepared;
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
