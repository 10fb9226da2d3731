#pragma once
// Envelope patch mapping: a path is mapped from a source rectangle into a
// region bounded by four curved sides (each two cubic segments) through a
// Coons patch. One set of parameters is current at a time; PHandleFreeAll
// and EnvelopeMapReset discard it.

#include "Core/Math/FixedMath.h"

namespace iw {

struct PHandle;

// The caller's record: the source rectangle (top < bottom) and the four
// sides as seven points each (start, control, control, middle, control,
// control, end). Side 0 runs from the left-top corner to the right-top one
// (v = 0), side 1 from left-bottom to right-bottom (v = 1), side 2 from
// left-top to left-bottom (u = 0) and side 3 from right-top to right-bottom
// (u = 1); the corners are the sides' end points.
struct EnvelopeFrame {
    Fixed left = 0, top = 0, right = 0, bottom = 0;
    FixedPoint sides[4][7] = {};
};

// One side segment in power form: x(t) = ((ax t + bx) t + cx) t + dx.
struct EnvelopePower {
    Fixed ax = 0, bx = 0, cx = 0, dx = 0;
    Fixed ay = 0, by = 0, cy = 0, dy = 0;
};

struct EnvelopeParams {
    Fixed left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
    FixedPoint c00, c01, c10, c11;  // left-top, left-bottom, right-top, right-bottom
    EnvelopePower sides[4][2];
};

// Copies the rectangle, corners and sides (allocating the parameters on
// first use). 8200 when left >= right or top >= bottom; nothing changes then.
void EnvelopeMapSetup(const EnvelopeFrame& frame);
// A new record with every contour mapped: sampled and refitted, or with
// exact set, split at segment middles and every point mapped. Without
// parameters the contours are copied unchanged. userWord is copied.
PHandle* PHandleEnvelopeMap(PHandle* ph, bool exact);
void EnvelopeMapReset();
// The Coons mapping of one point (the identity without parameters).
FixedPoint EnvelopePatchPoint(Fixed x, Fixed y);

}  // namespace iw
