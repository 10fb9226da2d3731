/*
 * Serves pixel ranges of image rows out of a sliding window of decoded rows. OpenRowCache sizes
 * the row buffers and starts the reader, ReadCachedRow moves the window when a row falls outside
 * it and copies the pixels out, and CloseRowCache stops the reader and frees the buffers. A row
 * the buffers cannot hold is decoded straight into the caller's memory, so a cache with no buffers
 * still works, only slower. Reader and format are borrowed pointers used up to the close, so both
 * must outlive the cache.
 */
#include "Core/Render/ImageCacheRows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace iw {

struct RowCache {
    RasterRowReader* reader = nullptr;
    const RasterRowFormat* format = nullptr;
    const RasterStripEntry* strips = nullptr;
    int32_t stripCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t bitsPerPixel = 0;
    int32_t rowLimit = 0;
    // Number of buffers actually allocated; it may be smaller than the window, whose later rows
    // are then not held.
    int32_t rowCount = 0;
    // The window is [first, end), and the buffer at index i belongs to row first + i. Both start
    // at 0, an empty window, so the first read always slides.
    int32_t first = 0;
    int32_t end = 0;
    int32_t previousFirst = 0;
    int32_t previousEnd = 0;
    int32_t stride = 0;
    int32_t reads = 0;
    std::vector<std::unique_ptr<uint8_t[]>> rows;
};

namespace imagecacherows_detail {

void StopReader(RowCache* cache) {
    if (!cache->format)
        return;
    if (cache->format->kind == kRowFormatRX)
        RxRowReaderStop(cache->format, cache->reader);
    else if (cache->format->kind == kRowFormatPNG)
        PngRowReaderStop(cache->format, cache->reader);
}

// Every decode goes through here, cached or direct, so the count includes failed attempts.
int32_t ReadInto(RowCache* cache, int32_t row, uint8_t* buffer, int32_t left, int32_t right) {
    ++cache->reads;
    return ReadRasterRow(cache->reader, cache->format, row, buffer, left, right);
}

// Sets the window to [first, end): rows both windows hold keep their
// buffers; the others are read.
int32_t Slide(RowCache* c, int32_t first, int32_t end) {
    const int32_t oldFirst = c->first;
    const int32_t oldEnd = c->end;
    c->previousFirst = oldFirst;
    c->previousEnd = oldEnd;
    c->first = first;
    c->end = end;
    const int32_t n = c->rowCount;
    std::vector<std::unique_ptr<uint8_t[]>> placed(static_cast<size_t>(n));
    std::vector<bool> have(static_cast<size_t>(n), false);
    if (oldEnd > oldFirst) {
        const int32_t from = std::max(oldFirst, first);
        // Only the first n rows of a window have buffers, hence the two limits with n. With n = 4,
        // going from [0, 4) to [2, 6) moves rows 2 and 3 to places 0 and 1, and rows 4 and 5 are
        // decoded into the two spare buffers.
        const int32_t to = std::min({oldEnd, end, oldFirst + n, first + n});
        for (int32_t r = from; r < to; ++r) {
            placed[static_cast<size_t>(r - first)] = std::move(c->rows[static_cast<size_t>(r - oldFirst)]);
            have[static_cast<size_t>(r - first)] = true;
        }
    }
    // The buffers not reused fill the remaining places.
    size_t spare = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (have[static_cast<size_t>(i)])
            continue;
        // Each move above emptied one buffer slot and filled one place, so as many buffers remain
        // as places, and this search cannot run off the end.
        while (!c->rows[spare])
            ++spare;
        placed[static_cast<size_t>(i)] = std::move(c->rows[spare++]);
    }
    c->rows.swap(placed);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = first + i;
        // A band may start above the image, end below it or be shorter than the buffers; such
        // places keep a buffer but are not decoded.
        if (have[static_cast<size_t>(i)] || row < 0 || row >= end || row >= c->height)
            continue;
        // The whole row is decoded, whatever range the caller wants, because later calls may ask
        // for other columns of it.
        if (const int32_t error = ReadInto(c, row, c->rows[static_cast<size_t>(i)].get(), 0, c->width))
            return error;
    }
    return 0;
}

}  // namespace imagecacherows_detail

int32_t ReadRasterRow(RasterRowReader* reader, const RasterRowFormat*, int32_t row, uint8_t* buffer, int32_t left,
                      int32_t right) {
    if (!reader || !buffer)
        return kRowCacheBadArgument;
    return reader->ReadRow(row, buffer, left, right);
}

int32_t RxRowReaderStart(const RasterRowFormat*, RasterRowReader* reader) { return reader ? reader->Start() : 0; }
void RxRowReaderStop(const RasterRowFormat*, RasterRowReader* reader) {
    if (reader)
        reader->Stop();
}
int32_t PngRowReaderStart(const RasterRowFormat*, RasterRowReader* reader) { return reader ? reader->Start() : 0; }
void PngRowReaderStop(const RasterRowFormat*, RasterRowReader* reader) {
    if (reader)
        reader->Stop();
}

int32_t OpenRowCache(int32_t width, int32_t height, int32_t rowLimit, int32_t largestStrip, int32_t stripCount,
                     const RasterStripEntry* strips, RasterRowReader* reader, const RasterRowFormat* format,
                     RowCache** out) {
    if (out)
        *out = nullptr;
    if (width <= 0 || height <= 0 || !reader || !format || !out)
        return kRowCacheBadArgument;
    auto cache = std::unique_ptr<RowCache>(new (std::nothrow) RowCache);
    if (!cache)
        return -108;
    cache->reader = reader;
    cache->format = format;
    cache->strips = strips;
    cache->stripCount = std::max(0, stripCount);
    cache->width = width;
    cache->height = height;
    cache->bitsPerPixel = int32_t{format->bitsPerSample} * format->samplesPerPixel;
    // Computed in 64 bits since width times depth can exceed 32; the limit below also keeps the
    // stride within int32_t. A depth of 0 gives 0 bytes and is refused.
    const int64_t rowBytes = (int64_t{width} * cache->bitsPerPixel + 7) / 8;
    if (rowBytes <= 0 || rowBytes > (int64_t{1} << 30))
        return kRowCacheBadArgument;
    cache->rowBytes = static_cast<int32_t>(rowBytes);
    cache->stride = RowCacheStrideFor(cache->rowBytes);
    cache->rowLimit = rowLimit;
    // For example, 1000 pixels of 24 bits take 3000 bytes, a stride of 3004, so at most 174 rows
    // fit. A stride above half the budget gives 0 rows, and every read is then direct.
    int32_t rows = (kRowCacheBudget / 2) / cache->stride;
    if (largestStrip == 0 && strips)
        for (int32_t i = 0; i < cache->stripCount; ++i)
            largestStrip = std::max(largestStrip, int32_t{strips[i].lastRow} - strips[i].firstRow);
    rows = std::max(0, std::min({rows, largestStrip, rowLimit}));
    for (int32_t i = 0; i < rows; ++i) {
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(cache->stride)]());
        // Running out of memory here is no error: the cache keeps the buffers it has.
        if (!buffer)
            break;
        cache->rows.push_back(std::move(buffer));
    }
    cache->rowCount = static_cast<int32_t>(cache->rows.size());
    int32_t error = 0;
    if (format->kind == kRowFormatRX) {
        error = RxRowReaderStart(format, reader);
        // A failed start is still followed by a stop; the record is then freed on return and out
        // stays null.
        if (error)
            RxRowReaderStop(format, reader);
    } else if (format->kind == kRowFormatPNG) {
        error = PngRowReaderStart(format, reader);
        if (error)
            PngRowReaderStop(format, reader);
    }
    if (error)
        return error;
    *out = cache.release();
    return 0;
}

int32_t ReadCachedRow(RowCache* cache, int32_t row, int32_t left, int32_t bandFirst, int32_t right,
                      int32_t bandEnd, uint8_t* out) {
    if (!cache || !out)
        return kRowCacheBadArgument;
    left = std::clamp(left, 0, cache->width);
    // Clamping against left turns a reversed range into an empty one.
    right = std::clamp(right, left, cache->width);
    if (row < 0 || row >= cache->height)
        return kRowCacheBadArgument;
    if (row < cache->first || row >= cache->end) {
        // A reversed band becomes an empty window, which leaves the row to the direct read below.
        if (const int32_t error = imagecacherows_detail::Slide(cache, bandFirst, std::max(bandFirst, bandEnd)))
            return error;
    }
    const int32_t index = row - cache->first;
    // A row can be inside the window and still have no buffer: with 4 buffers and the band [10,
    // 20), rows 10 to 13 are held, while row 15 has index 5 and is decoded on each request.
    if (row >= cache->first && row < cache->end && index < cache->rowCount) {
        int32_t length = 0;
        CopyPixelBits(out, cache->rows[static_cast<size_t>(index)].get(), cache->bitsPerPixel, left, right, 1,
                      &length);
        return 0;
    }
    // The reader packs the range from the first byte of out, the same layout CopyPixelBits
    // produces.
    return imagecacherows_detail::ReadInto(cache, row, out, left, right);
}

int32_t CloseRowCache(RowCache* cache) {
    if (!cache)
        return kRowCacheBadArgument;
    // Must come before the delete, as it takes the reader and format from the record.
    imagecacherows_detail::StopReader(cache);
    delete cache;
    return 0;
}

int32_t RowCacheStride(const RowCache* cache) { return cache ? cache->stride : 0; }
int32_t RowCacheRowCount(const RowCache* cache) { return cache ? cache->rowCount : 0; }
int32_t RowCacheRowBytes(const RowCache* cache) { return cache ? cache->rowBytes : 0; }
int32_t RowCacheReadCount(const RowCache* cache) { return cache ? cache->reads : 0; }

void CopyPixelBits(uint8_t* out, const uint8_t* row, int32_t bitsPerPixel, int32_t from, int32_t to, int32_t unit,
                   int32_t* outLength) {
    const int64_t offset = int64_t{bitsPerPixel} * from;
    const int64_t count = int64_t{bitsPerPixel} * std::max(0, to - from);
    const uint8_t* src = row + offset / 8;
    const int64_t bytes = (count + 7) / 8;
    const int shift = static_cast<int>(offset % 8);
    if (shift != 0) {
        for (int64_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>((src[i] << shift) | (src[i + 1] >> (8 - shift)));
    } else if (bytes > 0) {
        std::memcpy(out, src, static_cast<size_t>(bytes));
    }
    if (outLength) {
        // Only the reported length is rounded: 5 bytes with a unit of 4 report 8, but 5 are
        // written.
        const int64_t u = std::max(1, unit);
        *outLength = static_cast<int32_t>((bytes + u - 1) / u * u);
    }
}

}  // namespace iw
