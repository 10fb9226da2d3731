#pragma once
// Outlines of pencil strokes: the fitted centre line of a stroke turned
// into a closed outline path that is then filled, by offsetting the line to
// both sides by a width that may change from point to point. A point's own
// pen width (whole points) is kept in bits 4-15 of its kind word, which the
// fitter fills from tablet pressure.
//
// These are the outline builders of the path element that the curve fitter
// calls.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"

namespace iw {

class Path;

// Cap and join kinds of the outline.
inline constexpr int16_t kOutlineCapNone = 0, kOutlineCapRound = 1, kOutlineCapSquare = 2;
inline constexpr int16_t kOutlineJoinNone = 0, kOutlineJoinRound = 1, kOutlineJoinMiter = 2;

// The closed outline of the centre line with 4 (n - 1) points (before
// consecutive duplicates are removed): width w everywhere, or with w = 0
// each point's pen width. A new path under the centre line's parent; the
// centre line is unchanged.
OPtr<Path> VariableWidthOutline(Path* centre, Fixed width, int16_t cap, int16_t join, Fixed tolerance);
// The outline with the widths stored in the points (MakePressureOutline),
// and with widths running from a at the first point to b at the last
// (MakeVariableOutline; b = 0 takes the stored widths).
OPtr<Path> MakePressureOutline(Path* centre, int16_t cap, int16_t join, Fixed tolerance);
OPtr<Path> MakeVariableOutline(Path* centre, Fixed b, Fixed a);
// The closed outline swept by a flat nib of width w held at the angle
// (16.16 degrees) along the centre line; w = 0 takes each point's pen
// width. Where the line turns parallel to the nib the two sides swap.
// A new path under the centre line's parent without consecutive duplicate
// points; the centre line is unchanged.
OPtr<Path> CalligraphicOutline(Path* centre, Fixed width, Fixed angle);

}  // namespace iw
