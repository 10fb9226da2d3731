/*
 * Reads a tiled image file that holds several levels, each half the size of the one before, and
 * decodes its rows to interleaved 8-bit samples. The header gives size and mode, from which the
 * place of each tile's table entry is computed; the entry gives the offset of the tile's channels,
 * stored one after another. DecodeRows does this walk for both a file in memory and a stream.
 * LrgOpen and LrgReadRow put a row cache over level 0 for the raster reader, while LrgDecodeLevel
 * writes any one level out through the TIFF row writer.
 */
#include "Core/ImageLib/LrgFormat.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"

namespace iw {

namespace {

// Reads byte by byte, so p needs no alignment. The top bit becomes the sign: four bytes of 0xFF
// give -1, which is why callers test lengths and offsets for negative values.
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void StoreLengthLe32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Compares count with what is left after at instead of adding the two, so large values cannot
// wrap. The subtraction is reached only when at <= size.
bool Readable(size_t size, int64_t at, int64_t count) {
    return at >= 0 && count >= 0 && static_cast<uint64_t>(at) <= size && static_cast<uint64_t>(count) <= size - static_cast<uint64_t>(at);
}

}  // namespace

// An unknown magic, version or mode means another format, while a known header with an empty size
// is an unusable file. *header is written only on success.
uint16_t LrgParseHeader(const uint8_t* bytes, size_t size, LrgHeader* header) {
    if (!bytes || size < static_cast<size_t>(kLrgHeaderSize) || std::memcmp(bytes, kLrgMagic, kLrgMagicSize) != 0 ||
        Le32(bytes + 18) != kLrgVersion)
        return kLrgNotThisFormat;
    LrgHeader h;
    h.width = Le32(bytes + 22);
    h.height = Le32(bytes + 26);
    h.unit = Le32(bytes + 30);
    h.resolution = Le32(bytes + 34);
    h.mode = Le32(bytes + 42);
    if (LrgChannels(h.mode) == 0)
        return kLrgNotThisFormat;
    if (h.width < 1 || h.height < 1)
        return kLrgUnusable;
    *header = h;
    return 0;
}

// 0 marks an unknown mode; LrgParseHeader, DecodeRows and LrgLevelInfoOf refuse a header on it.
int32_t LrgChannels(int32_t mode) {
    switch (mode) {
    case kLrgModeRgb:
        return 3;
    case kLrgModeCmyk:
        return 4;
    case kLrgModeGrey:
        return 1;
    default:
        return 0;
    }
}

// Halves while both sides are at least a tile long. 1000 x 600 goes to 500 x 300, 250 x 150 and
// 125 x 75, so 4 levels unless kLrgMaxLevels stops it sooner. A side is halved only from 128 or
// more, so no counted level is empty.
int32_t LrgLevelCount(int32_t width, int32_t height) {
    if (width < 1 || height < 1)
        return 0;
    int32_t levels = 1;
    while (levels < kLrgMaxLevels && width >= kLrgTileSide && height >= kLrgTileSide) {
        width /= 2;
        height /= 2;
        ++levels;
    }
    return levels;
}

// One shift gives the same result as halving with truncation level times: 1000 >> 3 is 125, as in
// LrgLevelCount. The clamp keeps the shift count valid for any level.
void LrgLevelSize(int32_t width, int32_t height, int32_t level, int32_t* levelWidth, int32_t* levelHeight) {
    const int32_t shift = std::clamp(level, 0, 30);
    *levelWidth = std::max(width, 0) >> shift;
    *levelHeight = std::max(height, 0) >> shift;
}

// Rounds up without adding to the size, which could overflow near INT32_MAX: 128 gives 1 tile, 129
// gives 2.
void LrgLevelTiles(int32_t levelWidth, int32_t levelHeight, int32_t* columns, int32_t* rows) {
    *columns = levelWidth > 0 ? (levelWidth - 1) / kLrgTileSide + 1 : 0;
    *rows = levelHeight > 0 ? (levelHeight - 1) / kLrgTileSide + 1 : 0;
}

// Gives the place of the tile's 4-byte table entry, not of its pixels. Entries run level by level
// from level 0, row by row within a level. For 300 x 200, level 0 has 3 x 2 = 6 entries, so column
// 1, row 0 of level 1 is entry 7, 28 bytes after the header. Column 0 of the row after the last
// gives the end of a level's table, which callers compare with the file size.
int64_t LrgTileOffset(const LrgHeader& header, int32_t level, int32_t column, int32_t row) {
    int64_t entry = 0;
    for (int32_t below = 0; below < level; ++below) {
        int32_t w = 0, h = 0, c = 0, r = 0;
        LrgLevelSize(header.width, header.height, below, &w, &h);
        LrgLevelTiles(w, h, &c, &r);
        entry += int64_t{c} * r;
    }
    int32_t w = 0, h = 0, columns = 0, rows = 0;
    LrgLevelSize(header.width, header.height, level, &w, &h);
    LrgLevelTiles(w, h, &columns, &rows);
    entry += column + int64_t{row} * columns;
    return kLrgHeaderSize + 4 * entry;
}

// The result is 16.16 fixed point, and 0 stands for no resolution. The header field counts
// thousandths, of which only the whole pixels are kept.
int32_t LrgLevelPixelsPerInch(const LrgHeader& header, int32_t level) {
    // Below one whole pixel per unit (a negative field too) there is no
    // resolution.
    if (header.resolution < 1000)
        return 0;
    int64_t ppi = int64_t{header.resolution / 1000} << 16;
    // 118 pixels per centimetre, 7733248 in fixed point, become 19642449, about 299.7 per inch.
    if (header.unit == kLrgUnitCentimetre)
        ppi = ppi * 254 / 100;
    else if (header.unit != kLrgUnitInch)
        return 0;
    int32_t w = 0, h = 0;
    LrgLevelSize(header.width, header.height, level, &w, &h);
    // Guards the division below against a header that did not come through LrgParseHeader.
    if (header.width <= 0)
        return 0;
    // Clamped first, so that the scaling by the level's width (at most
    // level 0's) stays within 64 bits.
    ppi = std::min<int64_t>(ppi, INT32_MAX) * w / header.width;
    return static_cast<int32_t>(std::clamp<int64_t>(ppi, 0, INT32_MAX));
}

// Decodes one channel of a tile into out, which must hold kLrgTileBytes. Returns the bytes the
// channel takes up in the file, so that the caller can step to the next one; -2 when the file ends
// too soon or the length is negative, -1 for an unknown kind. Kind 0 is plain bytes, kind 2 one
// value for the whole tile, kind 1 a length and run codes.
int64_t LrgDecodeTileChannel(const uint8_t* file, size_t size, int64_t at, uint8_t* out) {
    if (!Readable(size, at, 1))
        return -2;
    const uint8_t kind = file[at];
    switch (kind) {
    case 0:
        if (!Readable(size, at + 1, kLrgTileBytes))
            return -2;
        std::memcpy(out, file + at + 1, kLrgTileBytes);
        return 1 + kLrgTileBytes;
    case 2:
        if (!Readable(size, at + 1, 1))
            return -2;
        std::memset(out, file[at + 1], kLrgTileBytes);
        return 2;
    case 1: {
        if (!Readable(size, at + 1, 4))
            return -2;
        const int32_t length = Le32(file + at + 1);
        if (length < 0 || !Readable(size, at + 5, length))
            return -2;
        // Codes may end before the tile is full; the rest then stays 0.
        std::memset(out, 0, kLrgTileBytes);
        const uint8_t* code = file + at + 5;
        const uint8_t* end = code + length;
        int32_t written = 0;
        // A code below 0x80 is followed by that many literal bytes, any other by one byte to
        // repeat c & 0x7F times. The codes 03 0A 0B 0C 85 FF write 0A 0B 0C and then FF five
        // times, 8 bytes in all. Both branches limit n to the room left in out.
        while (code < end && written < kLrgTileBytes) {
            const uint8_t c = *code++;
            if (c < 0x80) {
                // c literal bytes, as many as the codes hold and the channel takes.
                const int64_t held = std::min<int64_t>(c, end - code);
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(held, kLrgTileBytes - written));
                std::memcpy(out + written, code, static_cast<size_t>(n));
                written += n;
                // Steps over all literals held, even those that no longer fit in the tile; held is
                // at most end - code, so code cannot pass end.
                code += held;
            } else {
                if (code >= end)
                    break;
                const int32_t n = std::min(c & 0x7F, kLrgTileBytes - written);
                std::memset(out + written, *code++, static_cast<size_t>(n));
                written += n;
            }
        }
        // Counts the stated length, not the codes used, so the next channel is found even when the
        // tile was full early.
        return 5 + int64_t{length};
    }
    default:
        return -1;
    }
}

namespace {

// Rows of a level from a file read through read(at, count, destination),
// which answers false for bytes outside the file.
template <typename Read>
uint16_t DecodeRows(Read&& read, uint64_t size, const LrgHeader& header, int32_t level, int32_t firstRow,
                    int32_t rowCount, uint8_t* buffer, size_t rowBytes) {
    // Checks everything that later sizes or indexes depend on before the first read. The row test
    // subtracts instead of adding, so firstRow + rowCount cannot overflow. A failure further down
    // leaves the rows decoded so far in buffer.
    const int32_t channels = LrgChannels(header.mode);
    if (channels == 0 || level < 0 || level >= LrgLevelCount(header.width, header.height))
        return kLrgUnusable;
    int32_t width = 0, height = 0, columns = 0, tileRows = 0;
    LrgLevelSize(header.width, header.height, level, &width, &height);
    LrgLevelTiles(width, height, &columns, &tileRows);
    if (width < 1 || height < 1 || firstRow < 0 || rowCount < 0 || rowCount > height - firstRow ||
        rowBytes < size_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(channels))
        return kLrgUnusable;
    // The level's whole table must lie in the file before any entry is read.
    const int64_t tableEnd = LrgTileOffset(header, level, 0, tileRows);
    if (tableEnd < 0 || static_cast<uint64_t>(tableEnd) > size)
        return kLrgUnusable;
    std::vector<uint8_t> scratch(kLrgTileBytes);
    // A channel's bytes: the kind, then at most what 16384 bytes can need
    // (a literal code for every byte, or a length and runs).
    std::vector<uint8_t> encoded;
    const int32_t lastRow = firstRow + rowCount;
    // Goes through the tile rows that the request touches. Rows 100 to 199 touch bands 0 and 1,
    // giving from and to of 100 and 128, then 128 and 200.
    for (int32_t band = firstRow / kLrgTileSide; band * kLrgTileSide < lastRow; ++band) {
        const int32_t bandTop = band * kLrgTileSide;
        const int32_t from = std::max(firstRow, bandTop), to = std::min(lastRow, bandTop + kLrgTileSide);
        for (int32_t column = 0; column < columns; ++column) {
            uint8_t entry[4];
            if (!read(LrgTileOffset(header, level, column, band), 4, entry))
                return kLrgUnusable;
            // The entry is a signed 32-bit file offset; a negative one is refused before the first
            // channel is read.
            int64_t at = Le32(entry);
            const int32_t left = column * kLrgTileSide;
            // The last column may be cut off by the image edge: at width 300, column 2 starts at
            // 256 and gives 44 pixels.
            const int32_t pixels = std::min(kLrgTileSide, width - left);
            for (int32_t channel = 0; channel < channels; ++channel) {
                uint8_t head[5] = {};
                if (at < 0 || !read(at, 1, head))
                    return kLrgUnusable;
                // The kind byte decides how much to fetch. An unknown kind fetches just itself,
                // and LrgDecodeTileChannel then answers -1 for it.
                int64_t need = head[0] == 0 ? 1 + kLrgTileBytes : head[0] == 2 ? 2 : head[0] == 1 ? 5 : 1;
                if (head[0] == 1) {
                    if (!read(at, 5, head))
                        return kLrgUnusable;
                    const int32_t length = Le32(head + 1);
                    if (length < 0 || static_cast<uint64_t>(at) + 5 + static_cast<uint64_t>(length) > size)
                        return kLrgUnusable;
                    // Keeps a huge stated length from sizing the buffer: a length of 100000
                    // fetches 5 + 32770 bytes.
                    need = 5 + std::min<int64_t>(length, 2 * kLrgTileBytes + 2);
                }
                encoded.resize(static_cast<size_t>(need));
                if (!read(at, need, encoded.data()))
                    return kLrgUnusable;
                // Without the shortened length in the copy, LrgDecodeTileChannel would find the
                // codes running past encoded and answer -2.
                if (head[0] == 1) {
                    // Only the codes read are decoded; the rest could not add to the channel.
                    StoreLengthLe32(encoded.data() + 1, static_cast<int32_t>(need - 5));
                }
                const int64_t used = LrgDecodeTileChannel(encoded.data(), encoded.size(), 0, scratch.data());
                if (used == -1)
                    return kLrgNotThisFormat;
                if (used < 0)
                    return kLrgUnusable;
                // head still has the length as the file states it, while used would reflect the
                // shortened one. The next channel starts after the full length.
                at += head[0] == 1 ? 5 + int64_t{Le32(head + 1)} : used;
                // Tiles hold each channel as a plane of its own; this spreads one plane over every
                // channels-th byte of the output rows.
                for (int32_t y = from; y < to; ++y) {
                    uint8_t* row = buffer + size_t{static_cast<uint32_t>(y - firstRow)} * rowBytes;
                    const uint8_t* source = scratch.data() + (y - bandTop) * kLrgTileSide;
                    for (int32_t x = 0; x < pixels; ++x)
                        row[size_t{static_cast<uint32_t>(left + x)} * channels + channel] = source[x];
                }
            }
        }
    }
    return 0;
}

}  // namespace

uint16_t LrgDecodeRows(const uint8_t* file, size_t size, const LrgHeader& header, int32_t level, int32_t firstRow,
                       int32_t rowCount, uint8_t* buffer, size_t rowBytes) {
    auto read = [&](int64_t at, int64_t count, uint8_t* destination) {
        if (!Readable(size, at, count))
            return false;
        std::memcpy(destination, file + at, static_cast<size_t>(count));
        return true;
    };
    return DecodeRows(read, size, header, level, firstRow, rowCount, buffer, rowBytes);
}

// Offsets given to the stream are 32 bits wide, so a read that ends past UINT32_MAX is refused as
// outside the file, before the casts could cut it off.
uint16_t LrgDecodeRowsFrom(const TiffIOContext& io, const LrgHeader& header, int32_t level, int32_t firstRow,
                           int32_t rowCount, uint8_t* buffer, size_t rowBytes) {
    const uint64_t size = TiffIOSizeOf(io);
    auto read = [&](int64_t at, int64_t count, uint8_t* destination) {
        if (at < 0 || count < 0 || static_cast<uint64_t>(at) + static_cast<uint64_t>(count) > size ||
            static_cast<uint64_t>(at) + static_cast<uint64_t>(count) > UINT32_MAX)
            return false;
        return TiffIOReadExact(io, static_cast<uint32_t>(at), static_cast<uint32_t>(count), destination) == 0;
    };
    return DecodeRows(read, size, header, level, firstRow, rowCount, buffer, rowBytes);
}

namespace {

// What an opened context keeps in its private block, followed by the rows.
struct LrgRowCache {
    // Level 0 is what the cache holds. The decoded rows start right behind this struct in the same
    // block, so the block is sized for both.
    LrgHeader header;
    size_t rowBytes = 0;
    uint32_t capacity = 0;  // rows the cache holds
    uint32_t firstRow = 0;
    uint32_t rowCount = 0;  // rows filled (0: none)
};

constexpr size_t kLrgRowCacheBytes = 61440;
constexpr uint64_t kLrgLargestRow = uint64_t{1} << 28;

// Tests format code and block size before the cast, so a context of another format gives null
// instead of a misread block.
LrgRowCache* CacheOf(const RasterFileContext& context) {
    if (context.formatCode != kLrgFormat || !context.formatPrivate ||
        HandleSize(context.formatPrivate) < sizeof(LrgRowCache))
        return nullptr;
    return static_cast<LrgRowCache*>(HandleDeref(context.formatPrivate));
}

uint16_t SetValue(RasterFileContext* context, uint16_t tag, uint16_t type, uint32_t count, const void* values) {
    return TiffSetEntryValue(tag, type, count, values, &context->entries[TiffSlotOfTag(tag)]);
}

}  // namespace

// Describes the image in the context through TIFF tags and sets up an empty row cache. formatCode
// is set last but one, after the cache is complete, so CacheOf does not accept a half-built one.
uint16_t LrgOpen(const TiffIOContext& io, RasterFileContext* context) {
    uint8_t bytes[kLrgHeaderSize];
    if (TiffIOReadExact(io, 0, kLrgHeaderSize, bytes) != 0)
        return kLrgNotThisFormat;
    LrgHeader header;
    if (const uint16_t status = LrgParseHeader(bytes, sizeof bytes, &header))
        return status;
    int32_t columns = 0, tileRows = 0;
    LrgLevelTiles(header.width, header.height, &columns, &tileRows);
    // Column 0 of the row after the last is the end of level 0's table.
    if (static_cast<uint64_t>(LrgTileOffset(header, 0, 0, tileRows)) > TiffIOSizeOf(io))
        return kLrgUnusable;
    const auto channels = static_cast<uint16_t>(LrgChannels(header.mode));
    const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(header.width)} * channels;
    if (rowBytes > kLrgLargestRow)
        return kRasterNoMemory;
    // As many rows as fit in 61440 bytes, but at least one and no more than the image has. 1000
    // RGB pixels take 3000 bytes a row, so 20 rows.
    const uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(1, kLrgRowCacheBytes / rowBytes),
                                                 static_cast<uint64_t>(header.height));

    uint16_t status = 0;
    // Keeps the first failure; later calls still run but cannot replace it.
    auto set = [&](uint16_t result) {
        if (status == 0)
            status = result;
    };
    const auto width = static_cast<uint32_t>(header.width), height = static_cast<uint32_t>(header.height);
    set(SetValue(context, 256, kTiffLong, 1, &width));
    set(SetValue(context, 257, kTiffLong, 1, &height));
    const uint16_t one = 1, inch = 2;
    set(SetValue(context, 259, kTiffShort, 1, &one));
    const uint16_t photometric = header.mode == kLrgModeRgb ? 2 : header.mode == kLrgModeCmyk ? 5 : 1;
    set(SetValue(context, 262, kTiffShort, 1, &photometric));
    const uint16_t eight[4] = {8, 8, 8, 8};
    set(SetValue(context, 258, kTiffShort, channels, eight));
    set(SetValue(context, 277, kTiffShort, 1, &channels));
    // Thousandths to whole units with the fraction kept: 118110 per centimetre gives 118.11, then
    // about 300 per inch. Zero or negative values leave the resolution tags unset.
    float resolution = static_cast<float>(header.resolution * 0.001);
    if (header.unit == kLrgUnitCentimetre)
        resolution *= 2.54f;
    if (resolution > 0) {
        set(SetValue(context, 282, kTiffFloat, 1, &resolution));
        set(SetValue(context, 283, kTiffFloat, 1, &resolution));
        set(SetValue(context, 296, kTiffShort, 1, &inch));
    }
    if (status != 0)
        return status;
    void* block = nullptr;
    if ((status = AllocHandleBuffer(sizeof(LrgRowCache) + capacity * rowBytes, &context->formatPrivate, &block)) != 0)
        return status;
    // The block is raw memory; constructing the struct sets rowCount to 0, so the first LrgReadRow
    // decodes.
    auto* cache = new (block) LrgRowCache;
    cache->header = header;
    cache->rowBytes = static_cast<size_t>(rowBytes);
    cache->capacity = static_cast<uint32_t>(capacity);
    context->formatCode = kLrgFormat;
    context->samplesPerPixel = channels;
    return 0;
}

// Copies part of a row out of the cache, decoding first when the row is not in it.
uint16_t LrgReadRow(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                    uint32_t byteCount, uint8_t* buffer) {
    LrgRowCache* cache = context ? CacheOf(*context) : nullptr;
    if (!cache || uint64_t{firstByte} + byteCount > cache->rowBytes ||
        row >= static_cast<uint32_t>(cache->header.height))
        return kRasterBadValue;
    uint8_t* rows = reinterpret_cast<uint8_t*>(cache + 1);
    // A refill starts at the wanted row: with a capacity of 20, row 45 loads rows 45 to 64.
    // Reading downwards therefore decodes once in 20 rows, reading upwards at every row.
    if (cache->rowCount == 0 || row < cache->firstRow || row >= cache->firstRow + cache->rowCount) {
        const uint32_t count = std::min(cache->capacity, static_cast<uint32_t>(cache->header.height) - row);
        // Emptied first, because a failed decode may already have overwritten some of the rows.
        cache->rowCount = 0;
        if (const uint16_t status = LrgDecodeRowsFrom(io, cache->header, 0, static_cast<int32_t>(row),
                                                      static_cast<int32_t>(count), rows, cache->rowBytes))
            return status;
        cache->firstRow = row;
        cache->rowCount = count;
    }
    std::memcpy(buffer, rows + size_t{row - cache->firstRow} * cache->rowBytes + firstByte, byteCount);
    return 0;
}

uint32_t LrgCachedRowCapacity(const RasterFileContext& context) {
    const LrgRowCache* cache = CacheOf(context);
    return cache ? cache->capacity : 0;
}

// *info is filled only on success. The byte count is worked out in 64 bits, since width times
// height alone can pass 32.
uint16_t LrgLevelInfoOf(const LrgHeader& header, int32_t level, LrgLevelInfo* info) {
    const int32_t channels = LrgChannels(header.mode);
    if (channels == 0 || level < 0 || level >= LrgLevelCount(header.width, header.height))
        return kLrgUnusable;
    LrgLevelInfo out;
    LrgLevelSize(header.width, header.height, level, &out.width, &out.height);
    if (out.width < 1 || out.height < 1)
        return kLrgUnusable;
    out.channels = channels;
    out.bytes = uint64_t{static_cast<uint32_t>(out.width)} * static_cast<uint32_t>(out.height) *
                static_cast<uint32_t>(channels);
    out.pixelsPerInch = LrgLevelPixelsPerInch(header, level);
    *info = out;
    return 0;
}

namespace {

// The row source of a level being written: one band of 128 decoded rows.
struct LevelBands {
    const TiffIOContext* io;
    const LrgHeader* header;
    int32_t level;
    int32_t height;
    size_t rowBytes;
    std::vector<uint8_t> band;
    int32_t bandTop = -1;
};

void WriteLevelRow(MStream* stream, uint32_t row, void* user) {
    auto* source = static_cast<LevelBands*>(user);
    const auto y = static_cast<int32_t>(row);
    // Row 200 belongs to the band that starts at 128. Rows asked for in order decode each band
    // once.
    const int32_t top = y / kLrgTileSide * kLrgTileSide;
    if (top != source->bandTop) {
        source->bandTop = -1;
        const int32_t count = std::min(kLrgTileSide, source->height - top);
        if (const uint16_t status = LrgDecodeRowsFrom(*source->io, *source->header, source->level, top, count,
                                                      source->band.data(), source->rowBytes))
            Raise(status);
        source->bandTop = top;
    }
    stream->WriteBytes(static_cast<int32_t>(source->rowBytes),
                       source->band.data() + size_t{static_cast<uint32_t>(y - top)} * source->rowBytes);
}

}  // namespace

// Parses the header from the stream again, so no opened context is needed. The sizes are checked
// before out is given to the writer.
uint16_t LrgDecodeLevel(const TiffIOContext& io, int32_t level, MStream* out) {
    if (!out)
        return kRasterBadValue;
    uint8_t bytes[kLrgHeaderSize];
    if (TiffIOReadExact(io, 0, kLrgHeaderSize, bytes) != 0)
        return kLrgNotThisFormat;
    LrgHeader header;
    if (const uint16_t status = LrgParseHeader(bytes, sizeof bytes, &header))
        return status;
    LrgLevelInfo info;
    if (const uint16_t status = LrgLevelInfoOf(header, level, &info))
        return status;
    if (info.bytes > kLrgLargestLevelBytes)
        return kRasterNoMemory;
    // The level's table must lie in the file before its first band is
    // asked for.
    int32_t columns = 0, tileRows = 0;
    LrgLevelTiles(info.width, info.height, &columns, &tileRows);
    const int64_t tableEnd = LrgTileOffset(header, level, 0, tileRows);
    if (tableEnd < 0 || static_cast<uint64_t>(tableEnd) > TiffIOSizeOf(io))
        return kLrgUnusable;
    TiffRowImage image;
    image.width = static_cast<uint32_t>(info.width);
    image.height = static_cast<uint32_t>(info.height);
    image.kind = header.mode == kLrgModeRgb ? 3 : header.mode == kLrgModeCmyk ? 4 : 0;
    image.bits = 8;
    image.samples = static_cast<uint16_t>(info.channels);
    // A file without a usable resolution is taken at 72 pixels per inch.
    const auto ppi = static_cast<int32_t>(info.pixelsPerInch > 0 ? info.pixelsPerInch
                                                                 : int64_t{72 * 65536} * info.width / header.width);
    image.fixedResolutionX = image.fixedResolutionY = std::max(ppi, 1);
    // Rounds the 16.16 value to whole pixels: 299.7 becomes 300. At least 1 is stored, also for
    // very small levels.
    image.resolutionX = image.resolutionY = std::max<uint32_t>(1, static_cast<uint32_t>((int64_t{ppi} + 32768) >> 16));
    const std::vector<uint8_t> record = TiffRowImageRecord(image);
    LevelBands source{&io, &header, level, info.height, size_t{static_cast<uint32_t>(info.width)} * info.channels, {}};
    try {
        // A level lower than one tile needs only its own height in rows.
        source.band.resize(source.rowBytes * static_cast<size_t>(std::min(kLrgTileSide, info.height)));
    } catch (const std::bad_alloc&) {
        return kRasterNoMemory;
    }
    const int32_t status = TiffWriteFromRows(out, record.data(), nullptr, nullptr, nullptr, &WriteLevelRow, &source,
                                             nullptr);
    if (status == -108)
        return kRasterNoMemory;
    // Values that do not fit the 16-bit result are replaced, as the cast would turn them into some
    // other code.
    if (status < 0 || status > 0xFFFF)
        return kRasterBadValue;
    return static_cast<uint16_t>(status);
}

}  // namespace iw
