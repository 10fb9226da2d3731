#pragma once
// The anti-aliased renderer's working state (private to Core/Render):
// edges, paints, the span stack and the per-row coverage accumulators of a
// RasterSurface bound to a target.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Render/RasterScan.h"

namespace iw {

inline constexpr int32_t kRasterPaintKindSolid = 0;
inline constexpr int32_t kRasterPaintKindImage = 1;
inline constexpr int32_t kRasterPaintKindGradient = 2;
inline constexpr int32_t kRasterPaintKindClip = 3;

// One level of the clip stack, shared with the stroke state in the
// original bound; a deeper push fails the render.
inline constexpr int32_t kRasterClipSlots = 92;
// Paints recorded per subrow entry of a coverage span.
inline constexpr int32_t kRasterSpanPaints = 12;

struct RasterPaint {
    uint32_t key = 0;
    int32_t sequence = 0;
    int32_t kind = kRasterPaintKindSolid;
    uint32_t colour = 0;
    uint8_t flags = 0;
    uint16_t transferMode = 0;
    bool transparent = false;
    WorkPixel pixel;         // premultiplied
    WorkPixel second;        // the transfer mode's other pattern value
    uint16_t mask = 0xFFFF;  // set bits take `pixel`, clear ones `second`
    RasterPaint* clipParent = nullptr;
    int32_t clipLevel = -1;  // clip paints: their stack level
    // Inside flag (even-odd) or winding count (non-zero), per subrow.
    int32_t winding = 0;
    bool touched = false;
    // Gradients: the pixel-to-gradient matrix, the ramp.
    int32_t gradientType = 0;
    double inverse[6] = {1, 0, 0, 1, 0, 0};
    std::vector<WorkPixel> ramp;  // 257 entries
    std::vector<uint8_t> stopPositions;
    std::vector<uint32_t> stopColours;
    double specMatrix[6] = {1, 0, 0, 1, 0, 0};
    // Images: the source, pixel-to-image matrix and sampling.
    BitmapSource* image = nullptr;
    bool smoothImage = false;
    // The surface's colour transform when the image paint was made, applied
    // to every sample (solid and gradient colours take it when made).
    ColorTransform transform;
    // Image sampling in 32.32 image pixels: the position at pixel (0, row)
    // is rowU + row * stepRowU (likewise v), each pixel to the right adds
    // stepU, stepV. Smoothed images have the half pixel to the samples'
    // centres taken off already.
    int64_t rowU = 0, rowV = 0, stepRowU = 0, stepRowV = 0, stepU = 0, stepV = 0;
    // Direct copies: an opaque image drawn without smoothing, transfer mode
    // or colour transform into a target with a direct-copy row.
    bool directCopy = false;
};

// A span of one subrow and the visible paints over it (`count` pointers
// from `first` in the row's list pool, topmost first).
struct RasterSubSpan {
    int32_t x0, x1;
    uint32_t first, count;
};

// The four bilinear weights (eighths, summing to 8) of the pixels (x, y),
// (x + 1, y), (x, y + 1), (x + 1, y + 1) for fractions fx, fy in 0..8.
const int32_t* RasterBilinearWeights(int32_t fx, int32_t fy);

struct RasterEdgeRecord {
    int16_t x0, y0, cx, cy, x1, y1;
    bool straight;
    int8_t kind;
    int8_t direction;
    RasterPaint* left;
    RasterPaint* right;
};

// The scan loop reads these for every edge on every subrow, in x order:
// what it needs of the edge record is kept here, side by side.
struct RasterActiveEdge {
    const RasterEdgeRecord* edge;
    int32_t x;        // current x in whole subpixels
    int32_t lastRow;  // exclusive
    // Lines: the exact x at the current row's centre is q + r / den
    // (0 <= r < den, den = 2 (y1 - y0)), and each row adds
    // stepQ + stepR / den, so a line steps without rounding error.
    int32_t q, r, stepQ, stepR, den;
    RasterPaint* left;
    RasterPaint* right;
    bool straight;
    int8_t kind;
    int8_t direction;
};

// The span stack keeps each paint's key beside it, so that finding a
// paint's place reads no paint record.
struct RasterStackEntry {
    uint32_t key;
    RasterPaint* paint;
};

struct RasterScanState {
    RasterTarget target;
    bool smooth = true;
    int32_t scale = 4;
    int32_t minWidth = 4;
    bool backgroundKept = true;
    bool smoothImages = true;
    int32_t ditherMode = 1;
    int32_t clipMarker = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;  // subpixels
    int32_t originX = 0, originY = 0;                  // pixels
    double device[6] = {1, 0, 0, 1, 0, 0};
    double strokeMatrix[6] = {1, 0, 0, 1, 0, 0};  // maps line widths
    ColorTransform transform;

    std::vector<RasterEdgeRecord> edges;
    std::vector<std::vector<int32_t>> buckets;
    std::vector<RasterActiveEdge> active;
    std::vector<std::unique_ptr<RasterPaint>> paints;
    std::vector<RasterPaint*> hash[32];
    int32_t sequence = 0;
    RasterPaint* clipPaint = nullptr;
    std::vector<uint32_t> clipStack;  // sequence << 18 at each level's start
    int32_t clipOverflow = 0;        // levels pushed past the last slot
    int32_t failure = 0;

    // Figure state.
    int32_t curX = 0, curY = 0;
    bool figureOpen = false;
    RasterPaint* figurePaint[2] = {nullptr, nullptr};
    // The paints and kind the edge builders give new edges.
    RasterPaint* edgePaint[2] = {nullptr, nullptr};
    int32_t edgeKind = kRasterNonZero;
    int32_t edgeDirFlip = 1;
    int32_t figureKind = kRasterNonZero;
    int32_t splitDepth = 0;
    int32_t strokeMode = 0;  // 0 none, 1 hairline, 2 wide
    int32_t lineWidth = 4;
    int32_t lineCap = kRasterCapButt;
    int32_t lineJoin = 0;
    RasterPaint* strokePaint = nullptr;
    // The stroked figure's points in subpixels (doubles for the offsets).
    std::vector<std::pair<double, double>> strokePoints;
    // A hairline's side points: the previous piece's ends (first side x, y,
    // second side x, y) and the first piece's starts, for the caps.
    bool hasPrevThin = false;
    int32_t prevThin[4] = {};
    int32_t firstThin[4] = {};
    int32_t thinSplitDepth = 0;

    // Scanning.
    std::vector<RasterStackEntry> stack;  // highest key first
    std::vector<RasterPaint*> touchedPaints;
    std::vector<RasterPaint*> visible;
    bool visibleDirty = true;
    // The opaque paint that ends the visible list, or null.
    RasterPaint* floor = nullptr;
    // The spans of the current pixel row's subrows (one subrow without
    // anti-aliasing), resolved together when the pixel row is complete; the
    // visible lists they name; where the current list starts in the pool.
    std::vector<RasterSubSpan> subSpans[4];
    std::vector<RasterPaint*> listPool;
    uint32_t listFirst = 0;
    bool spansPending = false;
    std::vector<WorkPixel> sampleBuffer;
    int32_t spanX = 0;
    int32_t subrow = 0;
    int32_t pixelRow = 0;
    // Per pixel of the row: the colour sum of the covered samples.
    std::vector<uint32_t> acc;
    int32_t accFrom = 0, accTo = 0;  // touched pixel range
    std::vector<WorkPixel> rowBuffer;
    std::vector<WorkPixel> backBuffer;
    std::vector<int32_t> errors;
    std::vector<std::unique_ptr<BitmapSource>> sources;
};

}  // namespace iw
