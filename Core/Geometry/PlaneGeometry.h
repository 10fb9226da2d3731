#pragma once
// Plane geometry on 16.16 values: points and vectors, band rectangles
// (x0, x1, y0, y1), six-value affine matrices, and the locked buffers the
// raster code works in. Products are the 16.16 product rounded to nearest,
// quotients the saturating rounded FixedDivSaturate, angles 16.16 degrees.
// The point helpers are the curve kernels' own (VectorMath.h) under the
// names the raster code calls them by.

#include <cstddef>
#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/VectorMath.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Memory.h"

namespace iw {

// ---- Points and vectors

// Both coordinates times the factor. out may be p.
inline void ScaleFixedPoint(const FixedPoint& p, Fixed factor, FixedPoint& out) { VectorScale(p, factor, out); }
// q + (p - q) x t: t = 0 gives q, 1.0 gives p.
inline void LerpPoint(const FixedPoint& p, const FixedPoint& q, Fixed t, FixedPoint& out) { PointLerp(p, q, t, out); }
// |x| + |y| - min(|x|, |y|) / 2.
inline int32_t ApproxLength(const FixedPoint& v) { return OctagonalLength(v); }
inline int32_t ApproxDistance(const FixedPoint& p, const FixedPoint& q) { return OctagonalDistance(p, q); }
// The angle of p - q (of p when q is null), 16.16 degrees in -180..180.
Fixed VectorAngle(const FixedPoint& p, const FixedPoint* q = nullptr);
// (length cos angle, length sin angle), plus origin when given.
void PolarPoint(Fixed length, Fixed angle, const FixedPoint* origin, FixedPoint& out);
// Scales v to the given length; a zero vector is left alone.
void SetVectorLength(FixedPoint& v, Fixed length);
// Distance from point to the segment p0..p1; the nearest segment point is
// written to nearest when given.
inline int32_t DistanceToSegment(const FixedPoint& p0, const FixedPoint& p1, const FixedPoint& point,
                                 FixedPoint* nearest = nullptr) {
    return PointToSegmentDistance(p0, p1, point, nearest);
}
// Crossing of p1..p2 with p3..p4 (ends included): t on the first, u on the
// second, 16.16; false for parallel segments or a crossing outside either.
bool SegmentsIntersect(const FixedPoint& p1, const FixedPoint& p2, const FixedPoint& p3, const FixedPoint& p4,
                       Fixed* t = nullptr, Fixed* u = nullptr);

// ---- Band rectangles

struct BandRect {
    Fixed x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // min x, max x, min y, max y
    friend bool operator==(const BandRect&, const BandRect&) = default;
};

inline constexpr Fixed kNoRectValue = INT32_MIN;

// The start value of a union (inverted) and the rectangle that covers every
// coordinate the program uses, in FixedRect order.
const FixedRect& InvertedFixedRect();
const FixedRect& CoveringFixedRect();

void RectFromPoints(Fixed x1, Fixed y1, Fixed x2, Fixed y2, BandRect& out);
void RectFromCorners(const FixedRect& corners, BandRect& out);
void MakeNoRect(BandRect& rect);
bool IsNoRect(const BandRect& rect);
// A rectangle whose maximum lies below its minimum becomes the marker.
void CheckRect(BandRect& rect);
// Moves the rectangle; the marker stays the marker.
void OffsetBandRect(Fixed dx, Fixed dy, BandRect& rect);
// The overlap, or the marker when either is the marker or they do not meet.
void IntersectRects(const BandRect& a, const BandRect& b, BandRect& out);
// Inclusive on all sides.
bool PointInRect(const BandRect& rect, const FixedPoint& p);
// 0 inside, else the distance to the nearest point of the rectangle.
int32_t DistanceToRect(const BandRect& rect, const FixedPoint& p);
// The eight handles: 0 (x0, y1), 1 (x1, y1), 2 (x1, y0), 3 (x0, y0), 4 the
// middle of the y1 side, 5 of the x1 side, 6 of the y0 side, 7 of the x0
// side; any other index the centre.
void RectHandlePoint(const BandRect& rect, int index, FixedPoint& out);

// ---- Affine matrices

// (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct AffineMatrix {
    Fixed a = kFixedOne, b = 0, c = 0, d = kFixedOne, tx = 0, ty = 0;
    friend bool operator==(const AffineMatrix&, const AffineMatrix&) = default;
};

void MakeAffineIdentity(AffineMatrix& m);
void MakeAffineTranslation(Fixed tx, Fixed ty, AffineMatrix& m);
void MakeAffineScale(Fixed sx, Fixed sy, AffineMatrix& m);
// a = d = cos, b = sin, c = -sin.
void MakeAffineRotation(Fixed angle, AffineMatrix& m);
void MapAffinePoint(const AffineMatrix& m, const FixedPoint& p, FixedPoint& out);
// Without the translation.
void MapAffineVector(const AffineMatrix& m, const FixedPoint& v, FixedPoint& out);
// The matrix that applies first, then second. out may be either.
void ConcatAffine(const AffineMatrix& first, const AffineMatrix& second, AffineMatrix& out);
// The inverse. A singular matrix gives the identity, as callers that only
// map through it expect; the answer is false then, so that a caller that
// must not draw through a collapsed matrix can tell.
bool InvertAffine(const AffineMatrix& m, AffineMatrix& out);
// The length of (length, length) mapped without translation, times 1/sqrt 2;
// at least 1 for a positive length.
Fixed AffineScaleOf(const AffineMatrix& m, Fixed length);
// Scales source onto destination (an empty source side counts as 1/65536) and moves the
// source's x0 onto the destination's x0 and its y1 onto the destination's y1.
void RectToRectAffine(const BandRect& source, const BandRect& destination, AffineMatrix& out);

// ---- Locked buffers

// Status codes of the buffer helpers (the raster reader's codes).
inline constexpr uint16_t kBufferNoMemory = 0x4001;   // the block cannot be allocated
inline constexpr uint16_t kBufferLockFailed = 0x4002; // the block cannot be locked

// Allocates a zero-filled block of size bytes and locks it. 0 with handle
// and pointer set; 0x4001 with both null when no block can be had; 0x4002
// with both null (the block freed again) when it cannot be locked. A
// buffer is a movable memory block that stays locked while its owner uses
// it; blocks never move here, so the locked address is the block itself.
uint16_t AllocHandleBuffer(size_t size, Handle* handle, void** pointer);
// Unlocks and frees the block (null allowed).
void ReleaseHandleBuffer(Handle handle);

// The memory a band buffer may take unless the caller says otherwise.
inline constexpr size_t kDefaultBandBudget = 16u * 1024u * 1024u;

struct BandBufferRequest {
    bool limit = false;          // lower the cap and try again on failure
    bool capped[3] = {};         // any set (or limit) caps the budget, from 64,000 bytes
    int32_t rowsWanted = 0;
    int32_t bytesPerRow = 0;
    size_t budget = kDefaultBandBudget;  // a quarter of it is spent on the band
};

// A buffer of as many whole rows as the budget allows, in bands of even
// height (rows = ceil(wanted / ceil(wanted / fitting))). The answer is that
// of the last allocation; rows receives the rows the buffer holds.
uint16_t AllocBandBuffer(const BandBufferRequest& request, Handle* handle, void** pointer, int32_t* rows);
// The rows of one band for a budget, as AllocBandBuffer chooses them.
int32_t BandRowsFor(size_t budget, int32_t rowsWanted, int32_t bytesPerRow);

}  // namespace iw
