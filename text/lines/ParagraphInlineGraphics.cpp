// Inline graphics refreshed from the elements they wrap, after an element
// inside the text was edited: its width decides how far the graphic
// advances the line.

#include "Core/Db/Element.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/VDict.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace {

constexpr TagId kWrapperAdvance = 6004;
constexpr TagId kWrapperSize = 6012;

}  // namespace

void Paragraph::UpdateInlineGraphics() {
    for (const Run& run : runs_) {
        Object* wrapper = run.tags ? GetTagObject(run.tags.get(), tag::kInlineGraphic) : nullptr;
        auto* element = wrapper ? ObjectCast<Element>(GetTagObject(wrapper, tag::kInlineGraphic)) : nullptr;
        if (!element)
            continue;
        element->InvalidateBBox();
        FixedRect box{};
        element->GetBBox(2, &box);
        if (box.x1 < box.x0)
            continue;
        PutTagFixed(wrapper, kWrapperAdvance,
                    GetTagFixed(wrapper, kWrapperSize) / 20 + (box.x1 - box.x0));
    }
    ClearCache();
}

}  // namespace iw
