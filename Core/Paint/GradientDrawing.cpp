/*
 * Paints linear and radial gradients as a run of flat-coloured bands or nested discs sent to the
 * drawing port. Both draw functions turn their colours into display RGB stops, try to clip to the
 * figure, derive a band count from the gradient's length on the device and paint through a lambda
 * that sets the colour before each band. When clipping fails, the inversion fallback runs that
 * lambda twice. The port's matrix, clip, pen mode and error are shared state, so the order of the
 * calls matters.
 */
#include "Core/Paint/GradientDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Paint/Color6.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace gradientdrawing_detail {

// One colour of the ramp in display RGB.
struct RampStop {
    Fixed position;
    uint16_t rgb[3];
};

// Starts from black, which stays the answer when the object is not a Color6. A registration colour
// keeps its drawn RGB; other colours get the lens effects in place.
void DisplayRGB(Object* color, int16_t mode, uint16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (auto* c = ObjectCast<Color6>(color)) {
        c->GetDrawRGB(out, mode);
        if (!c->IsRegistration())
            ApplyLensEffectsRGB(out, out, mode);
    }
}

// The ramp's stops: the list's with three or more, else the two colours.
std::vector<RampStop> MakeStops(Object* a, Object* b, MultiColorList* list, int16_t mode) {
    std::vector<RampStop> stops;
    if (list && list->GetCount() >= 3) {
        for (int16_t i = 0; i < list->GetCount(); ++i) {
            RampStop s{list->GetPosition(i), {}};
            DisplayRGB(list->GetColor(i), mode, s.rgb);
            stops.push_back(s);
        }
        return stops;
    }
    RampStop first{0, {}};
    RampStop last{kFixedOne, {}};
    DisplayRGB(a, mode, first.rgb);
    DisplayRGB(b, mode, last.rgb);
    stops.push_back(first);
    stops.push_back(last);
    return stops;
}

// Blends the pair of stops around t; outside the stops the nearest end colour holds. With stops at
// 0, 0.5 and 1.0, t = 0.75 takes the second pair and u = (0.75 - 0.5) / 0.5 = 0.5. The search
// needs positions in rising order, and at a shared position the earlier pair wins.
void SetRampColor(const std::vector<RampStop>& stops, Fixed t) {
    const RampStop* lo = &stops.front();
    const RampStop* hi = &stops.back();
    if (t <= lo->position) {
        hi = lo;
    } else if (t >= hi->position) {
        lo = hi;
    } else {
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            if (stops[i].position <= t && t <= stops[i + 1].position) {
                lo = &stops[i];
                hi = &stops[i + 1];
                break;
            }
        }
    }
    const double span = static_cast<double>(hi->position) - lo->position;
    // The span is 0 when both pointers name the same end stop; u = 1.0 then avoids a division by
    // zero and yields that stop's colour.
    const double u = span > 0 ? (static_cast<double>(t) - lo->position) / span : 1.0;
    uint16_t rgb[3];
    InterpolateRGB(lo->rgb, hi->rgb, static_cast<Fixed>(std::lround(std::clamp(u, 0.0, 1.0) * kFixedOne)), rgb);
    PortSetColor(rgb[0], rgb[1], rgb[2]);
}

uint16_t CurrentCanvasFlags() {
    MCanvas* canvas = PortGetCanvas();
    return canvas ? canvas->GetDeviceFlags() : 0;
}

Fixed DeviceLength(Fixed dx, Fixed dy) {
    FixedPoint d{0, 0};
    PortTransformDelta(dx, dy, d);
    // The hypotenuse of two large components can exceed 32 bits, so it is held at the largest
    // Fixed before the cast.
    return static_cast<Fixed>(std::min<double>(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)),
                                               0x7FFFFFFF));
}

// Clips to the figure's outline; false when the port could not clip.
bool ClipToFigure(const FigureShape& shape) {
    const int16_t before = PortLastError();
    // Cleared so that a non-zero value afterwards comes from the clipping. On success the earlier
    // error is put back; on failure the new one stays until PaintByInversion clears it.
    PortLastError() = 0;
    ClipShape(shape);
    const bool failed = PortLastError() != 0;
    if (!failed)
        PortLastError() = before;
    return !failed;
}

// The invert technique: bands inverted, the outline filled in grey, bands
// inverted again, so that only the inside keeps the bands.
template <class Paint>
void PaintByInversion(const FigureShape& shape, Paint paint) {
    PortLastError() = 0;
    PortSetPenMode(1);
    // This pass and the one below must draw exactly the same bands: outside the outline the second
    // undoes the first, and a difference would stay visible there.
    paint();
    PortSetPenMode(0);
    PortSetGray((CurrentCanvasFlags() & kGradientPaletteCanvas) ? 0 : 65535);
    FillShape(shape);
    PortSetPenMode(1);
    paint();
    PortSetPenMode(0);
}

// Device rings (the fast screen path): on a screen canvas (neither 0x04
// nor 0x10), in preview or fast preview, outside a lens, while the port
// maps circles to circles.
bool DeviceRingsAllowed(const DrawInfo& request, uint16_t flags) {
    if (!PortGetCanvas() || (flags & (kGradientPaletteCanvas | 0x10)) != 0 || request.lensKey)
        return false;
    if (request.drawMode != kDrawPreview && request.drawMode != kDrawFastPreview)
        return false;
    // The transformed unit vectors reveal the port's shape: zero cross terms rule out a turn or
    // skew, and equal magnitudes mean one scale for both axes. Signs may differ, so a mirrored
    // port passes. Widening to 64 bits keeps abs defined for the most negative Fixed.
    FixedPoint u{0, 0}, v{0, 0};
    PortTransformDelta(kFixedOne, 0, u);
    PortTransformDelta(0, kFixedOne, v);
    return u.y == 0 && v.x == 0 && u.x != 0 && std::abs(static_cast<int64_t>(u.x)) == std::abs(static_cast<int64_t>(v.y));
}

// The canvas's visible rectangle in document units; false when the canvas
// shows nothing (a canvas without a device area).
bool VisibleDocumentRect(FixedRect* out) {
    FixedRect device{};
    PortGetCanvas()->GetVisibleRect(device);
    if (device.x1 - device.x0 < kFixedOne || device.y1 - device.y0 < kFixedOne)
        return false;
    // Four corners are mapped back and their extremes taken, because the port may flip or turn the
    // axes and x0 could otherwise end up greater than x1.
    FixedPoint corners[4];
    PortInverseTransformPoint(device.x0, device.y0, corners[0]);
    PortInverseTransformPoint(device.x1, device.y0, corners[1]);
    PortInverseTransformPoint(device.x0, device.y1, corners[2]);
    PortInverseTransformPoint(device.x1, device.y1, corners[3]);
    FixedRect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners) {
        r.x0 = std::min(r.x0, c.x);
        r.y0 = std::min(r.y0, c.y);
        r.x1 = std::max(r.x1, c.x);
        r.y1 = std::max(r.y1, c.y);
    }
    *out = r;
    return true;
}

// The part of a span of rings (outer radius to inner radius, ramp positions
// t0 to t1) that can show in the visible rectangle: the radii are cut to the
// farthest and nearest visible distances from the centre, the positions
// with them. False when nothing of the span shows.
bool ClipSpanToVisible(const FixedRect& visible, Fixed cx, Fixed cy, Fixed* outer, Fixed* inner, Fixed* t0,
                       Fixed* t1) {
    const double x = cx, y = cy;
    const double left = visible.x0, right = visible.x1, bottom = visible.y0, top = visible.y1;
    const double corners[4][2] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
    double farthest = 0, nearest = 1e300;
    for (const auto& c : corners) {
        const double d = std::hypot(c[0] - x, c[1] - y);
        farthest = std::max(farthest, d);
        nearest = std::min(nearest, d);
    }
    // A corner is the nearest point unless the centre lies within the rectangle's x or y range,
    // where an edge is nearer; a centre inside gives 0.
    const bool betweenX = left < x && x < right, betweenY = bottom < y && y < top;
    if (left <= x && x <= right && bottom <= y && y <= top)
        nearest = 0;
    else if (betweenX)
        nearest = std::min(std::abs(y - bottom), std::abs(y - top));
    else if (betweenY)
        nearest = std::min(std::abs(x - left), std::abs(x - right));
    // With radii 100 to 0, positions 0 to 1.0 and visible distances 20 to 60, the radii become 60
    // and 20 and the positions (100 - 60) / 100 = 0.4 and (100 - 20) / 100 = 0.8, so a remaining
    // radius keeps the colour it had.
    const double o = *outer, i = *inner;
    if (!(o > i) || !(nearest < o && i < farthest))
        return false;
    const double o2 = std::min(farthest, o), i2 = std::max(nearest, i);
    if (!(o2 > i2))
        return false;
    const double p0 = *t0, span = static_cast<double>(*t1) - p0;
    *t0 = static_cast<Fixed>(std::lround(p0 + span * (o - o2) / (o - i)));
    *t1 = static_cast<Fixed>(std::lround(p0 + span * (o - i2) / (o - i)));
    *outer = static_cast<Fixed>(std::lround(o2));
    *inner = static_cast<Fixed>(std::lround(i2));
    // Rounding can bring two close radii together, and such a span counts as not visible.
    return *outer > *inner;
}

}  // namespace gradientdrawing_detail

// Both ramps keep the ends, as log10(1) = 0 and log10(10) = 1. Kind 2 runs ahead in between: t =
// 0.5 gives log10(5.5), about 0.74.
Fixed GradientRamp(int16_t rampKind, Fixed t) {
    t = std::clamp(t, 0, kFixedOne);
    if (rampKind != 2)
        return t;
    const double v = std::log10(1.0 + 9.0 * (t / 65536.0));
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

// At 100 device units, high quality asks for 100 / 2 = 50 bands and gets 33 on a canvas without a
// fine flag; low quality asks for 17 and gets 9. The lower limit of 2 matters to the draw
// functions, which divide by n - 1.
int32_t GradientStepCount(bool highQuality, uint16_t canvasFlags, Fixed deviceLength, int32_t deviceColors) {
    Fixed unit;
    int32_t cap;
    // The palette flag is tested first and overrides the quality setting. The calls from the
    // functions below pass no colour count, so the default of 1 << 24 takes them to the last
    // branch.
    if (canvasFlags & kGradientPaletteCanvas) {
        if (deviceColors <= 2) {
            unit = 8 * kFixedOne;
            cap = 64;
        } else if (deviceColors < 32) {
            unit = 8 * kFixedOne;
            cap = 128;
        } else if (deviceColors <= 1024) {
            unit = 8 * kFixedOne;
            cap = 256;
        } else {
            unit = 4 * kFixedOne;
            cap = 1024;
        }
    } else if (highQuality) {
        unit = 2 * kFixedOne;
        cap = (canvasFlags & kGradientFineCanvas) ? 1024 : 33;
    } else {
        unit = 6 * kFixedOne;
        cap = 9;
    }
    const double length = std::abs(static_cast<double>(deviceLength));
    const auto count = static_cast<int64_t>(std::lround(length / unit));
    return static_cast<int32_t>(std::clamp<int64_t>(count, 2, cap));
}

int32_t GradientStepsForLength(bool highQuality, Fixed length) {
    const uint16_t flags = gradientdrawing_detail::CurrentCanvasFlags();
    const int32_t n = GradientStepCount(highQuality, flags, gradientdrawing_detail::DeviceLength(length, length));
    // The limit of 256 takes effect in high quality with a fine flag; the other caps without the
    // palette flag, 33 and 9, are already lower.
    return std::min(n, (flags & kGradientPaletteCanvas) ? 105 : 256);
}

void InterpolateRGB(const uint16_t a[3], const uint16_t b[3], Fixed t, uint16_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        // Halving keeps the difference within a signed 16-bit value: from 0 to 65535 it is 32767.
        // The price is the lowest bit, so an odd component of a comes back one lower at t = 0.
        const int32_t half = a[i] / 2;
        const int32_t v = 2 * (half + FixedMulShort(t, static_cast<int16_t>(b[i] / 2 - half)));
        out[i] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
    }
}

bool HighQualityGradients() {
    return GetPrefBool("HighQualityGrads");
}

void DrawLinearGradient(DrawInfo& request, const FigureShape& shape, Object* colorA, Object* colorB,
                        const FixedRect& box, Fixed angle, int16_t rampKind, Fixed cx, Fixed cy,
                        MultiColorList* list) {
    using namespace gradientdrawing_detail;
    const std::vector<RampStop> stops = MakeStops(colorA, colorB, list, request.drawMode);
    PortSaver saver;
    // The clip is set before the port is turned, because the bands are turned and the outline is
    // not.
    const bool clipped = ClipToFigure(shape);
    FixedMatrix turn;
    MtxSetTranslate(turn, cx, cy);
    FixedMatrix rotate;
    MtxSetRotate(rotate, angle);
    MtxConcat(rotate, turn);
    FixedMatrix back;
    MtxSetTranslate(back, -cx, -cy);
    MtxConcat(back, turn);
    PortConcat(turn);
    const Fixed width = box.x1 - box.x0;
    // Measured after PortConcat, so the width is taken along the turned axis; with unequal x and y
    // scales the unturned width would give another count.
    const int32_t n = GradientStepCount(HighQualityGradients(), CurrentCanvasFlags(), DeviceLength(width, 0));
    const bool many = stops.size() > 2;
    auto paint = [&] {
        for (int32_t i = 0; i < n; ++i) {
            // Colours divide by n - 1 and edges by n: three bands over a width of 90 have edges at
            // 0, 30, 60 and 90 and colours at 0, 0.5 and 1.0. The products are 64-bit because
            // width * i can overflow 32 bits.
            const Fixed t = static_cast<Fixed>(static_cast<int64_t>(i) * kFixedOne / (n - 1));
            // The ramp kind bends a two-colour gradient; with more stops, their positions alone
            // shape it.
            SetRampColor(stops, many ? t : GradientRamp(rampKind, t));
            const Fixed x0 = box.x0 + static_cast<Fixed>(static_cast<int64_t>(width) * i / n);
            // A band ends on the value the next one starts with, so rounding leaves no gap, and
            // the last takes box.x1 itself.
            const Fixed x1 = i + 1 == n ? box.x1 : box.x0 + static_cast<Fixed>(static_cast<int64_t>(width) * (i + 1) / n);
            PortFillRect(FixedRect{x0, box.y0, x1, box.y1});
        }
    };
    if (clipped)
        paint();
    else
        PaintByInversion(shape, paint);
    PortNewPath();
}

void DrawRadialGradient(DrawInfo& request, const FigureShape& shape, Object* colorA, Object* colorB, Fixed cx,
                        Fixed cy, Fixed radius, MultiColorList* list) {
    using namespace gradientdrawing_detail;
    const std::vector<RampStop> stops = MakeStops(colorA, colorB, list, request.drawMode);
    PortSaver saver;
    const bool clipped = ClipToFigure(shape);
    const uint16_t flags = CurrentCanvasFlags();
    const int32_t cap = (flags & kGradientPaletteCanvas) ? 105 : 256;
    const bool quality = HighQualityGradients();
    // On the fast screen path only the rings that can show are drawn.
    FixedRect visible{};
    // The order of the two tests matters: VisibleDocumentRect uses the canvas without a null test,
    // which DeviceRingsAllowed has made by then.
    const bool fast = DeviceRingsAllowed(request, flags) && VisibleDocumentRect(&visible);
    auto ring = [&](Fixed r) {
        // Fills a whole disc, so the rings have to go from large to small, each covering the
        // middle of the one before.
        PortFillOval(FixedRect{cx - r, cy - r, cx + r, cy + r});
    };
    // Rings from the outer radius of each pair of stops to its inner one.
    auto paint = [&](bool onlyVisible) {
        for (size_t k = 0; k + 1 < stops.size(); ++k) {
            Fixed p0 = stops[k].position;
            Fixed p1 = stops[k + 1].position;
            // Positions count from the rim inward: at radius 100, stops at 0.25 and 0.5 give radii
            // 75 and 50.
            Fixed outer = radius - FixedMul(radius, p0);
            Fixed inner = radius - FixedMul(radius, p1);
            if (onlyVisible && !ClipSpanToVisible(visible, cx, cy, &outer, &inner, &p0, &p1))
                continue;
            // The count comes from the span left after the cut, so a close view spends its bands
            // on the part that shows.
            const int32_t n = std::min(cap, GradientStepCount(quality, flags, DeviceLength(outer - inner, 0)));
            for (int32_t i = 0; i < n; ++i) {
                const Fixed t = p0 + static_cast<Fixed>(static_cast<int64_t>(p1 - p0) * i / (n - 1));
                SetRampColor(stops, t);
                // From 100 to 60 with n = 4 the radii are 100, 90, 80 and 70. The last disc
                // already has the inner stop's colour, and radius 60 is left to the next pair.
                ring(outer - static_cast<Fixed>(static_cast<int64_t>(outer - inner) * i / n));
            }
        }
    };
    if (clipped)
        paint(fast);
    else
        PaintByInversion(shape, [&] { paint(false); });
    PortNewPath();
}

}  // namespace iw
