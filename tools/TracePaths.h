#pragma once
// The path side of the tracers: a contour's points fitted into a path,
// moved by half a pixel onto the pixel edges, straightened and scaled into
// pixel units, and the fills and strokes the traced paths receive.

#include <cstdint>

#include "Core/Geometry/CurveFit.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "tools/TraceTypes.h"

namespace iw {

class Object;
class Path;

// The settings handed to the curve fitter: the fitter's parameter set at
// tolerance 10 - tightness, the small-result check from the options' noise
// and mode, and the options themselves.
struct TraceFitRecord {
    FitParams fit;
    FitToolSettings settings;
    const TraceOptions* options = nullptr;
};
// The parameter set of a trace with these options.
TraceFitRecord MakeTraceFitRecord(const TraceOptions& options);

// Fits points[first .. count) of the buffer (eighths of a pixel, scale 8.0)
// into a new path on the layer; null when nothing fits.
OPtr<Path> FitTracePoints(TraceFitRecord& params, TracePointBuffer& points, Object* layer, int32_t first = 0);
// A closed path of corner points at the buffer's points 1 .. count - 1.
OPtr<Path> PolygonPathFromPoints(const TracePointBuffer& points, Object* layer);
// Scales the path about the origin.
void ScaleTracePath(Path* path, Fixed factor);
// The path's points moved by offset along their normals (Path::OffsetPoints;
// negative grows a clockwise outline), near-axis edges straightened
// (Path::StraightenNearAxis) and the path scaled by 1/8 into pixel units.
void FinishTracedPath(Path* path, Fixed offset, Fixed straighten, const FixedRect* clip);

// Fills and strokes: black, white and table colours, in RGB or CMYK.
Object* NewTracedColor(const uint16_t rgb[3], bool cmyk, bool greys);  // a new Color6, not yet retained
OPtr<Object> NewTracedFill(const uint16_t rgb[3], bool cmyk, bool greys);
OPtr<Object> NewBlackFill(bool cmyk);
OPtr<Object> NewWhiteFill(bool cmyk);
OPtr<Object> NewTracedLine(Object* color, Fixed width);
OPtr<Object> NewBlackLine(bool cmyk, Fixed width);

}  // namespace iw
