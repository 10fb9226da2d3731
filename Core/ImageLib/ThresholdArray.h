#pragma once
// Halftone threshold arrays: the tile of ranks that reproduces a screen of
// a frequency, angle and spot shape at an output resolution, for the
// one-bit conversion of images (ThresholdRow16 in PixelRows.h compares
// samples with it). The screen cell is a lattice vector of whole device
// pixels (the rational-tangent method); the spot function is evaluated over
// one cell, its pixels ranked, and each rank written to every pixel of its
// lattice class.
//
// 16-bit results: 0 success, 0x4002 no cache record, 0x5101 a spot kind
// other than 1 (round dot) or 2 (line), 0x4001 a buffer cannot be had (the
// cache then keeps the new parameters and no tile).

#include <cstdint>
#include <vector>

namespace iw {

inline constexpr uint16_t kThresholdNoMemory = 0x4001;
inline constexpr uint16_t kThresholdNoCache = 0x4002;
inline constexpr uint16_t kThresholdBadSpot = 0x5101;

// The limits of the working buffers: a frequency whose cell needs more
// goes up by one line per inch until it fits.
inline constexpr uint32_t kThresholdMaxTileBytes = 30000;
inline constexpr uint32_t kThresholdMaxCellBytes = 30000;
inline constexpr double kThresholdMinCell = 2.828427;
inline constexpr double kThresholdMaxCell = 170.0;

struct ThresholdRequest {
    uint16_t resolution = 0;  // dots per inch
    int16_t spotKind = 1;     // 1 round dot, 2 line
    int16_t angle = 45;       // degrees
    uint16_t frequency = 0;   // lines per inch
};

// The last computation and its results. The tile holds height rows of
// width + 16 ranks: each row runs on 16 ranks past the period, so that a
// group of 16 thresholds read from any phase below width stays in the row.
struct ThresholdCache {
    bool valid = false;
    ThresholdRequest request;
    uint16_t width = 0;       // the period S of a row
    uint16_t height = 0;      // g rows
    uint32_t levels = 0;      // width x height + 1
    uint16_t rowShift = 0;    // a row's pattern moved on by this many columns against the row above
    std::vector<uint16_t> tile;
    uint32_t computations = 0;  // how often the tile was computed (not taken from the cache)
};

// Computes the tile for the request into the cache, or takes it from the
// cache when the request equals the cached one.
uint16_t ComputeThresholdArray(const ThresholdRequest& request, ThresholdCache* cache);

// The cell vector of a request after the frequency adjustments: (a, b),
// both non-negative, and the frequency and cell size used.
struct ThresholdGeometry {
    int32_t a = 0, b = 0, g = 0, p = 0, q = 0;
    double cell = 0;
    uint32_t frequency = 0;
};
ThresholdGeometry ThresholdCellGeometry(const ThresholdRequest& request);

}  // namespace iw
