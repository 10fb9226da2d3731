/*
 * Fills trace option records, allocates white bitmaps, reads and writes their pixels and gathers
 * contour points. MakeTraceBitmap sizes rows with TraceRowStride, and the pixel functions step by
 * the stride stored in the bitmap. They check neither depth nor bounds: the Ink pair needs 1 bit a
 * pixel, the Index pair 8, with x and y counted from base, not from left and top.
 */
#include "tools/TraceTypes.h"

#include "Core/Object/ExceptionRec.h"

namespace iw {

// Same values as the record's defaults except isolate, 0 instead of 1, and the mode, which makes
// areaPaths the areas to trace inside.
TraceOptions NoToolTraceOptions(List* areaPaths) {
    TraceOptions o;
    o.colorCount = 16;
    o.greys = 0;
    o.depth = 16;
    o.layers = 0;
    o.isolate = 0;
    o.pathKind = 0;
    o.uniform = 1;
    o.lineWidth = 3;
    o.resolution = 1;
    o.tightness = 5;
    o.noise = 5;
    o.askBeforeRetry = 1;
    o.cmyk = 0;
    o.tolerance = 75;
    o.areaPaths = areaPaths;
    o.mode = kTraceModeInside;
    return o;
}

int32_t TraceRowStride(int32_t width, int32_t bits) {
    // Rounds up to whole 4-byte units: at 1 bit, 32 pixels give 63 / 8 = 7, cut to 4; 33 give 64 /
    // 8 = 8.
    return ((bits * width + 31) / 8) & ~3;
}

OwnedTraceBitmap MakeTraceBitmap(int32_t width, int32_t height, int16_t depth) {
    OwnedTraceBitmap out;
    out.width = width;
    out.height = height;
    const int32_t stride = TraceRowStride(width, depth);
    // White: set bits at 1 bit, byte 255 (index 0) at 8 bits, all ones at 16.
    out.bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0xFF);
    // base points into the vector's block: moving the record keeps it valid, while a copy's base
    // still points into the source's bytes.
    out.bitmap.base = out.bytes.data();
    out.bitmap.stride = stride;
    out.bitmap.depth = depth;
    out.bitmap.left = 0;
    out.bitmap.top = 0;
    out.bitmap.right = width * kFixedOne;
    out.bitmap.bottom = height * kFixedOne;
    return out;
}

bool TraceInk(const TraceBitmap& bm, int32_t x, int32_t y) {
    const uint8_t b = bm.base[static_cast<size_t>(y) * static_cast<size_t>(bm.stride) + static_cast<size_t>(x / 8)];
    return ((b >> (7 - x % 8)) & 1) == 0;
}

void SetTraceInk(TraceBitmap& bm, int32_t x, int32_t y, bool ink) {
    uint8_t& b = bm.base[static_cast<size_t>(y) * static_cast<size_t>(bm.stride) + static_cast<size_t>(x / 8)];
    const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
    b = ink ? static_cast<uint8_t>(b & ~bit) : static_cast<uint8_t>(b | bit);
}

uint8_t TraceIndex(const TraceBitmap& bm, int32_t x, int32_t y) {
    return static_cast<uint8_t>(
        255 - bm.base[static_cast<size_t>(y) * static_cast<size_t>(bm.stride) + static_cast<size_t>(x)]);
}

void SetTraceIndex(TraceBitmap& bm, int32_t x, int32_t y, uint8_t index) {
    bm.base[static_cast<size_t>(y) * static_cast<size_t>(bm.stride) + static_cast<size_t>(x)] =
        static_cast<uint8_t>(255 - index);
}

TracePointBuffer::TracePointBuffer() : points_(static_cast<size_t>(kTracePointGrowth)) {}

void TracePointBuffer::Add(const TracePoint& p) {
    // One slot stays free: the 500th point grows the buffer to 1000, and at capacity 30000 the
    // 30000th raises.
    if (count_ >= Capacity() - 1) {
        if (Capacity() >= kTracePointLimit)
            Raise(kErrTraceLimit);
        points_.resize(points_.size() + static_cast<size_t>(kTracePointGrowth));
    }
    points_[static_cast<size_t>(count_++)] = p;
}

}  // namespace iw
