#pragma once
// The pending font change: what the font commands (a family chosen from a
// menu, a size, a style, a size step) ask of the selected text before the
// text-attribute builder applies it. The change becomes the pending tags of
// a character tag set: 5945 family name, 5940 size, 5955 style, 5961
// marker.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

class MName;
class VDict;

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
// The pending change as a new character tag set (count 0); a size step is
// taken from the size of the current typing font, which the text code
// supplies through SetFontStepBase.
VDict* FontChangeTags();
void SetFontStepBase(Fixed size);

}  // namespace iw
