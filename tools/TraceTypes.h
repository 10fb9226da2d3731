#pragma once
// The records the auto-trace passes between its job (TraceJob.h), its
// environment (TraceEnv.h) and its tracers (TraceOutline.h,
// TraceCentreLine.h): the trace settings, the bitmap being traced, its
// colour table and the point records of a contour.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/MList.h"
#include "Core/Object/Object.h"

namespace iw {

// A fixed buffer of a tracer is full: a contour or a peel walk of 30000
// points, a wand frontier of 32000 points, 32000 paths of a colour trace, or
// a white colour contour that reaches the bitmap border.
inline constexpr int32_t kErrTraceLimit = 58;
// What an out-of-memory error of the trace commit is reported as.
inline constexpr int32_t kErrTraceMemory = 43;
// The warning when a centre-line trace cannot thin its regions.
inline constexpr int32_t kWarnCentreLineThin = 17;

inline constexpr int32_t kTracePointLimit = 30000;
inline constexpr int32_t kTracePointGrowth = 500;
inline constexpr int32_t kTraceWalkLimit = 29999;
inline constexpr int32_t kWandFrontierStart = 300;
inline constexpr int32_t kWandFrontierGrowth = 100;
inline constexpr int32_t kWandFrontierLimit = 32000;
inline constexpr int32_t kTracePathLimit = 32000;
// The most entries a list holds (its growth steps stop short of
// kMListMaxSlots); a list asked for more raises -108.
constexpr int32_t MostListEntries() {
    int32_t capacity = 0;
    for (;;) {
        const int32_t grown = capacity + (capacity <= kMListSmallLimit ? kMListSmallStep : kMListLargeStep);
        if (grown >= kMListMaxSlots)
            return capacity;
        capacity = grown;
    }
}
// The colour trace's result is full at more than kTracePathLimit paths, or
// sooner when its list can take no more: it then raises its own limit
// error (58) rather than the list's out-of-memory error.
inline constexpr int32_t kTracePathCapacity =
    kTracePathLimit + 1 < MostListEntries() ? kTracePathLimit + 1 : MostListEntries();

// Modes of a trace (the trace tool's state when it traces).
inline constexpr int16_t kTraceModeMarquee = 0;
inline constexpr int16_t kTraceModeClick = 1;
inline constexpr int16_t kTraceModeInside = 4;

// Path kinds ("TracePath").
inline constexpr int16_t kTraceOutlines = 0;
inline constexpr int16_t kTraceCentreLines = 1;
inline constexpr int16_t kTraceCentreAndOutlines = 2;
inline constexpr int16_t kTraceOuterEdges = 3;

struct TraceOptions {
    int16_t colorCount = 16;  // "TraceNumColors", 2 to 256
    uint8_t greys = 0;        // "TraceColors" non-zero
    int16_t depth = 16;       // bitmap depth of colour traces: 16 or 8
    int16_t layers = 0;       // "TraceLayer": 0 all, 1 foreground, 2 background
    int16_t isolate = 1;      // "TraceIsolate"
    int16_t pathKind = 0;     // "TracePath"
    uint8_t uniform = 1;      // "TraceUniform"
    int16_t lineWidth = 3;    // "TraceNumPoint"
    int16_t resolution = 1;   // "TraceRes": 0 high, 1 normal, 2 low
    int16_t tightness = 5;    // "TraceTightness" 0 to 10
    int16_t noise = 5;        // "TraceIgnore" 0 to 20
    // Ask before the low-resolution retry; also the colour follower's
    // relaxed diagonal rule, cleared by a colour trace that overflows.
    uint8_t askBeforeRetry = 1;
    uint8_t cmyk = 0;          // "TraceColorMode" non-zero
    int16_t tolerance = 75;    // "WandToolTolerance" 0 to 255
    OPtr<List> areaPaths;            // mode 4 traces inside them; mode 1 receives the wand outlines
    List* selectionPaths = nullptr;  // not owned: the tool's selection paths
    int16_t mode = 0;                // kTraceMode*
    FixedPoint click{};              // the click of mode 1
};

// The record of a trace with no tool (a plug-in tracing inside paths).
TraceOptions NoToolTraceOptions(List* areaPaths);

// The bitmap a tracer reads: rows top first, each stride bytes. 1 bit: a
// set bit is white. 8 bits: a byte is 255 minus the colour index. 16 bits:
// 5-5-5 pixels before the colours are reduced. The working rectangle is in
// 16.16 pixel values.
struct TraceBitmap {
    uint8_t* base = nullptr;
    int32_t stride = 0;
    int16_t depth = 1;
    Fixed left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return (right >> 16) - (left >> 16); }
    int32_t Height() const { return (bottom >> 16) - (top >> 16); }
};

// A bitmap with its own storage (the tests' and the environment's).
struct OwnedTraceBitmap {
    std::vector<uint8_t> bytes;
    TraceBitmap bitmap;
    int32_t width = 0, height = 0;
};
// A bitmap of the depth, every pixel white.
OwnedTraceBitmap MakeTraceBitmap(int32_t width, int32_t height, int16_t depth);
// Pixel access of 1- and 8-bit bitmaps: ink (true: black) and colour index.
bool TraceInk(const TraceBitmap& bitmap, int32_t x, int32_t y);
void SetTraceInk(TraceBitmap& bitmap, int32_t x, int32_t y, bool ink);
uint8_t TraceIndex(const TraceBitmap& bitmap, int32_t x, int32_t y);
void SetTraceIndex(TraceBitmap& bitmap, int32_t x, int32_t y, uint8_t index);
// The row stride of a copy of width pixels at bits per pixel: (bits x
// width + 31) / 8 with the two low bits cleared.
int32_t TraceRowStride(int32_t width, int32_t bits);

// 256 colours of three 16-bit components; a pixel byte b stands for entry
// 255 - b and entry 0 is white.
struct TraceColorTable {
    uint16_t rgb[256][3] = {};
};

// One contour point in eighths of a pixel: x = 8 px + 12, y = 8 py - 4.
struct TracePoint {
    int16_t x = 0, y = 0;
    uint8_t flag = 0xF0;
    uint8_t spare = 0;
    int16_t width = 0;
};
inline TracePoint MakeTracePoint(int32_t px, int32_t py) {
    TracePoint p;
    p.x = static_cast<int16_t>(8 * px + 12);
    p.y = static_cast<int16_t>(8 * py - 4);
    return p;
}

// The point buffer of a tracer: 500 points at first, growing by 500 when
// the count reaches capacity - 1; a capacity already at 30000 raises 58.
class TracePointBuffer {
public:
    TracePointBuffer();
    void Reset() { count_ = 0; }
    void Add(const TracePoint& p);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(points_.size()); }
    TracePoint* Data() { return points_.data(); }
    const TracePoint& At(int32_t i) const { return points_[static_cast<size_t>(i)]; }

private:
    std::vector<TracePoint> points_;
    int32_t count_ = 0;
};

}  // namespace iw
