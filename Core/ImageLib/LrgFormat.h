#pragma once
// LRG files: the tiled, multi-resolution raster format ("ZORV LARGE
// FORMAT"). A 512-byte little-endian header, then the tile offset tables of
// the levels one after the other (level 0 first, one 32-bit file offset a
// tile, row by row), then the tiles. Level n is level 0 halved n times; a
// level is cut into tiles of 128 x 128 pixels; a tile holds its channels one
// after the other, each 16384 bytes of one 8-bit component, stored raw, as
// runs or as one solid byte.
//
// These routines work on the file's bytes in memory and check every size
// and offset the file gives against the bytes there are before they use it.

#include <cstddef>
#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

class MStream;

inline constexpr int32_t kLrgHeaderSize = 512;
inline constexpr int32_t kLrgVersion = 100;
inline constexpr int32_t kLrgTileSide = 128;
inline constexpr int32_t kLrgTileBytes = kLrgTileSide * kLrgTileSide;
inline constexpr int32_t kLrgMaxLevels = 8;
// A file that is not an LRG file, or a tile channel of unknown kind.
inline constexpr uint16_t kLrgNotThisFormat = 20750;
// Content that cannot be used: a tile or table outside the file.
inline constexpr uint16_t kLrgUnusable = 14;

// Colour modes of the header.
inline constexpr int32_t kLrgModeRgb = 0, kLrgModeCmyk = 1, kLrgModeGrey = 2;
// Resolution units of the header.
inline constexpr int32_t kLrgUnitInch = 0, kLrgUnitCentimetre = 1;

struct LrgHeader {
    int32_t width = 0;       // level 0, pixels
    int32_t height = 0;
    int32_t unit = 0;        // kLrgUnitInch or kLrgUnitCentimetre
    int32_t resolution = 0;  // pixels per unit times 1000
    int32_t mode = 0;        // kLrgModeRgb, kLrgModeCmyk or kLrgModeGrey
};

// Reads the header from the first bytes of a file. kLrgNotThisFormat for
// fewer than 512 bytes, a wrong magic, a version other than 100 or a mode
// other than 0, 1, 2. A width or height below 1 is kLrgUnusable.
uint16_t LrgParseHeader(const uint8_t* bytes, size_t size, LrgHeader* header);
// 3, 4 or 1 for the modes 0, 1, 2; 0 for any other.
int32_t LrgChannels(int32_t mode);
// 1 plus the number of halvings made while both sides are at least 128, at
// most 8 (0 for a side below 1).
int32_t LrgLevelCount(int32_t width, int32_t height);
// The level's width and height (level 0's halved level times).
void LrgLevelSize(int32_t width, int32_t height, int32_t level, int32_t* levelWidth, int32_t* levelHeight);
// Tile columns and rows of a level: each side divided by 128, rounded up.
void LrgLevelTiles(int32_t levelWidth, int32_t levelHeight, int32_t* columns, int32_t* rows);
// Where the table entry of tile (column, row) of the level lies in the file:
// 512 + 4 x (tiles of the levels below) + 4 x (column + row x columns).
int64_t LrgTileOffset(const LrgHeader& header, int32_t level, int32_t column, int32_t row);
// The level's resolution in pixels per inch, 16.16: the header's whole
// pixels per unit (the division by 1000 drops the fraction), times 2.54 for
// centimetres, scaled by the level's width over level 0's. 0 for another
// unit, a resolution below one pixel per unit, or a zero width.
int32_t LrgLevelPixelsPerInch(const LrgHeader& header, int32_t level);

// Decodes one tile channel starting at file offset at into out (16384
// bytes). Answers the bytes the channel occupies (1 + 16384, 1 + 4 + L or
// 1 + 1), or -1 for an unknown kind, and -2 when the channel runs past the
// end of the file. A run that would write past the channel's 16384 bytes
// stops there; bytes the codes leave unwritten are 0.
int64_t LrgDecodeTileChannel(const uint8_t* file, size_t size, int64_t at, uint8_t* out);

// Decodes rows firstRow .. firstRow + rowCount - 1 of a level into buffer,
// pixel-interleaved (channel j of pixel x at x x channels + j), one row every
// rowBytes bytes (at least channels x level width). 0 when done;
// kLrgNotThisFormat for a tile channel of unknown kind; kLrgUnusable for
// rows or a level outside the image, a table or tile outside the file, or a
// buffer row too short.
uint16_t LrgDecodeRows(const uint8_t* file, size_t size, const LrgHeader& header, int32_t level, int32_t firstRow,
                       int32_t rowCount, uint8_t* buffer, size_t rowBytes);

// The same on a file read through an input-output procedure.
uint16_t LrgDecodeRowsFrom(const TiffIOContext& io, const LrgHeader& header, int32_t level, int32_t firstRow,
                           int32_t rowCount, uint8_t* buffer, size_t rowBytes);

// The largest level LrgDecodeLevel decodes into memory, in pixel bytes.
inline constexpr uint64_t kLrgLargestLevelBytes = uint64_t{64} << 20;

// The raster description of one level: its size and channels, its pixel
// bytes, and its resolution in pixels per inch (16.16), scaled with the
// level's width so that every level covers the area of level 0.
struct LrgLevelInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    uint64_t bytes = 0;
    int32_t pixelsPerInch = 0;
};
// kLrgUnusable for a level outside 0 .. LrgLevelCount - 1.
uint16_t LrgLevelInfoOf(const LrgHeader& header, int32_t level, LrgLevelInfo* info);

// Decodes a whole level into an uncompressed little-endian TIFF written into
// out (a stream open for writing, from its start): RGB, separated CMYK or
// black-is-zero grey, 8 bits, at the level's resolution. The tiles are
// decoded one band of 128 rows at a time. 0; kLrgNotThisFormat for a file
// that is not an LRG file or a tile channel of unknown kind; kLrgUnusable
// for a level outside the image or a table or tile outside the file;
// kRasterNoMemory for a level above kLrgLargestLevelBytes (checked before
// anything is allocated or written); a code the stream raises. On failure
// out holds nothing usable.
uint16_t LrgDecodeLevel(const TiffIOContext& io, int32_t level, MStream* out);

// The raster front end's opener: fills the context as an uncompressed 8-bit
// image in TIFF terms (RGB, separated CMYK or black-is-zero grey; the
// resolution in pixels per inch) and makes its row cache: as many whole
// rows of level 0 as fit in 61440 bytes, at least one. kLrgNotThisFormat
// for a file that is not an LRG file, kLrgUnusable for one whose level 0
// table lies outside the file, kRasterNoMemory for rows of more than 256 MB
// or a cache that cannot be had.
uint16_t LrgOpen(const TiffIOContext& io, RasterFileContext* context);
// Copies byteCount bytes from firstByte of a level 0 row, refilling the row
// cache from that row on when it does not hold it. 0x5101 for bytes outside
// the row or a context LrgOpen did not open; the decoder's errors pass on.
uint16_t LrgReadRow(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                    uint32_t byteCount, uint8_t* buffer);
// The number of rows the cache of an opened context holds (0 for another).
uint32_t LrgCachedRowCapacity(const RasterFileContext& context);

}  // namespace iw
