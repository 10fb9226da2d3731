#pragma once
// Screen drawing of the gradient fills: bands across a turned box (linear)
// or rings about a centre (radial), clipped to the figure's outline, through
// the drawing port (DrawPort.h). The band counts follow the device length of
// the gradient, the high-quality setting and the canvas.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class MultiColorList;
class Object;
struct DrawInfo;
struct FigureShape;

// Canvas flags that allow up to 1024 bands in high quality.
inline constexpr uint16_t kGradientFineCanvas = 0x10 | 0x20 | 0x40;
// The canvas flag of devices with few colours: the colour count decides.
inline constexpr uint16_t kGradientPaletteCanvas = 0x4;

// The number of bands for a gradient deviceLength device units long: with
// the quality flag one per 2 units, at most 33 (1024 with a fine canvas
// flag); without it one per 6, at most 9; with the palette flag by the
// device's colour count (2: one per 8, at most 64; 3..31: 128 per 8;
// 32..1024: 256 per 8; more: 1024 per 4). Never fewer than 2.
int32_t GradientStepCount(bool highQuality, uint16_t canvasFlags, Fixed deviceLength, int32_t deviceColors = 1 << 24);
// The band count for a length in document units: the device length of the
// distance (length, length) through the port, GradientStepCount with the
// current canvas's flags, capped at 105 with the palette flag and 256
// otherwise.
int32_t GradientStepsForLength(bool highQuality, Fixed length);
inline int32_t GradientStepCountForDistance(bool highQuality, Fixed distance) {
    return GradientStepsForLength(highQuality, distance);
}
// The colour at t (16.16, 0 to 1.0) between a and b, component by
// component: twice (a/2 + t (b/2 - a/2)) with the halves in integers, so 0
// gives a and 1.0 gives b within one unit.
void InterpolateRGB(const uint16_t a[3], const uint16_t b[3], Fixed t, uint16_t out[3]);
// Whether gradients draw in high quality ("HighQualityGrads").
bool HighQualityGradients();

// Paints the linear gradient: clipped to the figure's outline, bands across
// box (the outline's bounds turned by -angle about (cx, cy)) turned back by
// the angle; band i of n takes the colour at ramp(i / (n - 1)) between the
// two colours (ramp kind 2: log10(1 + 9t)), or the list's colours with three
// stops or more.
void DrawLinearGradient(DrawInfo& request, const FigureShape& shape, Object* colorA, Object* colorB,
                        const FixedRect& box, Fixed angle, int16_t rampKind, Fixed cx, Fixed cy,
                        MultiColorList* list);
// Paints the radial gradient: rings from the radius (colorA) to the centre
// (colorB), or per pair of stops between r(1 - p_i) and r(1 - p_i+1).
void DrawRadialGradient(DrawInfo& request, const FigureShape& shape, Object* colorA, Object* colorB, Fixed cx,
                        Fixed cy, Fixed radius, MultiColorList* list);

// The ramp of a linear gradient at t (16.16): t, or log10(1 + 9t) for ramp
// kind 2.
Fixed GradientRamp(int16_t rampKind, Fixed t);

}  // namespace iw
