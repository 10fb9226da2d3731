/*
 * Turns contour points into paths and builds the paint those paths receive. The record made from
 * the trace options drives the curve fitting, while the polygon builder takes the points as plain
 * corners. Finishing a path offsets it, straightens it and only then scales it by 1/8, so the
 * offset and the straightening limit are in eighths of a pixel. The fill and line builders share
 * one colour conversion, which chooses between RGB and CMYK.
 */
#include "tools/TracePaths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Db/FitCurve.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"

namespace iw {

TraceFitRecord MakeTraceFitRecord(const TraceOptions& options) {
    TraceFitRecord p;
    p.settings.minimumSize = options.noise;
    p.settings.mode = options.mode;
    // Kept as a pointer, so the options must outlive this record and every copy of it.
    p.options = &options;
    // A tightness outside 0 to 10 is pulled to the nearer end: 14 counts as 10.
    p.fit = TraceFitParams(static_cast<int16_t>(std::clamp<int>(options.tightness, 0, 10)), &p.settings);
    return p;
}

OPtr<Path> FitTracePoints(TraceFitRecord& params, TracePointBuffer& points, Object* layer, int32_t first) {
    const int32_t n = points.Count();
    // Nothing from first onward gives a null path; 5 points with first = 1 leave 4 samples.
    if (n - first < 1)
        return {};
    // The fitter works on its own copy of the settings (and of the samples).
    TraceFitRecord local = params;
    // The copied pointer still aims at the settings it had in the source record. It must aim at
    // this copy's own, or the fitter would work outside the copy.
    local.fit.settings = &local.settings;
    std::vector<FitPoint> samples(static_cast<size_t>(n - first));
    for (int32_t i = first; i < n; ++i) {
        const TracePoint& t = points.At(i);
        FitPoint& s = samples[static_cast<size_t>(i - first)];
        s.x = t.x;
        s.y = t.y;
        s.flag = t.flag;
        s.turn = 0;
        s.width = 0;
    }
    FitPathSource source;
    source.parent = layer;
    // The tracers poll the user abort between contours and keep what they
    // found, so the fitter runs without its own abort check.
    FitCurveResult fit = FitCurve(local.fit, static_cast<int32_t>(samples.size()), samples.data(), 8 * kFixedOne,
                                  source, false, 0, 0, 0, nullptr);
    return fit.path;
}

OPtr<Path> PolygonPathFromPoints(const TracePointBuffer& points, Object* layer) {
    OPtr<Path> path(NewPath());
    path->SetupTrack(nullptr, nullptr, layer, true, 0, nullptr);
    // Point 0 is skipped. With fewer than two points the result is a closed path without points,
    // not null.
    for (int32_t i = 1; i < points.Count(); ++i) {
        const TracePoint& t = points.At(i);
        path->InsertPoint(path->GetPointCount(), MakeCornerPoint(t.x * kFixedOne, t.y * kFixedOne), false);
    }
    path->SetClosed(true, false);
    return path;
}

void ScaleTracePath(Path* path, Fixed factor) {
    if (!path)
        return;
    TransformRecord scale;
    MtxSetScale(scale.matrix, factor, factor);
    MtxClassify(scale.matrix);
    scale.options = 8;
    path->Transform(scale, kPartWhole, 0);
}

void FinishTracedPath(Path* path, Fixed offset, Fixed straighten, const FixedRect* clip) {
    // Runs before the scaling, so an offset of 4 * kFixedOne moves the points by half a pixel.
    Path::OffsetPoints(path, offset, clip);
    if (straighten > 0)
        Path::StraightenNearAxis(path, straighten);
    ScaleTracePath(path, kFixedOne / 8);
}

Object* NewTracedColor(const uint16_t rgb[3], bool cmyk, bool greys) {
    Color6* color = NewColor6();
    if (!cmyk) {
        color->SetRGB(rgb[0], rgb[1], rgb[2]);
        return color;
    }
    if (greys) {
        // Only the red component is read here, so greys expects three equal components.
        color->SetCMYK(0, 0, 0, static_cast<uint16_t>(65535 - rgb[0]));
    } else if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) {
        color->SetCMYK(0, 0, 0, 65535);
    } else if (rgb[0] == 65535 && rgb[1] == 65535 && rgb[2] == 65535) {
        color->SetCMYK(0, 0, 0, 0);
    } else {
        // Complements with the common part taken out as black.
        const uint16_t c = static_cast<uint16_t>(65535 - rgb[0]);
        // For rgb 40000, 30000, 20000 the complements are 25535, 35535, 45535; black takes 25535
        // and leaves 0, 10000, 20000.
        const uint16_t m = static_cast<uint16_t>(65535 - rgb[1]);
        const uint16_t y = static_cast<uint16_t>(65535 - rgb[2]);
        const uint16_t k = std::min({c, m, y});
        color->SetCMYK(static_cast<uint16_t>(c - k), static_cast<uint16_t>(m - k), static_cast<uint16_t>(y - k), k);
    }
    return color;
}

OPtr<Object> NewTracedFill(const uint16_t rgb[3], bool cmyk, bool greys) {
    // The new colour arrives unretained, so the OPtr takes it at once and holds it while the fill
    // is set up.
    OPtr<Object> color(NewTracedColor(rgb, cmyk, greys));
    OPtr<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(color.get(), 0);
    return OPtr<Object>(fill.get());
}

OPtr<Object> NewBlackFill(bool cmyk) {
    const uint16_t black[3] = {0, 0, 0};
    return NewTracedFill(black, cmyk, false);
}

OPtr<Object> NewWhiteFill(bool cmyk) {
    const uint16_t white[3] = {65535, 65535, 65535};
    return NewTracedFill(white, cmyk, false);
}

OPtr<Object> NewTracedLine(Object* color, Fixed width) {
    OPtr<BasicLine> line(NewBasicLine());
    line->Set(color, nullptr, width, 0, 0, 4 * kFixedOne, 0);
    return OPtr<Object>(line.get());
}

OPtr<Object> NewBlackLine(bool cmyk, Fixed width) {
    const uint16_t black[3] = {0, 0, 0};
    OPtr<Object> color(NewTracedColor(black, cmyk, false));
    return NewTracedLine(color.get(), width);
}

}  // namespace iw
