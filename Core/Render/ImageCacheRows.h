#pragma once
// The raster row cache: a band of decoded image rows that the bitmap
// writers and the software rasteriser read strips of a raster image
// through, so that the image is decoded once per band and not once per
// output row. At most half a megabyte of rows, never more than the largest
// strip or the caller's band; rows shared by two successive bands are moved
// by swapping buffers, never read again.
//
// Sizes are 32-bit (a row of more than 65535 bytes is cached like any
// other) and the pixel range asked for is clamped to the row.
//
// The row decoding belongs to the raster-image and import subsystems: the
// cache reads through ReadRasterRow, which hands the row to the reader, and
// starts and stops the format's reader ("RX" or PNG) around its life.

#include <cstddef>
#include <cstdint>

namespace iw {

// Error: a missing record or argument.
inline constexpr int32_t kRowCacheBadArgument = 0x5101;
// The memory the cached rows may take: half of this budget.
inline constexpr int32_t kRowCacheBudget = 1048576;

// The first word of a format record: the reader kind.
inline constexpr uint16_t kRowFormatRX = 0x5852;   // "RX"
inline constexpr uint16_t kRowFormatPNG = 0x5089;

// The format record of an image, as far as the cache reads it.
struct RasterRowFormat {
    uint16_t kind = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
};

// One entry of an image's strip table: its first and last row.
struct RasterStripEntry {
    uint16_t firstRow = 0;
    uint16_t lastRow = 0;
};

// A source of decoded rows: pixels left to right (exclusive) of a row into
// the buffer, packed from its first byte; 0 or an error code.
class RasterRowReader {
public:
    virtual ~RasterRowReader() = default;
    virtual int32_t ReadRow(int32_t row, uint8_t* buffer, int32_t left, int32_t right) = 0;
    // Called when the format's reader starts and stops; 0 or an error code.
    virtual int32_t Start() { return 0; }
    virtual void Stop() {}
};

// One decoded row through the reader; 0x5101 without reader or buffer.
int32_t ReadRasterRow(RasterRowReader* reader, const RasterRowFormat* format, int32_t row, uint8_t* buffer,
                      int32_t left, int32_t right);
// The format readers' start and stop.
int32_t RxRowReaderStart(const RasterRowFormat* format, RasterRowReader* reader);
void RxRowReaderStop(const RasterRowFormat* format, RasterRowReader* reader);
int32_t PngRowReaderStart(const RasterRowFormat* format, RasterRowReader* reader);
void PngRowReaderStop(const RasterRowFormat* format, RasterRowReader* reader);

struct RowCache;

// A cache for an image of width x height pixels; 0 and the record in out,
// or an error code (0x5101 for a missing size, reader or format) and null.
// largestStrip 0 takes the largest first-to-last difference of the table.
int32_t OpenRowCache(int32_t width, int32_t height, int32_t rowLimit, int32_t largestStrip, int32_t stripCount,
                     const RasterStripEntry* strips, RasterRowReader* reader, const RasterRowFormat* format,
                     RowCache** out);
// Pixels left to right (exclusive) of a row into out, which holds at least
// the row's bytes plus one; the band [bandFirst, bandEnd) is the window the
// cache holds from now on. 0 or an error code.
int32_t ReadCachedRow(RowCache* cache, int32_t row, int32_t left, int32_t bandFirst, int32_t right,
                      int32_t bandEnd, uint8_t* out);
int32_t CloseRowCache(RowCache* cache);

// The record's sizes, for the callers that allocate around it.
int32_t RowCacheStride(const RowCache* cache);
int32_t RowCacheRowCount(const RowCache* cache);
int32_t RowCacheRowBytes(const RowCache* cache);
// Rows read from the reader since the cache was opened.
int32_t RowCacheReadCount(const RowCache* cache);

// The stride of a cached row of rowBytes: one spare byte, rounded up to a
// multiple of 4.
constexpr int32_t RowCacheStrideFor(int32_t rowBytes) { return (rowBytes + 1 + 3) / 4 * 4; }

// Copies pixels from to to (exclusive) of a row of bitsPerPixel into out,
// shifted to start at out's first bit; outLength gets the byte count
// rounded up to a multiple of unit. The row must have a byte to spare after
// the last pixel read.
void CopyPixelBits(uint8_t* out, const uint8_t* row, int32_t bitsPerPixel, int32_t from, int32_t to, int32_t unit,
                   int32_t* outLength);

}  // namespace iw
