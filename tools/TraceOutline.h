#pragma once
// The outline tracers: a scan-line scanner finds an unvisited boundary
// pixel, a contour follower walks the boundary of its 8-connected region
// clockwise, marking every boundary pixel with a 2-bit crossing mark and
// recording the pixel positions, and the points are fitted into a closed
// filled path. The marks keep the scan-line parity: the number of region
// edges crossed on a row tells whether a pixel lies inside a region already
// traced, so every boundary is traced once. Also the wand's flood fill.
//
// Paths come back in pixel units (y down, pixel x's centre at x + 1.5,
// row y's at y - 0.5); the environment places them (TraceEnv.h).

#include <cstdint>

#include "Core/Object/Object.h"
#include "tools/TracePaths.h"
#include "tools/TraceTypes.h"

namespace iw {

class List;
class Path;

// What every tracer is handed besides the bitmap.
struct TraceTarget {
    TraceFitRecord* fit = nullptr;
    Object* defaultFill = nullptr;  // may be null
    Object* whiteFill = nullptr;    // may be null
    Object* defaultStroke = nullptr;
    Object* layer = nullptr;        // the block's default layer (the new paths' parent); may be null
    const TraceColorTable* colors = nullptr;
};

// The 2-bit marks of a bitmap, most significant pair first.
class ContourMarks {
public:
    ContourMarks(int32_t width, int32_t height);
    uint8_t Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, uint8_t mark);
    void Clear();
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    int32_t width_, height_, rowBytes_;
    std::vector<uint8_t> bits_;
};

// The mark of a boundary pixel left in direction d after arriving in
// direction p, and a new mark combined with an existing one.
uint8_t ContourMarkCode(int p, int d);
uint8_t CombineContourMark(uint8_t existing, uint8_t code);

// The tracers. Each answers a new list of paths (empty when nothing was
// traced) and frees its buffers on every way out.
OPtr<List> Trace1BitOutlines(const TraceBitmap& bitmap, const TraceTarget& target);
OPtr<List> TraceRegionOutlines(TraceBitmap& bitmap, const TraceTarget& target, int16_t colorCount, List* outlines);
OPtr<List> TraceColorOutlines(const TraceBitmap& bitmap, const TraceTarget& target, Fixed scale);
// selection: the quantiser's group of each colour entry (null: every
// colour 1 .. 255 pending, each pass traces the union of the pending ones);
// quantised: the quantiser's grouping ran.
OPtr<List> TraceIsolatedColorOutlines(const TraceBitmap& bitmap, const TraceTarget& target, Fixed scale,
                                      const uint8_t* selection, bool quantised);
// The wand's fill: rewrites the working rectangle so that the region
// around the click is non-white and everything else white.
void WandFloodFill(TraceBitmap& bitmap, const FixedRect& area, FixedPoint click, int16_t tolerance,
                   const TraceColorTable& colors);

// The test of the wand and the region tracer: the distance of two table
// colours.
int32_t TraceColorDistance(const uint16_t a[3], const uint16_t b[3]);

// Exposed for tests: the marks the last contour follower left (the tracers
// keep them only while they run; this traces bitmap with the 1-bit rules
// and answers the marks).
ContourMarks Trace1BitMarks(const TraceBitmap& bitmap, const TraceOptions& options);

}  // namespace iw
