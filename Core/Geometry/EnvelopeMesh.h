#pragma once
// The distortion mesh of an envelope: the envelope's closed outline cut into
// four sides at its four corner points, each side a run of cubic segments
// that share the side's length by the outline's fractions. A point of a
// source rectangle maps through the bilinearly blended (Coons) patch of the
// four sides; a path record maps point by point after each segment is split
// once, with smooth joins kept smooth.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

struct PHandle;

// x(t) = ((a t + b) t + c) t + d, one coordinate of a cubic in power form.
struct PowerFixed {
    Fixed a = 0, b = 0, c = 0, d = 0;
};

struct EnvelopeSideSegment {
    PowerFixed x, y;
    Fixed fraction = 0;       // the share of the side from the outline point where it begins
    int32_t length = 0;       // approximate length; 0 for a segment that does not move
    FixedPoint fixedPoint{};  // its start anchor, used when the length is 0
};

struct EnvelopeSide {
    FixedPoint start{};  // the side's start corner
    std::vector<EnvelopeSideSegment> segments;
    int64_t total = 0;
};

struct EnvelopeMesh {
    FixedRect bounds;  // of the envelope outline
    Fixed width = 0, height = 0;
    std::array<EnvelopeSide, 4> side;  // side k runs from corner k to corner k + 1
};

// Builds the mesh from the outline P (its nodes are the outline's points, in
// order, the closing node last), the four corner point indices and the
// fraction of every outline point. Null unless P has exactly one contour.
std::unique_ptr<EnvelopeMesh> EnvelopeMeshBuild(PHandle* P, const std::array<int32_t, 4>& corners,
                                                std::span<const Fixed> fractions);
// Maps points of the source rectangle S (left, top, right, bottom as x0, y0,
// x1, y1) through the mesh, in place; points outside S map as if on its
// nearest edge.
void EnvelopeMeshMapPoints(const EnvelopeMesh& mesh, FixedPoint* points, size_t count, const FixedRect& S);
// Maps every contour of P through the mesh: each segment is split at one
// half, every anchor and control point mapped, and the handles of smooth
// nodes realigned.
void EnvelopeMeshMapPHandle(const EnvelopeMesh& mesh, PHandle* P, const FixedRect& S);

}  // namespace iw
