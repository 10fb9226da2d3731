/*
 * Keeps one pending font change and one step base in the runtime's state. GetFontChange answers a
 * reference into that state, so a later SetFontChange alters what its holder sees.
 */
#include "fonts/FontChange.h"

#include <algorithm>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace font_change_detail {

struct FontChangeState : RuntimeState {
    FontChange change;
    OPtr<MName> family;
    Fixed stepBase = 12 * kFixedOne;
};

FontChangeState& TheFontChangeState() {
    return Runtime::Get().State<FontChangeState>();
}

}  // namespace font_change_detail

void SetFontChange(MName* family, Fixed size, int16_t style, Fixed sizeStep) {
    auto& state = font_change_detail::TheFontChangeState();
    // FontChange carries a bare pointer; this member holds the name for as long as the change is
    // pending.
    state.family = family;
    state.change = FontChange{family, size, style, sizeStep};
}

const FontChange& GetFontChange() {
    return font_change_detail::TheFontChangeState().change;
}

void ClearFontChange() {
    SetFontChange(nullptr, -kFixedOne, -1, 0);
}

Fixed SteppedFontSize(Fixed current, Fixed step) {
    // A step of -20 from 12 points would give -8 and is raised to 1.
    return std::max<Fixed>(current + step, kFixedOne);
}

void SetFontStepBase(Fixed size) {
    font_change_detail::TheFontChangeState().stepBase = size > 0 ? size : 12 * kFixedOne;
}

Fixed GetFontStepBase() {
    return font_change_detail::TheFontChangeState().stepBase;
}

}  // namespace iw
