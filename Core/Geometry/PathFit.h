#pragma once
// Curve fitting and path simplification: dense or distorted contours are
// sampled, their corners and axis extremes found, and the runs between them
// fitted with least-squares cubics (split where the error is too large).
// PHandleRebuildContours (simplify) runs the same fitter with a ladder of
// growing tolerances; PHandleMergeSmooth merges runs of smoothly joined
// segments into single cubics; FitPointList fits a bare list of points.
//
// Fitting always produces output: a run that cannot be fitted is split down
// to straight or two-point segments. A contour whose sample array would hold
// more than kFitMaxSamples entries is copied unchanged; growing the array past
// that while sampling throws 47. Pool errors (-108) and cancel (0) propagate;
// the abort callback is polled between the stages of each contour.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"

namespace iw {

struct PHandle;
struct PContour;
struct PNode;

inline constexpr int32_t kFitMaxSamples = 40960;

// One sample of a contour being fitted (16 bytes).
struct FitSample {
    Fixed x = 0, y = 0;
    Fixed t = 0;  // parameter within the span being fitted
    int32_t flags = 0;
};

// Sample flags.
inline constexpr int32_t kSampleCorner = 0x01;      // span boundary
inline constexpr int32_t kSampleSmooth = 0x02;      // curve sample or smooth anchor
inline constexpr int32_t kSampleLongSide = 0x04;    // takes the tangent of its longer neighbour
inline constexpr int32_t kSampleAnchor = 0x10;      // preferred split point
inline constexpr int32_t kSampleVertical = 0x20;    // vertical tangent
inline constexpr int32_t kSampleHorizontal = 0x40;  // horizontal tangent
inline constexpr int32_t kSampleExtreme = 0x80;     // axis extreme, also a span boundary

// Mode bits: split input curves at x / y extremes, mark x / y extremes.
inline constexpr int kFitSplitX = 1;
inline constexpr int kFitSplitY = 2;
inline constexpr int kFitMarkX = 4;
inline constexpr int kFitMarkY = 8;
constexpr int FitMode(bool keepXExtremes, bool keepYExtremes) {
    return (keepXExtremes ? kFitSplitX | kFitMarkX : 0) | (keepYExtremes ? kFitSplitY | kFitMarkY : 0);
}

// The simplify ladder: tolerance factor of the bounds diagonal, corner
// angle in degrees, samples per curve.
struct SimplifyAttempt {
    double toleranceFactor;
    int cornerAngle;
    int density;
};
inline constexpr SimplifyAttempt kSimplifyAttempts[6] = {{0.01, 30, 16},  {0.012, 30, 16}, {0.025, 30, 16},
                                                         {0.05, 45, 12},  {0.1, 60, 8},    {0.2, 60, 8}};

// A new record with every contour fitted; cornerAngle (16.16 degrees) is
// clamped to 0...180 and density (samples per curve) to 1...32. userWord is
// copied. May split curves of ph at their extremes and move control points
// that lie very near their anchors onto them.
PHandle* PHandleMapContours(PHandle* ph, Fixed tolerance, Fixed cornerAngle, int32_t density, bool keepXExtremes,
                            bool keepYExtremes);
// Simplification: each contour fitted with growing tolerances until its node
// count has dropped by a fifth (one attempt unless allAttempts).
PHandle* PHandleRebuildContours(PHandle* ph, bool keepXExtremes, bool keepYExtremes, bool allAttempts);
// In place: runs of smoothly joined segments become single cubics where one
// fits within the tolerance; the bounds are recomputed.
void PHandleMergeSmooth(PHandle* ph, Fixed tolerance, bool keepAxisTangents);
// Fits the points as one open run appended to result's current contour (a
// new contour starts at the first point when result has none).
void FitPointList(PHandle* result, Fixed tolerance, int mode, int32_t count, const FixedPoint* points);

// One contour; answers true when it was copied unchanged instead of fitted.
bool FitContour(PHandle* result, PContour* contour, Fixed tolerance, Fixed cornerAngle, int32_t density, int mode);
// Simplifies one contour into result; answers the number of attempts made.
int SimplifyContour(PHandle* result, PContour* contour, int mode, bool allAttempts);
void MergeSmoothRuns(PContour* contour, Fixed tolerance, bool keepAxisTangents);
// One cubic through the count nodes from first (count - 1 segments), sampled
// at density points a segment; false when none fits within the tolerance.
bool FitPointRun(const PNode* first, int32_t count, Fixed tolerance, int32_t density, CubicSegment& out);

}  // namespace iw
