#pragma once
// The working state of one curve-fitting run and the operations its passes
// share: index arithmetic over the sample list (closed outlines wrap, open
// ones clamp), distances, tangents, removal of samples, and the span fitter.
// Private to the fitter (CurveFitPasses.cpp, SpanFit.cpp) and its tests.

#include <cstdint>

#include "Core/Geometry/CurveFit.h"

namespace iw::fit {

struct Vec {
    int16_t x = 0, y = 0;
    friend bool operator==(const Vec&, const Vec&) = default;
};

inline Vec At(const FitPoint& p) { return {p.x, p.y}; }
inline Vec Sub(Vec a, Vec b) {
    return {static_cast<int16_t>(a.x - b.x), static_cast<int16_t>(a.y - b.y)};
}
inline Vec Add(Vec a, Vec b) {
    return {static_cast<int16_t>(a.x + b.x), static_cast<int16_t>(a.y + b.y)};
}
inline Vec Neg(Vec a) { return {static_cast<int16_t>(-a.x), static_cast<int16_t>(-a.y)}; }
inline bool IsZero(Vec v) { return v.x == 0 && v.y == 0; }

// (p + q) >> 1 with a 32-bit sum: rounds toward minus infinity.
inline int16_t Avg(int32_t p, int32_t q) { return static_cast<int16_t>((p + q) >> 1); }
// |dx| + |dy| - min(|dx|, |dy|) / 2 in 16 bits; an overflowing sum gives 29000.
int16_t OctDist(Vec p, Vec q);
// Squared distance from p to the segment a..b.
int32_t SegDist2(Vec a, Vec b, Vec p);
// p moved along v by len (16-bit arithmetic; a zero vector leaves p).
Vec OffsetPointShort(Vec v, int16_t len, Vec p);
// The kind a flag writes out: its low five bits when they are 0, 1 or 2.
inline int KindOf(uint8_t flag) {
    const int low = flag & 0x1F;
    return low <= 2 ? low : flag;
}
// Degrees 0..180 of the direction of v from the horizontal, folded to 0..90.
int16_t AxisAngle(Vec v);

class FitContext {
public:
    FitContext(const FitParams& params, FitPoint* samples, int32_t n, Fixed scale,
               FitPathSink* sink, FitAbortCheck abortCheck);

    // --- State
    FitParams p;
    FitPoint* pts;
    int32_t n;
    int16_t tol = 0;
    int16_t errAllow = 0;
    int16_t errLimit = 0;
    int16_t runLimit = 0;
    int closedState = 0;  // 0 open; 1 closed, first point not emitted; 2 closed, emitted
    bool pressure = false;
    bool smallCheckArmed = false;
    FitPathSink* sink;
    FitAbortCheck abortCheck;

    bool Closed() const { return closedState != 0; }
    bool IsPlain(int32_t i) const { return pts[i].flag == kFitPlain; }
    bool IsAnchor(int32_t i) const { return pts[i].flag != kFitPlain; }
    Vec P(int32_t i) const { return At(pts[i]); }

    // --- Index arithmetic
    int32_t Next(int32_t i) const;
    int32_t Prev(int32_t i) const;
    int32_t Count(int32_t a, int32_t b) const;
    int32_t Mid(int32_t a, int32_t b) const;
    // a + k, wrapping on a closed outline and clamped on an open one.
    int32_t Offset(int32_t a, int32_t k) const;
    int32_t NextAnchor(int32_t i) const;
    int32_t PrevAnchor(int32_t i) const;
    int32_t FirstAnchor() const;
    int32_t AnchorCount() const;
    int16_t Dist(int32_t i, int32_t j) const { return OctDist(P(i), P(j)); }

    // Removes the samples strictly between a and b (b = 0 stands for n);
    // answers the new index of b. lastRemoved receives how many went.
    int32_t RemoveBetween(int32_t a, int32_t b);
    // Removes one sample.
    void RemoveAt(int32_t i);
    // Where index i went in the last RemoveBetween/RemoveAt (i must not
    // have been removed).
    int32_t Remap(int32_t i) const;
    int32_t lastRemoved = 0;

    // Largest distance of the samples strictly between a and b from the
    // chord a..b; limit + 1 as soon as one exceeds limit.
    int16_t MaxDev(int32_t a, int32_t b, int16_t limit) const;

    // --- Tangents
    Vec ForwardTangent(int32_t i) const;
    Vec BackwardTangent(int32_t i) const;

    void CheckAbort() const;

    // --- Start-up (duplicates, pressure, closing) and the passes before
    // the span fitting, in their order.
    void StartUp();
    void RunPasses();

    // --- Passes (CurveFitPasses.cpp)
    void DetectClosed();
    void RemoveDuplicates();
    void WidthAnchors();
    void StairSteps();
    void ClassifyCorners();
    void MarkEnds();
    void MarkExtremes();
    int32_t InsertExtreme(int32_t a, int32_t b, uint8_t kind);
    void AxisRuns();
    int32_t DropCollinear();
    bool StraightRuns();
    void MergeAnchors();
    bool WidthDroppable(int32_t a, int32_t b, int32_t c) const;
    void PromoteKind1();
    void FlatRunAnchors();
    void CollapseFlatRuns();
    void NudgeRunEnds();

    // --- Span fitting (SpanFit.cpp)
    void AllSpans();
    void Span(int32_t a, int32_t b);
    void ArcLength(int32_t a, int32_t b);
    void Evaluate();
    bool SpanFixedTangents(int32_t a, int32_t b, int32_t& split);
    bool SpanFreeTangents(int32_t a, int32_t b, int32_t& split);
    void EmitPoint(Vec anchor, Vec out, Vec nextIn, uint8_t flag, int16_t width);

    // The current span and the fit result.
    int32_t spanA = 0, spanB = 0;
    Vec startTangent, endTangent;
    Vec c1, c2;
    int16_t handle1 = 0, handle2 = 0;
    int32_t worstIndex = 0;
    int32_t worstError = 0;
    int32_t score = 0;
    int16_t arcS = 0;

    // The output record and insertion index.
    Vec recordIn;
    int32_t insertIndex = 0;
    int32_t pointsWritten = 0;
    // The first point of a closed outline, held until the walk ends.
    Vec firstAnchorOut, firstOut;

    // Bounds of the anchors written so far.
    Vec anchorMin{INT16_MAX, INT16_MAX}, anchorMax{INT16_MIN, INT16_MIN};

    // Free-tangent state: the tangents the quarter-sample test accepted, and
    // the handle correction at a smooth start.
    Vec acceptedStart, acceptedEnd;
    Vec correction;

private:
    int32_t removeA_ = 0, removeB_ = 0;
    bool removeWrapped_ = false;
};

}  // namespace iw::fit
