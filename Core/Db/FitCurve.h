#pragma once
// FitCurve: the pencil's and the auto-trace's sampled points fitted into a
// new Path (the fitting itself is Core/Geometry/CurveFit.h). The path holds
// the samples' coordinates as 16.16 values; the caller transforms it back
// into document space.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/CurveFit.h"

namespace iw {

class Path;
class PropLst;

// What the new path's set-up receives: its fill and stroke (or an attribute
// list) and its parent.
struct FitPathSource {
    Object* fill = nullptr;
    Object* stroke = nullptr;
    Object* parent = nullptr;
    PropLst* list = nullptr;
};

// A calligraphic stroke's flat nib: its angle (16.16 degrees) and its width
// in the samples' units (16.16); width 0 takes each sample's pressure width.
struct FitNib {
    Fixed angle = 0;
    Fixed width = 0;
};

struct FitCurveResult {
    OPtr<Path> path;         // null: no points, or the result was too small
    bool converted = false;  // replaced by a variable-width outline
    bool pressure = false;   // some sample carried a pressure width
};

// Fits samples[start .. n) into a new path. The array is changed in place.
// With variable set, or when the samples carried pressure, the path is
// replaced by its outline (widths from widthA to widthB when variable, else
// the pressure widths) and converted is set. Raises 47 for more than
// kMaxFitSamples samples and 0 when the user cancels (abortCheck answering
// true). With a nib the outline is the one the flat nib sweeps along the
// fitted line instead (CalligraphicOutline): the pressure widths when the
// samples carried them, else the nib's width; a nib of width 0 without
// pressure leaves the fitted line as it is.
FitCurveResult FitCurve(const FitParams& params, int32_t n, FitPoint* samples, Fixed scale,
                        const FitPathSource& source, bool variable, Fixed widthA, Fixed widthB, int32_t start,
                        FitAbortCheck abortCheck, const FitNib* nib = nullptr);

}  // namespace iw
