#include "fonts/FontChange.h"

#include <algorithm>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "text/TextTags.h"
#include "Core/Object/VDict.h"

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
    return std::max<Fixed>(current + step, kFixedOne);
}

void SetFontStepBase(Fixed size) {
    font_change_detail::TheFontChangeState().stepBase = size > 0 ? size : 12 * kFixedOne;
}

VDict* FontChangeTags() {
    auto& state = font_change_detail::TheFontChangeState();
    const FontChange& change = state.change;
    VDict* tags = NewTagSet();
    if (change.family)
        PutTagObject(tags, tag::kPendingFamily, change.family);
    if (change.sizeStep != 0)
        PutTagFixed(tags, tag::kPendingSize, SteppedFontSize(state.stepBase, change.sizeStep));
    else if (change.size > 0)
        PutTagFixed(tags, tag::kPendingSize, change.size);
    if (change.style >= 0)
        PutTagInt(tags, tag::kPendingStyle, change.style);
    return tags;
}

}  // namespace iw
