#pragma once
// Curve fitting of sampled points: the pencil and the auto-trace hand the
// samples of one stroke or outline to the fitter, which removes duplicates
// and pixel stair steps, finds corners and extreme points, drops points on
// straight runs, merges close anchors and fits one cubic Bezier per span
// between anchors, splitting spans while the fit error is too large.
//
// Everything runs on 16-bit integers in the caller's sample space; the points
// written out hold the same coordinates as 16.16 values. The fitter changes
// the sample array in place (samples are moved, merged and removed).
//
// This header is the geometry side: it knows samples and output points, not
// elements. FitCurve (Core/Db/FitCurve.h) runs it into a new Path element.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

// Sample counts are 16-bit: more samples than this are refused with
// ExceptionRec 47 (err::kRunaway) instead of wrapping.
inline constexpr int32_t kMaxFitSamples = 32767;

// One sample. flag is the sample's role: kFitPlain for a plain sample (callers
// deliver every sample so), otherwise an anchor whose low five bits are the
// point kind written out.
struct FitPoint {
    int16_t x = 0, y = 0;
    uint8_t flag = 0xF0;
    uint8_t turn = 0;    // turning angle in whole degrees 0..180
    int16_t width = 0;   // pressure width; 0 without pressure
    friend bool operator==(const FitPoint&, const FitPoint&) = default;
};

inline constexpr uint8_t kFitPlain = 0xF0;
inline constexpr uint8_t kFitCorner = 0x00;
inline constexpr uint8_t kFitConnector = 0x01;   // tangent along the line to the neighbouring anchor
inline constexpr uint8_t kFitSmooth = 0x02;
inline constexpr uint8_t kFitEnd = 0x20;         // end anchor (kind 0)
inline constexpr uint8_t kFitSplit = 0x22;       // smooth anchor where a span was split
inline constexpr uint8_t kFitClosedStart = 0x42; // smooth start of a closed outline
inline constexpr uint8_t kFitHorizontal = 0x82;  // smooth, horizontal tangent
inline constexpr uint8_t kFitVertical = 0x62;    // smooth, vertical tangent

// The two words of the calling tool's settings that the fitter reads.
struct FitToolSettings {
    int16_t minimumSize = 0;
    int16_t mode = 1;  // 1 switches the small-result check off
};

struct FitParams {
    int16_t errorLevel = 0;       // fit error allowance (converted at start)
    int16_t straightPercent = 0;  // straight-run tolerance, percent of the run length
    int16_t straightCap = 0;      // straight-run tolerance cap (scaled)
    int16_t snapOffset = 0;       // small offset for axis snapping (scaled)
    int16_t closeDistance = 0;    // closing distance (scaled)
    int16_t tangentRadius = 0;    // tangent neighbourhood radius (scaled)
    int16_t tangentCount = 0;     // tangent neighbour count
    int16_t cornerAngle = 0;      // corner angle in degrees
    int16_t anchorSpacing = 0;    // minimum anchor spacing (scaled)
    int16_t maxSpan = 0;          // longest span fitted in one piece, in samples
    int16_t longRun = 0;          // long-run length (scaled)
    int16_t spare = 0;            // carried, not read
    uint8_t mergeOnAxis = 0;
    uint8_t extremes = 0;
    uint8_t keepEnds = 0;
    uint8_t tightLimits = 0;
    uint8_t fixedTangents = 0;    // 1: fixed-tangent span fitting (pencil); 0: free tangents (trace)
    uint8_t traceRules = 0;
    const FitToolSettings* settings = nullptr;  // null: no small-result check
};

// The parameter sets of the two callers: the pencil at precision 1..10 and
// the auto-trace at its tolerance setting.
FitParams PencilFitParams(int16_t precision, const FitToolSettings* settings);
FitParams TraceFitParams(int16_t traceTolerance, const FitToolSettings* settings);

// Receives the fitted outline one point at a time. Every point is a path
// point record with run-time flags 0 and curve flags 9; index is where it goes
// (it grows by one per point, except that a closed outline's first point is
// inserted last, at index 0).
class FitPathSink {
public:
    virtual void InsertPoint(int32_t index, int16_t kind, FixedPoint anchor, FixedPoint in,
                             FixedPoint out) = 0;

protected:
    ~FitPathSink() = default;
};

// The user-abort check polled every sixteen samples of the corner pass and
// before every span; answering true throws ExceptionRec 0 (context 0).
using FitAbortCheck = bool (*)();

struct FitRunResult {
    int32_t pointsWritten = 0;
    bool closed = false;
    bool pressure = false;   // some sample had a width above 0
    bool tooSmall = false;   // the small-result check was armed and failed
};

// Runs the whole fit over samples[0..n): start-up, the passes and the span
// fitting, writing the points into sink. The array is changed in place.
// Raises 47 for n above kMaxFitSamples, 0 when the user cancels, and passes
// on whatever the sink raises.
FitRunResult FitSamples(const FitParams& params, FitPoint* samples, int32_t n, Fixed scale,
                        FitPathSink& sink, FitAbortCheck abortCheck);

}  // namespace iw
