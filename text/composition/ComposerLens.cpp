// The colour adjustments of the lenses a container is seen through, taken
// into its characters: every style run's fill, stroke, text effect and
// inline graphic replaced by an adjusted copy, on a copy of the text.

#include "Core/Db/Element.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace composer_lens_detail {

// The range takes one character tag, then the carrier is empty again.
void ApplyOne(TString* text, int32_t position, int32_t length, VDict* carrier, TagId id, Object* value) {
    PutTagObject(carrier, id, value);
    try {
        text->ApplyTags(position, length, nullptr, carrier, false);
    } catch (...) {
        carrier->RemoveTag(id);
        throw;
    }
    carrier->RemoveTag(id);
}

// The paint's adjusted copy applied under the tag; nothing when the lenses
// leave it as it is.
void ApplyAdjusted(TString* text, int32_t position, int32_t length, VDict* carrier, TagId id, Object* paint) {
    auto* procedure = ObjectCast<Procedure>(paint);
    if (!procedure)
        return;
    NewGuard<Procedure> adjusted(procedure->CloneAdjusted());
    if (adjusted.get())
        ApplyOne(text, position, length, carrier, id, adjusted.get());
}

}  // namespace composer_lens_detail

using namespace composer_lens_detail;

void TextFormatter::ApplyLensEffects() {
    TString* text = GetText();
    if (!text)
        return;
    // Runs with neither fill nor stroke show the default black.
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    OPtr<BasicFill> defaultFill(MakeBasicFill(black.get()));
    OPtr<VDict> carrier(NewTagSet());
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    PutTagObject(this, tag::kText, copy.get());
    const int32_t end = copy->PositionCount();
    int32_t position = 0;
    while (position < end) {
        CharFormat format;
        const int32_t length = copy->RunLengthAt(position, 1, &format);
        if (length <= 0)
            break;
        Object* fill = format.Obj(tag::kTextFill);
        Object* stroke = format.Obj(tag::kTextStroke);
        ApplyAdjusted(copy.get(), position, length, carrier.get(), tag::kTextFill,
                      fill || stroke ? fill : defaultFill.get());
        ApplyAdjusted(copy.get(), position, length, carrier.get(), tag::kTextStroke, stroke);
        if (auto* effect = ObjectCast<TEffect>(format.Obj(tag::kTextEffect))) {
            OPtr<TEffect> adjusted(static_cast<TEffect*>(effect->Clone()));
            adjusted->ApplyLensEffects();
            ApplyOne(copy.get(), position, length, carrier.get(), tag::kTextEffect, adjusted.get());
        }
        if (Object* wrapper = format.Obj(tag::kInlineGraphic)) {
            OPtr<Object> wrapped(static_cast<Object*>(wrapper->Clone()));
            if (auto* element = ObjectCast<Element>(GetTagObject(wrapper, tag::kInlineGraphic))) {
                OPtr<Element> adjusted(static_cast<Element*>(element->Clone()));
                adjusted->AdjustColors();
                PutTagObject(wrapped.get(), tag::kInlineGraphic, adjusted.get());
            }
            ApplyOne(copy.get(), position, length, carrier.get(), tag::kInlineGraphic, wrapped.get());
        }
        position += length;
    }
}

void TextFormatter::AdjustColors() {
    ApplyLensEffects();
}

}  // namespace iw
