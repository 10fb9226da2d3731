// PSEmitter: the halftone screen of an element (state kinds 20 and 21).
// The screen is set inside a gsave that kind 21 closes, so that it holds
// for the element's fill and stroke alone.

#include <cstdint>
#include <string>

#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

namespace psemitter_screens_detail {

constexpr int64_t kDegree = 65536;

// The text of a name or string object; empty for anything else.
std::string_view TextOf(Object* object) {
    if (auto* string = ObjectCast<MString>(object))
        return string->GetText();
    return {};
}

}  // namespace psemitter_screens_detail


Fixed PSEmitter::ScreenAngle(Fixed angle, int32_t flags) {
    using psemitter_screens_detail::kDegree;
    if (angle == -kFixedOne)
        return angle;
    int64_t a = 90 * kDegree - static_cast<int64_t>(angle);
    a %= 360 * kDegree;
    if (a < 0)
        a += 360 * kDegree;
    if (flags & kPSMirrored) {
        if (a > 180 * kDegree)
            a -= 360 * kDegree;
        a = -a;
        if (a < 0)
            a += 360 * kDegree;
    }
    if (flags & kPSRotatedPage)
        a += 90 * kDegree;
    if (a > 360 * kDegree)
        a -= 360 * kDegree;
    return static_cast<Fixed>(a);
}

MName* PSEmitter::SpotFunctionFor(Object* dictionary, Object* name) {
    InternScreenNames();
    const std::string_view text = psemitter_screens_detail::TextOf(name);
    if (auto* dict = ObjectCast<MDict>(dictionary); dict && name) {
        Object* value = dict->Lookup(name);
        if (!value && text == "Round dot")
            value = dict->Lookup(ScreenName(kScreenDot));
        if (value && !psemitter_screens_detail::TextOf(value).empty())
            return MNameIntern(psemitter_screens_detail::TextOf(value));
    }
    int32_t number = 141;
    if (text == "Round dot" || text == "Dot")
        number = 142;
    else if (text == "Line")
        number = 143;
    else if (text == "Ellipse")
        number = 144;
    std::string builtIn;
    LoadPostResource(number, &builtIn, 260);
    return MNameIntern(builtIn);
}

void PSEmitter::WriteScreen(Object* object) {
    auto* halftone = ObjectCast<Halftone>(object);
    if (!halftone)
        return;
    Object* spot = nullptr;
    Fixed angle = -kFixedOne;
    Fixed frequency = -kFixedOne;
    halftone->GetScreen(&spot, &angle, &frequency);
    const Fixed screenAngle = ScreenAngle(angle, flags_);
    const std::string spotText(psemitter_screens_detail::TextOf(SpotFunctionFor(screenProcs_.get(), spot)));
    const bool rotated = (flags_ & kPSRotatedPage) != 0;
    WriteTemplate(48, [&](char c) -> std::string {
        switch (c) {
        case 'R': {
            // A frequency of 0 or below cannot be set: it keeps the
            // printer's own, as an unset one does.
            if (frequency <= 0) {
                std::string text;
                LoadPostResource(145, &text, 260);
                return text;
            }
            return PSFixed(frequency);
        }
        case 'S': {
            if (angle == -kFixedOne) {
                std::string text;
                LoadPostResource(146, &text, 260);
                if (rotated)
                    text += " 90 add";
                return text;
            }
            // ScreenAngle has already added the rotation and kept the
            // result within 0..360.
            return PSFixed(screenAngle);
        }
        case 'T':
            return spotText;
        default:
            return std::string();
        }
    });
}

}  // namespace iw
