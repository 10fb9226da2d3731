#pragma once
// The lens colour-effect stack. A lens fill pushes its effect, has the
// artwork beneath it drawn again inside its outline, and pops the effect;
// while effects are on the stack every colour that reaches the drawing port,
// the PostScript writer or the raster renderer passes through them, the
// most recently pushed (innermost) lens first. One process-wide stack of at
// most 16 entries; the usable depth is a preference ("MaxLensDepth", or
// "MaxAALensDepth" in draw mode 8). Components are 16-bit and every result
// is clamped to 0..65535. Main thread only.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace plat {
class Bitmap;
}

namespace iw {

class Color6;
class Object;

inline constexpr int32_t kLensTransparency = 0;
inline constexpr int32_t kLensMagnify = 1;
inline constexpr int32_t kLensLighten = 2;
inline constexpr int32_t kLensDarken = 3;
inline constexpr int32_t kLensInvert = 4;
inline constexpr int32_t kLensMonochrome = 5;

inline constexpr int32_t kLensStackSize = 16;

// One effect on the stack. The colour and owner are not retained.
struct LensEffect {
    int32_t type = kLensTransparency;
    const Color6* color = nullptr;
    Fixed amount = 0;                // the percentage / 100 as a 16.16 fraction
    uint16_t rgb[3] = {0, 0, 0};     // the colour's display RGB at push time
    uint16_t cmyk[4] = {0, 0, 0, 65535};
    const Object* owner = nullptr;
    uintptr_t key = 0;  // a number or the address of what pushed
};

// Pushes an effect; percent is 16.16 (50.0 for half). False, and nothing
// pushed, when the stack holds as many entries as the depth limit for the
// draw mode, or when owner and key are already on it (a lens reached again
// through its own contents): the caller then draws without effect and must
// not pop.
bool PushLensEffect(int32_t type, const Color6* color, Fixed percent, int16_t drawMode, const Object* owner,
                    uintptr_t key);
// Removes the top entry; nothing when the stack is empty.
void PopLensEffect();
void ClearLensEffects();

// An RGB colour through all effects (out may be in). Unchanged while a tile
// mask is drawn; in draw mode 4 the default display colour (black).
void ApplyLensEffectsRGB(uint16_t out[3], const uint16_t in[3], int16_t drawMode);
// Four inks through all effects, and through the top effect only.
void ApplyLensEffectsCMYK(uint16_t out[4], uint16_t c, uint16_t m, uint16_t y, uint16_t k);
void ApplyTopLensEffectCMYK(uint16_t out[4], const uint16_t in[4]);
// A new colour (retained for the caller) holding the colour's CMYK through
// every effect whose type is not among the skipTypes (skipCount of them),
// or null when no effect changed it.
Color6* ApplyLensEffectsToColor(const Color6* color, const int32_t* skipTypes, int32_t skipCount);
// False when the stack is empty; else true and the top entry's type.
bool GetTopLensEffect(int32_t* type);
bool IsLensActive(const Object* owner, uintptr_t key);
bool AnyLensActive();
// True when some entry is not a magnify lens.
bool HasColorLensEffect();
bool HasMagnifyLens();
// The monochrome effect alone: white moved towards the lens colour by one
// minus the colour's luminance.
void ApplyMonochromeRGB(uint16_t out[3], const uint16_t in[3], const uint16_t lensRgb[3]);

// The entries from the bottom; count entries.
int32_t LensEffectCount();
const LensEffect& LensEffectAt(int32_t index);

// The depth limits, each read once from its preference and kept.
int32_t MaxLensDepth();
int32_t MaxAALensDepth();

// Set while a tile mask is drawn: every effect is off.
void SetLensMaskDrawing(bool on);
bool IsLensMaskDrawing();

// The process-wide flag set while the document's preview image is rendered
// for the native file (it lowers the lens depth to 2).
bool& PreviewRendering();

// The raster fast path of a colour lens: the pixels of a 32-bit bitmap
// (the area under the lens copied from the drawing) passed through every
// effect, only where the mask (a 1-bit or 8-bit bitmap of the same size,
// non-zero inside the lens; none: everywhere) says so. Refused (false,
// nothing changed) above kRasterLensPixelLimit pixels, for other depths or
// for a mask of another size.
inline constexpr int64_t kRasterLensPixelLimit = 250000;
bool RasterLensEffect(plat::Bitmap& pixels, const plat::Bitmap* mask, int16_t drawMode);
// The same on the drawing port: the pixels of the current canvas's bitmap
// inside the port's clip (a lens figure's visible area once the figure is
// clipped to) passed through every effect in place. False, and nothing
// changed, when the canvas has no 32-bit bitmap of its own (no device
// context, a palette display, a scaled printer resolution), when the port
// has no clip, or above kRasterLensPixelLimit pixels; true (nothing to do)
// when the clip shows nothing.
bool RasterLensEffectInPortClip(int16_t drawMode);

}  // namespace iw
