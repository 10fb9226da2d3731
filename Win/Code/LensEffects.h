#pragma once
// The colour effects of the lenses being drawn: while a lens fill paints
// what lies under it, each active lens changes the colours painted.
//
// No lens stack exists yet: no effect is active, colours pass unchanged.

#include <cstdint>

namespace iw {

// An RGB colour through all active effects (in and out may be the same).
void ApplyLensEffectsRGB(uint16_t out[3], const uint16_t in[3], int16_t mode);
// Four 16-bit inks through all active effects.
void ApplyLensEffectsCMYK(uint16_t out[4], uint16_t c, uint16_t m, uint16_t y, uint16_t k);
// True when an active lens changes colours.
bool HasColorLensEffect();

}  // namespace iw
