#include "Core/ImageLib/LrgFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/ImageLib/RasterFile.h"

namespace iw {

namespace {

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

bool Readable(size_t size, int64_t at, int64_t count) {
    return at >= 0 && count >= 0 && static_cast<uint64_t>(at) <= size && static_cast<uint64_t>(count) <= size - static_cast<uint64_t>(at);
}

}  // namespace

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

void LrgLevelSize(int32_t width, int32_t height, int32_t level, int32_t* levelWidth, int32_t* levelHeight) {
    const int32_t shift = std::clamp(level, 0, 30);
    *levelWidth = std::max(width, 0) >> shift;
    *levelHeight = std::max(height, 0) >> shift;
}

void LrgLevelTiles(int32_t levelWidth, int32_t levelHeight, int32_t* columns, int32_t* rows) {
    *columns = levelWidth > 0 ? (levelWidth - 1) / kLrgTileSide + 1 : 0;
    *rows = levelHeight > 0 ? (levelHeight - 1) / kLrgTileSide + 1 : 0;
}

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

int32_t LrgLevelPixelsPerInch(const LrgHeader& header, int32_t level) {
    int64_t ppi = int64_t{header.resolution / 1000} << 16;
    if (header.unit == kLrgUnitCentimetre)
        ppi = ppi * 254 / 100;
    else if (header.unit != kLrgUnitInch)
        return 0;
    int32_t w = 0, h = 0;
    LrgLevelSize(header.width, header.height, level, &w, &h);
    if (header.width <= 0)
        return 0;
    ppi = ppi * w / header.width;
    return static_cast<int32_t>(std::clamp<int64_t>(ppi, 0, INT32_MAX));
}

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
        std::memset(out, 0, kLrgTileBytes);
        const uint8_t* code = file + at + 5;
        const uint8_t* end = code + length;
        int32_t written = 0;
        while (code < end && written < kLrgTileBytes) {
            const uint8_t c = *code++;
            if (c < 0x80) {
                // c literal bytes, as many as the codes hold and the channel takes.
                const int64_t held = std::min<int64_t>(c, end - code);
                const int32_t n = static_cast<int32_t>(std::min<int64_t>(held, kLrgTileBytes - written));
                std::memcpy(out + written, code, static_cast<size_t>(n));
                written += n;
                code += held;
            } else {
                if (code >= end)
                    break;
                const int32_t n = std::min(c & 0x7F, kLrgTileBytes - written);
                std::memset(out + written, *code++, static_cast<size_t>(n));
                written += n;
            }
        }
        return 5 + int64_t{length};
    }
    default:
        return -1;
    }
}

uint16_t LrgDecodeRows(const uint8_t* file, size_t size, const LrgHeader& header, int32_t level, int32_t firstRow,
                       int32_t rowCount, uint8_t* buffer, size_t rowBytes) {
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
    if (!Readable(size, 0, tableEnd))
        return kLrgUnusable;
    std::vector<uint8_t> scratch(kLrgTileBytes);
    const int32_t lastRow = firstRow + rowCount;
    for (int32_t band = firstRow / kLrgTileSide; band * kLrgTileSide < lastRow; ++band) {
        const int32_t bandTop = band * kLrgTileSide;
        const int32_t from = std::max(firstRow, bandTop), to = std::min(lastRow, bandTop + kLrgTileSide);
        for (int32_t column = 0; column < columns; ++column) {
            int64_t at = Le32(file + LrgTileOffset(header, level, column, band));
            const int32_t left = column * kLrgTileSide;
            const int32_t pixels = std::min(kLrgTileSide, width - left);
            for (int32_t channel = 0; channel < channels; ++channel) {
                const int64_t used = LrgDecodeTileChannel(file, size, at, scratch.data());
                if (used == -1)
                    return kLrgNotThisFormat;
                if (used < 0)
                    return kLrgUnusable;
                at += used;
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

}  // namespace iw
