/*
 * Copies colour components through unchanged and reports no lens effect, so callers get back the
 * values they passed.
 */
#include "Win/Code/LensEffects.h"

namespace iw {

void ApplyLensEffectsRGB(uint16_t out[3], const uint16_t in[3], int16_t) {
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
}

void ApplyLensEffectsCMYK(uint16_t out[4], uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    out[0] = c;
    out[1] = m;
    out[2] = y;
    out[3] = k;
}

bool HasColorLensEffect() { return false; }

}  // namespace iw
