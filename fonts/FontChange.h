#pragma once
// The pending font change: what the font commands (a family chosen from a
// menu, a size, a style, a size step) ask of the selected text before the
// text-attribute builder applies it. The text code turns the change into
// the pending tags of a character tag set (FontChangeTags).

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class MName;

struct FontChange {
    MName* family = nullptr;  // interned; null keeps the family
    Fixed size = -kFixedOne;  // -1.0 keeps the size
    int16_t style = -1;       // -1 keeps the style
    Fixed sizeStep = 0;       // 0 for none
};

// Records the pending change.
void SetFontChange(MName* family, Fixed size, int16_t style, Fixed sizeStep);
const FontChange& GetFontChange();
void ClearFontChange();
// The size a step gives from a current size: at least 1 point.
Fixed SteppedFontSize(Fixed current, Fixed step);
// The size a size step starts from: the size of the current typing font,
// which the text code supplies (12 points until it does, and for a size of
// 0 or less).
void SetFontStepBase(Fixed size);
Fixed GetFontStepBase();

}  // namespace iw
